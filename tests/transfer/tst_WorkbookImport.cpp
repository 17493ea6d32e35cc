/*
 * Tests reading .xlsx and .ods workbooks and importing their rows as search terms. TWorkbookReader
 * is checked on its own for format detection, sheet names, which rows it keeps, and each cell's
 * shown text and kind. TImportTerms is then driven through ReadFile, an optional SetSheet, Plan
 * and Import against a database holding one territory, and the stored terms are read back through
 * terms(). writeOds builds tiny one-sheet workbooks so that single cells can vary by kind, which
 * lets the data-driven rows cover ZIP mending and date refusal.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "transfer/uImportTerms.h"
#include "transfer/uWorkbookReader.h"
#include "tableengine/uRowReader.h"

#include <QBuffer>
#include <QDir>
#include <QTest>

#include <QFile>

#include <zip.h>

// addresses.xlsx and addresses.ods were made by LibreOffice from addresses.fods
// beside them (soffice --headless --convert-to xlsx addresses.fods): a ZIP
// that a spreadsheet made a number, one typed as text, one shown with the
// format 00000, a house number that became a date, a formula, two empty rows,
// and a second sheet.
namespace {

// Joins a name to the TRANSFER_FIXTURES directory without checking that the file exists, which the
// missing-file case relies on.
QString fixture(const QString &name)
{
    return QDir(QStringLiteral(TRANSFER_FIXTURES)).filePath(name);
}

using TKinds = QList<TCellKind>;
// One-letter aliases keep the expected kind lists short, such as {N, N, T, T, T, N, T}.
constexpr TCellKind T = TCellKind::Text, N = TCellKind::Number, D = TCellKind::Date;

// One cell of an .ods made in a test: its type and the text it shows.
struct TCell
{
    // Chooses the office:value-type attribute that writeOds writes for the cell.
    TCellKind Kind;
    QString Shown;
};

// Writes an .ods workbook of one sheet, as small as a reader takes it.
void writeOds(const QString &fileName, const QList<QList<TCell>> &rows)
{
    // Only content.xml is written, with no manifest, mimetype or styles, and only the office,
    // table and text namespaces, so the reader must accept a ZIP holding that one entry.
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">");
    for (const QList<TCell> &row : rows) {
        xml += QStringLiteral("<table:table-row>");
        for (const TCell &cell : row) {
            // Number becomes float, Date becomes date, and anything else becomes string; no value
            // attribute is written, so the reader gets only the type and the shown text.
            const QString type = cell.Kind == N ? QStringLiteral("float") : cell.Kind == D ? QStringLiteral("date") : QStringLiteral("string");
            // toHtmlEscaped keeps &, < and quotes in the shown text from breaking the XML.
            xml += QStringLiteral("<table:table-cell office:value-type=\"%1\"><text:p>%2</text:p></table:table-cell>")
                       .arg(type, cell.Shown.toHtmlEscaped());
        }
        xml += QStringLiteral("</table:table-row>");
    }
    xml += QStringLiteral("</table:table></office:spreadsheet></office:body></office:document-content>");
    const QByteArray content = xml.toUtf8();
    // APPEND_STATUS_CREATE starts a new archive; QFile::encodeName gives minizip the path in the
    // local 8-bit encoding.
    zipFile zip = zipOpen64(QFile::encodeName(fileName).constData(), APPEND_STATUS_CREATE);
    // In this void helper, a failing QVERIFY or QCOMPARE returns from writeOds only, so the
    // calling test goes on running after it has been marked failed.
    QVERIFY(zip);
    // A zero-initialised zip_fileinfo leaves the entry's date and attributes empty.
    zip_fileinfo info{};
    QCOMPARE(zipOpenNewFileInZip64(zip, "content.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0),
             ZIP_OK);
    QCOMPARE(zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())), ZIP_OK);
    QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    // zipClose writes the central directory; without it the file cannot be opened as a ZIP.
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// Territory 12 alone.
struct TWorkbookImportFixture : TFixture
{
    TWorkbookImportFixture()
    {
        create();
        addTerritory("12", "Boston");
        // Cleared after setup, so the flag starts out false before any import.
        dm->Modified = false;
    }
    // Every search term as "house|street|city|state|zip", null as "~".
    QStringList terms() const
    {
        QStringList result;
        TRowReader reader(*dm->kbmSearchData);
        reader.ReadAll([&] {
            QStringList parts;
            // Fields 1 to 5 are house, street, city, state and zip, and field 0 is skipped; an
            // empty but non-null field shows as nothing between the bars, unlike "~".
            for (int f = 1; f < 6; ++f)
                parts << (reader.Null(f) ? QStringLiteral("~") : QString::fromLatin1(reader.Text(f)));
            result << parts.join('|');
        });
        return result;
    }
};

} // namespace

class WorkbookImportTest : public QObject
{
    Q_OBJECT

private slots:
    // Files saved by LibreOffice read as Calc shows them, with what each cell holds.
    void reader_libreOfficeFiles_cellsAsShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TWorkbookReader::TFormat>("format");
        QTest::newRow("xlsx") << "addresses.xlsx" << TWorkbookReader::TFormat::Xlsx;
        QTest::newRow("ods") << "addresses.ods" << TWorkbookReader::TFormat::Ods;
    }
    void reader_libreOfficeFiles_cellsAsShown()
    {
        QFETCH(QString, file);
        QFETCH(TWorkbookReader::TFormat, format);
        // The format is detected from the file, and both fixtures must list the same two sheets in
        // workbook order.
        const TWorkbookReader reader(fixture(file));
        QCOMPARE(reader.Format(), format);
        QCOMPARE(reader.SheetNames(), (QStringList{"Addresses", "Other"}));
        const QList<TSpreadsheetRow> rows = reader.ReadSheet();
        QList<qint64> lines;
        for (const TSpreadsheetRow &r : rows)
            lines << r.Line;
        // Line keeps the sheet's own row number, so the row after the skipped blanks stays 8
        // rather than 6.
        QCOMPARE(lines, (QList<qint64>{1, 2, 3, 4, 5, 8})); // the empty rows 6 and 7 left out
        QCOMPARE(rows[0].Values, (QStringList{"Territory", "House Number", "Street", "City", "State", "Zip", "Notes"}));
        // The numeric ZIP 02134 comes through as the number's text "2134", which the import later
        // pads.
        QCOMPARE(rows[1].Values, (QStringList{"12", "5", "Beacon St", "Boston", "MA", "2134", "ZIP a number: lost its zero"}));
        QCOMPARE(rows[1].Kinds, (TKinds{N, N, T, T, T, N, T}));
        QCOMPARE(rows[2].Values.value(5), QString("02134"));
        QCOMPARE(rows[2].KindAt(5), T);
        QCOMPARE(rows[3].Values.value(1), QString("01/02/26"));
        QCOMPARE(rows[3].KindAt(1), D);
        // The cell shows 02135 under its format but is still kind N; five digits need no mending.
        QCOMPARE(rows[4].Values.mid(5), (QStringList{"02135", "2"})); // the format 00000; a formula's result
        QCOMPARE(rows[4].Kinds.mid(5), (TKinds{N, N}));
        // "=Beacon St" was typed as text, so it stays text, and the empty State cell reads as an
        // empty string.
        QCOMPARE(rows[5].Values, (QStringList{"12", "11", "=Beacon St", "Boston", "", "21341234"}));
        QCOMPARE(rows[5].KindAt(2), T);

        const QList<TSpreadsheetRow> other = reader.ReadSheet("Other");
        QCOMPARE(other.size(), 2);
        // The reader keeps the double space inside a cell; collapsing it is left to the import.
        QCOMPARE(other[1].Values, (QStringList{"12", "3 Elm  St"}));
        // The error names the missing sheet and lists the real ones in workbook order.
        QVERIFY(failureOf([&] { reader.ReadSheet("Missing"); }).contains("has no sheet \"Missing\"; its sheets are: Addresses, Other"));
    }

    void reader_notAWorkbook_isNamed()
    {
        // CSV bytes under an .xlsx name are refused by their content, not accepted by their
        // extension.
        QVERIFY(failureOf([] { TWorkbookReader(QByteArray("Territory,Street\n"), "a.xlsx"); })
                    .contains("it is not an .xlsx or .ods workbook"));
        // A path that does not exist fails on opening, before any format check.
        QVERIFY(failureOf([] { TWorkbookReader(fixture("missing.xlsx")); }).startsWith("Cannot open file"));
    }

    // The whole file: ZIPs that lost their zero mended and counted, the date
    // refused with its reason, the formula's text stored as text.
    void import_libreOfficeFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "addresses.xlsx";
        QTest::newRow("ods") << "addresses.ods";
    }
    void import_libreOfficeFiles()
    {
        QFETCH(QString, file);
        TWorkbookImportFixture f;
        // The workbook is copied into the fixture's directory because the rejected rows are
        // written beside the imported file as <base name>.rejected.csv.
        QFile::copy(fixture(file), f.path(file));
        TImportTerms import(*f.dm);
        import.ReadFile(f.path(file));
        QCOMPARE(import.SheetNames(), (QStringList{"Addresses", "Other"}));
        QCOMPARE(import.Sheet(), QString("Addresses"));
        const TImportSummary summary = import.Import();
        const QString rejected = QDir(f.dir.path()).filePath("addresses.rejected.csv");
        // Five data rows give 4 imported and 1 refused, the date house number; the two numeric
        // ZIPs "2134" and "21341234" are mended, while "02134" typed as text and "02135" of five
        // digits are not.
        QCOMPARE(summary.Text(), "4 search terms imported into 1 territory; 0 already there; 1 refused (see " + rejected
                                     + "); 2 ZIPs mended (a spreadsheet had cut their leading 0)");
        // Streets and cities are stored upper-case, a ZIP without a plus-four keeps its trailing
        // "-", and the empty State cell is stored empty rather than null.
        QCOMPARE(f.terms(), (QStringList{"11|BEACON ST|BOSTON||02134-1234", "5|BEACON ST|BOSTON|MA|02134-",
                                         "7|BEACON ST|BOSTON|MA|02134-", "9|BEACON ST|BOSTON|MA|02135-"}));
        // The rejected file starts with a UTF-8 byte order mark, repeats the header with a Reason
        // column added, ends lines with CRLF, and gives each refused row's cells as shown,
        // followed by its reason.
        QCOMPARE(ReadFileText(rejected),
                 QByteArray("\xEF\xBB\xBF" "Territory,House Number,Street,City,State,Zip,Notes,Reason\r\n"
                            "12,01/02/26,Beacon St,Boston,MA,02134-1234,house number 1/2 became a date,House Number 01/02/26 "
                            "is a date in the spreadsheet: format the column as text and type the house number again\r\n"));
    }

    void import_anotherSheet()
    {
        TWorkbookImportFixture f;
        TImportTerms import(*f.dm);
        import.ReadFile(fixture("addresses.ods"));
        import.SetSheet("Other");
        // Header follows the sheet chosen by SetSheet, not the first sheet.
        QCOMPARE(import.Header(), (QStringList{"Terr", "Street Address"}));
        // "3 Elm  St" in one street-address column is split into house 3 and street "ELM ST", with
        // the double space collapsed.
        QCOMPARE(import.Plan().value(0).Street, QByteArray("ELM ST"));
        // SetSheet rejects an unknown name with the same message as ReadSheet.
        QVERIFY(failureOf([&] { import.SetSheet("Missing"); }).contains("has no sheet \"Missing\""));
    }

    // A number in a ZIP column of four (or eight) digits lost its leading
    // zero; one typed as text is what the user typed. A date in a house
    // number column is refused.
    void plan_mendsZipsAndRefusesDates_data()
    {
        QTest::addColumn<TCellKind>("houseKind");
        QTest::addColumn<QString>("house");
        QTest::addColumn<TCellKind>("zipKind");
        QTest::addColumn<QString>("zip");
        // An empty stored value means no Zip is compared, as for refused rows.
        QTest::addColumn<QByteArray>("stored"); // the ZIP stored; empty: refused
        QTest::addColumn<bool>("mended");
        QTest::addColumn<QString>("reason");

        // A four-digit number gains its lost zero, 2134 becoming 02134-, and counts as mended.
        QTest::newRow("number of four digits") << T << "5" << N << "2134" << QByteArray("02134-") << true << QString();
        // Eight digits are padded the same way and split into ZIP and plus-four: 21341234 becomes
        // 02134-1234.
        QTest::newRow("number of eight digits") << T << "5" << N << "21341234" << QByteArray("02134-1234") << true << QString();
        QTest::newRow("number of five digits") << T << "5" << N << "89102" << QByteArray("89102-") << false << QString();
        // A text cell is taken as typed, so four digits typed as text are refused, not padded.
        QTest::newRow("text of four digits")
            << T << "5" << T << "2134" << QByteArray() << false << "Zip 2134 is not a ZIP code (12345 or 12345-6789)";
        QTest::newRow("number of three digits")
            << T << "5" << N << "213" << QByteArray() << false << "Zip 213 is not a ZIP code (12345 or 12345-6789)";
        QTest::newRow("a fraction") << T << "5" << N << "2134.5" << QByteArray() << false
                                    << "Zip 2134.5 is not a ZIP code (12345 or 12345-6789)";
        // A house number stored as a number is accepted; only the date kind is refused.
        QTest::newRow("house number a number") << N << "5" << T << "02134" << QByteArray("02134-") << false << QString();
        QTest::newRow("house number a date")
            << D << "1/2/2026" << T << "02134" << QByteArray() << false
            << "House Number 1/2/2026 is a date in the spreadsheet: format the column as text and type the house number "
               "again";
    }
    void plan_mendsZipsAndRefusesDates()
    {
        QFETCH(TCellKind, houseKind);
        QFETCH(QString, house);
        QFETCH(TCellKind, zipKind);
        QFETCH(QString, zip);
        QFETCH(QByteArray, stored);
        QFETCH(bool, mended);
        QFETCH(QString, reason);
        TWorkbookImportFixture f;
        writeOds(f.path("in.ods"), {{{T, "Territory"}, {T, "House"}, {T, "Street"}, {T, "Zip"}},
                                    {{N, "12"}, {houseKind, house}, {T, "Elm St"}, {zipKind, zip}}});
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("in.ods"));
        // Plan gives the rows' outcome before anything is stored, and Import is then called on the
        // same object.
        const QList<TImportRow> plan = import.Plan();
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].Reason, reason);
        // A row is Refused exactly when it carries a reason.
        QCOMPARE(plan[0].Status == TImportRow::Refused, !reason.isEmpty());
        if (!stored.isEmpty())
            QCOMPARE(plan[0].Zip, stored);
        QCOMPARE(plan[0].ZipMended, mended);
        const TImportSummary summary = import.Import();
        QCOMPARE(summary.ZipsMended, qsizetype(mended ? 1 : 0));
        // The mended clause uses the singular form for one ZIP and is missing when none was
        // mended.
        QCOMPARE(summary.Text().endsWith("; 1 ZIP mended (a spreadsheet had cut its leading 0)"), mended);
    }

    // A workbook exported by this program reads back: its text cells are
    // what the user typed, and nothing needs mending.
    void import_ofAnExport_needsNoMending()
    {
        TWorkbookImportFixture f;
        // Every cell is text, as an export writes it, so "02134" is kept as typed and not counted
        // as mended.
        writeOds(f.path("in.ods"), {{{T, "Territory"}, {T, "Street Address"}, {T, "Zip"}}, {{T, "12"}, {T, "3 Elm St"}, {T, "02134"}}});
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("in.ods"));
        const TImportSummary summary = import.Import();
        // With nothing mended, the summary ends after the refused count, with no ZIP clause.
        QCOMPARE(summary.Text(), QString("1 search term imported into 1 territory; 0 already there; 0 refused"));
        // No City or State column was given, so both are stored null ("~").
        QCOMPARE(f.terms(), QStringList{"3|ELM ST|~|~|02134-"});
    }
};

VORREL_TEST_CLASS(WorkbookImportTest)
#include "tst_WorkbookImport.moc"
