/*
 * Checks the contact export in CSV and xlsx. A fixture builds two territories with streets and
 * residents, one resident on the do-not-call list, and writes them through TExportContacts into a
 * memory buffer or a file. The xlsx output is read back with TWorkbookReader to compare values and
 * cell kinds. Its sheet and styles parts are also taken from the zip and parsed as XML to check
 * the frozen header, the autofilter, column widths and the bold header. Further tests cover ZIP
 * mask handling, cleaning up sheet names, choosing a format from a file name and an export with no
 * residents.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "transfer/uExportContacts.h"
#include "transfer/uSpreadsheetXlsx.h"
#include "transfer/uWorkbookReader.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>


namespace {

// Territory 02 (Riverside): Oak Ave with a name a web page made a formula, a
// phone and a ZIP with leading zeros, and Lee Ray whose number is on the
// list; territory 7: Elm St with a ZIP of nine digits and a name with an é.
struct TWorkbookFixture : TFixture
{
    TWorkbookFixture()
    {
        create();
        addTerritory("02", "Riverside");
        addStreet("Oak Ave");
        // Values follow the field order in resident(): first name, last name, phone, alt name,
        // street address, city, state, ZIP. "02134-" is a five-digit ZIP with the mask's hyphen.
        resident({"=HYPERLINK(\"http://x\")", "Smith", "0123 555 0100", "-5", "12 Oak Ave", "Boston", "MA", "02134-"});
        resident({"Lee", "Ray", "(617) 555-0105", "+1", "", "", "", "02134-1234"});
        // The do-not-call number is punctuated unlike Ray's phone, yet kRiversideRay expects
        // "yes", so the match must look past formatting.
        addDoNotCall("617-555-0105");
        addTerritory("7", "Hillcrest");
        addStreet("Elm St");
        // The name is stored with the byte E9, and kHillcrestBaker expects it back as é.
        resident({"Jos\xE9", "Baker", "", "", "3 Elm St", "Dover", "DE", "19901-"});
    }
    void resident(const QList<QByteArray> &values)
    {
        // No street is set here: the resident goes with the street record that is current, which
        // is why zip_writtenAsTyped moves to the first street before calling it.
        dm->kbmResident->Append();
        TField *fields[] = {dm->fldResidentFirstName, dm->fldResidentLastName, dm->fldResidentPhone,
                            dm->fldResidentAltName,   dm->fldResidentStreetAddress, dm->fldResidentCity,
                            dm->fldResidentState,     dm->fldResidentZip};
        // Empty values leave their field unset, and QList::value gives an empty value for an index
        // past a short list's end.
        for (int i = 0; i < 8; ++i)
            if (!values.value(i).isEmpty())
                fields[i]->SetAsString(values.value(i));
        dm->kbmResident->Post();
    }
    std::optional<qint64> territoryID(const QByteArray &number)
    {
        // An empty number means every territory. An unknown number also gives nullopt.
        if (number.isEmpty())
            return std::nullopt;
        // Locate moves kbmTerritory onto the match, so fldTerritoryID then reads that territory's
        // row.
        if (!dm->kbmTerritory->Locate("Number", {TValue(number)}, false))
            return std::nullopt;
        return dm->fldTerritoryID->AsInteger();
    }
    QByteArray exported(const QByteArray &number, TExportFormat format)
    {
        const std::optional<qint64> id = territoryID(number);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // With a nullopt id, Write exports every territory.
        TExportContacts(*dm).Write(buffer, id, format);
        return buffer.data();
    }
};

// Twelve columns, the last being Do Not Call. The formula text comes back unchanged and "02134-"
// comes back as "02134".
const QStringList kRiversideSmith = {"02", "Riverside", "Oak Ave", "=HYPERLINK(\"http://x\")", "Smith", "0123 555 0100",
                                     "-5", "12 Oak Ave", "Boston", "MA", "02134", ""};
const QStringList kRiversideRay = {"02", "Riverside", "Oak Ave", "Lee", "Ray", "(617) 555-0105", "+1", "", "", "", "02134-1234", "yes"};
const QStringList kHillcrestBaker = {"7", "Hillcrest", "Elm St", QString::fromUtf8("Jos\xC3\xA9"), "Baker", "", "", "3 Elm St", "Dover",
                                     "DE", "19901", ""};

// The named part of a workbook's zip.
QByteArray zipEntry(const QByteArray &workbook, const QString &path)
{
    return TWorkbookReader::ZipEntry(workbook, path);
}

// Values of the rows without their trailing empty cells, as the reader gives them.
QList<QStringList> trimmed(QList<QStringList> rows)
{
    for (QStringList &row : rows)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    return rows;
}

} // namespace

class WorkbookExportTest : public QObject
{
    Q_OBJECT

private slots:
    // Read back, every cell holds the text the table holds: no apostrophe,
    // no formula, leading zeros kept, ZIPs as typed.
    void xlsx_readBack_sameValuesAllText_data()
    {
        QTest::addColumn<QByteArray>("territory"); // empty: all
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QList<QStringList>>("rows");
        // Territory 02 comes before 7, and inside 02 Ray comes before Smith, the reverse of the
        // order they were added in.
        QTest::newRow("all, in number order") << QByteArray() << "Contact Data"
                                              << QList<QStringList>{kRiversideRay, kRiversideSmith, kHillcrestBaker};
        // A single territory's sheet is named "Territory" followed by its number.
        QTest::newRow("one territory") << QByteArray("02") << "Territory 02"
                                       << QList<QStringList>{kRiversideRay, kRiversideSmith};
    }
    void xlsx_readBack_sameValuesAllText()
    {
        QFETCH(QByteArray, territory);
        QFETCH(QString, sheet);
        QFETCH(QList<QStringList>, rows);
        TWorkbookFixture f;
        const QByteArray bytes = f.exported(territory, TExportFormat::Xlsx);
        const TWorkbookReader reader(bytes, "export.xlsx");
        QCOMPARE(reader.Format(), TWorkbookReader::TFormat::Xlsx);
        QCOMPARE(reader.SheetNames(), QStringList{sheet});
        const QList<TSpreadsheetRow> read = reader.ReadSheet();
        QList<QStringList> values;
        for (const TSpreadsheetRow &r : read) {
            values.append(r.Values);
            for (qsizetype c = 0; c < r.Values.size(); ++c)
                QVERIFY2(r.KindAt(c) == TCellKind::Text, qPrintable(r.Values[c]));
        }
        QCOMPARE(values.value(0), TExportContacts::Columns());
        QCOMPARE(values.mid(1), trimmed(rows));
        QCOMPARE(read.last().Line, qint64(rows.size() + 1));
        // The same rows as the CSV export, but for its guard and the ZIP's hyphen.
        const QByteArray csv = f.exported(territory, TExportFormat::Csv);
        // In CSV the formula name is quoted, with its inner quotes doubled and an apostrophe in
        // front. "-5" gets an apostrophe too.
        QVERIFY(csv.contains(",\"'=HYPERLINK(\"\"http://x\"\")\",Smith,0123 555 0100,'-5,12 Oak Ave,Boston,MA,02134,\r\n"));
    }

    // The sheet as a user opens it: the header bold and frozen, an autofilter
    // over every row, columns as wide as their values, only text cells and
    // not one formula.
    void xlsx_sheetLayout()
    {
        TWorkbookFixture f;
        const QByteArray bytes = f.exported({}, TExportFormat::Xlsx);
        const QByteArray sheet = zipEntry(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(!sheet.isEmpty());
        // ySplit 1 with the frozen state keeps the header row in view while scrolling.
        QVERIFY2(QRegularExpression(R"(<pane [^>]*ySplit="1"[^>]*state="frozen")").match(QString::fromUtf8(sheet)).hasMatch(),
                 sheet.left(1500).constData());
        // A1:L4 spans the twelve columns A to L, over the header and three residents.
        QVERIFY2(sheet.contains("<autoFilter ref=\"A1:L4\"/>"), sheet.left(1500).constData());
        // Checks for a formula element both without and with attributes.
        QVERIFY(!sheet.contains("<f>") && !sheet.contains("<f "));

        // Cell types, the header's style, the widths.
        QXmlStreamReader xml(sheet);
        QList<QString> types;
        QString headerStyle;
        QHash<int, double> widths;
        // Collects every cell's type, the style index of A1, and the width of each 1-based column
        // in each col element's min..max range, so D is 4 and L is 12.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("c")) {
                types.append(a.value("t").toString());
                if (a.value("r") == QLatin1String("A1"))
                    headerStyle = a.value("s").toString();
            } else if (xml.name() == QLatin1String("col")) {
                for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c)
                    widths.insert(c, a.value("width").toDouble());
            }
        }
        QVERIFY(!types.isEmpty());
        for (const QString &t : types)
            QVERIFY2(t == QLatin1String("s") || t == QLatin1String("inlineStr"), qPrintable(t));
        // D, First Name: the formula text of 22 characters is the longest.
        QVERIFY2(widths.value(4) >= 22 && widths.value(4) <= 30, qPrintable(QString::number(widths.value(4))));
        // L, Do Not Call: its header is the longest.
        QVERIFY(widths.value(12) >= 11 && widths.value(12) < 20);

        // The header's style has a bold font.
        const QByteArray styles = zipEntry(bytes, "xl/styles.xml");
        QXmlStreamReader s(styles);
        QList<bool> bold;
        QList<int> xfFonts;
        bool inFonts = false, inCellXfs = false;
        // The font and cellXfs lists are read in order. A1's s attribute indexes an xf, and that
        // xf's fontId indexes the bold flags.
        while (!s.atEnd()) {
            const auto token = s.readNext();
            if (token == QXmlStreamReader::EndElement && (s.name() == QLatin1String("fonts") || s.name() == QLatin1String("cellXfs")))
                inFonts = inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (s.name() == QLatin1String("fonts"))
                inFonts = true;
            else if (s.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inFonts && s.name() == QLatin1String("font"))
                bold.append(false);
            else if (inFonts && s.name() == QLatin1String("b"))
                bold.last() = true;
            else if (inCellXfs && s.name() == QLatin1String("xf"))
                xfFonts.append(s.attributes().value("fontId").toInt());
        }
        QVERIFY(!headerStyle.isEmpty());
        // The defaults are false, so a missing xf or font fails the check rather than passing.
        QVERIFY(bold.value(xfFonts.value(headerStyle.toInt()), false));
        // A data cell's style is not bold.
        QVERIFY(!bold.value(0, true));
    }

    // ZIPs as the user typed them, in both formats: the mask's hyphen of a
    // five-digit ZIP is never written.
    void zip_writtenAsTyped_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("written");
        // Only a hyphen after exactly five digits is dropped. "K1A-" keeps its hyphen, and "-"
        // alone gives an empty cell.
        QTest::newRow("five digits, masked") << QByteArray("02134-") << "02134";
        QTest::newRow("nine digits") << QByteArray("02134-1234") << "02134-1234";
        QTest::newRow("five digits") << QByteArray("89102") << "89102";
        QTest::newRow("the empty mask") << QByteArray("-") << "";
        QTest::newRow("other text as it is") << QByteArray("K1A-") << "K1A-";
    }
    void zip_writtenAsTyped()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, written);
        TWorkbookFixture f;
        // The expected row puts Ann Zed on Elm St in territory 7, so the first street record must
        // be that street.
        f.dm->kbmStreet->First();
        f.resident({"Ann", "Zed", "", "", "", "", "", stored});
        const QByteArray csv = f.exported("7", TExportFormat::Csv);
        // Phone, alt name, address, city and state are empty, then the ZIP, then an empty Do Not
        // Call.
        QVERIFY2(csv.contains("7,Hillcrest,Elm St,Ann,Zed,,,,,," + written.toUtf8() + ",\r\n"), csv.constData());
        const QList<TSpreadsheetRow> rows = TWorkbookReader(f.exported("7", TExportFormat::Xlsx), "x.xlsx").ReadSheet();
        // Column 4 is the last name and column 10 the ZIP, both zero-based.
        const auto zed = std::find_if(rows.begin(), rows.end(), [](const TSpreadsheetRow &r) { return r.Values.value(4) == "Zed"; });
        QVERIFY(zed != rows.end());
        QCOMPARE(zed->Values.value(10), written);
    }

    void sheetName_fitsATab_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("as it is") << "Territory 12" << "Territory 12";
        QTest::newRow("characters a tab refuses") << "Territory 1/2 [a]:*?\\" << "Territory 1_2 _a_____";
        QTest::newRow("31 characters at most") << QString(40, u'x') << QString(31, u'x');
        // Apostrophes are stripped from both ends. If nothing remains, "Sheet1" is used.
        QTest::newRow("no apostrophe at either end") << "'12'" << "12";
        QTest::newRow("nothing left") << "''" << "Sheet1";
    }
    void sheetName_fitsATab()
    {
        QFETCH(QString, name);
        QFETCH(QString, sheet);
        QCOMPARE(TXlsxWriter::SheetName(name), sheet);
    }

    void writeFile_xlsx_byTheFormatAsked()
    {
        TWorkbookFixture f;
        // The extension decides the format, case-insensitively. A name without an extension falls
        // back to CSV.
        QCOMPARE(TExportContacts::FormatOf("a/Contact Data.XLSX"), TExportFormat::Xlsx);
        QCOMPARE(TExportContacts::FormatOf("a/contacts.csv"), TExportFormat::Csv);
        QCOMPARE(TExportContacts::FormatOf("a/contacts"), TExportFormat::Csv);
        // WriteFile returns the 3 residents written. Reading back gives 4 rows, because the header
        // is one of them.
        QCOMPARE(TExportContacts(*f.dm).WriteFile(f.path("out.xlsx"), std::nullopt, TExportFormat::Xlsx), qsizetype(3));
        QVERIFY(TWorkbookReader::IsZip(f.read("out.xlsx")));
        QCOMPARE(TWorkbookReader(f.path("out.xlsx")).ReadSheet().size(), 4);
        // Writing into a folder that doesn't exist fails with a message that starts "Cannot create
        // file".
        QVERIFY(failureOf([&] {
                    TExportContacts(*f.dm).WriteFile(f.path("missing/out.xlsx"), std::nullopt, TExportFormat::Xlsx);
                }).startsWith("Cannot create file"));
    }

    // Territories without residents: a header row alone, still a workbook.
    void xlsx_noResidents_headerOnly()
    {
        TFixture f;
        f.create();
        f.addTerritory("12");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A territory without residents returns 0 but still writes a workbook the reader can open,
        // holding only the header row.
        QCOMPARE(TExportContacts(*f.dm).Write(buffer, std::nullopt, TExportFormat::Xlsx), qsizetype(0));
        const QList<TSpreadsheetRow> rows = TWorkbookReader(buffer.data(), "x.xlsx").ReadSheet();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].Values, TExportContacts::Columns());
    }
};

VORREL_TEST_CLASS(WorkbookExportTest)
#include "tst_WorkbookExport.moc"
