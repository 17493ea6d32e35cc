// One line of a table file read by each of the three ways a load reads it:
// the general way (columns found by label, a table with a new-row handler),
// straight into the row (one thread, columns in field order) and in pieces
// on several threads. All three must give the same rows, the same warnings
// and the same error with its line.
#include "TableTestHelpers.h"
#include "TestMain.h"
#include "common/uErrors.h"
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uMemTable.h"

#include <QBuffer>
#include <QLocale>
#include <QTest>

namespace {

// The file loaded the general way, then straight into the rows on one
// thread, then in pieces of several sizes on two threads.
std::vector<TLoaded> loadEveryWay(const std::function<std::unique_ptr<TMemTable>()> &make, const QByteArray &file)
{
    // Index 0 is the general path, index 1 the direct path, and indexes 2 to 4 are the piece-wise
    // loads; the test compares the later ones against the first.
    std::vector<TLoaded> ways;
    const auto general = make();
    // The handler does nothing; only its presence sends the load down the general path.
    general->OnNewRecord = [](TMemTable &) {};
    // One thread with a piece of 1 << 20, which is 1,048,576 and far larger than the test files,
    // so the file is read as a whole.
    ways.push_back(load(*general, file, {1, 1 << 20}));
    // A fresh table with no handler, read on the direct path.
    ways.push_back(load(*make(), file, {1, 1 << 20}));
    // Pieces as small as 1 cut every line, so the joining of pieces is exercised together with two
    // threads.
    for (const qsizetype piece : {1, 16, 64})
        ways.push_back(load(*make(), file, {2, piece}));
    return ways;
}

QString damaged(const char *field, const char *what)
{
    return QStringLiteral("T.csv, line 3, field %1: %2").arg(QLatin1String(field), QLatin1String(what));
}
const char kStray[] = "a quote inside a quoted value is not doubled";
const char kUnclosed[] = "a quoted value has no closing quote";

QString cut(const char *field, int length, int size)
{
    return QStringLiteral(
               "T.csv, line 3, field %1: the value has %2 characters, the field holds %3; the rest was not loaded")
        .arg(QLatin1String(field))
        .arg(length)
        .arg(size);
}

} // namespace

class CSVLineReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void threeWays_giveTheSameRowsWarningsAndErrors_data()
    {
        QTest::addColumn<QByteArray>("line"); // line 3, between sound lines
        QTest::addColumn<QString>("row"); // as loaded; empty: the load fails
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("error");
        const QByteArray n253(253, 'n'), l254(254, 'L');
        QTest::newRow("sound") << QByteArray("\"5\",\"x\",,\"Lake\",,\"note\",") << "5|x|~|Lake|~|note" << QStringList{}
                               << "";
        // In a value, %% is a percent, %n a line feed, %c a carriage return and %0 a NUL, and a
        // trailing lone % is dropped. The file's date is day/month, and the dump shows it
        // month/day. The expected text is built with length 25 so its NUL survives.
        QTest::newRow("escapes and quote pairs together")
            << QByteArray("\"5\",\"x\",,\"\"\"%%\"\"%n\",\"05/03/2010\",\"a%cb%0c%\",")
            << QString::fromLatin1("5|x|~|\"%\"\n|3/5/2010|a\rb\0c", 25) << QStringList{} << "";
        // A % just before a closing quote or before a doubled quote escapes nothing and is
        // dropped: "a%" gives a and "b%""" gives b".
        QTest::newRow("percent before the closing quote")
            << QByteArray("\"5\",\"x\",,\"a%\",,\"b%\"\"\",") << "5|x|~|a|~|b\"" << QStringList{} << "";
        // An unquoted value keeps a quote inside it without a warning, but %% still becomes a
        // single percent.
        QTest::newRow("unquoted values") << QByteArray("5,x,-3,Lake %%,,n\"q,") << "5|x|-3|Lake %|~|n\"q"
                                         << QStringList{} << "";
        QTest::newRow("no trailing comma")
            << QByteArray("\"5\",\"x\",,\"Lake\",,\"note\"") << "5|x|~|Lake|~|note" << QStringList{} << "";
        // Fields missing from a short line stay null.
        QTest::newRow("short line") << QByteArray("\"5\",\"x\",") << "5|x|~|~|~|~" << QStringList{} << "";
        QTest::newRow("all null") << QByteArray(",,,,,,") << "~|~|~|~|~|~" << QStringList{} << "";
        QTest::newRow("a value beyond the fields")
            << QByteArray("\"5\",\"x\",,,,,\"extra\",") << "5|x|~|~|~|~" << QStringList{} << "";
        // A value past the last field is not loaded, but damage in it is still warned, named by
        // its column, 7, since it has no field.
        QTest::newRow("a stray quote beyond the fields")
            << QByteArray("\"5\",\"x\",,,,,\"ex\"tra\",") << "5|x|~|~|~|~"
            << QStringList{QStringLiteral("T.csv, line 3, field in column 7: ") + kStray} << "";
        QTest::newRow("an unclosed quote beyond the fields")
            << QByteArray("\"5\",\"x\",,,,,\"extra,") << "5|x|~|~|~|~"
            << QStringList{QStringLiteral("T.csv, line 3, field in column 7: ") + kUnclosed} << "";
        QTest::newRow("stray quote") << QByteArray("\"5\",\"x\",,\"WI\"LL\",,\"n\",") << "5|x|~|WI\"LL|~|n"
                                     << QStringList{damaged("Locality", kStray)} << "";
        // Only the first undoubled quote is damage; the doubled one after it reads as a single
        // quote.
        QTest::newRow("stray quote then a doubled one")
            << QByteArray("\"5\",\"x\",,\"a\"b\"\"c\",,,") << "5|x|~|a\"b\"c|~|~"
            << QStringList{damaged("Locality", kStray)} << "";
        // An unclosed quote takes the rest of the line, commas included, into the value.
        QTest::newRow("unclosed quote") << QByteArray("\"5\",\"x\",,\"open,,,") << "5|x|~|open,,,|~|~"
                                        << QStringList{damaged("Locality", kUnclosed)} << "";
        QTest::newRow("a lone quote") << QByteArray("\"5\",\"x\",\"") << "5|x|~|~|~|~"
                                      << QStringList{damaged("Type", kUnclosed)} << "";
        // The damage warning comes before the cut warning even though the cut field, Locality,
        // comes earlier in the line than the damaged Notes.
        QTest::newRow("first damage named, then the cut value")
            << QByteArray("\"5\",\"x\",,\"" + l254 + "\",,\"a\"b\",") << "5|x|~|" + QString(48, 'L') + "|~|a\"b"
            << QStringList{damaged("Notes", kStray), cut("Locality", 254, 48)} << "";
        QTest::newRow("a cut value before a damaged one")
            << QByteArray("\"5\",\"x\",,\"" + QByteArray(50, 'L') + "\",,\"a\"b\",")
            << "5|x|~|" + QString(48, 'L') + "|~|a\"b" << QStringList{damaged("Notes", kStray), cut("Locality", 50, 48)}
            << "";
        QTest::newRow("253 characters") << QByteArray("\"5\",\"x\",,,,\"" + n253 + "\",")
                                        << "5|x|~|~|~|" + QString(100, 'n') << QStringList{cut("Notes", 253, 100)}
                                        << "";
        // Length is counted after escapes are undone: 250 L plus %% and %n make 252 characters,
        // not the 254 bytes in the file.
        QTest::newRow("254 characters with escapes")
            << QByteArray("\"5\",\"x\",,\"" + QByteArray(250, 'L') + "%%%n\",,,")
            << "5|x|~|" + QString(48, 'L') + "|~|~" << QStringList{cut("Locality", 252, 48)} << "";
        QTest::newRow("cut by one") << QByteArray("\"5\",\"12345678901\",,,,,") << "5|1234567890|~|~|~|~"
                                    << QStringList{cut("Number", 11, 10)} << "";
        // Spaces around an integer and a plus sign are accepted, and the ID column takes " 5 " as
        // well.
        QTest::newRow("integer with spaces and sign")
            << QByteArray("\" 5 \",\"x\",\" +7 \",,,,") << "5|x|7|~|~|~" << QStringList{} << "";
        QTest::newRow("empty quoted integer and date")
            << QByteArray("\"5\",\"x\",\"\",,\"\",,") << "5|x|~|~|~|~" << QStringList{} << "";
        QTest::newRow("date and time") << QByteArray("\"5\",\"x\",,,\"5/3/10 7:41:02 PM\",,")
                                       << "5|x|~|~|3/5/2010 7:41:02 PM|~" << QStringList{} << "";
        // In an integer field, a quote pair is undone before the error, but %% is not. So the two
        // messages show 1"2 and 1%% as they stand.
        QTest::newRow("quote pair in an integer")
            << QByteArray("\"5\",\"x\",\"1\"\"2\",,,,") << "" << QStringList{}
            << "'1\"2' is not a valid integer value for field 'Type'\r\nT.csv, line 3";
        QTest::newRow("escape in an integer") << QByteArray("\"5\",\"x\",\"1%%\",,,,") << "" << QStringList{}
                                              << "'1%%' is not a valid integer value for field 'Type'\r\nT.csv, line 3";
        QTest::newRow("bad date-time") << QByteArray("\"5\",\"x\",,,\"30/02/2010\",,") << "" << QStringList{}
                                       << "'30/02/2010' is not a valid date and time\r\nT.csv, line 3";
        // Damage in Notes is warned even though the load fails on Type, which comes earlier in the
        // same line.
        QTest::newRow("damage warned before the error")
            << QByteArray("\"5\",\"x\",\"y\",,,\"a\"b\",") << "" << QStringList{damaged("Notes", kStray)}
            << "'y' is not a valid integer value for field 'Type'\r\nT.csv, line 3";
    }
    void threeWays_giveTheSameRowsWarningsAndErrors()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, row);
        QFETCH(QStringList, warnings);
        QFETCH(QString, error);
        QByteArray file = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n"
                          "\"1\",\"a\",,\"A\",,,\r\n"
            + line + "\r\n";
        QStringList rows{"1|a|~|A|~|~"};
        if (!row.isEmpty())
            rows << row;
        for (int i = 2; i < 6; ++i) {
            file += "\"" + QByteArray::number(i * 10) + "\",\"b" + QByteArray::number(i) + "\",,,,,\r\n";
            if (!row.isEmpty())
                rows << QStringLiteral("%1|b%2|~|~|~|~").arg(i * 10).arg(i);
        }

        // Only the general way is checked against the expected values; every other way must match
        // it, including the auto-increment counter.
        const std::vector<TLoaded> ways = loadEveryWay([] { return territories(); }, file);
        QCOMPARE(ways[0].Error, error);
        QCOMPARE(ways[0].Warnings, warnings);
        QCOMPARE(ways[0].Rows, rows);
        for (size_t way = 1; way < ways.size(); ++way) {
            QCOMPARE(ways[way].Error, ways[0].Error);
            QCOMPARE(ways[way].Warnings, ways[0].Warnings);
            QCOMPARE(ways[way].Rows, ways[0].Rows);
            QCOMPARE(ways[way].Counter, ways[0].Counter);
        }
    }

    // A text field without a size takes a text of any length, whole and
    // without a warning.
    void textFieldWithoutSize_takesAnyTextEveryWay()
    {
        // A text field added without a size, unlike the sized ones in territories().
        auto notes = [] {
            auto t = std::make_unique<TMemTable>("notes");
            t->AddField("ID", TFieldType::ftInteger);
            t->AddField("Text", TFieldType::ftString);
            t->Open();
            return t;
        };
        QByteArray file = "\"ID\",\"Text\",\r\n";
        QStringList rows;
        // Length 0 writes "" and must come back as an empty text, not as null.
        for (int length : {0, 1, 200, 253, 300}) {
            file += "\"" + QByteArray::number(length) + "\",\"" + QByteArray(length, 't') + "\",\r\n";
            rows << QStringLiteral("%1|%2").arg(length).arg(QString(length, 't'));
        }
        for (const TLoaded &way : loadEveryWay(notes, file)) {
            QCOMPARE(way.Error, QString());
            QCOMPARE(way.Warnings, QStringList());
            QCOMPARE(way.Rows, rows);
        }
    }
};

VORREL_TEST_CLASS(CSVLineReaderTest)
#include "tst_CSVLineReader.moc"
