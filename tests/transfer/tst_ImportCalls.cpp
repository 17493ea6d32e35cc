/*
 * Tests the import of call results: a fixture builds two territories with residents, one
 * do-not-call number and one earlier call. Each test writes a results file as CSV, .ods or .xlsx
 * and reads it with TImportCalls. ReadFile comes first. Refusal, Plan and IgnoredColumnsText then
 * describe the file without changing the tables, and Import records the calls and returns a
 * summary. The tests compare the calls and do-not-call lists before and after, the summary text,
 * and the rejected-rows file written next to the input.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "common/uLocaleFormats.h"
#include "database/uCalls.h"
#include "database/uDoNotCallList.h"
#include "tableengine/uRowReader.h"
#include "transfer/uImportCalls.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

// "{-3}" is the day three days ago as YYYY-MM-DD, "{-3/}" the same as
// dd/mm/yyyy, "{+1}" tomorrow.
QByteArray days(QByteArray text)
{
    // Group 1 is the signed day offset and group 2 the optional slash, so "{-3}" gives "-3" and ""
    // (ISO form) while "{-3/}" gives "-3" and "/" (dd/MM/yyyy form).
    static const QRegularExpression placeholder(QStringLiteral("\\{([-+]\\d+)(/?)\\}"));
    QString s = QString::fromLatin1(text);
    // Each pass searches the changed string from the start again, because a replacement shifts the
    // later positions; the loop ends once no braced offset is left.
    for (auto m = placeholder.match(s); m.hasMatch(); m = placeholder.match(s)) {
        const QDate day = QDate::currentDate().addDays(m.captured(1).toInt());
        s.replace(m.capturedStart(), m.capturedLength(),
                  m.captured(2).isEmpty() ? day.toString(Qt::ISODate) : day.toString(QStringLiteral("dd/MM/yyyy")));
    }
    // The Latin-1 round trip gives every byte back unchanged, so UTF-8 bytes in a row, such as the
    // two-byte letter in the "cannot hold" case, reach the file as they were written.
    return s.toLatin1();
}

// Rows in the data table are appended after this header, so most of them give their values in this
// column order, each line ending in CRLF.
const QByteArray kHeader = "Territory,Phone,Called,Outcome,Publisher,Notes\r\n";

// Territory 2 (Elm St: Baker 702-555-0101, Carter 702-555-0102, Ellis
// 702-555-0103) and territory 10 (Oak Av: Dunn 702-555-0301, whose number is
// on territory 10's do-not-call list); 702-555-0101 was called five days ago
// with No answer by JOHN SMITH.
struct TCallsFixture : TFixture
{
    TCallsFixture()
    {
        // The order matters: each street and resident follows the territory added just before it,
        // and the do-not-call number comes right after Dunn so that it lands on territory 10's
        // list.
        create();
        addTerritory("10");
        addStreet("Oak Av");
        addResident("Dunn", "702-555-0301");
        addDoNotCall("702-555-0301");
        addTerritory("2");
        addStreet("Elm St");
        addResident("Baker", "702-555-0101");
        addResident("Carter", "702-555-0102");
        addResident("Ellis", "702-555-0103");
        // Rows with the same number, day and outcome are "already recorded" against this call, and
        // rows without a Publisher take JOHN SMITH from it.
        RecordCall(*dm, {"702-555-0101", QDate::currentDate().addDays(-5), "No answer", QByteArray("JOHN SMITH"), {}});
        // Cleared so a test can show that Plan leaves Modified false and that only a recording
        // Import sets it.
        dm->Modified = false;
    }

    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Every call, "territory|phone|YYYY-MM-DD|outcome|publisher|notes", newest first by territory.
    QStringList calls() const
    {
        // Maps each territory ID to its number, so every call line shows "2" or "10" rather than
        // an internal ID.
        QHash<qint64, QByteArray> numbers;
        TRowReader territories(*dm->kbmTerritory);
        territories.ReadAll([&] {
            const std::string_view n = territories.Text(dm->fldTerritoryNumber->Index());
            numbers.insert(territories.Number(dm->fldTerritoryID->Index()), QByteArray(n.data(), qsizetype(n.size())));
        });
        QStringList result;
        ForEachCall(*dm, -1, [&](const TCallRow &c) {
            // The fields are joined by '|'; a call without notes leaves a trailing '|', as in
            // "...|JOHN SMITH|".
            result << QStringList{QString::fromLatin1(numbers.value(c.TerrID)), QString::fromLatin1(c.Phone),
                                  c.Called.toString(Qt::ISODate), QString::fromLatin1(c.Outcome),
                                  QString::fromLatin1(c.Publisher), QString::fromLatin1(c.Notes)}
                          .join('|');
        });
        // The calls come in table order; the main test compares them as a set and by count, so it
        // does not rely on that order.
        return result;
    }
    // The do-not-call list of every territory, "phone".
    QStringList listed() const
    {
        QStringList phones;
        TRowReader reader(*dm->kbmDoNotCall);
        reader.ReadAll([&] {
            const std::string_view phone = reader.Text(dm->fldDoNotCallPhone->Index());
            phones << QString::fromLatin1(phone.data(), qsizetype(phone.size()));
        });
        // Sorted so that a comparison does not depend on the order of the table rows.
        phones.sort();
        return phones;
    }

    // Writes, reads and imports with a fresh TImportCalls and never looks at Refusal; for a file
    // refused whole, Import throws EVorrelError, as import_refusedWhole shows.
    TCallImportSummary import(const QByteArray &bytes, const QString &name = QStringLiteral("results.csv"))
    {
        WriteFileText(file(name), bytes);
        TImportCalls calls(*dm);
        calls.ReadFile(file(name));
        return calls.Import();
    }
};

QString statusText(const TCallImportRow &r)
{
    // The tests match these texts by prefix, so an expected "new" also accepts "new, listed", and
    // a refusal is given as "refused: " followed by the start of its reason.
    switch (r.Status) {
    case TCallImportRow::New: return r.OntoDoNotCallList ? QStringLiteral("new, listed") : QStringLiteral("new");
    case TCallImportRow::AlreadyRecorded: return QStringLiteral("already");
    case TCallImportRow::Refused: return QStringLiteral("refused: ") + r.Reason;
    }
    // Reached only for a Status value outside the three cases.
    return {};
}

// Writes an .ods workbook of one sheet; a cell "=YYYY-MM-DD|shown" is a date
// cell that shows "shown".
void writeOds(const QString &fileName, const QList<QStringList> &rows)
{
    // The archive gets only content.xml, holding a single table named Calls with one table-row per
    // list entry.
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Calls\">");
    for (const QStringList &row : rows) {
        xml += QStringLiteral("<table:table-row>");
        for (const QString &cell : row) {
            // A cell "=2026-03-05|3/5/2026" has section 0 of its text after the '=' as the
            // date-value "2026-03-05" and section 1 onward as the shown text "3/5/2026"; every
            // other cell is a string cell, HTML-escaped.
            if (cell.startsWith('='))
                xml += QStringLiteral("<table:table-cell office:value-type=\"date\" office:date-value=\"%1\"><text:p>%2</text:p>"
                                      "</table:table-cell>")
                           .arg(cell.mid(1).section('|', 0, 0), cell.section('|', 1).toHtmlEscaped());
            else
                xml += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
                           .arg(cell.toHtmlEscaped());
        }
        xml += QStringLiteral("</table:table-row>");
    }
    xml += QStringLiteral("</table:table></office:spreadsheet></office:body></office:document-content>");
    const QByteArray content = xml.toUtf8();
    // APPEND_STATUS_CREATE makes a new archive at the path, which is given in the local 8-bit
    // encoding.
    zipFile zip = zipOpen64(QFile::encodeName(fileName).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    // Zero-initialised, so the entry has no timestamp or file attributes.
    zip_fileinfo info{};
    QCOMPARE(zipOpenNewFileInZip64(zip, "content.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0),
             ZIP_OK);
    // The content size is cast to unsigned to match the minizip signature.
    QCOMPARE(zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())), ZIP_OK);
    QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// A day whose day and month could be taken for each other (both up to 12 and
// not equal), some weeks ago.
QDate ambiguousDay()
{
    // Day 1 of the month two months back, or day 2 when that month is January. In March this gives
    // 1/3, which read the other way is 3 January; in January, 2/1. The day is always at most 12
    // and never equal to the month, and the day always lies in the past.
    const QDate back = QDate::currentDate().addMonths(-2);
    return QDate(back.year(), back.month(), back.month() == 1 ? 2 : 1);
}

} // namespace

class ImportCallsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row of a results file, good or bad, as it is recorded, skipped or refused.
    void import_recordsSkipsAndRefuses_data()
    {
        QTest::addColumn<QByteArray>("rows");       // after the header; {-N}: N days ago
        QTest::addColumn<QStringList>("results");   // per row; a refusal by its reason
        QTest::addColumn<QStringList>("added");     // the calls recorded, as calls() gives them
        QTest::addColumn<QString>("summary");       // %R: the rejected file

        // The outcome "talked" is stored as "Talked", so outcomes are matched regardless of letter
        // case and stored in their listed spelling.
        QTest::newRow("recorded, outcome in other letters, notes kept")
            << QByteArray("2,702-555-0102,{-1},talked,ANNA BELL,come back Sunday\r\n") << QStringList{"new"}
            << QStringList{"2|702-555-0102|{-1}|Talked|ANNA BELL|come back Sunday"}
            << "1 call recorded, 0 already recorded, 0 refused";
        // A dd/mm/yyyy date is stored in ISO form, and an empty Publisher takes JOHN SMITH, the
        // publisher of the fixture's call.
        QTest::newRow("dd/mm/yyyy, no publisher: the last one used")
            << QByteArray("2,702-555-0103,{-2/},Call back,,\r\n") << QStringList{"new"}
            << QStringList{"2|702-555-0103|{-2}|Call back|JOHN SMITH|"} << "1 call recorded, 0 already recorded, 0 refused";
        // The fixture has only territories 2 and 10.
        QTest::newRow("unknown territory")
            << QByteArray("9,702-555-0102,{-1},Talked,,\r\n") << QStringList{"refused: Territory 9 does not exist"}
            << QStringList{} << "0 calls recorded, 0 already recorded, 1 refused (see %R)";
        // 702-555-0301 is Dunn's number in territory 10, so the phone is looked up only among the
        // residents of the row's own territory.
        QTest::newRow("number of another territory")
            << QByteArray("2,702-555-0301,{-1},Talked,,\r\n")
            << QStringList{"refused: Territory 2, 702-555-0301: no resident of the territory has this number"}
            << QStringList{} << "0 calls recorded, 0 already recorded, 1 refused (see %R)";
        // The reason is built with FormatShortDate, so the expected text follows whatever date
        // format the locale gives.
        QTest::newRow("date in the future")
            << QByteArray("2,702-555-0102,{+1},Talked,,\r\n")
            << QStringList{"refused: Territory 2, 702-555-0102: Called " + FormatShortDate(QDate::currentDate().addDays(1))
                           + " is after today (" + FormatShortDate(QDate::currentDate()) + ")"}
            << QStringList{} << "0 calls recorded, 0 already recorded, 1 refused (see %R)";
        // The reason lists the six accepted outcomes in this order.
        QTest::newRow("bad outcome")
            << QByteArray("2,702-555-0102,{-1},Busy,,\r\n")
            << QStringList{"refused: Territory 2, 702-555-0102: 'Busy' is no outcome; it is one of Talked, No answer, "
                           "Message left, Call back, Do not call, Not in service"}
            << QStringList{} << "0 calls recorded, 0 already recorded, 1 refused (see %R)";
        // Two refused rows give two reasons in file order; "March 3" fails the date forms, and an
        // empty Called has a reason of its own.
        QTest::newRow("not a date, no date")
            << QByteArray("2,702-555-0102,March 3,Talked,,\r\n2,702-555-0103,,Talked,,\r\n")
            << QStringList{"refused: Territory 2, 702-555-0102: Called 'March 3' is no date (YYYY-MM-DD or dd/mm/yyyy)",
                           "refused: Territory 2, 702-555-0103: Called is empty"}
            << QStringList{} << "0 calls recorded, 0 already recorded, 2 refused (see %R)";
        QTest::newRow("a letter the files cannot hold, a note too long")
            << QByteArray("2,702-555-0102,{-1},Talked,\xC5\x81ukasz,\r\n2,702-555-0103,{-1},Talked,," + QByteArray(101, 'n')
                          + "\r\n")
            << QStringList{"refused: Territory 2, 702-555-0102: '\u0141' cannot be stored in the table files",
                           "refused: Territory 2, 702-555-0103: Notes is longer than 100 characters"}
            << QStringList{} << "0 calls recorded, 0 already recorded, 2 refused (see %R)";
        // "(702) 555-0101" is matched to the stored 702-555-0101 and "NO ANSWER" to "No answer",
        // so the fixture's call counts as already recorded and nothing is added.
        QTest::newRow("already recorded, the number written otherwise")
            << QByteArray("2,(702) 555-0101,{-5},NO ANSWER,,\r\n") << QStringList{"already"} << QStringList{}
            << "0 calls recorded, 1 already recorded, 0 refused";
        // The same number and day with another outcome is a new call: the match for "already
        // recorded" includes the outcome.
        QTest::newRow("same number and day, another outcome")
            << QByteArray("2,702-555-0101,{-5},Message left,,\r\n") << QStringList{"new"}
            << QStringList{"2|702-555-0101|{-5}|Message left|JOHN SMITH|"} << "1 call recorded, 0 already recorded, 0 refused";
        // The all-commas row and the empty line give no result at all. The fourth line is the
        // first row's call with dots and a dd/mm date, so rows earlier in the same file count as
        // recorded too.
        QTest::newRow("a row repeated in the file, blank lines")
            << QByteArray("2,702-555-0102,{-1},Talked,ANN,\r\n,,,,,\r\n\r\n2,702.555.0102,{-1/},Talked,ANN,\r\n")
            << QStringList{"new", "already"} << QStringList{"2|702-555-0102|{-1}|Talked|ANN|"}
            << "1 call recorded, 1 already recorded, 0 refused";
        // The first row puts 702-555-0103 on the list; 702-555-0301 is already on territory 10's
        // list, so its row is plain "new" and the summary counts one number.
        QTest::newRow("do not call reaches the list; a listed number stays listed once")
            << QByteArray("2,702-555-0103,{-1},do not call,ANN,moved away\r\n10,702-555-0301,{-1},Do not call,ANN,\r\n")
            << QStringList{"new, listed", "new"}
            << QStringList{"2|702-555-0103|{-1}|Do not call|ANN|moved away", "10|702-555-0301|{-1}|Do not call|ANN|"}
            << "2 calls recorded, 0 already recorded, 0 refused; 1 number put on the do-not-call list";
        // A refused row between good ones stops neither of them; the added calls are compared as a
        // set, so their order here does not matter.
        QTest::newRow("good and bad rows together")
            << QByteArray("2,702-555-0102,{-1},Talked,ANN,\r\n9,702-555-0102,{-1},Talked,,\r\n"
                          "2,702-555-0103,{-1},Not in service,ANN,\r\n")
            << QStringList{"new", "refused: Territory 9 does not exist", "new"}
            << QStringList{"2|702-555-0103|{-1}|Not in service|ANN|", "2|702-555-0102|{-1}|Talked|ANN|"}
            << "2 calls recorded, 0 already recorded, 1 refused (see %R)";
    }
    void import_recordsSkipsAndRefuses()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, results);
        QFETCH(QStringList, added);
        QFETCH(QString, summary);
        TCallsFixture f;
        // Snapshots taken before anything is read, for the checks that Plan changes nothing.
        const QStringList before = f.calls(), listedBefore = f.listed();
        // Only the rows carry placeholders; the header is written as it is.
        WriteFileText(f.file("results.csv"), kHeader + days(rows));

        // The preview says what Import does, and changes nothing.
        TImportCalls import(*f.dm);
        import.ReadFile(f.file("results.csv"));
        // An empty Refusal means the file as a whole was accepted and Plan has one entry for each
        // row that is not blank.
        QCOMPARE(import.Refusal(), QString());
        QStringList planned;
        for (const TCallImportRow &r : import.Plan())
            planned << statusText(r);
        QCOMPARE(planned.size(), results.size());
        // Prefix matching, because the expected results give only the start of a refusal reason.
        for (qsizetype i = 0; i < results.size(); ++i)
            QVERIFY2(planned[i].startsWith(results[i]), qPrintable(planned[i]));
        QCOMPARE(f.calls(), before);
        QCOMPARE(f.listed(), listedBefore);
        QVERIFY(!f.dm->Modified);

        const TCallImportSummary done = import.Import();
        const QString rejected = f.file("results.rejected.csv");
        // The rejected file's name comes from the input's name, results.csv giving
        // results.rejected.csv, and the summary names it in place of %R.
        QCOMPARE(done.Text(), QString(summary).replace("%R", rejected));
        // The rejected file exists just when the summary mentions it, that is, when at least one
        // row was refused.
        QCOMPARE(QFile::exists(rejected), summary.contains("%R"));
        QStringList expected = before;
        // The expected calls carry placeholders too, expanded the same way as the rows.
        for (const QString &call : added)
            expected << QString::fromLatin1(days(call.toLatin1()));
        QStringList now = f.calls();
        // The set comparison ignores order; the count that follows catches a call recorded twice,
        // which a set would hide.
        QCOMPARE(QSet<QString>(now.begin(), now.end()), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(now.size(), expected.size());
        // Modified is set only when at least one call was recorded.
        QCOMPARE(f.dm->Modified, !added.isEmpty());
        // A "Do not call" is on the territory's list at once.
        QCOMPARE(f.listed().size() - listedBefore.size(), qsizetype(done.OntoDoNotCallList));
        // Only the "do not call" case lists a number new to the lists, and it is 702-555-0103.
        if (done.OntoDoNotCallList > 0)
            QVERIFY(f.listed().contains("702-555-0103"));

        // Importing the file again records nothing more.
        TImportCalls again(*f.dm);
        again.ReadFile(f.file("results.csv"));
        const TCallImportSummary second = again.Import();
        QCOMPARE(second.Recorded, 0);
        QCOMPARE(f.calls().size(), expected.size());
    }

    // The refused rows come back with their reasons, ready to be put right
    // and imported again; their Reason column is not read.
    void import_refusedRowsPutRightAndImportedAgain()
    {
        TCallsFixture f;
        // Semicolon-separated, with Outcome first and no Publisher or Notes column.
        const QByteArray results = days("Outcome;Territory;Phone;Called\r\nTalked;2;702-555-0102;{-1}\r\nTalked;2;702-555-0999;{-1}\r\n");
        f.import(results, "12 calls.csv");
        const QByteArray refused = f.read("12 calls.rejected.csv");
        // The rejected file starts with a UTF-8 byte order mark, keeps the input's separator and
        // column order, adds a Reason column, and holds only the refused row.
        QCOMPARE(refused, "\xEF\xBB\xBF" + days("Outcome;Territory;Phone;Called;Reason\r\nTalked;2;702-555-0999;{-1};"
                                               "Territory 2, 702-555-0999: no resident of the territory has this number\r\n"));
        // 702-555-0103 is Ellis in territory 2, so the corrected row is recorded even though it
        // still carries its Reason column.
        WriteFileText(f.file("12 calls.csv"), QByteArray(refused).replace("0999", "0103"));
        const TCallImportSummary put = f.import(f.read("12 calls.csv"), "12 calls.csv");
        QCOMPARE(put.Text(), QString("1 call recorded, 0 already recorded, 0 refused"));
        // nothing refused: the earlier refused rows are gone
        QVERIFY(!QFile::exists(f.file("12 calls.rejected.csv")));
    }

    // A file of that name that holds no refused rows is the user's: the next free name is taken.
    void import_neverWritesOverAForeignFile()
    {
        TCallsFixture f;
        // The user's file holds no refused rows, so the import writes its rejected rows under the
        // next free name instead.
        WriteFileText(f.file("results.rejected.csv"), "my own notes\r\n");
        const TCallImportSummary done = f.import(kHeader + days("2,702-555-0999,{-1},Talked,,\r\n"));
        QCOMPARE(done.RejectedFile, f.file("results.rejected-2.csv"));
        QCOMPARE(f.read("results.rejected.csv"), QByteArray("my own notes\r\n"));
        QVERIFY(f.read("results.rejected-2.csv").contains("no resident of the territory has this number"));
        // This import has no refusals, so the "-2" file it wrote is removed while the user's file
        // is kept as it was.
        f.import(kHeader + days("2,702-555-0102,{-1},Talked,,\r\n"));
        QVERIFY(!QFile::exists(f.file("results.rejected-2.csv")));
        QCOMPARE(f.read("results.rejected.csv"), QByteArray("my own notes\r\n"));
    }

    // A file that cannot be read as the calls' columns is refused whole and
    // records nothing.
    void import_refusedWhole_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal");
        // The header names Result instead of Outcome, so the whole file is refused however good
        // its row is.
        QTest::newRow("no Outcome column")
            << QByteArray("Territory,Phone,Called,Result\r\n2,702-555-0102,2026-01-05,Talked\r\n")
            << "its first row names no Outcome column";
        QTest::newRow("no columns at all") << QByteArray("") << "names no Territory, Phone, Called or Outcome column";
        // Column names are compared without regard to letter case, and the refusal numbers the
        // columns from 1.
        QTest::newRow("a column named twice")
            << QByteArray("Territory,Phone,Called,Outcome,phone\r\n") << "column 2 \"Phone\" and column 5 \"phone\" are both";
        // UTF-32LE with a byte order mark is refused rather than read.
        QTest::newRow("UTF-32") << QByteArray(QStringEncoder(QStringEncoder::Utf32LE, QStringEncoder::Flag::WriteBom).encode(QString::fromLatin1(kHeader)))
                                << "it is UTF-32 text";
        QTest::newRow("NUL bytes") << QByteArray(kHeader + QByteArray("2,702\0,x,y\r\n", 12)) << "line 2 holds a NUL character";
    }
    void import_refusedWhole()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        TCallsFixture f;
        const QStringList before = f.calls();
        WriteFileText(f.file("results.csv"), file);
        TImportCalls import(*f.dm);
        import.ReadFile(f.file("results.csv"));
        // The refusal is matched as a substring, because the expected text is only part of the
        // message.
        QVERIFY2(import.Refusal().contains(refusal), qPrintable(import.Refusal()));
        QVERIFY(import.Plan().isEmpty());
        // A file refused whole throws from Import, records nothing and writes no rejected file.
        QVERIFY_THROWS_EXCEPTION(EVorrelError, import.Import());
        QCOMPARE(f.calls(), before);
        QVERIFY(!QFile::exists(f.file("results.rejected.csv")));
    }

    void import_fileThatCannotBeOpened_fails()
    {
        TCallsFixture f;
        TImportCalls import(*f.dm);
        // A file that cannot be opened fails in ReadFile itself, before Refusal, Plan or Import
        // can be asked.
        QVERIFY_THROWS_EXCEPTION(EVorrelError, import.ReadFile(f.file("missing.csv")));
    }

    // Typed into a spreadsheet: columns in any order and letter case, others
    // ignored, Publisher and Notes left out; a workbook's date cells by their
    // day, however the sheet shows them.
    void import_spreadsheetColumnsAndWorkbookDates()
    {
        TCallsFixture f;
        // A day whose day and month could swap, so a date read month-first instead of day-first
        // would show up as a wrong day.
        const QDate day = ambiguousDay();
        const QString iso = day.toString(Qt::ISODate);
        // The header differs in letter case and order and adds Street. The first row's date cell
        // shows month-first text over an ISO value; the second row gives the day as a dd/MM/yyyy
        // string.
        writeOds(f.file("calls.ods"), {{"OUTCOME", "called", "Street", "phone", "territory"},
                                       {"Talked", "=" + iso + "|" + day.toString("M/d/yyyy"), "Elm St", "702-555-0102", "2"},
                                       {"Call back", day.toString("dd/MM/yyyy"), "Elm St", "702-555-0103", "2"}});
        // The same day as an .xlsx date cell shown month first.
        const QByteArray xlsxName = QFile::encodeName(f.file("calls.xlsx"));
        // The .xlsx date is a real date cell whose m/d/yyyy number format shows it month-first,
        // while the value stored is the day itself.
        lxw_workbook *book = workbook_new(xlsxName.constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Calls");
        lxw_format *monthFirst = workbook_add_format(book);
        format_set_num_format(monthFirst, "m/d/yyyy");
        const char *header[] = {"Territory", "Phone", "Called", "Outcome"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
        // Row 1 is the first data row; the territory is written as the string "2", not as a
        // number.
        worksheet_write_string(sheet, 1, 0, "2", nullptr);
        worksheet_write_string(sheet, 1, 1, "702-555-0101", nullptr);
        // Midnight, so the cell holds the day with no time part.
        lxw_datetime when{day.year(), day.month(), day.day(), 0, 0, 0};
        worksheet_write_datetime(sheet, 1, 2, &when, monthFirst);
        worksheet_write_string(sheet, 1, 3, "Talked", nullptr);
        // workbook_close writes the file, so the workbook exists only after this succeeds.
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);

        TImportCalls ods(*f.dm);
        ods.ReadFile(f.file("calls.ods"));
        QVERIFY(ods.IsWorkbook());
        QCOMPARE(ods.Refusal(), QString());
        // Street is the only column the calls import does not use.
        QCOMPARE(ods.IgnoredColumnsText(), QString("Columns ignored: \"Street\""));
        QCOMPARE(ods.Import().Text(), QString("2 calls recorded, 0 already recorded, 0 refused"));
        TImportCalls xlsx(*f.dm);
        xlsx.ReadFile(f.file("calls.xlsx"));
        // 702-555-0101's earlier call was "No answer" five days ago, so "Talked" on ambiguousDay
        // is new.
        QCOMPARE(xlsx.Import().Text(), QString("1 call recorded, 0 already recorded, 0 refused"));
        const QStringList calls = f.calls();
        // Each of the three numbers needs some call in territory 2 on the ISO day; any_of is used
        // because calls() also holds the fixture's earlier call.
        for (const QString phone : {"702-555-0101", "702-555-0102", "702-555-0103"})
            QVERIFY2(std::any_of(calls.begin(), calls.end(),
                                 [&](const QString &c) { return c.startsWith(QString("2|%1|%2|").arg(phone, iso)); }),
                     qPrintable(calls.join('\n')));
    }

    void callImportDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        // Accepted forms: ISO and day-first with a four-digit year, with or without leading zeros
        // and surrounding spaces.
        QTest::newRow("ISO") << "2026-03-05" << QDate(2026, 3, 5);
        QTest::newRow("day first") << "05/03/2026" << QDate(2026, 3, 5);
        QTest::newRow("day first, short") << " 5/3/2026 " << QDate(2026, 3, 5);
        // Each refused form gives a null QDate: a day that does not exist, a two-digit year,
        // words, or a trailing time.
        QTest::newRow("no such day") << "31/02/2026" << QDate();
        QTest::newRow("two-digit year") << "05/03/26" << QDate();
        QTest::newRow("words") << "March 5" << QDate();
        QTest::newRow("with a time") << "2026-03-05 10:00" << QDate();
    }
    void callImportDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QCOMPARE(CallImportDate(text), day);
    }
};

VORREL_TEST_CLASS(ImportCallsTest)
#include "tst_ImportCalls.moc"
