/*
 * Tests reading and writing table files. A file has a header of field labels, then one row per
 * line, with quoted values separated by commas, % escapes for percent, line ends and NUL, and
 * doubled quotes. TTerritories gives a table with every value type and a unique Number index. The
 * helpers save and load run TCSVStreamFormat against a memory buffer. load empties the table
 * first, and loadError turns a raised EVorrelError into its message. Each test first sets US
 * English, so dumped dates read month/day.
 */
#include "TableTestHelpers.h"
#include "TestMain.h"
#include "common/uErrors.h"
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uMemTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The territory table's layout, enough to exercise every value type.
struct TTerritories
{
    TMemTable table{"kbmTerritory"};
    TTerritories()
    {
        table.AddField("ID", TFieldType::ftAutoInc);
        table.AddField("Number", TFieldType::ftString, 10);
        table.AddField("Type", TFieldType::ftInteger);
        table.AddField("Locality", TFieldType::ftString, 48);
        // The file header uses this label, so a column headed "QueryTime" does not match this
        // field.
        table.AddField("QueryTime", TFieldType::ftDateTime).DisplayLabel = "Last Query Time";
        table.AddField("Notes", TFieldType::ftString, 100);
        table.AddIndex("idxNumber", "Number", true);
        table.Open();
    }
};

// Dates in the file are day/month/year. Inside Notes, %% stands for a percent and "" for a quote.
// Each line ends with a comma after its last value, and a null is written as nothing between
// commas.
const QByteArray kSample = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n"
                           "\"0\",\"101\",,\"North Side\",\"05/03/2010 7:41:02 PM\",,\r\n"
                           "\"1\",\"102\",,\"Lakeview\",,\"Corner lot 5%%, \"\"blue\"\" house\",\r\n";

QByteArray save(TMemTable &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TCSVStreamFormat::SaveToDevice(table, buffer);
    return buffer.data();
}

// Empties the table first, so each load starts from no rows. No file name or warning list is
// given, so a failure names only the line.
void load(TMemTable &table, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    table.EmptyTable();
    TCSVStreamFormat::LoadFromDevice(table, buffer);
}

// An empty text means the load raised no error.
QString loadError(TMemTable &table, const QByteArray &bytes)
{
    try {
        load(table, bytes);
    } catch (const EVorrelError &e) {
        return e.message();
    }
    return {};
}

} // namespace

class CSVStreamFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void sampleFile_loadsAndSavesByteForByte()
    {
        TTerritories t;
        load(t.table, kSample);
        QCOMPARE(dump(t.table), (QStringList{"0|101|~|North Side|3/5/2010 7:41:02 PM|~",
                                             "1|102|~|Lakeview|~|Corner lot 5%, \"blue\" house"}));
        // Saving reproduces the file exactly, with the quoting, empty nulls, %% and "" all
        // restored.
        QCOMPARE(save(t.table), kSample);
    }

    // Times are written in one form under every locale, so the same data
    // gives the same bytes; files that other locales once wrote (their own
    // clock's form) load under every locale.
    void fileTimes_areOneFormAndOldFormsLoadUnderEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("evening"); // 19:41:02 as that locale once wrote it
        QTest::addColumn<QByteArray>("morning"); // 07:05:09
        QTest::newRow("en_US") << "en_US" << QByteArray("7:41:02 PM") << QByteArray("7:05:09 AM");
        QTest::newRow("de_DE") << "de_DE" << QByteArray("19:41:02") << QByteArray("07:05:09");
        QTest::newRow("fi_FI") << "fi_FI" << QByteArray("19:41:02") << QByteArray("7:05:09");
        QTest::newRow("da_DK") << "da_DK" << QByteArray("19:41:02") << QByteArray("07:05:09");
        QTest::newRow("ko_KR") << "ko_KR" << QByteArray("PM 7:41:02") << QByteArray("AM 7:05:09");
        QTest::newRow("ar_EG") << "ar_EG" << QByteArray("7:41:02 PM") << QByteArray("7:05:09 AM");
        QTest::newRow("el_GR") << "el_GR" << QByteArray("7:41:02 PM") << QByteArray("7:05:09 AM");
        QTest::newRow("fr_CA") << "fr_CA" << QByteArray("19:41:02") << QByteArray("07:05:09");
        QTest::newRow("C") << "C" << QByteArray("19:41:02") << QByteArray("07:05:09");
    }
    void fileTimes_areOneFormAndOldFormsLoadUnderEveryLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, evening);
        QFETCH(QByteArray, morning);
        // Every locale must exist, because the loop below reads the file under each one. QLocale
        // falls back to another locale when Qt lacks data, and then its name() differs from the
        // name asked for.
        const QStringList all = {"en_US", "de_DE", "fi_FI", "da_DK", "ko_KR", "ar_EG", "el_GR", "fr_CA", "C"};
        for (const QString &name : all)
            if (QLocale(name).name() != name)
                QSKIP(qPrintable(QStringLiteral("Qt has no locale data for %1").arg(name)));
        const QDate day(2010, 3, 5);
        // Covers an evening and a morning time, midnight (written as the date alone), noon, one
        // second past midnight (12:00:01 AM), a year's last second, and a null.
        const QList<QDateTime> times = {QDateTime(day, QTime(19, 41, 2)), QDateTime(day, QTime(7, 5, 9)),
                                        QDateTime(day, QTime(0, 0)),      QDateTime(day, QTime(12, 0)),
                                        QDateTime(day, QTime(0, 0, 1)),   QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
                                        QDateTime()};
        TTerritories t;
        for (int i = 0; i < times.size(); ++i) {
            t.table.Append();
            // Gives each row a distinct Number, since that index is unique.
            t.table.Field(1).SetAsString(QByteArray::number(i));
            t.table.Field(4).SetAsDateTime(times[i]);
            t.table.Post();
        }
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QByteArray reference = save(t.table);
        QVERIFY(reference.contains("\"05/03/2010 7:41:02 PM\""));
        QVERIFY(reference.contains("\"05/03/2010 7:05:09 AM\""));
        QVERIFY(reference.contains("\"05/03/2010 12:00:01 AM\""));
        QVERIFY(reference.contains(",\"05/03/2010\",")); // midnight: the date alone

        // The same bytes come out under the row's locale, so writing does not follow the locale.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(save(t.table), reference);

        // Rewrites only the two times into the row's locale form; for de_DE, "7:41:02 PM" becomes
        // "19:41:02".
        const QByteArray old = QByteArray(reference)
                                   .replace("7:41:02 PM", evening)
                                   .replace("7:05:09 AM", morning);
        // Every locale must read the form that every other locale wrote.
        for (const QString &reader : all) {
            QLocale::setDefault(QLocale(reader));
            TTerritories u;
            load(u.table, old);
            QCOMPARE(u.table.RecordCount(), times.size());
            for (int i = 0; i < times.size(); ++i)
                QCOMPARE(u.table.RowValue(i, 4), times[i].isValid() ? TValue(times[i]) : TValue());
            // Saving again gives the US form, whichever form was read.
            QCOMPARE(save(u.table), reference);
        }
    }

    // A value longer than its field and a line no writer makes (an unclosed
    // quote, a quote inside a quoted value that is not doubled) are read as
    // well as they can be and named with file, line and field; the rows
    // around them load as usual.
    void damagedOrLongValues_areNamedInWarnings_data()
    {
        QTest::addColumn<QByteArray>("line"); // the second row, between two sound ones
        QTest::addColumn<QString>("row");     // as loaded
        QTest::addColumn<QString>("warning"); // empty: none
        // 3009 characters for a Notes field that holds 100.
        const QByteArray note(3009, 'n');
        QTest::newRow("sound") << QByteArray("\"1\",\"7\",,\"WILL\",,\"x\",") << "1|7|~|WILL|~|x" << "";
        QTest::newRow("a 3,009-character note")
            << "\"1\",\"7\",,\"WILL\",,\"" + note + "\"," << "1|7|~|WILL|~|" + QString(100, 'n')
            << "T.csv, line 3, field Notes: the value has 3009 characters, the field holds 100; the rest was not loaded";
        // After %% is undone, 47 L plus % and x make 49 characters. The cut to 48 keeps the 47 L
        // and the percent.
        QTest::newRow("a long locality with an escape")
            << "\"1\",\"7\",,\"" + QByteArray(47, 'L') + "%%x\",,," << "1|7|~|" + QString(47, 'L') + "%|~|~"
            << "T.csv, line 3, field Locality: the value has 49 characters, the field holds 48; the rest was not loaded";
        // The stray quote stays in the value, so 50 L plus the quote and x make 52 characters
        // before the cut to 48.
        QTest::newRow("a long value on a damaged line")
            << "\"1\",\"7\",,\"" + QByteArray(50, 'L') + "\"x\",,," << "1|7|~|" + QString(48, 'L') + "|~|~"
            << "T.csv, line 3, field Locality: a quote inside a quoted value is not doubled\n"
               "T.csv, line 3, field Locality: the value has 52 characters, the field holds 48; the rest was not loaded";
        QTest::newRow("an unclosed quote") << QByteArray("\"1\",\"7\",,\"WILL,") << "1|7|~|WILL,|~|~"
                                           << "T.csv, line 3, field Locality: a quoted value has no closing quote";
        // The values after the damaged one are still read into their own fields.
        QTest::newRow("a quote not doubled")
            << QByteArray("\"1\",\"7\",,\"WI\"LL\",\"05/03/2010\",\"x\",") << "1|7|~|WI\"LL|3/5/2010|x"
            << "T.csv, line 3, field Locality: a quote inside a quoted value is not doubled";
        QTest::newRow("a doubled quote is sound")
            << QByteArray("\"1\",\"7\",,\"WI\"\"LL\",,\"x\",") << "1|7|~|WI\"LL|~|x" << "";
    }
    void damagedOrLongValues_areNamedInWarnings()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, row);
        QFETCH(QString, warning);
        TTerritories t;
        const QByteArray file = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n"
                                "\"0\",\"1\",,\"A\",,,\r\n" + line + "\r\n\"2\",\"9\",,\"C\",,,\r\n";
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        QStringList warnings;
        // "T.csv" only names the file in the warnings; the data comes from the buffer.
        TCSVStreamFormat::LoadFromDevice(t.table, buffer, "T.csv", &warnings);
        QCOMPARE(dump(t.table), (QStringList{"0|1|~|A|~|~", row, "2|9|~|C|~|~"}));
        // Warnings are joined with line feeds, so an empty list gives an empty text, which matches
        // the "none" rows.
        QCOMPARE(warnings.join('\n'), warning);
    }

    // A file full of them names the first twenty and counts the rest.
    void manyWarnings_areCounted()
    {
        TTerritories t;
        QByteArray file = "\"ID\",\"Number\",\"Notes\",\r\n";
        // Each line's Notes value is one character over the field's 100, so every line is cut.
        for (int i = 0; i < 25; ++i)
            file += "\"" + QByteArray::number(i) + "\",\"" + QByteArray::number(i) + "\",\"" + QByteArray(101, 'n') + "\",\r\n";
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        QStringList warnings;
        TCSVStreamFormat::LoadFromDevice(t.table, buffer, "T.csv", &warnings);
        QCOMPARE(t.table.RecordCount(), 25);
        QCOMPARE(warnings.size(), 21);
        QVERIFY(warnings[19].startsWith("T.csv, line 21, field Notes: "));
        // 25 cut values minus the 20 named ones leave 5.
        QCOMPARE(warnings[20], QStringLiteral("5 more such values in T.csv"));
    }

    void textValues_roundTripEveryByte()
    {
        auto makeTable = [](TMemTable &t) {
            t.AddField("A", TFieldType::ftString, 300);
            t.AddField("B", TFieldType::ftString, 5);
            t.AddField("N", TFieldType::ftInteger);
            t.AddField("D", TFieldType::ftDate);
            t.AddField("T", TFieldType::ftDateTime);
            t.Open();
        };
        TMemTable t("t");
        makeTable(t);
        // Every byte value from 0 to 255 once, in order.
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        // Includes a text of every byte, an empty text, a null, text that looks like escapes, and
        // a line break with a NUL.
        const QList<TValue> texts = {TValue(all), TValue(QByteArray("")), TValue(), TValue(QByteArray("%0%c%n\"%")),
                                     TValue(QByteArray("a\r\nb\0c", 6))};
        for (const TValue &text : texts) {
            t.Append();
            t.Field(0).SetValue(text);
            // Field B is null on the first row and empty on the others, so null and empty must
            // stay apart through the round trip.
            t.Field(1).SetValue(text == texts[0] ? TValue() : TValue(QByteArray("")));
            // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
            t.Field(2).SetAsInteger(-2147483647 - 1);
            t.Field(3).SetAsDate(QDate(1999, 12, 31));
            t.Field(4).SetAsDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
            t.Post();
        }
        const QByteArray bytes = save(t);
        // One line end for the header and one for each of the five rows; the line breaks inside
        // values are written as escapes.
        QCOMPARE(bytes.count("\r\n"), 6); // no value holds a line break
        QVERIFY(bytes.contains(",\"01/01/2000\",\r\n")); // midnight: the date alone

        TMemTable back("back");
        makeTable(back);
        load(back, bytes);
        QCOMPARE(back.RecordCount(), texts.size());
        // Every value of every row must come back equal, so null against empty, NUL and all 256
        // bytes survive.
        for (int r = 0; r < texts.size(); ++r)
            for (int f = 0; f < 5; ++f)
                QCOMPARE(back.RowValue(r, f), t.RowValue(r, f));
        QCOMPARE(save(back), bytes);
    }

    void reading_variants_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("rows");
        const QByteArray header = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n";
        // Columns are matched to labels ignoring case and order. The columns left out stay null.
        QTest::newRow("columns in another order and case")
            << QByteArray("\"notes\",\"LOCALITY\",\"number\",\"id\",\r\n\"n\",\"L\",\"7\",\"3\",\r\n")
            << QStringList{"3|7|~|L|~|n"};
        // Only the label "Last Query Time" matches, so the field name "QueryTime" is an unknown
        // column.
        QTest::newRow("field name instead of label is ignored")
            << QByteArray("\"ID\",\"QueryTime\",\r\n\"1\",\"05/03/2010\",\r\n") << QStringList{"1|~|~|~|~|~"};
        QTest::newRow("unknown column ignored")
            << QByteArray("\"ID\",\"Extra\",\"Number\",\r\n\"1\",\"x\",\"5\",\r\n") << QStringList{"1|5|~|~|~|~"};
        // Fields missing from a short line keep what a new row has, which here is null.
        QTest::newRow("short line keeps new-row values")
            << QByteArray(header + "\"4\",\"9\",\r\n") << QStringList{"4|9|~|~|~|~"};
        QTest::newRow("values beyond the header ignored")
            << QByteArray("\"ID\",\r\n\"4\",\"9\",\"x\",\r\n") << QStringList{"4|~|~|~|~|~"};
        // A lone LF ends a line, and blank lines add no rows.
        QTest::newRow("blank lines and LF only")
            << QByteArray("\"ID\",\"Number\",\n\n\"1\",\"a\",\n\r\n\r\n\"2\",\"b\",\n") << QStringList{"1|a|~|~|~|~", "2|b|~|~|~|~"};
        // The explicit length 23 keeps the NUL inside the literal; it ends the header line as a
        // line break would.
        QTest::newRow("NUL ends a line")
            << QByteArray("\"ID\",\"Number\",\0\"1\",\"a\",", 23) << QStringList{"1|a|~|~|~|~"};
        QTest::newRow("no line end at the end")
            << QByteArray("\"ID\",\"Number\",\r\n\"1\",\"a\",") << QStringList{"1|a|~|~|~|~"};
        // In an unquoted file, a space is a value and only an empty value is null.
        QTest::newRow("unquoted values, spaces are not null")
            << QByteArray("ID,Number,Locality\r\n1, ,Lake View\r\n") << QStringList{"1| |~|Lake View|~|~"};
        QTest::newRow("empty quoted integer is null")
            << QByteArray("\"ID\",\"Type\",\r\n\"1\",\"\",\r\n") << QStringList{"1|~|~|~|~|~"};
        // Everything from the first @@ marker to the closing one is passed over, and the header
        // comes after it.
        QTest::newRow("definition section skipped")
            << QByteArray("@@FILE VERSION@@,250\r\n@@TABLEDEF START@@\r\nID=Integer,0\r\n@@INDEXDEF START@@\r\nx\r\n"
                          "@@INDEXDEF END@@\r\n@@TABLEDEF END@@\r\n\"ID\",\r\n\"5\",\r\n")
            << QStringList{"5|~|~|~|~|~"};
        // Length 19 keeps the NUL in the expected text; the trailing % is dropped.
        QTest::newRow("escapes undone, trailing percent dropped")
            << QByteArray("\"ID\",\"Notes\",\r\n\"1\",\"a%%b%nc%cd%0e%\",\r\n") << QStringList{QString::fromLatin1("1|~|~|~|~|a%b\nc\rd\0e", 19)};
        QTest::newRow("text longer than the field is cut")
            << QByteArray("\"ID\",\"Number\",\r\n\"1\",\"12345678901234\",\r\n") << QStringList{"1|1234567890|~|~|~|~"};
        // The AM/PM mark may come before the time and the seconds may be missing. A fraction of a
        // second is read, and the dump shows only whole seconds.
        QTest::newRow("date-time forms")
            << QByteArray("\"ID\",\"Number\",\"Last Query Time\",\r\n\"1\",\"a\",\"5/3/2010 PM 7:41\",\r\n"
                          "\"2\",\"b\",\"05/03/2010 19:41:02.250\",\r\n")
            << QStringList{"1|a|~|~|3/5/2010 7:41:00 PM|~", "2|b|~|~|3/5/2010 7:41:02 PM|~"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("header only") << header << QStringList{};
        // The unclosed quote takes the rest of the line, and the load goes on without an error.
        QTest::newRow("unclosed quote reads to the end")
            << QByteArray("\"ID\",\"Notes\",\r\n\"1\",\"open,\r\n") << QStringList{"1|~|~|~|~|open,"};
    }
    void reading_variants()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, rows);
        TTerritories t;
        load(t.table, file);
        QCOMPARE(dump(t.table), rows);
    }

    // Lines in field order are read straight into the row, all others through
    // the general path; a table with a new-row handler always takes the
    // general one. Both must give the same rows for any line.
    void reading_directAndGeneralPathsAgree()
    {
        // A fixed seed makes the same file every run, so a failure can be repeated.
        QRandomGenerator rng(2024);
        // Characters are drawn one at a time, so random text forms escapes such as %n, %0 and %c,
        // lone percents, and lone quotes. sizeof minus 1 leaves out the terminating NUL.
        const char alphabet[] = "ab Z,%%\"\"n0c";
        auto text = [&](int length) {
            QByteArray t;
            for (int i = 0; i < length; ++i)
                t += alphabet[rng.bounded(int(sizeof alphabet) - 1)];
            return t;
        };
        QByteArray file = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n";
        for (int line = 0; line < 2000; ++line) {
            // One line in ten has 2 to 5 values, because the upper bound of bounded is excluded.
            const int fields = rng.bounded(10) == 0 ? int(rng.bounded(2, 6)) : 6; // some short lines
            for (int f = 0; f < fields; ++f) {
                const int form = int(rng.bounded(8));
                // ID and Number both get the line number, so the unique Number index never
                // collides.
                if (f <= 1) { // the key stays unique
                    file += '"' + QByteArray::number(line) + '"';
                } else if (form == 0) {
                    // null
                } else if (f == 2) {
                    // Type gets either an empty quoted value (null) or an integer in
                    // -50000..49999.
                    file += form == 1 ? QByteArray("\"\"") : '"' + QByteArray::number(int(rng.bounded(100000)) - 50000) + '"';
                } else if (f == 4) {
                    // Always a valid date or date-time, so the load never fails.
                    file += form == 1 ? QByteArray("\"05/03/2010\"") : QByteArray("\"05/03/2010 7:41:02 PM\"");
                } else if (form == 1) {
                    // Unquoted text has its commas and quotes replaced, so it stays one value
                    // without quote damage.
                    file += text(int(rng.bounded(12))).replace(',', 'x').replace('"', 'q'); // unquoted
                } else {
                    // Form 2 gives 200 to 399 characters, longer than any field, so the cut
                    // warnings come into play.
                    QByteArray t = text(form == 2 ? int(rng.bounded(200, 400)) : int(rng.bounded(20)));
                    // One Notes value in four keeps its lone quotes undoubled. Notes is last, so
                    // no column follows it on the line.
                    if (f != 5 || rng.bounded(4)) // stray quotes only in the last column
                        t.replace('"', "\"\"");
                    file += '"' + t + '"';
                }
                file += ',';
            }
            file += line % 7 ? "\r\n" : "\n";
        }
        TTerritories direct, general;
        // The handler sends this table down the general path.
        general.table.OnNewRecord = [](TMemTable &) {};
        QCOMPARE(loadError(direct.table, file), loadError(general.table, file));
        // All 2000 lines load, none lost to a short line or damage.
        QCOMPARE(direct.table.RecordCount(), 2000);
        QCOMPARE(dump(direct.table), dump(general.table));
        QCOMPARE(save(direct.table), save(general.table));
    }

    void reading_lineAcrossBlocks()
    {
        TTerritories t;
        const QByteArray longNote(20000, 'x');
        QByteArray file = "\"ID\",\"Number\",\"Notes\",\r\n";
        // Pads with blank lines so the first row starts 2 bytes before the 1 << 20 mark. The
        // 20,000-byte note then crosses it.
        file += QByteArray((1 << 20) - 2 - file.size(), '\n'); // the first row starts right before a block boundary
        file += "\"1\",\"a\",\"" + longNote + "\",\r\n\"2\",\"b\",\"y\",\r\n";
        load(t.table, file);
        QCOMPARE(t.table.RecordCount(), 2);
        // Notes is column 5 and is cut to its 100 characters.
        QCOMPARE(t.table.RowValue(0, 5), TValue(longNote.left(100)));
        // The row after the long line is read whole.
        QCOMPARE(t.table.RowValue(1, 0), TValue(2));
    }

    void reading_failures_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("rowsKept");
        const QByteArray header = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n";
        QTest::newRow("bad integer") << QByteArray(header + "\"1\",\"a\",,,,,\r\n\"x2\",\"b\",,,,,\r\n")
                                     << QStringLiteral("'x2' is not a valid integer value for field 'ID'") << 3 << 1;
        QTest::newRow("after blank and lone-LF lines") << QByteArray(header + "\n\"1\",\"a\",,,,,\n\r\r\n\"x\",,,,,,\n")
                                                      << QStringLiteral("'x' is not a valid integer value for field 'ID'") << 6 << 1;
        // One past the largest int. The failing row is the first, so no row is kept.
        QTest::newRow("integer overflow") << QByteArray(header + "\"1\",\"a\",\"2147483648\",,,,\r\n")
                                          << QStringLiteral("'2147483648' is not a valid integer value for field 'Type'") << 2 << 0;
        QTest::newRow("bad date-time") << QByteArray(header + "\"1\",\"a\",,,\"31/02/2010\",,\r\n")
                                       << QStringLiteral("'31/02/2010' is not a valid date and time") << 2 << 0;
        QTest::newRow("bad time") << QByteArray(header + "\"1\",\"a\",,,\"01/02/2010 noon\",,\r\n")
                                  << QStringLiteral("'01/02/2010 noon' is not a valid date and time") << 2 << 0;
        // the place of a repeated key is the line of its second row
        QTest::newRow("duplicate unique key after last row")
            << QByteArray(header + "\"1\",\"7\",,,,,\r\n\"2\",\"8\",,,,,\r\n\"3\",\"7\",,,,,\r\n")
            << QStringLiteral("Duplicate index value. Operation aborted.") << 4 << 3;
        // three rows without a number: the missing numbers collide in the unique index
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe,\"\"\",,\r\n\x01\x02", 28)
                                        << QStringLiteral("Duplicate index value. Operation aborted.") << 4 << 3;
    }
    void reading_failures()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QFETCH(int, line);
        QFETCH(int, rowsKept);
        TTerritories t;
        // The message gets CRLF and "line N" appended with no file name, because load passes none.
        QCOMPARE(loadError(t.table, file), message + QStringLiteral("\r\nline %1").arg(line));
        QCOMPARE(t.table.RecordCount(), rowsKept);
        // After a failure the table is back in browse state, not left in an insert.
        QCOMPARE(t.table.State(), TDataSetState::dsBrowse);
    }

    void loading_raisesCounterToLargestValue()
    {
        TTerritories t;
        // IDs 0, 9 and 5 leave the counter at 9, so the next Append gets 10.
        load(t.table, "\"ID\",\"Number\",\r\n\"0\",\"a\",\r\n\"9\",\"b\",\r\n\"5\",\"c\",\r\n");
        QCOMPARE(dump(t.table).size(), 3);
        t.table.Append();
        QCOMPARE(t.table.FieldByName("ID").AsInteger(), 10);
    }

    void loading_runsNewRowHandlerForMissingColumns()
    {
        TTerritories t;
        // The first row has no Notes value and keeps the handler's "default". The second row's
        // empty Notes value overwrites it with null.
        t.table.OnNewRecord = [](TMemTable &table) { table.FieldByName("Notes").SetAsString("default"); };
        load(t.table, "\"ID\",\"Number\",\"Notes\",\r\n\"1\",\"a\",\r\n\"2\",\"b\",,\r\n");
        QCOMPARE(dump(t.table), (QStringList{"1|a|~|~|~|default", "2|b|~|~|~|~"}));
    }

    void saving_followsCurrentOrderWhateverTheMaster()
    {
        TTerritories master;
        TMemTable detail("detail");
        detail.AddField("TerrID", TFieldType::ftInteger);
        detail.AddField("Name", TFieldType::ftString, 5);
        // Rows are ordered by TerrID then Name, and linked to the master's ID.
        detail.AddIndex("idxTerrID", "TerrID;Name");
        detail.SetIndexName("idxTerrID");
        detail.SetMasterSource(&master.table, "ID");
        detail.Open();
        load(master.table, "\"ID\",\"Number\",\r\n\"0\",\"a\",\r\n\"1\",\"b\",\r\n");
        load(detail, "\"TerrID\",\"Name\",\r\n\"1\",\"z\",\r\n\"0\",\"y\",\r\n\"0\",\"x\",\r\n");
        // Only the rows for the master's current row, ID 0, are counted, yet the save writes all
        // three rows, sorted by TerrID then Name.
        QCOMPARE(detail.RecordCount(), 2);
        QCOMPARE(save(detail), QByteArray("\"TerrID\",\"Name\",\r\n\"0\",\"x\",\r\n\"0\",\"y\",\r\n\"1\",\"z\",\r\n"));
    }

    void saveToFile_writesWholeFileOrNamesTheFileInItsError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("T.csv");
        TTerritories t;
        load(t.table, kSample);
        // Writes to disk the same bytes that SaveToDevice writes to a buffer.
        TCSVStreamFormat::SaveToFile(t.table, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kSample);

        // a folder where the file should be: it cannot be created, even by root
        const QString blocked = dir.filePath("Blocked.csv");
        QVERIFY(QDir(dir.path()).mkdir("Blocked.csv"));
        try {
            TCSVStreamFormat::SaveToFile(t.table, blocked);
            QFAIL("no error raised");
        } catch (const EVorrelError &e) {
            // The message starts with the quoted path followed by ". ", and the system's reason
            // follows.
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(blocked)), qPrintable(e.message()));
        }
        // The failed save leaves the folder in place.
        QVERIFY(QFileInfo(blocked).isDir());
    }

    void saveToDevice_shortWriteRaisesError()
    {
        // A device that accepts nothing, like a full disk.
        class TFullDevice : public QIODevice
        {
        protected:
            // Returning -1 tells QIODevice that the operation failed, so every write fails.
            qint64 readData(char *, qint64) override { return -1; }
            qint64 writeData(const char *, qint64) override { return -1; }
        } device;
        device.open(QIODevice::WriteOnly);
        TTerritories t;
        load(t.table, kSample);
        try {
            // The third argument names the device in the error message.
            TCSVStreamFormat::SaveToDevice(t.table, device, "X.csv");
            QFAIL("no error raised");
        } catch (const EVorrelError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot write file \"X.csv\".")), qPrintable(e.message()));
        }
    }

    void loadFromFile_missingFileNamesIt()
    {
        TTerritories t;
        try {
            TCSVStreamFormat::LoadFromFile(t.table, "/nonexistent/T.csv");
            QFAIL("no error raised");
        } catch (const EVorrelError &e) {
            // The message starts with the quoted path followed by ". ", and the system's reason
            // follows.
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot open file \"/nonexistent/T.csv\". ")), qPrintable(e.message()));
        }
    }
};

VORREL_TEST_CLASS(CSVStreamFormatTest)
#include "tst_CSVStreamFormat.moc"
