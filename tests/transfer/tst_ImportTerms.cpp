/*
 * Tests the import of search terms from CSV files, and the CSV reader and writer it uses.
 * TImportFixture starts each test with territories 1 and 2 and one term in territory 1. Each test
 * hands over a file's bytes through ReadFile or SetBytes, may change Columns, DefaultTerritory or
 * CreateTerritories, then calls Plan or Import. Results are checked through the stored terms read
 * back by TRowReader, the TImportSummary and its text, and the file of refused rows written beside
 * the input or in the fixture's folder. SpreadsheetCSVTest checks delimiter and charset detection,
 * parsing, decoding, quoting and formula guarding.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "transfer/uImportTerms.h"
#include "tableengine/uRowReader.h"
#include "transfer/uSpreadsheetCSV.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Territories 1 and 2; territory 1 has the term 100 Oak Ave, Springfield IL 62701-.
struct TImportFixture : TFixture
{
    TImportFixture()
    {
        create();
        addTerritory("1", "North");
        dm->kbmSearchData->Append();
        // The zip is stored as "62701-", the form the expected rows show for every five-digit ZIP
        // after import.
        setFields({dm->fldSearchDataHouseNo, dm->fldSearchDataStreetName, dm->fldSearchDataCity,
                   dm->fldSearchDataState, dm->fldSearchDataZip},
                  "100|Oak Ave|Springfield|IL|62701-");
        dm->kbmSearchData->Post();
        addTerritory("2", "South");
        // Cleared so the checks of Modified see only what the import did;
        // import_storesTermsAndRejects expects it set exactly when a term was imported.
        dm->Modified = false;
    }

    // Every search term as "territory|house|street|city|state|zip", null as "~",
    // in the table's order (territory, street, house number).
    QStringList terms() const
    {
        QHash<qint64, QString> numbers;
        TRowReader territories(*dm->kbmTerritory);
        territories.ReadAll([&] {
            numbers.insert(territories.Number(dm->fldTerritoryID->Index()),
                           QString::fromLatin1(territories.Text(dm->fldTerritoryNumber->Index())));
        });
        QStringList result;
        TRowReader reader(*dm->kbmSearchData);
        reader.ReadAll([&] {
            // Fields are read by position: 0 is the territory ID, 1 to 5 are house number, street,
            // city, state and zip, in the order of the strings.
            QStringList parts{numbers.value(reader.Number(0), "?")};
            for (int f = 1; f < 6; ++f)
                parts << (reader.Null(f) ? QStringLiteral("~") : QString::fromLatin1(reader.Text(f)));
            result << parts.join('|');
        });
        return result;
    }
};

// The fixture's one term as terms() shows it; every expected list holds it, placed among the new
// terms by territory, street and house number.
const QByteArray kOak = "1|100|Oak Ave|Springfield|IL|62701-";

// Text as UTF-16 or UTF-32 without a byte-order mark, as some programs save CSV.
QByteArray utf16(const char *utf8, bool bigEndian)
{
    // Encoded without a byte-order mark, so the reader has to tell UTF-16 from UTF-8 by the NUL
    // bytes of the ASCII characters.
    return QStringEncoder(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE).encode(QString::fromUtf8(utf8));
}

QByteArray utf32(const char *utf8, bool bigEndian)
{
    // Used only for input that the reader must detect as UTF-32 and refuse.
    return QStringEncoder(bigEndian ? QStringEncoder::Utf32BE : QStringEncoder::Utf32LE).encode(QString::fromUtf8(utf8));
}

// Every file of a folder by name, with its bytes.
using TFolderFiles = QMap<QString, QByteArray>;

// Lists folders as well as files, so anything the import creates in the folder, even a folder,
// changes the result of a before-and-after comparison.
TFolderFiles filesIn(const QString &folder)
{
    TFolderFiles files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        files.insert(name, ReadFileText(QDir(folder).filePath(name)));
    return files;
}

// Territory 9 does not exist in the fixture, so one row is imported and one refused.
const QByteArray kOneRefused = "Territory,Street\n2,Elm St\n9,Oak St\n";
const QByteArray kNoneRefused = "Territory,Street\n2,Elm St\n";
// What the import writes for kOneRefused: a UTF-8 byte-order mark, the input's delimiter, a Reason
// column last and CR LF line ends, though the input ended lines with LF.
const QByteArray kRefusedRows = "\xEF\xBB\xBF" "Territory,Street,Reason\r\n9,Oak St,Territory 9 does not exist\r\n";
// Refused rows of an earlier import, of a semicolon-separated file.
const QByteArray kEarlierRefused = "\xEF\xBB\xBF" "Terr;Street;Reason\r\n7;Ash St;Territory 7 does not exist\r\n";

} // namespace

class ImportTermsTest : public QObject
{
    Q_OBJECT

private slots:
    void import_storesTermsAndRejects_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("defaultTerritory");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QStringList>("expected"); // every term afterwards
        QTest::addColumn<QString>("summary");      // %R: the rejected file
        QTest::addColumn<QByteArray>("rejected");  // its bytes; empty: no file

        // Values are trimmed and inner runs of spaces closed up ("  14 ", " Elm   St "); street
        // and city are upper-cased, and a five-digit ZIP gets a trailing hyphen.
        QTest::newRow("comma, UTF-8, CR LF")
            << QByteArray("Territory,House,Street,City,State,Zip\r\n"
                          "2,12,Elm St,Springfield,IL,62702\r\n"
                          "2,  14 , Elm   St ,Springfield,IL,62702-1234\r\n")
            << QByteArray() << false
            << QStringList{kOak, "2|12|ELM ST|SPRINGFIELD|IL|62702-", "2|14|ELM ST|SPRINGFIELD|IL|62702-1234"}
            << "2 search terms imported into 1 territory; 0 already there; 0 refused" << QByteArray();

        // Headers match despite case, dots and underscores; quotes keep a semicolon inside a
        // value, doubled quotes stand for one, and the blank line is skipped. A nine-digit ZIP is
        // split after five digits; with no State column, State stays null, while the empty City
        // and Postal Code cells are stored empty.
        QTest::newRow("semicolon, BOM, quotes, LF, header variants")
            << QByteArray("\xEF\xBB\xBF" "Terr. No;house_no;STREET NAME;city;Postal Code\n"
                          "1;\"7\";\"Elm; Rear\";\"Spring\"\"field\";\n"
                          "\n"
                          "2;9;\"Main \"\"B\"\" St\";;123456789\n")
            << QByteArray() << false
            << QStringList{"1|7|ELM REAR|SPRINGFIELD|~|", kOak, "2|9|MAIN B ST||~|12345-6789"}
            << "2 search terms imported into 2 territories; 0 already there; 0 refused" << QByteArray();

        // A byte that is not valid UTF-8 makes the file Windows-1252; the city with a letter
        // outside printable ASCII is refused, and its row is written back as UTF-8 with the reason
        // added as one more tab-separated value.
        QTest::newRow("tab, Windows-1252, refused letter")
            << QByteArray("Territory\tHouse Number\tStreet\tCity\n"
                          "2\t1\tElm St\tCaf\xE9\n"
                          "2\t2\tElm St\tDover\n")
            << QByteArray() << false << QStringList{kOak, "2|2|ELM ST|DOVER|~|~"}
            << "1 search term imported into 1 territory; 0 already there; 1 refused (see %R)"
            << QByteArray("\xEF\xBB\xBF" "Territory\tHouse Number\tStreet\tCity\tReason\r\n"
                          "2\t1\tElm St\tCaf\xC3\xA9\tCity holds '\xC3\xA9' (not printable ASCII)\r\n");

        // Street Address is split as SplitAddress does; "77" has a house number but no street and
        // is refused; the empty Zip Code cells stay empty, not null.
        QTest::newRow("address column")
            << QByteArray("Terr,Street Address,Zip Code\n"
                          "2,1234 W Sahara Ave,89102\n"
                          "2,55-B Main St,\n"
                          "2,12 1/2 Oak Dr,\n"
                          "2,12A Elm,\n"
                          "2,Elm Court,\n"
                          "2,77,\n")
            << QByteArray() << false
            << QStringList{kOak, "2|12A|ELM|~|~|", "2||ELM COURT|~|~|", "2|55-B|MAIN ST|~|~|",
                           "2|12 1/2|OAK DR|~|~|", "2|1234|W SAHARA AVE|~|~|89102-"}
            << "5 search terms imported into 1 territory; 0 already there; 1 refused (see %R)"
            << QByteArray("\xEF\xBB\xBF" "Terr,Street Address,Zip Code,Reason\r\n2,77,,No street\r\n");

        // Two rows are already there: the first matches kOak despite case and the missing hyphen,
        // and the third matches the second because 19901 and 19901- are one ZIP. The last row has
        // one value more than the header and is still imported. Each refused row is written back
        // with its values as read and its reason.
        QTest::newRow("refused and duplicate rows")
            << QByteArray("Territory,House,Street,City,State,Zip\n"
                          "1,100,OAK AVE,springfield,IL,62701\n"   // the term territory 1 has
                          "2,5,Pine St,Dover,DE,19901\n"
                          "2,5,Pine St,Dover,DE,19901-\n"          // an earlier row of the file
                          "3,1,Elm St,Dover,DE,19901\n"            // no territory 3
                          "2,1,,Dover,DE,19901\n"                  // no street
                          "2,1,Elm St,Dover,Delaware,19901\n"      // longer than its field
                          "2,1,Elm St,Dover,DE,1990\n"             // not a ZIP
                          ",1,Elm St,Dover,DE,19901\n"             // no territory value
                          "2,1,\"Elm\nSt\",Dover,DE,19901\n"       // a line break
                          "2,6,Pine St,Dover,DE,19901,extra\n")
            << QByteArray() << false << QStringList{kOak, "2|5|PINE ST|DOVER|DE|19901-", "2|6|PINE ST|DOVER|DE|19901-"}
            << "2 search terms imported into 1 territory; 2 already there; 6 refused (see %R)"
            << QByteArray("\xEF\xBB\xBF" "Territory,House,Street,City,State,Zip,Reason\r\n"
                          "3,1,Elm St,Dover,DE,19901,Territory 3 does not exist\r\n"
                          "2,1,,Dover,DE,19901,No street\r\n"
                          "2,1,Elm St,Dover,Delaware,19901,State is longer than 2 characters\r\n"
                          "2,1,Elm St,Dover,DE,1990,Zip 1990 is not a ZIP code (12345 or 12345-6789)\r\n"
                          ",1,Elm St,Dover,DE,19901,No territory\r\n"
                          "2,1,\"Elm\nSt\",Dover,DE,19901,Street holds U+000A (not printable ASCII)\r\n");

        // With CreateTerritories, territory 3 is created for its row, but an eleven-character
        // territory number is refused as longer than 10.
        QTest::newRow("territories created")
            << QByteArray("Territory,Street\n3,Elm St\n12345678901,Oak St\n") << QByteArray() << true
            << QStringList{kOak, "3|~|ELM ST|~|~|~"}
            << "1 search term imported into 1 territory; 0 already there; 1 refused (see %R)"
            << QByteArray("\xEF\xBB\xBF" "Territory,Street,Reason\r\n"
                          "12345678901,Oak St,Territory is longer than 10 characters\r\n");

        // No byte-order mark: told by the NUL bytes; the refused rows are written as UTF-8.
        for (const bool bigEndian : {false, true})
            QTest::newRow(bigEndian ? "UTF-16 BE without a byte-order mark" : "UTF-16 LE without a byte-order mark")
                << utf16("Territory,Street,City\r\n2,Elm St,Dover\r\n2,Oak St,Caf\xC3\xA9\r\n2,Ash St,\xE2\x82\xAC\r\n",
                         bigEndian)
                << QByteArray() << false << QStringList{kOak, "2|~|ELM ST|DOVER|~|~"}
                << "1 search term imported into 1 territory; 0 already there; 2 refused (see %R)"
                << QByteArray("\xEF\xBB\xBF" "Territory,Street,City,Reason\r\n"
                              "2,Oak St,Caf\xC3\xA9,City holds '\xC3\xA9' (not printable ASCII)\r\n"
                              "2,Ash St,\xE2\x82\xAC,City holds '\xE2\x82\xAC' (not printable ASCII)\r\n");

        // The file has no Territory column, so each row goes to DefaultTerritory, here territory
        // 1.
        QTest::newRow("no territory column: the default one")
            << QByteArray("Street;City\nElm St;Dover\n") << QByteArray("1") << false
            << QStringList{"1|~|ELM ST|DOVER|~|~", kOak}
            << "1 search term imported into 1 territory; 0 already there; 0 refused" << QByteArray();
    }

    void import_storesTermsAndRejects()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, defaultTerritory);
        QFETCH(bool, create);
        QFETCH(QStringList, expected);
        QFETCH(QString, summary);
        QFETCH(QByteArray, rejected);

        TImportFixture f;
        f.write("addresses.csv", file);
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("addresses.csv"));
        import.DefaultTerritory = defaultTerritory;
        import.CreateTerritories = create;
        // The options are set after ReadFile and before Import.
        const TImportSummary result = import.Import();

        QCOMPARE(f.terms(), expected);
        // The refused rows are expected beside the input, under its base name with
        // ".rejected.csv".
        const QString rejectedPath = QDir(f.dir.path()).filePath("addresses.rejected.csv");
        // The summary names the refused file by its full path, so "%R" is replaced before
        // comparing.
        QCOMPARE(result.Text(), QString(summary).replace("%R", rejectedPath));
        QCOMPARE(QFile::exists(rejectedPath), !rejected.isEmpty());
        if (!rejected.isEmpty()) {
            const QByteArray written = f.read("addresses.rejected.csv");
            // Compared line by line first so a failure shows which line differs, then byte for
            // byte to cover the byte-order mark and the CR LF ends.
            QCOMPARE(QString::fromUtf8(written).split("\r\n"), QString::fromUtf8(rejected).split("\r\n"));
            QCOMPARE(written, rejected);
        }
        // Modified is expected set only when at least one term was imported; rows refused or
        // already there leave it false.
        QCOMPARE(f.dm->Modified, result.Imported > 0);

        // Saved and loaded, the terms are the same.
        f.dm->SaveTables();
        // The terms must come back unchanged after SaveTables and LoadTables, nulls included.
        f.dm->LoadTables();
        QCOMPARE(f.terms(), expected);
    }

    void import_twice_addsNothingTheSecondTime()
    {
        TImportFixture f;
        // Territory 9 does not exist, so the first import adds two terms and refuses one.
        f.write("a.csv", "Territory;Street Address;City;Zip\n1;12 Elm St;Dover;19901\n2;3 Oak St;Dover;\n9;1 Main St;;\n");
        TImportTerms first(*f.dm);
        first.ReadFile(f.path("a.csv"));
        QCOMPARE(first.Import().Imported, 2);
        const QStringList after = f.terms();
        f.dm->SaveTables();

        TImportTerms second(*f.dm);
        second.ReadFile(f.path("a.csv"));
        // The second import finds both terms already there, refuses the same row again, changes no
        // term and leaves Modified false.
        const TImportSummary again = second.Import();
        QCOMPARE(again.Imported, 0);
        QCOMPARE(again.AlreadyThere, 2);
        QCOMPARE(again.Refused, 1);
        QCOMPARE(f.terms(), after);
        QVERIFY(!f.dm->Modified);
    }

    // A file that cannot be imported as it is: nothing is added and nothing
    // written, not even the file of refused rows.
    void import_refusesTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("refusal"); // %F: the file
        // %1 to %4 are the two column numbers, counted from 1, and their header texts; %5 is the
        // kind of column both match.
        const QString twice = "Cannot import \"%F\": column %1 \"%2\" and column %3 \"%4\" are both the %5 column; "
                              "only one column can be imported as %5.";
        // %1 is the charset and %2 the line number of the first NUL.
        const QString nul = "Cannot read \"%F\" as %1: line %2 holds a NUL character, so the file is not %1 text. "
                            "Save it as CSV (UTF-8) and import it again.";
        const QString utf32Text = "Cannot read \"%F\": it is UTF-32 text, and only UTF-8, UTF-16 and Windows-1252 are "
                                  "read. Save it as CSV (UTF-8) and import it again.";

        QTest::newRow("a column named twice")
            << QByteArray("Territory,Street,Street\n2,Elm St,Oak St\n") << "UTF-8"
            << twice.arg("2", "Street", "3", "Street", "Street");
        // "House No" and "house no " match one column despite case and a trailing space, so the
        // refusal names the kind, House Number, not either header.
        QTest::newRow("letter case and spaces aside")
            << QByteArray("Territory;House No;Street;City;house no \n2;1;Elm St;Dover;3\n") << "UTF-8"
            << twice.arg("2", "House No", "5", "house no", "House Number");
        // Two different names that both mean Territory clash as well.
        QTest::newRow("two names of one column")
            << QByteArray("Terr\tTerritory Number\tStreet\n2\t2\tElm St\n") << "UTF-8"
            << twice.arg("1", "Terr", "2", "Territory Number", "Territory");
        // Header clashes are also found in a UTF-16 file, after decoding.
        QTest::newRow("named twice in UTF-16")
            << utf16("Zip,Street,ZIP CODE\r\n1,Elm St,2\r\n", false) << "UTF-16"
            << twice.arg("1", "Zip", "3", "ZIP CODE", "Zip");
        // UTF-32 is told apart with or without a byte-order mark, and refused rather than decoded.
        QTest::newRow("UTF-32 with a byte-order mark")
            << QByteArray("\xFF\xFE\0\0", 4) + utf32("Territory,Street\n2,Elm St\n", false) << "UTF-32" << utf32Text;
        QTest::newRow("UTF-32 BE without one")
            << utf32("Territory,Street\n2,Elm St\n", true) << "UTF-32" << utf32Text;
        // The NUL is on the third line, and the line number says so.
        QTest::newRow("a NUL in UTF-8")
            << QByteArray("Territory,Street\n2,Elm St\n2,Oak") + '\0' + "St\n" << "UTF-8" << nul.arg("UTF-8", "3");
        QTest::newRow("a NUL in Windows-1252, CR line ends")
            << QByteArray("Territory,Street,City\r2,Elm St,Caf\xE9") + '\0' + "\r" << "Windows-1252"
            << nul.arg("Windows-1252", "2");
        QTest::newRow("NUL bytes that are not UTF-16")
            << QByteArray("T\0\0e\0\0r\0\0r\0\0,\0\0S\0\0", 18) << "UTF-8" << nul.arg("UTF-8", "1");
    }

    void import_refusesTheWholeFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, charset);
        QFETCH(QString, refusal);
        TImportFixture f;
        QTemporaryDir folder;
        const QString input = QDir(folder.path()).filePath("terms.csv");
        WriteFileText(input, file);
        // Refused rows of an earlier import stay too: this import did not run.
        WriteFileText(QDir(folder.path()).filePath("terms.rejected.csv"), kEarlierRefused);
        // The snapshot includes an earlier import's refused rows, so the final comparison shows
        // the refused import neither wrote nor removed any file.
        const TFolderFiles before = filesIn(folder.path());

        TImportTerms import(*f.dm);
        import.ReadFile(input);
        // Charset and Refusal are known right after ReadFile, before any import is tried.
        QCOMPARE(import.Charset(), charset);
        refusal.replace("%F", input);
        QCOMPARE(import.Refusal(), refusal);
        // Import is expected to fail with the very text of Refusal().
        QCOMPARE(failureOf([&] { import.Import(); }), refusal);
        QCOMPARE(f.terms(), QStringList{kOak});
        QVERIFY(!f.dm->Modified);
        QCOMPARE(filesIn(folder.path()), before);
    }

    // The column named twice set to be ignored, the rest is imported.
    void import_columnNamedTwice_canBeIgnored()
    {
        TImportFixture f;
        TImportTerms import(*f.dm);
        import.SetBytes("Territory,Street,street\n2,Elm St,Oak St\n", f.path("in.csv"));
        QVERIFY(import.Refusal().contains("column 2 \"Street\" and column 3 \"street\""));
        import.Columns[1] = TImportColumn::Ignore;
        // Setting the second column to Ignore clears the refusal at once, and the third column,
        // "street", then supplies OAK ST.
        QCOMPARE(import.Refusal(), QString());
        QCOMPARE(import.Import().Imported, 1);
        QCOMPARE(f.terms(), (QStringList{kOak, "2|~|OAK ST|~|~|~"}));
    }

    // The refused rows never replace a file the user keeps under their name,
    // replace those of an earlier import, and go when nothing is refused.
    void import_rejectedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<TFolderFiles>("before"); // beside the file
        QTest::addColumn<QString>("written");     // the file the summary names; empty: none
        QTest::addColumn<TFolderFiles>("after");

        // A file of the user's: it has no Reason column at its end, so the import must neither
        // replace nor remove it.
        const QByteArray mine = "Name,Phone\r\nBaker,555-0100\r\n";
        // A Reason column that is not last does not mark an import's file.
        const QByteArray reasonFirst = "Reason,Territory,Street\r\nold,9,Oak St\r\n";
        QTest::newRow("none there") << kOneRefused << TFolderFiles{} << "in.rejected.csv"
                                    << TFolderFiles{{"in.rejected.csv", kRefusedRows}};
        QTest::newRow("the user's file of that name kept")
            << kOneRefused << TFolderFiles{{"in.rejected.csv", mine}} << "in.rejected-2.csv"
            << TFolderFiles{{"in.rejected.csv", mine}, {"in.rejected-2.csv", kRefusedRows}};
        QTest::newRow("a Reason column not at the end is the user's")
            << kOneRefused << TFolderFiles{{"in.rejected.csv", reasonFirst}} << "in.rejected-2.csv"
            << TFolderFiles{{"in.rejected.csv", reasonFirst}, {"in.rejected-2.csv", kRefusedRows}};
        // An earlier import's file is recognized even with a semicolon delimiter while this input
        // uses commas, and is replaced.
        QTest::newRow("an earlier import's, of another delimiter, replaced")
            << kOneRefused << TFolderFiles{{"in.rejected.csv", kEarlierRefused}} << "in.rejected.csv"
            << TFolderFiles{{"in.rejected.csv", kRefusedRows}};
        // An empty file at the -2 name counts as the user's too, so the next free name, -3, is
        // used.
        QTest::newRow("the user's files at two names")
            << kOneRefused << TFolderFiles{{"in.rejected.csv", mine}, {"in.rejected-2.csv", ""}} << "in.rejected-3.csv"
            << TFolderFiles{{"in.rejected.csv", mine}, {"in.rejected-2.csv", ""}, {"in.rejected-3.csv", kRefusedRows}};
        // The search stops at the first name that is free or holds an earlier import's rows, so -2
        // is replaced.
        QTest::newRow("the user's file, and an earlier import's after it")
            << kOneRefused << TFolderFiles{{"in.rejected.csv", mine}, {"in.rejected-2.csv", kEarlierRefused}}
            << "in.rejected-2.csv" << TFolderFiles{{"in.rejected.csv", mine}, {"in.rejected-2.csv", kRefusedRows}};
        QTest::newRow("nothing refused: none written") << kNoneRefused << TFolderFiles{} << "" << TFolderFiles{};
        // With nothing refused, no file is written and an earlier import's refused rows are
        // removed.
        QTest::newRow("nothing refused: an earlier import's removed")
            << kNoneRefused << TFolderFiles{{"in.rejected.csv", kEarlierRefused}} << "" << TFolderFiles{};
        QTest::newRow("nothing refused: the user's file kept")
            << kNoneRefused << TFolderFiles{{"in.rejected.csv", mine}} << "" << TFolderFiles{{"in.rejected.csv", mine}};
        // Only the earlier import's file after the user's is removed; the user's stays.
        QTest::newRow("nothing refused: the user's kept, the earlier import's after it removed")
            << kNoneRefused << TFolderFiles{{"in.rejected.csv", mine}, {"in.rejected-2.csv", kEarlierRefused}} << ""
            << TFolderFiles{{"in.rejected.csv", mine}};
    }

    void import_rejectedFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(TFolderFiles, before);
        QFETCH(QString, written);
        QFETCH(TFolderFiles, after);
        TImportFixture f;
        QTemporaryDir folder;
        const QDir dir(folder.path());
        for (auto i = before.cbegin(); i != before.cend(); ++i)
            WriteFileText(dir.filePath(i.key()), i.value());
        WriteFileText(dir.filePath("in.csv"), file);
        // The input stays in the folder, so it belongs in the expected listing.
        after.insert("in.csv", file);

        TImportTerms import(*f.dm);
        import.ReadFile(dir.filePath("in.csv"));
        const TImportSummary summary = import.Import();
        QCOMPARE(summary.Imported, 1);
        // RejectedFile is empty when nothing was written, and the summary then names no file.
        QCOMPARE(summary.RejectedFile, written.isEmpty() ? QString() : dir.filePath(written));
        QCOMPARE(summary.Text().contains("(see " + dir.filePath(written) + ")"), !written.isEmpty());
        QCOMPARE(filesIn(folder.path()), after);
    }

    // Refused rows put right in their file and imported again: the old reasons
    // are not read and not written again, the new ones take their place.
    void import_fileOfRefusedRowsAgain_replacesItsReasons()
    {
        TImportFixture f;
        QTemporaryDir folder;
        const QDir dir(folder.path());
        // Row 2 is imported; "9;Oak St;extra" has a value past the header and names territory 9;
        // ";Ash St" has no territory.
        WriteFileText(dir.filePath("in.csv"), "Territory;Street\n2;Elm St\n9;Oak St;extra\n;Ash St\n");
        TImportTerms first(*f.dm);
        first.ReadFile(dir.filePath("in.csv"));
        QCOMPARE(first.Import().Refused, 2);
        const QByteArray refused = ReadFileText(dir.filePath("in.rejected.csv"));
        // Because a refused row holds a third value, the header gets an empty third column before
        // Reason.
        QCOMPARE(refused, QByteArray("\xEF\xBB\xBF" "Territory;Street;;Reason\r\n"
                                     "9;Oak St;extra;Territory 9 does not exist\r\n"
                                     ";Ash St;;No territory\r\n"));

        // Territory 9 put right as 2; the other left as it was.
        WriteFileText(dir.filePath("in.rejected.csv"), QByteArray(refused).replace("9;Oak St", "2;Oak St"));
        TImportTerms again(*f.dm);
        again.ReadFile(dir.filePath("in.rejected.csv"));
        // The trailing Reason column is recognized as the import's own and dropped from the header
        // and the rows, so its old text is never read as data.
        QCOMPARE(again.Header(), (QStringList{"Territory", "Street", ""}));
        QCOMPARE(again.Rows().value(0).Values, (QStringList{"2", "Oak St", "extra"}));
        const TImportSummary summary = again.Import();
        QCOMPARE(summary.Imported, 1);
        // Refused rows of that file are named after it, adding ".rejected" again.
        QCOMPARE(summary.RejectedFile, dir.filePath("in.rejected.rejected.csv"));
        QCOMPARE(ReadFileText(summary.RejectedFile),
                 QByteArray("\xEF\xBB\xBF" "Territory;Street;;Reason\r\n;Ash St;;No territory\r\n"));
        QCOMPARE(f.terms(), (QStringList{kOak, "2|~|ELM ST|~|~|~", "2|~|OAK ST|~|~|~"}));
    }

    void plan_changesNothingAndFollowsTheColumns()
    {
        TImportFixture f;
        f.write("a.csv", "Territory,Street,Remark\n2,Elm St,x\n2,Oak St,y\n");
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("a.csv"));
        // Comma is detected and Remark matches nothing, so it is ignored.
        QCOMPARE(import.Delimiter(), QChar(u','));
        QCOMPARE(import.Columns, (QList<TImportColumn>{TImportColumn::Territory, TImportColumn::Street, TImportColumn::Ignore}));
        // Plan(1) gives one planned row here, against two in the file.
        QList<TImportRow> plan = import.Plan(1);
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].Street, QByteArray("ELM ST"));

        // The remarks as the city; the territory ignored goes to the default one.
        import.Columns = {TImportColumn::Ignore, TImportColumn::Street, TImportColumn::City};
        // With the territory column ignored and no default territory, each row is refused for
        // having no territory.
        plan = import.Plan();
        QCOMPARE(plan[1].Status, TImportRow::Refused);
        QCOMPARE(plan[1].Reason, QString("No territory"));
        import.DefaultTerritory = "1";
        // A DefaultTerritory set after ReadFile takes effect on the next Plan; the remark "y"
        // becomes the city Y.
        plan = import.Plan();
        QCOMPARE(plan[1].Status, TImportRow::New);
        QCOMPARE(plan[1].City, QByteArray("Y"));
        // Planning adds no term, leaves Modified false and writes no file of refused rows.
        QCOMPARE(f.terms(), QStringList{kOak});
        QVERIFY(!f.dm->Modified);
        QVERIFY(!QFile::exists(import.RejectedFileName()));

        // Read as semicolon-separated, the header is one column that names nothing.
        import.SetDelimiter(u';');
        // SetDelimiter matches the columns anew: split by ';', the header is one column that
        // matches nothing, so Columns becomes a single Ignore.
        QCOMPARE(import.Columns, QList<TImportColumn>{TImportColumn::Ignore});
    }

    void import_refusedRowsGoToTheDataFolder_whenTheFilesFolderCannotBeWritten()
    {
        TImportFixture f;
        TImportTerms import(*f.dm);
        // read from a stick that was pulled out since
        import.SetBytes("Territory,Street\n7,Elm St\n2,Oak St\n", f.path("gone/in.csv"));
        // The folder "gone" does not exist, so the refused rows cannot go beside the input; they
        // go into the fixture's folder under the same name, and the good row is still imported.
        const TImportSummary result = import.Import();
        QCOMPARE(result.RejectedFile, f.path("in.rejected.csv"));
        QCOMPARE(f.read("in.rejected.csv"), QByteArray("\xEF\xBB\xBFTerritory,Street,Reason\r\n7,Elm St,Territory 7 does not exist\r\n"));
        QCOMPARE(result.Imported, 1);
    }

    void import_refusedRowsInTheDataFolder_keepTheUsersFileThere()
    {
        TImportFixture f;
        f.write("in.rejected.csv", "Name,Phone\r\n");
        TImportTerms import(*f.dm);
        import.SetBytes("Territory,Street\n7,Elm St\n", f.path("gone/in.csv"));
        // The same naming rule holds in the fixture's folder: the user's file is kept and the -2
        // name used.
        QCOMPARE(import.Import().RejectedFile, f.path("in.rejected-2.csv"));
        QCOMPARE(f.read("in.rejected.csv"), QByteArray("Name,Phone\r\n"));
        QCOMPARE(f.read("in.rejected-2.csv"), QByteArray("\xEF\xBB\xBFTerritory,Street,Reason\r\n7,Elm St,Territory 7 does not exist\r\n"));
    }

    void import_addsNothing_whenTheRefusedRowsCannotBeWritten()
    {
        TImportFixture f;
        TImportTerms import(*f.dm);
        import.SetBytes("Territory,Street\n7,Elm St\n2,Oak St\n", f.path("gone/in.csv"));
        // A folder at the name the refused rows would take makes writing them fail.
        QVERIFY(QDir(f.dir.path()).mkdir("in.rejected.csv")); // a folder in the way
        // The whole import then fails: no term is added, though one row was good, and Modified
        // stays false.
        QVERIFY(failureOf([&] { import.Import(); }).contains("Nothing was imported."));
        QCOMPARE(f.terms(), QStringList{kOak});
        QVERIFY(!f.dm->Modified);
    }

    void readFile_failsForAFileThatCannotBeRead()
    {
        TImportFixture f;
        TImportTerms import(*f.dm);
        // A missing file makes ReadFile itself fail, before any import.
        QVERIFY(failureOf([&] { import.ReadFile(f.path("missing.csv")); }).startsWith("Cannot open file"));
    }

    void splitAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("houseNo");
        QTest::addColumn<QString>("street");
        QTest::newRow("number") << "1234 W Sahara Ave" << "1234" << "W Sahara Ave";
        QTest::newRow("letter after a hyphen") << "55-B Main St" << "55-B" << "Main St";
        // A fraction after the number belongs to the house number.
        QTest::newRow("fraction") << "12 1/2 Oak Dr" << "12 1/2" << "Oak Dr";
        QTest::newRow("letter") << "12A Elm" << "12A" << "Elm";
        // Only the leading number is taken; "1st" stays part of the street.
        QTest::newRow("street number in the name") << "5 1st St" << "5" << "1st St";
        QTest::newRow("no house number") << "Elm Court" << "" << "Elm Court";
        // A house number alone leaves the street empty; the import refuses such a row for having
        // no street.
        QTest::newRow("house number alone") << "77" << "77" << "";
    }

    void splitAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, houseNo);
        QFETCH(QString, street);
        QString gotHouse, gotStreet;
        SplitAddress(address, gotHouse, gotStreet);
        QCOMPARE(gotHouse, houseNo);
        QCOMPARE(gotStreet, street);
    }
};

class SpreadsheetCSVTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("rows"); // "line: a|b|c"
        // Comma and semicolon each appear once in the first line; the tie goes to comma.
        QTest::newRow("comma wins a tie") << "a,b;c\n1,2;3" << "," << QStringList{"1: a|b;c", "2: 1|2;3"};
        QTest::newRow("semicolon") << "a;b;c,d\n" << ";" << QStringList{"1: a|b|c,d"};
        QTest::newRow("tab") << "a\tb\tc" << "\t" << QStringList{"1: a|b|c"};
        // A delimiter inside quotes is not counted, so the one comma outside them beats the two
        // semicolons inside.
        QTest::newRow("a quoted delimiter does not split the header")
            << "\"a;b;c\",d" << "," << QStringList{"1: a;b;c|d"};
        QTest::newRow("line break inside quotes, blank line, CR LF")
            << "a,b\r\n\"x\r\ny\",\"say \"\"hi\"\"\"\r\n\r\nlast,1" << ","
            << QStringList{"1: a|b", "2: x\r\ny|say \"hi\"", "5: last|1"};
        // A trailing delimiter gives an empty last value, and a lone CR ends a line.
        QTest::newRow("delimiter at the end, lone CR") << "a,b,\rc" << "," << QStringList{"1: a|b|", "2: c"};
        // With no delimiter in the text, comma is chosen and each line is one value.
        QTest::newRow("one column") << "Street\nElm" << "," << QStringList{"1: Street", "2: Elm"};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, rows);
        // Detection and parsing are checked apart: Parse splits by the delimiter it is given.
        QCOMPARE(QString(TSpreadsheetReader::DetectDelimiter(text)), delimiter);
        QStringList got;
        for (const TSpreadsheetRow &row : TSpreadsheetReader::Parse(text, delimiter[0]))
            got << QString::number(row.Line) + ": " + row.Values.join('|');
        QCOMPARE(got, rows);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("Elm") << "UTF-8" << "Elm";
        QTest::newRow("UTF-8") << QByteArray("Caf\xC3\xA9") << "UTF-8" << QString::fromUtf8("Caf\xC3\xA9");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" "a\xE2\x82\xAC") << "UTF-8" << QString::fromUtf8("a\xE2\x82\xAC");
        // Bytes that are not valid UTF-8 make the charset Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray("Caf\xE9 \x80") << "Windows-1252" << QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC");
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE" "a\0\xE9\0", 6) << "UTF-16" << QString::fromUtf8("a\xC3\xA9");
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0a\0\xE9", 6) << "UTF-16" << QString::fromUtf8("a\xC3\xA9");
        // Without a BOM, whether the NUL bytes come after or before the ASCII bytes tells LE from
        // BE.
        QTest::newRow("UTF-16 LE without BOM") << QByteArray("a\0,\0\xE9\0\n\0", 8) << "UTF-16"
                                               << QString::fromUtf8("a,\xC3\xA9\n");
        QTest::newRow("UTF-16 BE without BOM") << QByteArray("\0a\0,\0\xE9\0\n", 8) << "UTF-16"
                                               << QString::fromUtf8("a,\xC3\xA9\n");
        // Signs outside Latin-1 have no NUL byte; the ASCII around them does.
        QTest::newRow("UTF-16 LE without BOM, a euro sign") << QByteArray("a\0\xAC\x20" "b\0", 6) << "UTF-16"
                                                            << QString::fromUtf8("a\xE2\x82\xAC" "b");
        // One character with no NUL byte among many ASCII ones still leaves the file UTF-16 BE.
        QTest::newRow("UTF-16 BE without BOM, U+0100") << QByteArray("\0a\x01\0\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0n\0o", 32)
                                                       << "UTF-16" << QString::fromUtf8("a\xC4\x80" "bcdefghijklmno");
        // UTF-32 is detected but not decoded: Decode returns an empty string.
        QTest::newRow("UTF-32 LE, not read") << QByteArray("\xFF\xFE\0\0a\0\0\0", 8) << "UTF-32" << QString();
        QTest::newRow("UTF-32 BE without BOM, not read") << QByteArray("\0\0\0a\0\0\0b", 8) << "UTF-32" << QString();
        // NUL bytes that fit no UTF-16 pattern leave the charset UTF-8, and Decode keeps them as
        // characters, so the later NUL check can refuse the file.
        QTest::newRow("NUL bytes of a binary file") << QByteArray("\0\0\0\0PK\x03\x04", 8) << "UTF-8"
                                                    << QString::fromLatin1("\0\0\0\0PK\x03\x04", 8);
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QString, text);
        QCOMPARE(TSpreadsheetReader::DetectCharset(bytes), charset);
        QCOMPARE(TSpreadsheetReader::Decode(bytes, charset), text);
    }

    void writer_quotesOnlyWhatNeedsIt()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TSpreadsheetWriter writer(buffer, u';');
        // Only values holding the delimiter, a quote or a line break are quoted: "a,b" stays bare
        // with ';', and the empty value writes nothing.
        writer.WriteRow({"plain", "a;b", "a,b", "say \"hi\"", "two\nlines", ""});
        // AddAnsi takes Windows-1252 bytes and writes them as UTF-8, quoting them by the same
        // rule.
        writer.AddAnsi("Caf\xE9 \"x\"");
        writer.AddAnsi("12;3");
        writer.EndRow();
        writer.Flush();
        // The output starts with a UTF-8 byte-order mark, and each row ends with CR LF.
        QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBF" "plain;\"a;b\";a,b;\"say \"\"hi\"\"\";\"two\nlines\";\r\n"
                                           "\"Caf\xC3\xA9 \"\"x\"\"\";\"12;3\"\r\n"));
    }

    // A value a spreadsheet would start a formula with becomes text by a
    // leading apostrophe, in every way of adding it; rows handed back as read
    // keep it as it was.
    void writer_guardsFormulas_data()
    {
        QTest::addColumn<QByteArray>("value"); // Windows-1252
        QTest::addColumn<bool>("asRead");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("equals") << QByteArray("=1+2") << false << QByteArray("'=1+2");
        QTest::newRow("plus") << QByteArray("+1 555") << false << QByteArray("'+1 555");
        QTest::newRow("minus") << QByteArray("-5") << false << QByteArray("'-5");
        QTest::newRow("at") << QByteArray("@SUM(A1)") << false << QByteArray("'@SUM(A1)");
        // A leading tab or CR also gets the apostrophe; the CR also forces quotes, since it breaks
        // a line.
        QTest::newRow("tab") << QByteArray("\t=x") << false << QByteArray("'\t=x");
        QTest::newRow("carriage return, quoted") << QByteArray("\r=x") << false << QByteArray("\"'\r=x\"");
        // The apostrophe goes inside the quotes, and the inner quotes are doubled.
        QTest::newRow("quote inside") << QByteArray("=HYPERLINK(\"x\")") << false << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("accent after") << QByteArray("=Caf\xE9") << false << QByteArray("'=Caf\xC3\xA9");
        // Only the first character counts; formula signs later in the value change nothing.
        QTest::newRow("formula sign later") << QByteArray("A=B-C") << false << QByteArray("A=B-C");
        QTest::newRow("empty") << QByteArray("") << false << QByteArray("");
        // With AsRead the value is written unchanged, even when it starts like a formula.
        QTest::newRow("as read") << QByteArray("=1+2") << true << QByteArray("=1+2");
        QTest::newRow("as read, minus") << QByteArray("-5") << true << QByteArray("-5");
    }
    void writer_guardsFormulas()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, asRead);
        QFETCH(QByteArray, written);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TSpreadsheetWriter writer(buffer, u',',
                                  asRead ? TSpreadsheetWriter::TFormulas::AsRead : TSpreadsheetWriter::TFormulas::AsText);
        const std::string_view ansi(value.constData(), size_t(value.size()));
        // The same value is added three ways, as a QString, as Windows-1252 bytes and as bytes
        // encoded beforehand, and each must come out alike.
        writer.AddValue(QString::fromLatin1(value));
        writer.AddAnsi(ansi);
        writer.AddEncoded(writer.Encoded(ansi));
        writer.EndRow();
        writer.Flush();
        QCOMPARE(buffer.data(), "\xEF\xBB\xBF" + written + ',' + written + ',' + written + "\r\n");
    }
};

VORREL_TEST_CLASS(ImportTermsTest)
VORREL_TEST_CLASS(SpreadsheetCSVTest)
#include "tst_ImportTerms.moc"
