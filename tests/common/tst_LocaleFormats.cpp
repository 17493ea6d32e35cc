#include "TestMain.h"
#include "common/uLocaleFormats.h"

#include <QLocale>
#include <QTest>

namespace {
const QStringList kLocales = {"en_US", "de_DE", "fi_FI", "da_DK", "ko_KR", "ar_EG", "el_GR", "fr_CA", "C"};
}

class LocaleFormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Whatever locale wrote a table file, the time reads back in any other.
    void fileTime_ofEveryLocaleReadsBackUnderOthers()
    {
        const QList<QTime> times = {QTime(19, 41, 2), QTime(7, 5, 9), QTime(12, 0), QTime(0, 0, 1)};
        const QList<QLocale> readers = {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Korean),
                                        QLocale::c()};
        for (const QLocale &writer : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            for (const QTime &time : times) {
                QLocale::setDefault(writer);
                const QByteArray text = FileTimeText(time);
                for (const char c : text)
                    QVERIFY2((c >= '0' && c <= '9') || c == ':' || c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'),
                             qPrintable(writer.name() + ": " + text));
                for (const QLocale &reader : readers) {
                    QLocale::setDefault(reader);
                    QVERIFY2(ParseTimeOfDay(QString::fromLatin1(text)) == time,
                             qPrintable(writer.name() + " -> " + reader.name() + ": " + text));
                }
            }
        }
    }

    // Table files hold one form of time whatever the locale, so the same data
    // gives the same bytes from cron and from the desktop.
    void fileTime_isOneFormUnderEveryLocale()
    {
        for (const QLocale &writer : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            QLocale::setDefault(writer);
            QCOMPARE(FileTimeText(QTime(14, 1, 7)), QByteArray("2:01:07 PM"));
            QCOMPARE(FileTimeText(QTime(0, 0, 1)), QByteArray("12:00:01 AM"));
            QCOMPARE(FileTimeText(QTime(12, 30, 0)), QByteArray("12:30:00 PM"));
            QCOMPARE(FileTimeText(QTime(9, 5, 59)), QByteArray("9:05:59 AM"));
        }
    }

    // Files written before the form was fixed hold the writer's locale form;
    // they read back under any locale.
    void oldFileTimes_readUnderAnyLocale_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("en_US") << "2:01:07 PM" << QTime(14, 1, 7);
        QTest::newRow("24-hour") << "14:01:07" << QTime(14, 1, 7);
        QTest::newRow("marker first") << "PM 8:35:43" << QTime(20, 35, 43);
        QTest::newRow("padded hour") << "08:35:43 AM" << QTime(8, 35, 43);
        QTest::newRow("lower-case marker") << "8:35:43 pm" << QTime(20, 35, 43);
        QTest::newRow("no seconds") << "7:41 PM" << QTime(19, 41);
    }
    void oldFileTimes_readUnderAnyLocale()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        for (const QString &reader : kLocales) {
            QLocale::setDefault(QLocale(reader));
            QVERIFY2(ParseTimeOfDay(text) == time, qPrintable(reader + ": " + text));
        }
    }

    // A date or date-time shown in a grid cell types back to the same value.
    void shownDates_typeBackUnchanged_data()
    {
        QTest::addColumn<QString>("locale");
        for (const QString &name : kLocales)
            QTest::newRow(qPrintable(name)) << name;
    }
    void shownDates_typeBackUnchanged()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const QDate day(2010, 3, 5);
        for (const QTime &time : {QTime(19, 41, 2), QTime(7, 5, 9), QTime(0, 0), QTime(12, 0, 0), QTime(0, 0, 1)}) {
            const QDateTime value(day, time);
            const QString shown = FormatDateTimeText(value);
            QCOMPARE(ParseDateTimeText(shown), value);
        }
        QCOMPARE(ParseShortDate(FormatShortDate(QDate(1999, 12, 31))), QDate(1999, 12, 31));
    }

    // A date is typed in the locale's order with or without the leading
    // zeros, or year first under any locale; what is no day is refused.
    void typedDates_readInTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date"); // null: refused
        const QDate december3(2026, 12, 3);
        QTest::newRow("en_US padded") << "en_US" << "12/03/2026" << december3;
        QTest::newRow("en_US unpadded") << "en_US" << "12/3/2026" << december3;
        QTest::newRow("en_US year first") << "en_US" << "2026-12-03" << december3;
        QTest::newRow("en_US year first unpadded") << "en_US" << " 2026-12-3 " << december3;
        QTest::newRow("en_GB padded") << "en_GB" << "03/12/2026" << december3;
        QTest::newRow("en_GB unpadded") << "en_GB" << "3/12/2026" << december3;
        QTest::newRow("en_GB two-digit year") << "en_GB" << "3/12/26" << december3;
        QTest::newRow("de_DE unpadded") << "de_DE" << "3.12.2026" << december3;
        QTest::newRow("fr_CA year first is its own form") << "fr_CA" << "2026-12-03" << december3;
        QTest::newRow("ko_KR") << "ko_KR" << QLocale(QLocale::Korean).toString(december3, QLocale::ShortFormat) << december3;
        QTest::newRow("en_US month 13") << "en_US" << "13/3/2026" << QDate();
        QTest::newRow("en_US digits only") << "en_US" << "12032026" << QDate();
        QTest::newRow("year first, no such day") << "en_GB" << "2026-02-30" << QDate();
        QTest::newRow("year first, three-digit year") << "en_US" << "202-12-03" << QDate();
        QTest::newRow("de_DE slashes") << "de_DE" << "3/12/2026" << QDate();
    }
    void typedDates_readInTheLocalesOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(ParseShortDate(typed), date);
        // with a time, as a date-and-time cell takes it
        QCOMPARE(ParseDateTimeText(typed + " 7:41 PM"), date.isValid() ? QDateTime(date, QTime(19, 41)) : QDateTime());
    }

    // A two-digit year falls into the 50 years either side of this year, in
    // every locale, typed as a date or as a date with a time.
    void typedTwoDigitYears_followTheWindow_data()
    {
        QTest::addColumn<QString>("locale");
        for (const QString &name : kLocales)
            QTest::newRow(qPrintable(name)) << name;
    }
    void typedTwoDigitYears_followTheWindow()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const int current = QDate::currentDate().year();
        // 10 years ahead stays ahead; 60 years back is 40 years ahead.
        for (const auto &[typedYear, expected] : {std::pair{current + 10, current + 10}, std::pair{current - 60, current + 40},
                                                  std::pair{current - 45, current - 45}}) {
            const QDate full(typedYear, 3, 5);
            const QString typed = QLocale().toString(full, QString(ShortDateFormat()).replace("yyyy", "yy"));
            QCOMPARE(ParseShortDate(typed), QDate(expected, 3, 5));
            QCOMPARE(ParseDateTimeText(typed + QLatin1Char(' ') + QLocale().toString(QTime(19, 41, 2), LongTimeFormat())),
                     QDateTime(QDate(expected, 3, 5), QTime(19, 41, 2)));
        }
    }
};

VORREL_TEST_CLASS(LocaleFormatsTest)
#include "tst_LocaleFormats.moc"
