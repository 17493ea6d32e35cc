/*
 * Checks the Windows-1252 codec. AnsiToUnicode and UnicodeToAnsi must map every byte to one
 * character and back. CheckAnsiText must refuse text holding characters outside the code page by
 * throwing an EVorrelError whose message names them. FirstNonAnsiChar must find none in accepted
 * text. UnicodeToAnsi itself does not refuse anything and turns unmappable characters into '?'.
 * The slots share no state.
 */
#include "TestMain.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"

#include <QTest>

class AnsiCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void allBytes_surviveRoundTrip()
    {
        // Qt::Uninitialized skips the fill; the loop then writes all 256 bytes, so none is left
        // undefined.
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = AnsiToUnicode(all);
        // A size of 256 shows each byte decodes to exactly one UTF-16 unit, with none dropped or
        // doubled.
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
        // A byte the code page leaves undefined, such as 0x81, passes through as the control
        // character of the same number, which is what lets the 256-byte round trip hold.
        QTest::newRow("undefined byte") << QByteArray("\x81") << QStringLiteral("\u0081");
    }
    void windows1252Characters()
    {
        QFETCH(QByteArray, ansi);
        QFETCH(QString, unicode);
        QCOMPARE(AnsiToUnicode(ansi), unicode);
        // Both directions are checked, so each row must map one-to-one.
        QCOMPARE(UnicodeToAnsi(unicode), ansi);
    }

    // Typed or pasted text is checked before it becomes bytes: the refusal
    // names every character that has no Windows-1252 byte, each once.
    void nonAnsiText_isRefusedNamingTheCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named"); // empty: accepted
        QTest::newRow("L with stroke") << QStringLiteral("\u0141ukasz") << QStringLiteral("'\u0141'");
        QTest::newRow("Vietnamese, then Chinese") << QStringLiteral("Nguy\u1EC5n \u738B") << QStringLiteral("'\u1EC5' and '\u738B'");
        // Each character is named once, in order of first appearance, so the repeated L with
        // stroke appears a single time; the names are joined with commas and a final "and".
        QTest::newRow("three, one twice") << QStringLiteral("\u0141\u00F3d\u017A \u0141 \U0001F600")
                                          << QStringLiteral("'\u0141', '\u017A' and '\U0001F600'");
        // An invisible character is named by its U+ code point instead of being quoted.
        QTest::newRow("seen and unseen") << QStringLiteral("\u0085\u738B") << QStringLiteral("U+0085 and '\u738B'");
        QTest::newRow("Chinese") << QStringLiteral("\u738B") << QStringLiteral("'\u738B'");
        // A character beyond the BMP is a surrogate pair inside QString but is still named as one
        // character.
        QTest::newRow("outside the BMP") << QStringLiteral("a\U0001F600") << QStringLiteral("'\U0001F600'");
        QTest::newRow("invisible control") << QStringLiteral("a\u0085b") << QStringLiteral("U+0085");
        QTest::newRow("Windows-1252 letters") << QStringLiteral("Caf\u00E9 \u20AC \u0160 \u0178?") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void nonAnsiText_isRefusedNamingTheCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        QString message;
        // message stays empty when CheckAnsiText accepts, which is how the accepted rows are told
        // apart.
        try {
            CheckAnsiText(text);
        } catch (const EVorrelError &e) {
            message = e.message();
        }
        if (named.isEmpty()) {
            QCOMPARE(message, QString());
            QCOMPARE(FirstNonAnsiChar(text), QString());
            // Accepted text must also come back unchanged from a trip through bytes.
            QCOMPARE(AnsiToUnicode(UnicodeToAnsi(text)), text);
        } else {
            QCOMPARE(message, QStringLiteral("Invalid input value.  Use escape key to abandon changes\r\n")
                                  + named + QStringLiteral(" cannot be stored in the table files"));
        }
    }

    void unmappableCharacters_becomeQuestionMarks()
    {
        // U+0080 has no byte, because byte 0x80 already maps to the euro sign, so it becomes '?'
        // like the other two.
        QCOMPARE(UnicodeToAnsi(QStringLiteral("a\u0100\u4E2D\u0080b")), QByteArray("a???b"));
    }
};

VORREL_TEST_CLASS(AnsiCodecTest)
#include "tst_AnsiCodec.moc"
