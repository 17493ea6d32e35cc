/*
 * Tests the main data module through TFixture, which gives each test a temporary folder where
 * table and settings files can be written before create() loads them, and where saved files can be
 * read back. Tests cover what a first start makes, the key and uniqueness rules, cascading
 * deletes, defaults of new rows, cleaning of typed text, and the CSV round trip. Other tests cover
 * load failures with their warnings and ".bak" copies, and the check for files changed on disk
 * since this run loaded or saved them. Settings are only written to the ini file when the module
 * is destroyed.
 */
#include "TestHelpers.h"
#include "TestMain.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "database/uUserNotifier.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The six table file names in the order the tests index them; index 3 is the resident table.
const char *const kTables[] = {"TerritoryTable", "SearchDataTable", "StreetTable",
                               "ResidentTable", "DoNotCallTable", "NameFilterTable"};

} // namespace

class MainDMTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so any text formatted with the default locale comes out the same on
    // every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // An empty folder: create() returns no error, makes the Reports folder, writes the built-in
    // template, leaves Modified clear and no warnings, and makes the data folder the current one.
    void firstStart_createsReportsFolderAndTemplateAndIsUnmodified()
    {
        TFixture f;
        QCOMPARE(f.create(), QString());
        QVERIFY(QFileInfo(f.path("Reports")).isDir());
        QCOMPARE(f.read("Report_Template.html"), ReadFileText(":/templates/Report_Template.html"));
        QVERIFY(!f.dm->Modified);
        QVERIFY(f.notifier.Warnings.isEmpty());
        QCOMPARE(f.dm->kbmTerritory->IndexFieldNames(), QStringLiteral("Number"));
        // canonicalPath resolves links in the temporary path so the two paths compare equal.
        QCOMPARE(QDir::currentPath(), QDir(f.dir.path()).canonicalPath());
    }

    void builtInTemplate_holdsBandsAndPlaceholders()
    {
        const QByteArray t = ReadFileText(":/templates/Report_Template.html");
        QVERIFY(t.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\""));
        // The charset its values are written in; the template itself is ASCII.
        QVERIFY(t.contains("content=\"text/html; charset=windows-1252\""));
        // Bytes are compared as char, so any byte above 126 is either 127 or negative and fails,
        // as does NUL.
        QVERIFY(std::all_of(t.begin(), t.end(), [](char c) { return c > 0 && c < 127; }));
        QVERIFY(t.contains("<title>Vorrel #{%TerrNo%} - {%Locality%}</title>"));
        QVERIFY(t.contains("(Count = {%TerrResCount%}, &nbsp;&nbsp;Query Date: &nbsp;{%QueryDate%}, &nbsp;&nbsp;Printed: &nbsp;{%PrintDate%})"));
        QVERIFY(t.contains("Street: &nbsp;{%StreetName%} - ({%StreetResCount%})"));
        // Each band marker appears exactly once, and the two order checks below put the contact
        // band inside the street band.
        for (const char *marker : {"{%StreetBand%}", "{%ContactBand%}", "{%/ContactBand%}", "{%/StreetBand%}"})
            QCOMPARE(t.count(marker), 1);
        QVERIFY(t.indexOf("{%StreetBand%}") < t.indexOf("{%ContactBand%}"));
        QVERIFY(t.indexOf("{%/ContactBand%}") < t.indexOf("{%/StreetBand%}"));
        // The row's class and mark follow the last call too ({%CallClass%}, {%CallMark%}).
        for (const char *p : {"{%CallClass%}", "{%FullName%}", "{%AltNames%}", "{%FullAddress%}", "{%Phone%}", "{%CallMark%}",
                              "{%DoNotCallNote%}", "{%LastCall%}"}) {
            // Every per-contact placeholder must sit between the contact band's opening and
            // closing markers, so it is repeated for each contact.
            const qsizetype at = t.indexOf(p);
            QVERIFY2(at > t.indexOf("{%ContactBand%}") && at < t.indexOf("{%/ContactBand%}"), p);
        }
    }

    // A template already in the folder is kept byte for byte when the module is created.
    void existingTemplate_isNeverReplaced()
    {
        TFixture f;
        f.write("Report_Template.html", "my own template");
        QCOMPARE(f.create(), QString());
        QCOMPARE(f.read("Report_Template.html"), QByteArray("my own template"));
    }

    // IDs count from 0: the second territory, still current after its append, has ID 1; First()
    // goes to territory "1" with ID 0, and the first street gets ID 0 and that territory's ID.
    void firstTerritoryAndStreet_getIdZero()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.addTerritory("2");
        QCOMPARE(f.dm->fldTerritoryID->AsInteger(), 1);
        f.dm->kbmTerritory->First();
        QCOMPARE(f.dm->fldTerritoryID->AsInteger(), 0);
        f.addStreet("Elm");
        QCOMPARE(f.dm->fldStreetID->AsInteger(), 0);
        QCOMPARE(f.dm->fldStreetTerrID->AsInteger(), 0);
    }

    // Numbers compare as text: '1' sorts before '2', so "10" comes first.
    void territoryNumbers_sortAsTextAndDuplicatesAreRefused()
    {
        TFixture f;
        f.create();
        f.addTerritory("2");
        f.addTerritory("10");
        f.dm->kbmTerritory->First();
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray("10"));
        QCOMPARE(failureOf([&] { f.addTerritory("2"); }),
                 QStringLiteral("Duplicate Territory Number:  Please enter a unique territory number"));
        // The refused Post leaves the row in insert state so it can be corrected, which is why it
        // is cancelled before the next append.
        QCOMPARE(f.dm->kbmTerritory->State(), TDataSetState::dsInsert);
        f.dm->kbmTerritory->Cancel();

        // a missing number counts as a duplicate of another missing number
        f.dm->kbmTerritory->Append();
        f.dm->fldTerritoryLocality->SetAsString("a");
        f.dm->kbmTerritory->Post();
        f.dm->kbmTerritory->Append();
        f.dm->fldTerritoryLocality->SetAsString("b");
        QCOMPARE(failureOf([&] { f.dm->kbmTerritory->Post(); }),
                 QStringLiteral("Duplicate Territory Number:  Please enter a unique territory number"));
    }

    // fillOneTerritory adds one search term, one street, two residents and one Do Not Call entry,
    // as the counts after deleting one of the two territories show.
    void deletingTerritory_cascadesToItsRowsOnly()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.fillOneTerritory("2");
        // Cleared first so the check after Delete proves the delete itself sets Modified.
        f.dm->Modified = false;
        QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray("1")}, false));
        f.dm->kbmTerritory->Delete();
        QVERIFY(f.dm->Modified);
        // TotalRowCount counts every row of a table, RecordCount only the rows shown for the
        // current territory; after the delete, territory "2" is current with its two residents.
        QCOMPARE(f.dm->kbmTerritory->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmSearchData->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmStreet->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 2);
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray("2"));
        QCOMPARE(f.dm->kbmResident->RecordCount(), 2);
    }

    // Deleting a resident keeps its street, and deleting a search term keeps its territory; only
    // one row of each is gone.
    void deletingResidentOrSearchTerm_deletesNothingElse()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->kbmResident->Delete();
        f.dm->kbmSearchData->Delete();
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmStreet->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmTerritory->TotalRowCount(), 1);
    }

    // With no territory, appending a search term makes an "<unnamed>" territory with a null
    // number, calls OnNewSearchTerm once with the module as sender, and links the term to it with
    // all address parts null.
    void newSearchTerm_inEmptyDatabaseCreatesUnnamedTerritory()
    {
        TFixture f;
        f.create();
        int calls = 0;
        f.dm->OnNewSearchTerm = [&](QObject *sender) {
            ++calls;
            QCOMPARE(sender, f.dm.get());
        };
        f.dm->kbmSearchData->Append();
        QCOMPARE(calls, 1);
        QCOMPARE(f.dm->kbmTerritory->TotalRowCount(), 1);
        QCOMPARE(f.dm->fldTerritoryLocality->AsString(), QByteArray("<unnamed>"));
        QVERIFY(f.dm->fldTerritoryNumber->IsNull());
        for (TField *fld : {f.dm->fldSearchDataHouseNo, f.dm->fldSearchDataStreetName, f.dm->fldSearchDataCity,
                            f.dm->fldSearchDataState, f.dm->fldSearchDataZip})
            QVERIFY(fld->IsNull());
        QCOMPARE(f.dm->fldSearchDataTerrID->AsInteger(), f.dm->fldTerritoryID->AsInteger());
    }

    // The new term takes City, State and Zip from the current territory's first term by street
    // name: "Elm St" sorts before "Oak St", so Elmhurst and not Oakville, and territory 2's
    // Pinetown is never used.
    void newSearchTerm_takesCityStateZipOfFirstTermByStreetName()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.addSearchTerm("Oak St", "Oakville");
        f.addSearchTerm("Elm St", "Elmhurst");
        f.addTerritory("2");
        f.addSearchTerm("Pine St", "Pinetown");
        QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray("1")}, false));
        f.dm->kbmSearchData->Append();
        QCOMPARE(f.dm->fldSearchDataCity->AsString(), QByteArray("Elmhurst"));
        // These are the state and zip addSearchTerm gave the Elm St term.
        QCOMPARE(f.dm->fldSearchDataState->AsString(), QByteArray("IL"));
        QCOMPARE(f.dm->fldSearchDataZip->AsString(), QByteArray("60601-"));
        QVERIFY(f.dm->fldSearchDataStreetName->IsNull());
        // Filled defaults alone do not mark the row modified, so PostPendingEdits drops it and the
        // territory keeps two terms.
        QVERIFY(!f.dm->kbmSearchData->Modified());
        QCOMPARE(f.dm->kbmSearchDataCopy->RecordCount(), 0);
        // an untouched new term disappears
        f.dm->PostPendingEdits();
        QCOMPARE(f.dm->kbmSearchData->RecordCount(), 2);
    }

    // A new Do Not Call entry is dated today and takes the current territory's ID, 0 here.
    void newDoNotCallEntry_isDatedToday()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.dm->kbmDoNotCall->Append();
        QCOMPARE(f.dm->fldDoNotCallDate->AsDate(), QDate::currentDate());
        QCOMPARE(f.dm->fldDoNotCallTerrID->AsInteger(), 0);
    }

    // A file without the Date column: each row read takes the date a new
    // entry takes, and an entry added after the load still does.
    void doNotCallFileWithoutDates_datesItsRowsToday()
    {
        TFixture f;
        // Table files have a header row of quoted column names, each value followed by a comma,
        // and CRLF line ends; this Do Not Call file has no Date column.
        f.write("TerritoryTable.csv", "\"ID\",\"Number\",\r\n\"0\",\"1\",\r\n");
        f.write("SearchDataTable.csv", "\"TerrID\",\"StreetName\",\r\n");
        f.write("DoNotCallTable.csv", "\"TerrID\",\"Phone\",\r\n\"0\",\"555-0100\",\r\n\"0\",\"555-0101\",\r\n");
        QCOMPARE(f.create(), QString());
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 2);
        f.dm->kbmTerritory->First();
        QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 2);
        for (int r = 0; r < 2; ++r) {
            // Reads the stored row value by row and field index, showing the loaded row itself
            // holds today's date and not just a displayed default.
            const TValue date = f.dm->kbmDoNotCall->RowValue(r, f.dm->fldDoNotCallDate->Index());
            QVERIFY(std::holds_alternative<QDate>(date));
            QCOMPARE(std::get<QDate>(date), QDate::currentDate());
        }
        f.dm->kbmDoNotCall->Append();
        QCOMPARE(f.dm->fldDoNotCallDate->AsDate(), QDate::currentDate());
    }

    // The same number in another territory is refused; the message names the territory number and
    // the locality addTerritory gave it.
    void doNotCallNumber_isUniqueOverAllTerritories()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.addDoNotCall("555-123-4567");
        f.addTerritory("2");
        QCOMPARE(failureOf([&] { f.addDoNotCall("555-123-4567"); }),
                 QStringLiteral("555-123-4567 is already on the Do Not Call list of territory #1 - L"));
        QCOMPARE(f.dm->kbmDoNotCall->State(), TDataSetState::dsInsert);
    }

    // "stored" is what AsString returns after SetText, "shown" is what Text returns.
    void typedText_isCleaned_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("shown");
        // A search term's parts take the address entry form's form: upper case,
        // single blanks, a street or city of letters, digits and blanks.
        QTest::newRow("street spaces") << "StreetName" << QByteArray("  Main   St  ") << QByteArray("MAIN ST") << QByteArray("MAIN ST");
        QTest::newRow("street apostrophe") << "StreetName" << QByteArray("O'Neil St") << QByteArray("ONEIL ST") << QByteArray("ONEIL ST");
        QTest::newRow("street marks") << "StreetName" << QByteArray("Desert Inn Rd.#2") << QByteArray("DESERT INN RD 2") << QByteArray("DESERT INN RD 2");
        // The accented letter is dropped as not a plain letter, and the tab becomes a blank.
        QTest::newRow("accent and tab") << "City" << QByteArray("Caf\xE9\tTown") << QByteArray("CAF TOWN") << QByteArray("CAF TOWN");
        QTest::newRow("city marks dropped") << "City" << QByteArray("St. Louis") << QByteArray("ST LOUIS") << QByteArray("ST LOUIS");
        // Text that cleans away to nothing stores an empty value, which the test checks is not
        // null.
        QTest::newRow("nothing left is empty, not null") << "HouseNo" << QByteArray("\t\t") << QByteArray("") << QByteArray("");
        QTest::newRow("house number letter") << "HouseNo" << QByteArray(" 12a ") << QByteArray("12A") << QByteArray("12A");
        QTest::newRow("state upper case") << "State" << QByteArray("il") << QByteArray("IL") << QByteArray("IL");
        // A zip of five digits and a hyphen is stored with the hyphen but shown without it.
        QTest::newRow("zip five digits") << "Zip" << QByteArray("12345-    ") << QByteArray("12345-") << QByteArray("12345");
        QTest::newRow("zip ten") << "Zip" << QByteArray("12345-6789") << QByteArray("12345-6789") << QByteArray("12345-6789");
        QTest::newRow("zip lone hyphen") << "Zip" << QByteArray("     -    ") << QByteArray("") << QByteArray("");
        // Nine digits without a hyphen are stored in full, but only the first five are shown; four
        // digits are shown as they are.
        QTest::newRow("zip of six to nine shows five") << "Zip" << QByteArray("123456789") << QByteArray("123456789") << QByteArray("12345");
        QTest::newRow("zip of four shows in full") << "Zip" << QByteArray("1234") << QByteArray("1234") << QByteArray("1234");
    }
    void typedText_isCleaned()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, shown);
        TFixture f;
        f.create();
        f.dm->kbmSearchData->Append();
        TField &fld = f.dm->kbmSearchData->FieldByName(field);
        fld.SetText(typed);
        QVERIFY(!fld.IsNull());
        QCOMPARE(fld.AsString(), stored);
        QCOMPARE(fld.Text(), shown);
    }

    // Locality trims and folds runs of blanks and line breaks into one blank, Notes turns the tab
    // into a blank, and the territory number is stored exactly as typed, blanks included.
    void territoryLocalityAndNotes_areCleanedButResidentsAreNot()
    {
        TFixture f;
        f.create();
        f.dm->kbmTerritory->Append();
        f.dm->fldTerritoryLocality->SetText(" North \r\n Side ");
        f.dm->fldTerritoryNotes->SetText("a\tb");
        QCOMPARE(f.dm->fldTerritoryLocality->AsString(), QByteArray("North Side"));
        QCOMPARE(f.dm->fldTerritoryNotes->AsString(), QByteArray("a b"));
        f.dm->fldTerritoryNumber->SetText(" 7 ");
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray(" 7 "));
    }

    // A new row's null zip shows as an empty value.
    void nullZip_showsEmpty()
    {
        TFixture f;
        f.create();
        f.dm->kbmSearchData->Append();
        QCOMPARE(f.dm->fldSearchDataZip->Text(), QByteArray());
    }

    // Saves a filled database, loads the files in a fresh folder, and checks that saving again
    // writes the same bytes.
    void saveAndLoad_roundTripAllSixTables()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.fillOneTerritory("2");
        f.dm->kbmResident->Edit();
        // The length is given because the value holds a NUL; it also holds a quote, a percent
        // sign, CR LF and a byte above 127, which CSV writing and reading must all keep.
        f.dm->fldResidentAltName->SetAsString(QByteArray("q\"%\r\n\0\xE9", 8));
        f.dm->fldResidentCity->SetAsString("");
        f.dm->kbmResident->Post();
        f.dm->kbmNameFilter->Append();
        f.dm->fldNameFilterName->SetAsString("SMITH&JONES");
        f.dm->kbmNameFilter->Post();
        QVERIFY(f.dm->Modified);
        f.dm->SaveTables();
        QVERIFY(!f.dm->Modified);
        QByteArrayList first;
        for (const char *t : kTables)
            first << f.read(QString::fromLatin1(t) + ".csv");

        TFixture g;
        for (int i = 0; i < 6; ++i)
            g.write(QString::fromLatin1(kTables[i]) + ".csv", first[i]);
        QCOMPARE(g.create(), QString());
        QVERIFY(!g.dm->Modified);
        // Two territories with two residents each.
        QCOMPARE(g.dm->kbmResident->TotalRowCount(), 4);
        QVERIFY(g.dm->kbmTerritory->Locate("Number", {QByteArray("2")}, false));
        QCOMPARE(g.dm->kbmStreet->RecordCount(), 1);
        QCOMPARE(g.dm->kbmResident->RecordCount(), 2);
        QCOMPARE(g.dm->kbmDoNotCall->RecordCount(), 1);
        QCOMPARE(g.dm->fldDoNotCallPhone->AsString(), QByteArray("555-000-0002"));
        g.dm->SaveTables();
        for (int i = 0; i < 6; ++i)
            QCOMPARE(g.read(QString::fromLatin1(kTables[i]) + ".csv"), first[i]);
        // saving twice without a change writes the same bytes
        g.dm->SaveTables();
        QCOMPARE(g.read("ResidentTable.csv"), first[3]);
    }

    // Each row lists which files are present and the row count expected per table.
    void loadTables_conditions_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QList<int>>("rows"); // territory, search, street, resident, do-not-call, filter
        const QStringList all = {"TerritoryTable", "SearchDataTable", "StreetTable", "ResidentTable", "DoNotCallTable", "NameFilterTable"};
        auto without = [&](const QString &name) {
            QStringList l = all;
            l.removeAll(name);
            return l;
        };
        QTest::newRow("all") << all << QList<int>{2, 2, 2, 4, 2, 1};
        // Without the search data file no territories, search terms or Do Not Call entries are
        // loaded, but streets and residents still are.
        QTest::newRow("no search data") << without("SearchDataTable") << QList<int>{0, 0, 2, 4, 0, 1};
        QTest::newRow("no territories") << without("TerritoryTable") << QList<int>{0, 0, 2, 4, 0, 1};
        // A missing street or resident file leaves both tables empty, since residents hang on
        // streets.
        QTest::newRow("no residents") << without("ResidentTable") << QList<int>{2, 2, 0, 0, 2, 1};
        QTest::newRow("no streets") << without("StreetTable") << QList<int>{2, 2, 0, 0, 2, 1};
        QTest::newRow("no do-not-call") << without("DoNotCallTable") << QList<int>{2, 2, 2, 4, 0, 1};
        QTest::newRow("no name filter") << without("NameFilterTable") << QList<int>{2, 2, 2, 4, 2, 0};
    }
    void loadTables_conditions()
    {
        QFETCH(QStringList, present);
        QFETCH(QList<int>, rows);
        TFixture src;
        src.create();
        src.fillOneTerritory("1");
        src.fillOneTerritory("2");
        src.dm->kbmNameFilter->Append();
        src.dm->fldNameFilterName->SetAsString("X");
        src.dm->kbmNameFilter->Post();
        src.dm->SaveTables();

        TFixture f;
        for (const QString &t : present)
            f.write(t + ".csv", src.read(t + ".csv"));
        QCOMPARE(f.create(), QString());
        QList<int> got;
        for (TMemTable *t : {f.dm->kbmTerritory, f.dm->kbmSearchData, f.dm->kbmStreet, f.dm->kbmResident,
                             f.dm->kbmDoNotCall, f.dm->kbmNameFilter})
            got << int(t->TotalRowCount());
        QCOMPARE(got, rows);
        // A missing file never sets Modified.
        QVERIFY(!f.dm->Modified);
    }

    // Old ".cvs" files are renamed to ".csv" only where no ".csv" exists: the territory file keeps
    // its ".cvs" copy and loads "csv wins", while the resident file is renamed and its two rows
    // load.
    void oldFileNames_areRenamedButNeverReplaceCsvFiles()
    {
        TFixture src;
        src.create();
        src.fillOneTerritory("1");
        src.dm->SaveTables();
        TFixture f;
        for (const char *t : kTables)
            f.write(QString::fromLatin1(t) + ".cvs", src.read(QString::fromLatin1(t) + ".csv"));
        f.write("TerritoryTable.csv", "\"ID\",\"Number\",\r\n\"0\",\"csv wins\",\r\n");
        QCOMPARE(f.create(), QString());
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray("csv wins"));
        QVERIFY(QFile::exists(f.path("TerritoryTable.cvs")));
        QVERIFY(!QFile::exists(f.path("ResidentTable.cvs")));
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 2);
    }

    void badResidentFile_warnsAndLeavesStreetsAndResidentsEmpty()
    {
        TFixture src;
        src.create();
        src.fillOneTerritory("1");
        src.dm->SaveTables();
        TFixture f;
        for (const char *t : kTables)
            f.write(QString::fromLatin1(t) + ".csv", src.read(QString::fromLatin1(t) + ".csv"));
        f.write("ResidentTable.csv", "\"StreetID\",\"LastName\",\r\n\"0\",\"a\",\r\n\"zero\",\"b\",\r\n");
        QCOMPARE(f.create(), QString());
        // The first warning names the file and line; the second names the ".bak" copies a save
        // will keep.
        QCOMPARE(f.notifier.Warnings.value(0),
                 QStringLiteral("File Load Warning: Street/Resident Tables not loaded (Old or incorrect format)\r\n"
                                "Saving the database will overwrite the old tables\r\nResidentTable.csv, line 3"));
        QVERIFY(f.notifier.Warnings.value(1).contains("StreetTable.csv.bak, ResidentTable.csv.bak"));
        const QByteArray oldStreets = f.read("StreetTable.csv");
        const QByteArray oldResidents = f.read("ResidentTable.csv");
        QCOMPARE(f.dm->kbmTerritory->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmSearchData->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmStreet->TotalRowCount(), 0);
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 0);
        QVERIFY(!f.dm->Modified);
        f.addStreet("New");
        // With both tables empty, the ID counter starts at 0 again.
        QCOMPARE(f.dm->fldStreetID->AsInteger(), 0); // counters were reset
        // as the warning says, saving overwrites them, but the old files are kept aside
        f.dm->SaveTables();
        // The saved resident file holds only the full header, and both old files are moved to
        // ".bak" first.
        QCOMPARE(f.read("ResidentTable.csv"), QByteArray("\"StreetID\",\"FirstName\",\"LastName\",\"Phone\",\"Alternate Name(s)\","
                                                         "\"Street Address\",\"City\",\"State\",\"Zip\",\r\n"));
        QCOMPARE(f.read("ResidentTable.csv.bak"), oldResidents);
        QCOMPARE(f.read("StreetTable.csv.bak"), oldStreets);
    }

    void duplicateTerritoryNumbers_stopLoadingAndLeaveModifiedSet()
    {
        TFixture f;
        f.write("NameFilterTable.csv", "\"Name\",\r\n\"SMITH\",\r\n");
        f.write("TerritoryTable.csv", "\"ID\",\"Number\",\r\n\"0\",\"7\",\r\n\"1\",\"7\",\r\n");
        f.write("SearchDataTable.csv", "\"TerrID\",\"StreetName\",\r\n\"0\",\"Elm\",\r\n");
        QCOMPARE(f.create(), QStringLiteral("Duplicate index value. Operation aborted.\r\nTerritoryTable.csv, line 3"));
        QCOMPARE(f.dm->kbmNameFilter->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmSearchData->TotalRowCount(), 0);
        QVERIFY(f.dm->Modified);
    }

    // A file that was not loaded, or only in part, is moved to the first free
    // ".bak" name before a save replaces it, once per run.
    void skippedTableFiles_areMovedAsideBeforeASaveReplacesThem()
    {
        TFixture f;
        const QByteArray territories = "\"ID\",\"Number\",\"Locality\",\r\n\"0\",\"101\",\"A\",\r\n"
                                       "\"1\",\"102\",\"B\",\r\n\"2\",\"103\",\"C\",\r\n";
        const QByteArray doNotCall = "\"TerrID\",\"Phone\",\r\n\"0\",\"555-123-4567\",\r\n";
        const QByteArray names = "\"Name\",\r\n\"SMITH\",\r\n\"JONES\",\r\n\"SMITH\",\r\n"; // stops at line 4
        f.write("TerritoryTable.csv", territories);
        f.write("DoNotCallTable.csv", doNotCall);
        f.write("DoNotCallTable.csv.bak", "older");
        f.write("NameFilterTable.csv", names);
        QCOMPARE(f.create(), QStringLiteral("Duplicate index value. Operation aborted.\r\nNameFilterTable.csv, line 4"));
        // The territory file is kept because no search data file was written, so its rows are not
        // loaded; the Do Not Call file is kept along with it, and the name filter file was only
        // loaded in part.
        QCOMPARE(f.dm->KeptTableFiles(), (QStringList{"TerritoryTable.csv", "DoNotCallTable.csv", "NameFilterTable.csv"}));
        QCOMPARE(f.notifier.Warnings.size(), 1);
        // One warning lists every copy; "DoNotCallTable.csv.bak" already exists, so the first free
        // name is ".bak2".
        QVERIFY(f.notifier.Warnings[0].contains("TerritoryTable.csv.bak, DoNotCallTable.csv.bak2, NameFilterTable.csv.bak"));

        // a search term in an empty database makes the "<unnamed>" territory
        f.addSearchTerm("Elm St");
        f.dm->SaveTables();
        QCOMPARE(f.read("TerritoryTable.csv.bak"), territories);
        QCOMPARE(f.read("DoNotCallTable.csv.bak2"), doNotCall);
        // The older ".bak" is left untouched.
        QCOMPARE(f.read("DoNotCallTable.csv.bak"), QByteArray("older"));
        QCOMPARE(f.read("NameFilterTable.csv.bak"), names);
        QVERIFY(f.read("TerritoryTable.csv").contains("\"<unnamed>\""));
        // After the save the list is empty, so the next save makes no more copies.
        QVERIFY(f.dm->KeptTableFiles().isEmpty());

        f.dm->SaveTables(); // the files are now this run's own
        QVERIFY(!QFile::exists(f.path("TerritoryTable.csv.bak2")));
        QVERIFY(!QFile::exists(f.path("NameFilterTable.csv.bak2")));
    }

    // A value longer than its field, or on a damaged line, is named in the
    // load warning with file, line and field; every row loads, and the first
    // save keeps the file as it was in ".bak".
    void longAndDamagedValues_warnAndTheFileIsKeptAtTheFirstSave()
    {
        TFixture f;
        // The notes value is 3009 characters against a field of 100.
        const QByteArray territories = "\"ID\",\"Number\",\"Locality\",\"Notes\",\r\n\"0\",\"1\",\"A\",\""
            + QByteArray(3009, 'n') + "\",\r\n\"1\",\"2\",\"B\",,\r\n";
        const QByteArray terms = "\"TerrID\",\"StreetName\",\r\n\"0\",\"Elm St\",\r\n";
        const QByteArray streets = "\"ID\",\"TerrID\",\"Street Name\",\"City\",\"Zip\",\r\n\"0\",\"0\",\"Elm St\",\"RENO\",\"89501\",\r\n";
        // "WI"LL" holds an undoubled quote, the alternate name has 102 characters, and the last
        // line's city has no closing quote.
        const QByteArray residents = "\"StreetID\",\"FirstName\",\"LastName\",\"Alternate Name(s)\",\"City\",\"Zip\",\r\n"
                                     "\"0\",\"WI\"LL\",\"SMITH\",\"" + QByteArray(102, 'a') + "\",\"RENO\",\"89501\",\r\n"
                                     "\"0\",\"ANN\",\"JONES\",,\"RE\r\n";
        f.write("TerritoryTable.csv", territories);
        f.write("SearchDataTable.csv", terms);
        f.write("StreetTable.csv", streets);
        f.write("ResidentTable.csv", residents);
        QCOMPARE(f.create(), QString());
        // One warning lists file, line, field and reason for each value, then the files a save
        // will keep.
        QCOMPARE(f.notifier.Warnings, QStringList{
            "File Load Warning: These values were not loaded as the files hold them:\r\n"
            "TerritoryTable.csv, line 2, field Notes: the value has 3009 characters, the field holds 100; the rest was not loaded\r\n"
            "ResidentTable.csv, line 2, field FirstName: a quote inside a quoted value is not doubled\r\n"
            "ResidentTable.csv, line 2, field Alternate Name(s): the value has 102 characters, the field holds 100; the rest was "
            "not loaded\r\n"
            "ResidentTable.csv, line 3, field City: a quoted value has no closing quote\r\n"
            "Saving keeps their old contents as TerritoryTable.csv.bak, ResidentTable.csv.bak"});
        QCOMPARE(f.dm->KeptTableFiles(), (QStringList{"TerritoryTable.csv", "ResidentTable.csv"}));
        // Every row loaded, so no file counts as not loaded; the two damaged files are only kept.
        QVERIFY(f.dm->NotLoadedTableFiles().isEmpty());
        QCOMPARE(f.dm->kbmTerritory->TotalRowCount(), 2);
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 2);
        QVERIFY(!f.dm->Modified);
        // the columns after the stray quote stay in place
        QVERIFY(f.dm->kbmResident->Locate("LastName", {QByteArray("SMITH")}, false));
        // The stray quote stays in the value and later columns are not shifted.
        QCOMPARE(f.dm->fldResidentFirstName->AsString(), QByteArray("WI\"LL"));
        QCOMPARE(f.dm->fldResidentCity->AsString(), QByteArray("RENO"));
        QCOMPARE(f.dm->fldResidentZip->AsString(), QByteArray("89501"));

        f.dm->SaveTables();
        QCOMPARE(f.read("TerritoryTable.csv.bak"), territories);
        QCOMPARE(f.read("ResidentTable.csv.bak"), residents);
        // The street file had no problem, so it gets no copy.
        QVERIFY(!QFile::exists(f.path("StreetTable.csv.bak")));
        // Writing doubles the quote as CSV requires.
        QVERIFY(f.read("ResidentTable.csv").contains("\"WI\"\"LL\""));
        f.dm->SaveTables();
        // The copy is made only at the first save.
        QVERIFY(!QFile::exists(f.path("ResidentTable.csv.bak2")));
    }

    // Only the table files whose bytes would change are written; a folder
    // whose data did not change keeps every file and its time.
    void saveChangedTables_writesOnlyWhatChanged()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->SaveTables();
        // The name filter file is removed so the next save has to write it again.
        QVERIFY(QFile::remove(f.path("NameFilterTable.csv")));
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        // Setting every file's time back a day shows any rewrite as a newer time.
        for (const TdmMain::TTableFile &tf : f.dm->OriginalTableFiles()) {
            QFile file(f.path(tf.FileName));
            // ExistingOnly skips the removed name filter file.
            if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
                file.setFileTime(old, QFileDevice::FileModificationTime);
        }
        // Reloading records the files with their old times and without the name filter file.
        f.dm->LoadTables(); // the files as they are now
        auto times = [&] {
            QStringList list;
            for (const TdmMain::TTableFile &tf : f.dm->OriginalTableFiles())
                list << (QFile::exists(f.path(tf.FileName)) ? QFileInfo(f.path(tf.FileName)).lastModified().toString(Qt::ISODateWithMs) : "-");
            return list;
        };
        const QStringList before = times();

        // an edit that gives the value it had is no change
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryLocality->SetAsString("L");
        f.dm->kbmTerritory->Post();
        QVERIFY(f.dm->Modified);
        // The posted value equals the loaded one, so nothing is written, yet Modified is cleared.
        QCOMPARE(f.dm->SaveChangedTables(), QStringList());
        QVERIFY(!f.dm->Modified);
        QCOMPARE(times(), before);

        f.addResident("Dunn");
        // Only the resident file changed, and the name filter file is written because it is
        // missing.
        QCOMPARE(f.dm->SaveChangedTables(), (QStringList{"ResidentTable.csv", "NameFilterTable.csv"}));
        QVERIFY(f.read("ResidentTable.csv").contains("\"Dunn\""));
        // The other four files keep the old time from before.
        QCOMPARE(times().mid(0, 3), before.mid(0, 3));
        QCOMPARE(times()[4], before[4]);

        // a file to be written that changed on disk stops the save
        f.addResident("Eve");
        // The outside change is written after the save above, so the file on disk no longer
        // matches what this run saved.
        const QByteArray outside = f.read("ResidentTable.csv").replace("Dunn", "Dunk");
        f.writeChanged("ResidentTable.csv", outside);
        QCOMPARE(failureOf([&] { f.dm->SaveChangedTables(); }),
                 QStringLiteral("ResidentTable.csv was changed outside Vorrel since it was loaded; nothing was saved"));
        // The outside edit stays on disk.
        QCOMPARE(f.read("ResidentTable.csv"), outside);
    }

    // A folder named relative to the current one: loading changes the current
    // folder, and the changed-file check still looks at the same files.
    void relativeFolder_changedFileCheckHoldsAfterLoading()
    {
        // The folder is given as "data", relative to the current folder.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir("data"));
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.path()));
        TdmMain dm(QStringLiteral("data"));
        dm.Settings().KeepFileUnwritten();
        dm.DataModuleCreate();
        // Creating the module made the data folder current; the old one is restored so a relative
        // path would now point elsewhere.
        QDir::setCurrent(cwd);
        // AppFolder is the absolute path, so later file checks find the same files.
        QCOMPARE(dm.AppFolder(), QDir(root.filePath("data")).absolutePath());
        dm.kbmNameFilter->Append();
        dm.fldNameFilterName->SetAsString("SMITH");
        dm.kbmNameFilter->Post();
        dm.SaveTables();
        QVERIFY(QFile::exists(root.filePath("data/NameFilterTable.csv")));
        TFixture::WriteChanged(root.filePath("data/NameFilterTable.csv"), "\"Name\",\r\n\"JONES\",\r\n");
        // Finds the outside change even though the current folder changed back.
        QCOMPARE(dm.ChangedTableFiles(), QStringList{"NameFilterTable.csv"});
        // and the lock is the folder's own
        TFolderLock lock(dm.AppFolder());
        QVERIFY(lock.TryLock());
        // The lock file is made inside the module's folder.
        QVERIFY(QFile::exists(root.filePath("data/Vorrel.lock")));
    }

    void saveFailure_savesNothingAndKeepsModified()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->SaveTables();
        const QByteArray territories = f.read("TerritoryTable.csv");
        const QByteArray doNotCall = f.read("DoNotCallTable.csv");
        f.fillOneTerritory("2");
        QFile::remove(f.path("StreetTable.csv"));
        // A folder with the file's name blocks creating the file, whatever the permissions.
        QVERIFY(QDir(f.dir.path()).mkdir("StreetTable.csv")); // cannot be created, even by root
        // The save fails with the file named, Modified stays set, and the files written before
        // keep their bytes.
        QVERIFY(failureOf([&] { f.dm->SaveTables(); }).startsWith(QStringLiteral("Cannot create file \"StreetTable.csv\". ")));
        QVERIFY(f.dm->Modified);
        QCOMPARE(f.read("TerritoryTable.csv"), territories); // before it in the order: unchanged too
        // The Do Not Call file keeps its bytes as well.
        QCOMPARE(f.read("DoNotCallTable.csv"), doNotCall);
    }

    // A table file changed on disk since this run loaded or saved it is
    // replaced only when the caller names it; otherwise nothing is saved.
    void changedTableFile_isReplacedOnlyWhenNamed()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->SaveTables();
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList());
        const QByteArray territories = f.read("TerritoryTable.csv");
        // The replacement word has the same length as the one it replaces, so the size is
        // unchanged and only the file time shows the change.
        const QByteArray outside = f.read("ResidentTable.csv").replace("Carter", "Edited");
        f.writeChanged("ResidentTable.csv", outside); // the same size: the time tells
        f.writeChanged("NameFilterTable.csv", "\"Name\",\r\n\"SMITH\",\r\n");
        QCOMPARE(f.dm->ChangedTableFiles(), (QStringList{"ResidentTable.csv", "NameFilterTable.csv"}));

        f.addResident("Dunn");
        // With no file named, the first changed file stops the save.
        QCOMPARE(failureOf([&] { f.dm->SaveTables(); }),
                 QStringLiteral("ResidentTable.csv was changed outside Vorrel since it was loaded; nothing was saved"));
        // Naming only the resident file still fails on the other changed file, and nothing is
        // written.
        QCOMPARE(failureOf([&] { f.dm->SaveTables({"ResidentTable.csv"}); }),
                 QStringLiteral("NameFilterTable.csv was changed outside Vorrel since it was loaded; nothing was saved"));
        QVERIFY(f.dm->Modified);
        QCOMPARE(f.read("ResidentTable.csv"), outside);
        QCOMPARE(f.read("TerritoryTable.csv"), territories);

        // Naming both changed files lets the save go ahead and replace them.
        f.dm->SaveTables({"ResidentTable.csv", "NameFilterTable.csv"});
        QVERIFY(!f.dm->Modified);
        QVERIFY(f.read("ResidentTable.csv").contains("\"Dunn\""));
        // The check now compares against what was just saved, so the plain save after it succeeds.
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList()); // as saved now
        f.dm->SaveTables();
    }

    // A file that appears on disk after loading counts as changed; one that was removed does not.
    void changedTableFiles_countFilesThatAppearedButNotFilesThatWent()
    {
        TFixture f;
        f.write("NameFilterTable.csv", "\"Name\",\r\n\"SMITH\",\r\n");
        f.create();
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList());
        QVERIFY(QFile::remove(f.path("NameFilterTable.csv")));
        f.write("DoNotCallTable.csv", "\"TerrID\",\"Phone\",\r\n");
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList{"DoNotCallTable.csv"});
        // the module loaded again takes the files as they are now
        f.dm->LoadTables();
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList());
        // a file rewritten with the bytes a save would write loses nothing
        f.addTerritory("1");
        f.dm->SaveTables();
        // The file is rewritten with the bytes a save would write, so replacing it loses nothing
        // and it is not listed.
        f.writeChanged("TerritoryTable.csv", f.read("TerritoryTable.csv"));
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList());
        f.addTerritory("2");
        // Once the data differs, the same outside rewrite would be lost by a save, so the file is
        // listed.
        QCOMPARE(f.dm->ChangedTableFiles(), QStringList{"TerritoryTable.csv"});
    }

    // Text a grid cell takes is refused when Windows-1252 cannot hold it: the
    // field keeps its value, nothing is stored as "?".
    void displayText_withoutWindows1252Form_isRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        // Only the two letters Windows-1252 lacks are named; the accented o it can hold is not.
        QTest::newRow("cleaned field") << "Locality" << QStringLiteral("\u0141\u00F3d\u017A") << QStringLiteral("'\u0141' and '\u017A'");
        QTest::newRow("plain field") << "Number" << QStringLiteral("7\u738B") << QStringLiteral("'\u738B'");
    }
    void displayText_withoutWindows1252Form_isRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        TFixture f;
        f.create();
        f.addTerritory("1", "Old");
        f.dm->kbmTerritory->Edit();
        TField &fld = f.dm->kbmTerritory->FieldByName(field);
        const QByteArray before = fld.AsString();
        // The refusal names each character that cannot be stored, and the field keeps its old
        // value.
        QCOMPARE(failureOf([&] { fld.SetDisplayString(typed); }),
                 "Invalid input value.  Use escape key to abandon changes\r\n" + named + " cannot be stored in the table files");
        QCOMPARE(fld.AsString(), before);
        // é exists in Windows-1252, so it is stored as itself and not replaced by '?'.
        fld.SetDisplayString(QStringLiteral("Caf\u00E9"));
        QVERIFY(!fld.AsString().contains('?'));
    }

    // The edited resident is posted and back in browse state, and the untouched new name filter
    // row is dropped.
    void postPendingEdits_postsChangedAndDropsUntouchedRows()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->kbmResident->Edit();
        f.dm->fldResidentFirstName->SetAsString("Ann");
        f.dm->kbmNameFilter->Append();
        f.dm->PostPendingEdits();
        QCOMPARE(f.dm->kbmResident->State(), TDataSetState::dsBrowse);
        QCOMPARE(f.dm->kbmNameFilter->TotalRowCount(), 0);
        QVERIFY(f.dm->kbmResident->Locate("FirstName", {QByteArray("Ann")}, false));
    }

    void settings_defaultsAndFileWrittenWhenModuleGoes()
    {
        TFixture f;
        f.create();
        // These are the defaults when there is no ini file.
        QVERIFY(f.dm->RemoveDuplicates());
        QVERIFY(!f.dm->FilterByName());
        QVERIFY(f.dm->AutoAddressForm());
        QCOMPARE(f.dm->ReportPhoneFilter(), quint8(0));
        QVERIFY(f.dm->SearchEngineEnabled("Any Engine (Beta)"));
        QVERIFY(f.dm->ServiceAddress("ProductPage").startsWith("http"));
        f.dm->SetFilterByName(true);
        f.dm->SetReportPhoneFilter(2);
        f.dm->SetSearchEngineEnabled("Any Engine (Beta)", false);
        QVERIFY(!QFile::exists(f.path("Vorrel.ini"))); // setters change only the copy in memory
        f.dm.reset();
        // Only the values set are written, each in its section, with TRUE/FALSE and CRLF line
        // ends, when the module is destroyed.
        QCOMPARE(f.read("Vorrel.ini"), QByteArray("[frmMain]\r\nFilterByName=TRUE\r\nReportPhoneFilter=2\r\n\r\n"
                                                  "[SearchEngines]\r\nAny Engine (Beta)=FALSE\r\n\r\n"));
    }

    void reportPhoneFilter_usesTheLowByte()
    {
        TFixture f;
        f.write("Vorrel.ini", "[frmMain]\r\nReportPhoneFilter=261\r\n");
        f.create();
        // 261 is 256 + 5, so the low byte gives 5.
        QCOMPARE(f.dm->ReportPhoneFilter(), quint8(5));
    }

    void clearContactData_deletesStreetsAndResidentsOfCurrentTerritory()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.fillOneTerritory("2");
        // Removes the current territory's street and its two residents, and leaves the other
        // territory's rows and every search term.
        f.dm->ClearContactData();
        QCOMPARE(f.dm->kbmStreet->TotalRowCount(), 1);
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 2);
        QCOMPARE(f.dm->kbmSearchData->TotalRowCount(), 2);
    }
};

VORREL_TEST_CLASS(MainDMTest)
#include "tst_MainDM.moc"
