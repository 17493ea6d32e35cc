/*
 * Tests the import and export commands of vorrel-cli against a temporary folder that holds two
 * territories. Each test builds a TTransferFolder and runs the tool on it through dirArgs. It then
 * checks the exit code, the text on standard output and standard error, and a before/after
 * snapshot of the folder. The import tests cover CSV files and workbooks, rows that are refused
 * and the rejected file written beside the input, files that are refused whole, and a folder lock
 * held elsewhere. The export tests cover standard output, a file path relative to the caller, a
 * workbook chosen by the .xlsx name, and a territory without residents.
 */
#include "../database/TestHelpers.h"
#include "CliTestHelpers.h"
#include "TestMain.h"

#include "database/uFolderLock.h"
#include "transfer/uWorkbookReader.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// Territories 1 and 2, each with the search term Elm St and a street with the
// residents Baker and Carter.
struct TTransferFolder : TFixture
{
    // The data manager saves and is then dropped, so the tool sees only the files on disk:
    // territories 1 and 2, each with Elm St and the residents Baker and Carter.
    TTransferFolder()
    {
        create();
        fillOneTerritory("1");
        fillOneTerritory("2");
        dm->SaveTables();
        dm->Settings().KeepFileUnwritten();
        dm.reset();
    }
    // Puts --dir and this fixture's folder in front of the arguments, so each cli run works on the
    // fixture.
    QStringList dirArgs(const QStringList &rest) const { return QStringList{"--dir", dir.path()} + rest; }
};

} // namespace

class CliTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void import_exitCodesAndWhatIsSaved_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        // %R is replaced by the path of terms.rejected.csv, which sits next to the input file
        // outside the folder.
        QTest::addColumn<QString>("out");           // %R: the rejected file
        // An empty value means nothing may be written, and the folder is then compared byte for
        // byte with its snapshot.
        QTest::addColumn<QString>("searchTerms");   // check's line afterwards; empty: no table file written
        QTest::addColumn<QString>("territories");

        // The header uses semicolons. Two new Oak St terms join the two Elm St terms already
        // there, giving 4 rows, and no territory is added.
        QTest::newRow("all imported") << QByteArray("Territory;Street;City\n1;Oak St;Dover\n2;Oak St;Dover\n") << QStringList{}
                                      << 0
                                      << "Columns: \"Territory\" as Territory, \"Street\" as Street, \"City\" as City\n"
                                         "2 search terms imported into 2 territories; 0 already there; 0 refused\n"
                                      << "SearchDataTable.csv: 4 rows" << "TerritoryTable.csv: 2 rows";
        // Territory 9 does not exist and --create-territories is absent, so its row is refused and
        // the exit code is 1. Territory 1's row is still saved, giving 3 rows.
        QTest::newRow("rows refused, the others saved")
            << QByteArray("Territory,Street\n1,Oak St\n9,Oak St\n") << QStringList{} << 1
            << "Columns: \"Territory\" as Territory, \"Street\" as Street\n"
               "1 search term imported into 1 territory; 0 already there; 1 refused (see %R)\n"
            << "SearchDataTable.csv: 3 rows" << "TerritoryTable.csv: 2 rows";
        // "ELM ST" matches "Elm St" regardless of letter case, so both rows are already there and
        // no file is written.
        QTest::newRow("nothing new: nothing written")
            << QByteArray("Territory,Street\n1,Elm St\n2,ELM ST\n") << QStringList{} << 0
            << "Columns: \"Territory\" as Territory, \"Street\" as Street\n"
               "0 search terms imported into 0 territories; 2 already there; 0 refused\n" << QString() << QString();
        // --territory gives rows without a Territory column territory 7, and --create-territories
        // makes it, giving 3 territory rows.
        QTest::newRow("default territory, created")
            << QByteArray("Street\nOak St\n") << QStringList{"--territory", "7", "--create-territories"} << 0
            << "Columns: \"Street\" as Street\n1 search term imported into 1 territory; 0 already there; 0 refused\n"
            << "SearchDataTable.csv: 3 rows" << "TerritoryTable.csv: 3 rows";
        // Without --create-territories the only row is refused, the exit code is 1, and nothing is
        // written.
        QTest::newRow("default territory that does not exist")
            << QByteArray("Street\nOak St\n") << QStringList{"--territory", "7"} << 1
            << "Columns: \"Street\" as Street\n"
               "0 search terms imported into 0 territories; 0 already there; 1 refused (see %R)\n" << QString() << QString();
    }

    void import_exitCodesAndWhatIsSaved()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, searchTerms);
        QFETCH(QString, territories);
        TTransferFolder f;
        // The input lies outside the folder, so neither it nor its rejected file shows in the
        // folder's snapshot.
        QTemporaryDir outside;
        const QString input = QDir(outside.path()).filePath("terms.csv");
        WriteFileText(input, file);
        const auto before = snapshot(f.dir.path());
        // The files are aged and their times recorded, so that rewrittenUnchanged can list any
        // file written again with the same bytes. The test expects that list to be empty.
        ageFiles(f.dir.path());
        const auto aged = fileTimes(f.dir.path());

        const TRun r = cli(f.dirArgs(QStringList{"import", input} + options));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.ExitCode, exitCode);
        QCOMPARE(r.Out, QString(out).replace("%R", QDir(outside.path()).filePath("terms.rejected.csv")));
        // The rejected file exists exactly when the expected output names it through %R.
        QCOMPARE(QFile::exists(QDir(outside.path()).filePath("terms.rejected.csv")), out.contains("%R"));
        if (searchTerms.isEmpty()) {
            QCOMPARE(snapshot(f.dir.path()), before);
            return;
        }
        QCOMPARE(rewrittenUnchanged(f.dir.path(), before, aged), QStringList());
        // check is run afterwards and reports each table's row count, and the expected counts are
        // looked for in its output.
        const TRun check = cli(f.dirArgs({"check"}));
        QVERIFY2(check.Out.contains(searchTerms), qPrintable(check.Out));
        QVERIFY2(check.Out.contains(territories), qPrintable(check.Out));
    }

    // Residents come in with the lock and one save, which writes the files
    // whose data changed and leaves the others as they were.
    void import_residents_writeOnlyTheFilesTheyChange()
    {
        TTransferFolder f;
        QTemporaryDir outside;
        const QString input = QDir(outside.path()).filePath("people.csv");
        // The Last Name and Phone columns make this an import of residents. The row's term Elm St
        // is already there.
        WriteFileText(input, "Territory,Street,Last Name,Phone\n1,Elm St,Dean,(555) 555-0101\n");
        const auto before = snapshot(f.dir.path());
        ageFiles(f.dir.path());
        const auto aged = fileTimes(f.dir.path());
        const TRun r = cli(f.dirArgs({"import", input}));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.ExitCode, 0);
        // Baker and Carter of territory 1 share a number: the duplicate rules merge them.
        QCOMPARE(r.Out, "Columns: \"Territory\" as Territory, \"Street\" as Street, \"Last Name\" as Last Name, \"Phone\" as "
                        "Phone\n0 search terms imported into 0 territories; 1 already there; 0 refused; 1 resident imported "
                        "(1 duplicate merged)\n");
        QCOMPARE(rewrittenUnchanged(f.dir.path(), before, aged), QStringList());
        const auto after = snapshot(f.dir.path());
        QStringList changed;
        // The map keys are full paths in sorted order, so the changed files come out as
        // ResidentTable before StreetTable.
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (before.value(it.key()) != it.value())
                changed << QFileInfo(it.key()).fileName();
        QCOMPARE(changed, (QStringList{"ResidentTable.csv", "StreetTable.csv"}));
        // The phone is saved as (555) 555-0101 rewritten to 555-555-0101.
        QVERIFY(after.value(QDir(f.dir.path()).filePath("ResidentTable.csv")).contains("\"Dean\",\"555-555-0101\""));
    }

    void import_fileItCannotRead_exitsWith2AndWritesNothing()
    {
        TTransferFolder f;
        const auto before = snapshot(f.dir.path());
        // An input that cannot be opened counts as a wrong command line, exit 2, and nothing is
        // written.
        const TRun r = cli(f.dirArgs({"import", f.path("missing.csv")}));
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.startsWith("vorrel-cli: Cannot open file"), qPrintable(r.Err));
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    // A header that names a column twice, or bytes that are not text in any
    // character set read, stop the import before anything is written.
    void import_refusedFile_exitsWith2AndWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("a column named twice")
            << QByteArray("Territory,Street,Street\n1,Oak St,Ash St\n9,Elm St,\n")
            << "column 2 \"Street\" and column 3 \"Street\" are both the Street column";
        // " sTREET " is trimmed and compared regardless of letter case, so it clashes with Street.
        // The message names it as column 3 "sTREET".
        QTest::newRow("letter case and spaces aside")
            << QByteArray("Territory;Street; sTREET \n1;Oak St;Ash St\n") << "column 3 \"sTREET\"";
        // The explicit length of 16 is needed because a QByteArray built from a char pointer alone
        // would stop at the first NUL byte.
        QTest::newRow("UTF-32") << QByteArray("T\0\0\0,\0\0\0S\0\0\0\n\0\0\0", 16) << "it is UTF-32 text";
        // The NUL is appended as a char for the same reason, since a literal would end at it.
        QTest::newRow("NUL bytes") << QByteArray("Territory,Street\n1,Oak") + '\0' + "St\n"
                                   << "as UTF-8: line 2 holds a NUL character";
    }

    void import_refusedFile_exitsWith2AndWritesNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        TTransferFolder f;
        QTemporaryDir outside;
        const QString input = QDir(outside.path()).filePath("terms.csv");
        WriteFileText(input, file);
        const auto before = snapshot(f.dir.path());
        // The input's own folder is compared too, so no rejected file may appear there.
        const auto beside = snapshot(outside.path());

        // --create-territories is passed so that territory 9 in the data is not what refuses the
        // file.
        const TRun r = cli(f.dirArgs({"import", input, "--create-territories"}));
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.startsWith("vorrel-cli: ") && r.Err.contains(error) && r.Err.contains(input), qPrintable(r.Err));
        QCOMPARE(r.Out, QString());
        QCOMPARE(snapshot(f.dir.path()), before);
        QCOMPARE(snapshot(outside.path()), beside);
    }

    void import_stopsWhileTheFolderIsOpen_exportReads()
    {
        TTransferFolder f;
        f.write("in.csv", "Territory,Street\n1,Oak St\n");
        // The test process holds the folder's lock itself, and the lock must be taken.
        TFolderLock lock(f.dir.path());
        QVERIFY(lock.Hold(TFolderLock::TWhenHeldElsewhere::GoWithout));
        const auto before = snapshot(f.dir.path());
        TRun r = cli(f.dirArgs({"import", f.path("in.csv")}));
        // With the lock held elsewhere, import stops with exit 1 before writing anything.
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains("close it first"), qPrintable(r.Err));
        QCOMPARE(snapshot(f.dir.path()), before);

        r = cli(f.dirArgs({"export", "--all"}));
        QCOMPARE(r.ExitCode, 0);
        // Export still reads the folder. The 5 lines are the header plus Baker and Carter for each
        // of the two territories.
        QCOMPARE(r.Out.count("\r\n"), 5);
    }

    void export_toStandardOutputOrAFile()
    {
        TTransferFolder f;
        const QByteArray header = "\xEF\xBB\xBF" "Territory,Locality,Street,First Name,Last Name,Phone,"
                                  "Alternate Names,Street Address,City,State,Zip,Do Not Call\r\n";
        QProcess one;
        one.start(QStringLiteral(VORREL_CLI), f.dirArgs({"export", "2"}));
        QVERIFY(one.waitForFinished(60000));
        QCOMPARE(one.exitCode(), 0);
        // Territory 2 alone gives the header and two rows, each ending in \r\n.
        QCOMPARE(one.readAllStandardOutput(), header + "2,L,Elm St,,Baker,555-0100,,,,,,\r\n2,L,Elm St,,Carter,555-0100,,,,,,\r\n");

        // a relative --output is the caller's, although the tool works in its folder
        QTemporaryDir outside;
        QProcess p;
        p.setWorkingDirectory(outside.path());
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"export", "--all", "--output", "out.csv"}));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // When --output is given, nothing goes to standard output.
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        const QByteArray written = ReadFileText(QDir(outside.path()).filePath("out.csv"));
        QVERIFY(written.startsWith(header + "1,L,Elm St,,Baker,"));
        QCOMPARE(written.count("\r\n"), 5);

        // An unknown territory ends with exit 1. A missing territory with no --all below it is a
        // wrong command line, exit 2.
        TRun r = cli(f.dirArgs({"export", "9"}));
        QCOMPARE(r.ExitCode, 1);
        QCOMPARE(r.Err, "vorrel-cli: Territory '9' not found\n");
        r = cli(f.dirArgs({"export"}));
        QCOMPARE(r.ExitCode, 2);
    }

    // --output's name picks the format: a workbook of text cells for .xlsx.
    // A territory without residents is written as a header alone, exit 0,
    // and said on standard error.
    void export_xlsxByItsName_andATerritoryWithoutResidentsIsSaid()
    {
        TTransferFolder f;
        QTemporaryDir outside;
        const QString xlsx = QDir(outside.path()).filePath("contacts.xlsx");
        TRun r = cli(f.dirArgs({"export", "1", "--output", xlsx}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, QString());
        const QList<TSpreadsheetRow> rows = TWorkbookReader(xlsx).ReadSheet();
        // The 3 rows are the header, Baker and Carter of territory 1, each cell read back as text.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].Values.mid(0, 5), (QStringList{"1", "L", "Elm St", "", "Baker"}));

        // A second folder holds territory 1 with residents and territory 12 with none.
        TFixture g;
        g.create();
        g.fillOneTerritory("1");
        g.addTerritory("12");
        g.dm->SaveTables();
        g.dm->Settings().KeepFileUnwritten();
        g.dm.reset();
        // The message and exit 0 are expected both for standard output and for the .xlsx file.
        for (const QStringList &output : {QStringList{}, QStringList{"--output", xlsx}}) {
            r = cli(QStringList{"--dir", g.dir.path(), "export", "12"} + output);
            QCOMPARE(r.ExitCode, 0);
            QCOMPARE(r.Err, QString("vorrel-cli: Territory 12 has no residents\n"));
        }
        // The second run replaced the earlier workbook, which now holds only the header row.
        QCOMPARE(TWorkbookReader(xlsx).ReadSheet().size(), 1);
        // --all says nothing on standard error, even though territory 12 has no residents.
        r = cli(QStringList{"--dir", g.dir.path(), "export", "--all"});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, QString());
    }

    // A workbook is read like a CSV file: its first sheet or the one --sheet
    // names; a sheet it does not have, or --sheet for a CSV file, is a wrong
    // command line that writes nothing.
    void import_workbook_firstSheetOrTheOneNamed()
    {
        TTransferFolder f;
        // The fixture workbook has the sheets Addresses and Other.
        const QString workbook = QDir(QStringLiteral(TRANSFER_FIXTURES)).filePath("addresses.ods");
        const auto before = snapshot(f.dir.path());
        // A sheet that is not there is a wrong command line, and the message lists the sheets that
        // do exist.
        TRun r = cli(f.dirArgs({"import", workbook, "--sheet", "Missing"}));
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.contains("has no sheet \"Missing\"; its sheets are: Addresses, Other"), qPrintable(r.Err));
        f.write("terms.csv", "Territory,Street\n1,Oak St\n");
        // --sheet given with a CSV input is refused, again with exit 2.
        r = cli(f.dirArgs({"import", f.path("terms.csv"), "--sheet", "Other"}));
        QCOMPARE(r.ExitCode, 2);
        QVERIFY2(r.Err.contains("--sheet is for .xlsx and .ods workbooks"), qPrintable(r.Err));
        // Neither failed run changed the territory table.
        QCOMPARE(snapshot(f.dir.path()).value("TerritoryTable.csv"), before.value("TerritoryTable.csv"));

        r = cli(f.dirArgs({"import", workbook, "--sheet", "Other", "--create-territories"}));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.ExitCode, 0);
        // The Other sheet's "Street Address" column is read as Address, and territory 1 gets one
        // new term.
        QCOMPARE(r.Out, QString("Columns: \"Terr\" as Territory, \"Street Address\" as Address\n"
                                "1 search term imported into 1 territory; 0 already there; 0 refused\n"));
    }
};

VORREL_TEST_CLASS(CliTransferTest)
#include "tst_CliTransfer.moc"
