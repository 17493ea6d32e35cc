#include "TestMain.h"
#include "common/uAnsiCodec.h"

#include <QTest>

class AnsiCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void allBytes_surviveRoundTrip()
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = AnsiToUnicode(all);
        QCOMPARE(text.size(), qsizetype(256));
        QCOMPARE(UnicodeToAnsi(text), all);
    }

    void windows1252Characters_data()
    {
        QTest::addColumn<QByteArray>("ansi");
        QTest::addColumn<QString>("unicode");
        QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("\u20AC");
        QTest::newRow("curly quotes") << QByteArray("\x93x\x94") << QStringLiteral("\u201Cx\u201D");
        QTest::newRow("e acute") << QByteArray("Caf\xE9") << QStringLiteral("Caf\u00E9");
        QTest::newRow("y diaeresis") << QByteArray("\x9F\xFF") << QStringLiteral("\u0178\u00FF");
        QTest::newRow("undefined byte") << QByteArray("\x81") << QStringLiteral("\u0081");
    }
    void windows1252Characters()
    {
        QFETCH(QByteArray, ansi);
        QFETCH(QString, unicode);
        QCOMPARE(AnsiToUnicode(ansi), unicode);
        QCOMPARE(UnicodeToAnsi(unicode), ansi);
    }

    void unmappableCharacters_becomeQuestionMarks()
    {
        QCOMPARE(UnicodeToAnsi(QStringLiteral("a\u0100\u4E2D\u0080b")), QByteArray("a???b"));
    }
};

VORREL_TEST_CLASS(AnsiCodecTest)
#include "tst_AnsiCodec.moc"
