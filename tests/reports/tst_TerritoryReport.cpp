/*
 * Tests for territory report generation: an HTML page is built from a template with page-level
 * placeholders, a street band repeated once per street and a contact band repeated once per
 * resident, and the result is compared byte for byte. Each test builds a TReportFixture, which
 * writes the template file and appends territory "12". The test then adds streets, residents,
 * do-not-call entries or recorded calls to the current territory and builds the page. Some tests
 * also cover filtering, HTML escaping, phone-number matching, call history, report file names,
 * template loading and writing to disk. The last checks compare against stored reference pages
 * under data/ and run the external tidy tool.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"
#include "common/uAnsiCodec.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "database/uCalls.h"
#include "reports/uAssignmentRecord.h"
#include "reports/uTerritoryReport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Every placeholder at every level, plus outer ones inside inner bands.
const QByteArray kTemplate = "P[{%TerrNo%}|{%Locality%}|{%TerrResCount%}|{%CreationDate%}|{%StreetName%}]"
                             "{%StreetBand%}S({%StreetName%}:{%StreetResCount%}:{%TerrNo%})"
                             "{%ContactBand%}C<{%FullName%}|{%AltNames%}|{%FullAddress%}|{%StreetAddress%}|{%Phone%}|"
                             "{%Notes%}|{%StreetName%}>{%/ContactBand%}/S{%/StreetBand%}E";

// Report-test fixture on top of TFixture. After construction, territory "12" is the current
// territory, so streets and residents added later belong to it until a test adds or locates
// another territory.
struct TReportFixture : TFixture
{
    // The default template is kTemplate, which exercises every level. The locality "North/East"
    // holds a slash, which the report file name later turns into an underscore ("Territory #12 -
    // North_East.html").
    TReportFixture(const QByteArray &templateText = kTemplate)
    {
        create();
        write("Report_Template.html", templateText);
        dm->kbmTerritory->Append();
        dm->fldTerritoryNumber->SetAsString("12");
        dm->fldTerritoryLocality->SetAsString("North/East");
        // This query date is what {%CreationDate%} prints; report_queryDateDefaultsToToday clears
        // it to check the fallback.
        dm->fldTerritoryQueryDate->SetAsDateTime(QDateTime(QDate(2010, 3, 5), QTime(19, 41, 2)));
        dm->kbmTerritory->Post();
    }

    // "First|Last|Phone|AltName|Address|City|State|Zip"
    void resident(const QString &person)
    {
        dm->kbmResident->Append();
        // Some callers pass fewer than eight parts, such as "Ann|Baker" or "Ann|Lee|555-0100", for
        // residents without address or phone.
        setFields({dm->fldResidentFirstName, dm->fldResidentLastName, dm->fldResidentPhone, dm->fldResidentAltName,
                   dm->fldResidentStreetAddress, dm->fldResidentCity, dm->fldResidentState, dm->fldResidentZip},
                  person);
        dm->kbmResident->Post();
    }

    // Loads the template from Report_Template.html and builds the page for the current territory
    // through the one-argument BuildTerritoryReport. Both report objects work on the same data
    // module.
    QByteArray build() { return TTerritoryReport(*dm).BuildTerritoryReport(TTerritoryReport(*dm).LoadReportTemplate()); }
};

} // namespace

class TerritoryReportTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function. Resetting the default locale here keeps the
    // month/day/year dates in the expected strings valid. It also stops the locale set by
    // report_datesInAnyScriptReadBack from leaking into later tests.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // CutBand removes the text between the first start marker and the first end marker after it,
    // along with that end marker, and returns the removed text. The start marker stays behind as
    // the place where filled rows go. For example, "{s}x{/s}{s}y{/s}" yields "x" and leaves
    // "{s}{s}y{/s}". If either marker is missing, or the end comes only before the start, the text
    // is unchanged and the result is empty.
    void cutBand_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("inner");
        QTest::newRow("both markers") << QByteArray("a{s}in{/s}b") << QByteArray("a{s}b") << QByteArray("in");
        QTest::newRow("empty band") << QByteArray("a{s}{/s}b") << QByteArray("a{s}b") << QByteArray();
        QTest::newRow("no end marker") << QByteArray("a{s}in") << QByteArray("a{s}in") << QByteArray();
        QTest::newRow("no start marker") << QByteArray("a in{/s}b") << QByteArray("a in{/s}b") << QByteArray();
        QTest::newRow("first of each") << QByteArray("{s}x{/s}{s}y{/s}") << QByteArray("{s}{s}y{/s}") << QByteArray("x");
        QTest::newRow("end before start") << QByteArray("{/s}{s}x") << QByteArray("{/s}{s}x") << QByteArray();
    }
    void cutBand()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, inner);
        // CutBand changes its first argument in place, so text is compared after the call as well
        // as the returned band.
        QCOMPARE(CutBand(text, "{s}", "{/s}"), inner);
        QCOMPARE(text, left);
    }

    // Oak St is added before Elm St, yet Elm St prints first, so streets come out in name order.
    // Each level fills only its own placeholders: {%TerrNo%} inside the street band and
    // {%StreetName%} in the header and contact band stay as literal text. {%TerrResCount%} is 2,
    // one resident per street.
    void report_fillsEveryLevelInOrder()
    {
        TReportFixture f;
        f.addStreet("Oak St");
        f.resident("Bob|Carter|555-000-0002|Ann Carter|2 Oak St|Springfield|IL|62701");
        f.addStreet("Elm St");
        // With every address part empty, FullAddress still keeps its separators. The "address,
        // city, state zip" form gives "" + ", " + "" + ", " + "" + " " + "", which is ", ,  " in
        // the expected row.
        f.resident("Ann|Baker||||||");
        // The entry is posted after the residents and matches Bob's phone, so Bob's {%Notes%}
        // shows the do-not-call text with the entry's date and note. Ann's empty phone gets
        // nothing.
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString("555-000-0002");
        f.dm->fldDoNotCallDate->SetAsDate(QDate(2011, 1, 2));
        f.dm->fldDoNotCallNotes->SetAsString("asked");
        f.dm->kbmDoNotCall->Post();
        QCOMPARE(f.build(), QByteArray("P[12|North/East|2|3/5/2010|{%StreetName%}]"
                                       "S(Elm St:1:{%TerrNo%})C<Ann Baker||, ,  ||||{%StreetName%}>/S"
                                       "S(Oak St:1:{%TerrNo%})C<Bob Carter|&nbsp; (Ann Carter)<br>|2 Oak St, Springfield, IL 62701|"
                                       "2 Oak St|555-000-0002|*** DO NOT CALL *** - 1/2/2011 - asked|{%StreetName%}>/S"
                                       "E"));
    }

    // Phone filter 1 keeps residents with a phone, 2 keeps those without, and any other value, 0
    // or 5, keeps everyone. The name filter runs on what the phone filter left: in "by name after
    // phone", Bob is already gone, so only Cy remains. Both {%TerrResCount%} and
    // {%StreetResCount%} count only the residents that pass.
    void report_filters_data()
    {
        QTest::addColumn<int>("phoneFilter");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QStringList>("nameFilter");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray page = "[%1]S(Elm:%1)%2/S";
        // The count appears twice, in the page header and in the street row. With the name filter
        // on and an empty list the count is 0, yet the street row still prints.
        auto expect = [](int count, const QByteArray &rows) {
            return "[" + QByteArray::number(count) + "]S(Elm:" + QByteArray::number(count) + ")" + rows + "/S";
        };
        QTest::newRow("no filter") << 0 << false << QStringList{} << expect(3, "<Ann Baker><Bob Carter><Cy Dunn>");
        QTest::newRow("with phone") << 1 << false << QStringList{} << expect(2, "<Ann Baker><Cy Dunn>");
        QTest::newRow("without phone") << 2 << false << QStringList{} << expect(1, "<Bob Carter>");
        QTest::newRow("other value filters nothing") << 5 << false << QStringList{} << expect(3, "<Ann Baker><Bob Carter><Cy Dunn>");
        // The single entry "carter&dunn" selects both Carter and Dunn.
        QTest::newRow("by name") << 0 << true << QStringList{"carter&dunn"} << expect(2, "<Bob Carter><Cy Dunn>");
        QTest::newRow("by name after phone") << 1 << true << QStringList{"carter&dunn"} << expect(1, "<Cy Dunn>");
        QTest::newRow("by name, empty list") << 0 << true << QStringList{} << expect(0, "");
        // "zed" matches Ann only through her alternate name "Zed Q", in lower case against
        // capitalised text.
        QTest::newRow("alternate names count") << 0 << true << QStringList{"zed"} << expect(1, "<Ann Baker>");
    }
    void report_filters()
    {
        QFETCH(int, phoneFilter);
        QFETCH(bool, byName);
        QFETCH(QStringList, nameFilter);
        QFETCH(QByteArray, expected);
        // The contact band prints only the full name, so the expected rows list which residents
        // passed and in what order.
        TReportFixture f("[{%TerrResCount%}]{%StreetBand%}S({%StreetName%}:{%StreetResCount%}){%ContactBand%}<{%FullName%}>"
                         "{%/ContactBand%}/S{%/StreetBand%}");
        f.dm->SetReportPhoneFilter(quint8(phoneFilter));
        f.dm->SetFilterByName(byName);
        for (const QString &n : nameFilter) {
            f.dm->kbmNameFilter->Append();
            // The list entries are set as Latin-1 bytes.
            f.dm->fldNameFilterName->SetAsString(n.toLatin1());
            f.dm->kbmNameFilter->Post();
        }
        f.addStreet("Elm");
        // Ann has a phone and an alternate name, Bob has neither phone nor alternate name, and Cy
        // has a phone only.
        f.resident("Ann|Baker|555-1|Zed Q|1 Elm");
        f.resident("Bob|Carter|||2 Elm");
        f.resident("Cy|Dunn|555-3||3 Elm");
        QCOMPARE(f.build(), expected);
    }

    // Every value put into the page is escaped: <, >, & and " become entities in territory,
    // street, resident and do-not-call fields. The markup the report adds itself, such as "&nbsp;
    // (" and "<br>" around the alternate name, stays raw.
    void report_escapesEveryValue()
    {
        TReportFixture f("{%TerrNo%}|{%Locality%}{%StreetBand%}[{%StreetName%}]{%ContactBand%}"
                         "<{%FullName%}|{%AltNames%}|{%FullAddress%}|{%Phone%}|{%Notes%}>{%/ContactBand%}{%/StreetBand%}");
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryNumber->SetAsString("<1>");
        f.dm->fldTerritoryLocality->SetAsString("A&B \"x\"");
        f.dm->kbmTerritory->Post();
        f.addStreet("<b>Elm</b>");
        f.resident("Ann|Smith & Sons|5<6|O\"Neil|1 & 2|C>|S&|Z\"");
        // The resident's phone "5<6" equals the entry's phone, so the entry applies. The entry is
        // given no date, and the note prints today's date in its place.
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString("5<6");
        f.dm->fldDoNotCallNotes->SetAsString("<script>");
        f.dm->kbmDoNotCall->Post();
        // The page is ANSI bytes, so the expected date is converted the same way before comparing.
        const QByteArray today = UnicodeToAnsi(FormatShortDate(QDate::currentDate()));
        QCOMPARE(f.build(), "&lt;1&gt;|A&amp;B &quot;x&quot;[&lt;b&gt;Elm&lt;/b&gt;]<Ann Smith &amp; Sons|&nbsp; (O&quot;Neil)<br>|"
                            "1 &amp; 2, C&gt;, S&amp; Z&quot;|5&lt;6|*** DO NOT CALL *** - " + today + " - &lt;script&gt;>");
    }

    // A value holding placeholders, from a user or a web page, prints as
    // itself wherever it goes: the page is the one a plain value gives, with
    // the value in its place, in a template of every placeholder and in the
    // built-in one; the street list is never pulled into a header.
    void valuesHoldingPlaceholders_printAsThemselves_data()
    {
        // Each row names the field that gets the placeholder-laden value; every other field keeps
        // its plain default.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("publisher") << "publisher" << QByteArray("Ann {%StreetBand%}");
        QTest::newRow("territory notes") << "notes" << QByteArray("{%TerrNo%} {%Locality%}");
        QTest::newRow("do-not-call note") << "dncNote" << QByteArray("{%Phone%} asked");
        QTest::newRow("first name") << "firstName" << QByteArray("{%FullAddress%}");
        QTest::newRow("alternate name") << "altName" << QByteArray("{%Phone%}");
        QTest::newRow("resident city") << "city" << QByteArray("{%Notes%}{%StreetName%}");
        QTest::newRow("street") << "street" << QByteArray("{%StreetResCount%} {%ContactBand%}");
        QTest::newRow("locality") << "locality" << QByteArray("{%TerrResCount%}{%CheckedOut%}");
        QTest::newRow("number") << "number" << QByteArray("{%TerrNo%}");
        QTest::newRow("half a placeholder") << "firstName" << QByteArray("{%Pub");
    }
    void valuesHoldingPlaceholders_printAsThemselves()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, value);
        const QByteArray everyPlaceholder =
            "P[{%TerrNo%}|{%Locality%}|{%TerrNotes%}|{%Publisher%}|{%TerrResCount%}]"
            "{%StreetBand%}S({%StreetName%}:{%StreetResCount%})"
            "{%ContactBand%}C<{%FullName%}|{%AltNames%}|{%FullAddress%}|{%StreetAddress%}|{%Phone%}|{%Notes%}|"
            "{%DoNotCallNote%}|{%RowClass%}>{%/ContactBand%}/S{%/StreetBand%}E";
        // The expected page is the build with "Zq" in the chosen field, with "Zq" then replaced by
        // the value. This relies on "Zq" appearing nowhere else in the page.
        const QByteArray plain = "Zq";
        auto build = [&](const QByteArray &templateText, const QByteArray &v) {
            TReportFixture f(templateText);
            // Returns the test value for the field named by the current row's "where", and the
            // given default for every other field.
            auto at = [&](const char *name, const QByteArray &other) { return where == QLatin1String(name) ? v : other; };
            f.dm->kbmTerritory->Edit();
            f.dm->fldTerritoryNumber->SetAsString(at("number", "12"));
            f.dm->fldTerritoryLocality->SetAsString(at("locality", "North"));
            f.dm->fldTerritoryNotes->SetAsString(at("notes", "Gate"));
            f.dm->kbmTerritory->Post();
            // Checks the territory out three days ago to the publisher, which gives {%Publisher%}
            // a value.
            CheckOutTerritory(*f.dm, at("publisher", "Ann"), QDate::currentDate().addDays(-3));
            f.dm->kbmDoNotCall->Append();
            f.dm->fldDoNotCallPhone->SetAsString("555-123-4567");
            f.dm->fldDoNotCallNotes->SetAsString(at("dncNote", "asked"));
            f.dm->kbmDoNotCall->Post();
            f.addStreet(at("street", "Elm"));
            // Bo's phone equals the do-not-call entry's, so the entry's note reaches his row. Cy
            // is a second resident with a different number.
            f.resident(QString::fromLatin1(at("firstName", "Bo") + "|Lee|555-123-4567|" + at("altName", "Al") + "|1 Elm|"
                                           + at("city", "Reno") + "|NV|89501"));
            f.resident("Cy|Dunn|555-000-0000||3 Elm|Reno|NV|89501");
            const TTerritoryReport report(*f.dm);
            const TReportTemplate t = report.LoadReportTemplate();
            const QByteArray page = report.BuildTerritoryReport(t, true);
            // the reference way fills the same
            [&] { QCOMPARE(report.BuildTerritoryReport(t, false), page); }();
            // Turns each "&#123;" back into a brace, so the page can be compared as text with the
            // plain run after the value is substituted in.
            return QByteArray(page).replace("&#123;", "{");
        };
        // The same comparison runs on the every-placeholder template and on the built-in one.
        for (const QByteArray &templateText : {everyPlaceholder, TdmMain::BuiltInReportTemplate()}) {
            const QByteArray expected = build(templateText, plain).replace(plain, value);
            QCOMPARE(build(templateText, value), expected);
            // Only the every-placeholder template is required to show the value.
            if (templateText == everyPlaceholder)
                QVERIFY(expected.contains(value));
        }
    }

    // The assignment record is built without placeholders: a name holding
    // them is written as it is.
    void assignmentRecord_printsAPublisherHoldingPlaceholdersAsItself()
    {
        TReportFixture f;
        f.addStreet("Elm");
        // The publisher name holds a street-band marker and a territory placeholder. If either
        // were expanded, "Elm" or the territory number would show up in the record.
        CheckOutTerritory(*f.dm, "Ann {%StreetBand%} {%TerrNo%}", QDate::currentDate().addDays(-3));
        const QByteArray record = BuildAssignmentRecord(*f.dm, QDate::currentDate());
        QVERIFY(record.contains("<td>Ann {%StreetBand%} {%TerrNo%}</td>"));
        QVERIFY(!record.contains("Elm"));
    }

    void report_queryDateDefaultsToToday()
    {
        TReportFixture f("{%CreationDate%}");
        f.dm->kbmTerritory->Edit();
        // With the query date cleared, {%CreationDate%} prints today's date in the same ANSI short
        // form.
        f.dm->fldTerritoryQueryDate->Clear();
        f.dm->kbmTerritory->Post();
        QCOMPARE(f.build(), UnicodeToAnsi(FormatShortDate(QDate::currentDate())));
    }

    // Dates in a script Windows-1252 lacks (Arabic digits) reach the page as
    // character references that read back to the user's date; never "?".
    void report_datesInAnyScriptReadBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("ar_EG") << "ar_EG";
        QTest::newRow("fa_IR") << "fa_IR";
        QTest::newRow("ko_KR") << "ko_KR";
        QTest::newRow("en_US") << "en_US";
    }
    void report_datesInAnyScriptReadBack()
    {
        QFETCH(QString, locale);
        // The default locale changes for this row only; init restores US English before the next
        // test.
        QLocale::setDefault(QLocale(locale));
        TReportFixture f("{%CreationDate%}|{%StreetBand%}{%ContactBand%}{%Notes%}{%/ContactBand%}{%/StreetBand%}");
        f.addStreet("Elm");
        // Ann's phone equals the entry's, so {%Notes%} carries the entry's date. That gives two
        // locale-formatted dates in the page, the creation date and the do-not-call date.
        f.resident("Ann|Lee|555-0100");
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString("555-0100");
        f.dm->fldDoNotCallDate->SetAsDate(QDate(2011, 12, 24));
        f.dm->kbmDoNotCall->Post();
        const QByteArray page = f.build();
        // A character that cannot be written in the page's encoding would show up as '?'. The page
        // must contain none.
        QVERIFY2(!page.contains('?'), page.constData());
        // the references read back as a browser reads them
        QString read;
        // Only decimal references are decoded, the form the page is expected to use.
        static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
        const QString text = AnsiToUnicode(page);
        qsizetype at = 0;
        // Copies the text between references unchanged and turns each "&#N;" into the single code
        // point N. The result is what a browser would display.
        for (auto m = reference.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            read += text.mid(at, match.capturedStart() - at);
            const char32_t c = match.captured(1).toUInt();
            read += QString::fromUcs4(&c, 1);
            at = match.capturedEnd();
        }
        read += text.mid(at);
        // The entry has no note, so the line ends in " - " with nothing after it.
        QCOMPARE(read, FormatShortDate(QDate(2010, 3, 5)) + "|*** DO NOT CALL *** - " + FormatShortDate(QDate(2011, 12, 24)) + " - ");
        // Arabic digits are outside Windows-1252, so for ar_EG the page must actually contain
        // references.
        if (locale == u"ar_EG")
            QVERIFY(page.contains("&#"));
    }

    // The fixture adds Ann and Bob on street Elm, so {%TerrResCount%} is 2. Unknown placeholders
    // stay as written.
    void templateFailures_data()
    {
        QTest::addColumn<QByteArray>("templateText");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no band markers") << QByteArray("T{%TerrNo%} {%TerrResCount%} {%Unknown%}")
                                         << QByteArray("T12 2 {%Unknown%}");
        // Without an end marker no street band is cut: the start marker disappears, street
        // placeholders stay literal, and page placeholders such as {%TerrNo%} inside it are still
        // filled.
        QTest::newRow("street band without end")
            << QByteArray("A{%StreetBand%}[{%StreetName%}|{%TerrNo%}]") << QByteArray("A[{%StreetName%}|12]");
        // Here the street band prints once for Elm. The unmatched contact marker disappears, and
        // {%FullName%} stays unfilled because no contact band exists.
        QTest::newRow("contact band without end")
            << QByteArray("{%StreetBand%}({%StreetName%}{%ContactBand%}<{%FullName%}>){%/StreetBand%}")
            << QByteArray("(Elm<{%FullName%}>)");
        // A resident placeholder at page level is not filled. An empty street band prints nothing.
        QTest::newRow("inner placeholder outside its band")
            << QByteArray("{%FullName%}{%StreetBand%}{%/StreetBand%}") << QByteArray("{%FullName%}");
    }
    void templateFailures()
    {
        QFETCH(QByteArray, templateText);
        QFETCH(QByteArray, expected);
        TReportFixture f(templateText);
        f.addStreet("Elm");
        f.resident("Ann|Baker");
        f.resident("Bob|Carter");
        QCOMPARE(f.build(), expected);
    }

    // A missing template is written again from the built-in one by whoever
    // may write it (the lock's holder), and taken from memory otherwise; one
    // that is there but cannot be read fails with an error naming it.
    void missingTemplate_isWrittenAgainOrTakenBuiltIn_data()
    {
        // "unreadable" replaces the deleted template with a directory of the same name, so the
        // path exists but cannot be opened as a file.
        QTest::addColumn<bool>("mayWrite");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("may write") << true << false;
        QTest::newRow("may not write") << false << false;
        QTest::newRow("unreadable, may write") << true << true;
        QTest::newRow("unreadable, may not write") << false << true;
    }
    void missingTemplate_isWrittenAgainOrTakenBuiltIn()
    {
        QFETCH(bool, mayWrite);
        QFETCH(bool, unreadable);
        TReportFixture f;
        f.addStreet("Elm");
        f.resident("Ann|Baker");
        QVERIFY(QFile::remove(f.path("Report_Template.html")));
        if (unreadable)
            QVERIFY(QDir(f.dir.path()).mkdir("Report_Template.html"));
        TTerritoryReport report(*f.dm);
        // Whether the missing template may be written back to disk.
        report.MayWriteTemplate = mayWrite;
        // failureOf returns the message of the failure raised while creating the report; it is
        // compared with an empty string when the report succeeds.
        const QString error = failureOf([&] { report.CreateSelectedReport(); });
        if (unreadable) {
            QVERIFY2(error.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(f.dm->ReportTemplateFile())), qPrintable(error));
            // A failed template load must stop before any report file is written.
            QVERIFY(QDir(f.path("Reports")).isEmpty());
            return;
        }
        QCOMPARE(error, QString());
        // The template file reappears only when writing is allowed, and then with the built-in
        // text. In both cases the report is built from the built-in template.
        QCOMPARE(QFile::exists(f.path("Report_Template.html")), mayWrite);
        if (mayWrite)
            QCOMPARE(ReadFileText(f.path("Report_Template.html")), TdmMain::BuiltInReportTemplate());
        const QByteArray written = ReadFileText(report.ReportFileName());
        QVERIFY(written.contains("Baker"));
        TReportTemplate builtIn;
        builtIn.Page = TdmMain::BuiltInReportTemplate();
        // The page, street and contact parts are cut in this order because the contact band sits
        // inside the street band. Each CutBand leaves its start marker as the slot for filled
        // rows.
        builtIn.Street = CutBand(builtIn.Page, "{%StreetBand%}", "{%/StreetBand%}");
        builtIn.Contact = CutBand(builtIn.Street, "{%ContactBand%}", "{%/ContactBand%}");
        QCOMPARE(written, report.BuildTerritoryReport(builtIn));
    }

    void reportFileName_staysInReportsFolder_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QByteArray>("locality");
        QTest::addColumn<QString>("fileName");
        // In file names, "/", "\\" and ":" become "_", runs of spaces shrink to one, and trailing
        // spaces go, so "A:B  C  " becomes "A_B C". A number such as "../../x" becomes ".._.._x",
        // which keeps the file inside the Reports folder.
        QTest::newRow("plain") << QByteArray("12") << QByteArray("North/East") << "Territory #12 - North_East.html";
        QTest::newRow("spaces and colon") << QByteArray("3") << QByteArray("A:B  C  ") << "Territory #3 - A_B C.html";
        QTest::newRow("number leading out") << QByteArray("../../x") << QByteArray("L") << "Territory #.._.._x - L.html";
        QTest::newRow("number with backslash") << QByteArray("a\\b") << QByteArray("L") << "Territory #a_b - L.html";
        // The byte 0xE9 is an ANSI "é", and the file name is the decoded Unicode text.
        QTest::newRow("accented locality") << QByteArray("4") << QByteArray("Caf\xE9") << QString::fromUtf8("Territory #4 - Café.html");
    }
    void reportFileName_staysInReportsFolder()
    {
        QFETCH(QByteArray, number);
        QFETCH(QByteArray, locality);
        QFETCH(QString, fileName);
        TReportFixture f;
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryNumber->SetAsString(number);
        f.dm->fldTerritoryLocality->SetAsString(locality);
        f.dm->kbmTerritory->Post();
        const TTerritoryReport report(*f.dm);
        QCOMPARE(report.ReportFileName(), f.dm->ReportsFolder() + fileName);
        report.CreateSelectedReport();
        QVERIFY(QFileInfo::exists(f.dm->ReportsFolder() + fileName));
        // Exactly one file is written, the one named by ReportFileName.
        QCOMPARE(QDir(f.path("Reports")).entryList(QDir::Files), QStringList{fileName});
    }

    void createAllReports_writesOnePerTerritoryAndRewindsTables()
    {
        TReportFixture f;
        // addTerritory makes territory 13 current, so the street and resident below belong to 13,
        // not to the fixture's 12.
        f.addTerritory("13", "North/East");
        f.addStreet("Elm");
        f.resident("Ann|Baker");
        TTerritoryReport(*f.dm).CreateAllReports();
        QCOMPARE(QDir(f.path("Reports")).entryList(QDir::Files),
                 (QStringList{"Territory #12 - North_East.html", "Territory #13 - North_East.html"}));
        // After writing every territory's report, the territory cursor is back on the first row.
        QCOMPARE(f.dm->kbmTerritory->CurrentRow(), 0);
        // The kTemplate contact band turns Ann into "C<Ann Baker|", which is found only in
        // territory 13's report.
        QVERIFY(ReadFileText(f.dm->ReportsFolder() + "Territory #13 - North_East.html").contains("C<Ann Baker|"));
    }

    void unwritableReport_stopsWithCreateErrorNamingFile()
    {
        TReportFixture f;
        // A directory at the report's path makes the file impossible to create. The error must
        // name the full path, starting with the Reports folder.
        QVERIFY(QDir(f.path("Reports")).mkdir("Territory #12 - North_East.html"));
        const QString error = failureOf([&] { TTerritoryReport(*f.dm).CreateAllReports(); });
        QVERIFY2(error.startsWith(QStringLiteral("Cannot create file \"%1Territory #12 - North_East.html\". ")
                                      .arg(f.dm->ReportsFolder())),
                 qPrintable(error));
    }

    // Filling bands piece by piece gives exactly what replacing each
    // placeholder in turn gives, also for templates and values built to make
    // the two differ: half placeholders, braces and placeholders in values.
    void fastFill_equalsReplacingInTurn()
    {
        // A fixed seed makes the 150 rounds the same on every run.
        QRandomGenerator rng(20261216);
        QByteArrayList placeholders = ContactPlaceholders() + StreetPlaceholders() + PagePlaceholders();
        // Extra band openers are removed so random pieces cannot open bands beyond the two markers
        // placed in each template.
        placeholders.removeAll("{%StreetBand%}");
        placeholders.removeAll("{%ContactBand%}");
        // Fragments that look like parts of placeholders, stray braces, markup, an ampersand, a
        // space and an empty string, aimed at the places where piecewise filling and replacing in
        // turn could diverge.
        const QByteArrayList odd = {"{%", "%}", "{", "}", "{%Ph", "one%}", "{%Phone", "%TerrNo%}", "<td>", "a&b", " ", ""};
        auto pick = [&](const QByteArrayList &list) { return list[rng.bounded(int(list.size()))]; };
        auto piece = [&] {
            QByteArray text;
            // Each piece joins zero to five fragments, each one a real placeholder or an odd
            // fragment with even chance.
            for (int n = rng.bounded(6); n > 0; --n)
                text += rng.bounded(2) ? pick(placeholders) : pick(odd);
            return text;
        };
        const QByteArrayList values = odd + QByteArrayList{"{%Phone%}", "{%Notes%}", "{%StreetResCount%}", "{%StreetBand%}",
                                                           "Smith", "555-123-4567"};
        for (int round = 0; round < 150; ++round) {
            // Every round builds a template with both bands, the contact band nested in the street
            // band and random text in all five gaps.
            const QByteArray templateText = piece() + "{%StreetBand%}" + piece() + "{%ContactBand%}" + piece()
                + "{%/ContactBand%}" + piece() + "{%/StreetBand%}" + piece();
            TReportFixture f(templateText);
            // DataSet of the territory-number field is the territory table, so this puts territory
            // 12 into edit mode before its locality is changed.
            f.dm->fldTerritoryNumber->DataSet().Edit();
            f.dm->fldTerritoryLocality->SetAsString(pick(values));
            f.dm->kbmTerritory->Post();
            for (int street = 0; street < 2; ++street) {
                // The street number is appended so the two streets never get the same name.
                f.addStreet(pick(values) + QByteArray::number(street));
                for (int r = 0; r < 3; ++r)
                    f.resident(QString::fromLatin1(QByteArrayList{pick(values), pick(values), r == 0 ? "555-123-4567" : pick(values),
                                                                  pick(values), pick(values), pick(values), "NV", pick(values)}
                                                       .join('|')));
            }
            f.addDoNotCall("555-123-4567");
            const TTerritoryReport report(*f.dm);
            const TReportTemplate t = report.LoadReportTemplate();
            // Both ways of filling must give identical bytes for the same template and data.
            QCOMPARE(report.BuildTerritoryReport(t, true), report.BuildTerritoryReport(t, false));
        }
    }

    // Every form of a listed number is marked, on the territory's own list
    // or another's; near misses are not. {%Notes%} keeps its first form.
    void report_marksEveryFormOnAnyList_data()
    {
        QTest::addColumn<QByteArray>("residentPhone");
        QTest::addColumn<QByteArray>("entryPhone");
        QTest::addColumn<bool>("otherList");
        QTest::addColumn<QByteArray>("entryNotes");
        // Notes keeps its "*** DO NOT CALL ***" form. RowClass is DoNotCall, Call or NoPhone; the
        // mark and the listed note are filled only for a matched number.
        QTest::addColumn<QByteArray>("expected"); // {%Notes%}|{%RowClass%}|{%DoNotCall%}|{%DoNotCallNote%}
        const QByteArray own = "*** DO NOT CALL *** - 1/2/2011 - asked|DoNotCall|DO NOT CALL|Listed 1/2/2011: asked";
        const QByteArray callable = "|Call||";
        QTest::newRow("same text") << QByteArray("702-556-0113") << QByteArray("702-556-0113") << false << QByteArray("asked") << own;
        // Brackets, dots, a bare digit string, a leading country code and an extension on the
        // resident's number all match the same listed number.
        QTest::newRow("brackets") << QByteArray("702-556-0113") << QByteArray("(702) 556-0113") << false << QByteArray("asked") << own;
        QTest::newRow("digits only") << QByteArray("702-556-0124") << QByteArray("7025560124") << false << QByteArray("asked") << own;
        QTest::newRow("dots") << QByteArray("702-556-0145") << QByteArray("702.556.0145") << false << QByteArray("asked") << own;
        QTest::newRow("country code") << QByteArray("702-556-0166") << QByteArray("1-702-556-0166") << false << QByteArray("asked") << own;
        QTest::newRow("resident in brackets") << QByteArray("(702) 556-0208") << QByteArray("702-556-0208") << false << QByteArray("asked") << own;
        QTest::newRow("resident with extension") << QByteArray("702-556-0250 x12") << QByteArray("702-556-0250") << false << QByteArray("asked") << own;
        // Without a note, {%Notes%} still ends in " - ", while {%DoNotCallNote%} drops the colon
        // part.
        QTest::newRow("no notes: no stray dash")
            << QByteArray("702-556-0113") << QByteArray("702-556-0113") << false << QByteArray()
            << QByteArray("*** DO NOT CALL *** - 1/2/2011 - |DoNotCall|DO NOT CALL|Listed 1/2/2011");
        // An entry on another territory's list still marks the resident. Both notes name that
        // list, with its locality escaped.
        QTest::newRow("another territory's list")
            << QByteArray("702-556-0113") << QByteArray("(702) 556-0113") << true << QByteArray("asked")
            << QByteArray("*** DO NOT CALL *** - 1/2/2011 - asked (list of territory #13 - South &amp; West)|DoNotCall|DO NOT CALL|"
                          "Listed 1/2/2011: asked (list of territory #13 - South &amp; West)");
        QTest::newRow("another territory's list, no notes")
            << QByteArray("702-556-0113") << QByteArray("702-556-0113") << true << QByteArray()
            << QByteArray("*** DO NOT CALL *** - 1/2/2011 - (list of territory #13 - South &amp; West)|DoNotCall|DO NOT CALL|"
                          "Listed 1/2/2011 (list of territory #13 - South &amp; West)");
        // One differing digit, or a number without its area code, is not a match.
        QTest::newRow("one digit apart") << QByteArray("702-556-0114") << QByteArray("702-556-0113") << false << QByteArray("asked") << callable;
        QTest::newRow("local number only") << QByteArray("556-0113") << QByteArray("(702) 556-0113") << false << QByteArray("asked") << callable;
        // A number too short to match by digits matches only when its text is identical.
        QTest::newRow("short text, other form") << QByteArray("556-01") << QByteArray("55601") << false << QByteArray("asked") << callable;
        QTest::newRow("short text, same form") << QByteArray("556-01") << QByteArray("556-01") << false << QByteArray("asked") << own;
        QTest::newRow("no number") << QByteArray() << QByteArray() << false << QByteArray("asked") << QByteArray("|NoPhone||");
    }
    void report_marksEveryFormOnAnyList()
    {
        QFETCH(QByteArray, residentPhone);
        QFETCH(QByteArray, entryPhone);
        QFETCH(bool, otherList);
        QFETCH(QByteArray, entryNotes);
        QFETCH(QByteArray, expected);
        TReportFixture f("{%StreetBand%}{%ContactBand%}{%Notes%}|{%RowClass%}|{%DoNotCall%}|{%DoNotCallNote%}{%/ContactBand%}{%/StreetBand%}");
        // The entry below is appended while territory 13 is current, so it lands on 13's list.
        f.addTerritory("13", "South & West");
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString(entryPhone);
        f.dm->fldDoNotCallDate->SetAsDate(QDate(2011, 1, 2));
        f.dm->fldDoNotCallNotes->SetAsString(entryNotes);
        f.dm->kbmDoNotCall->Post();
        if (!otherList)
            QCOMPARE(f.dm->fldDoNotCallTerrID->AsInteger(), 1);
        f.dm->kbmTerritory->Locate("Number", {QByteArray("12")}, false);
        if (!otherList) {
            // the entry moves to territory 12's list
            f.dm->kbmTerritory->Locate("Number", {QByteArray("13")}, false);
            f.dm->kbmDoNotCall->First();
            f.dm->kbmDoNotCall->Edit();
            // Setting TerrID to 0 moves the entry to territory 12's list, as the record count
            // checked after locating 12 shows.
            f.dm->fldDoNotCallTerrID->SetAsInteger(0);
            f.dm->kbmDoNotCall->Post();
            f.dm->kbmTerritory->Locate("Number", {QByteArray("12")}, false);
            QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 1);
        }
        // Territory 12 is current again, so Elm and Ann belong to it and the build shows territory
        // 12.
        f.addStreet("Elm");
        f.resident("Ann|Lee|" + QString::fromLatin1(residentPhone));
        QCOMPARE(f.build(), expected);
    }

    // A number's last call, and its row's class and mark when that call
    // ended its calling; a list entry keeps its own mark.
    void report_showsEachNumbersLastCall_data()
    {
        QTest::addColumn<QByteArray>("residentPhone");
        QTest::addColumn<QStringList>("calls");     // "yyyy-MM-dd|phone|outcome|territory", in the order recorded
        QTest::addColumn<bool>("listedAfterwards"); // an entry put on the list by hand after the calls
        QTest::addColumn<bool>("unlisted");         // the entry a "Do not call" made is deleted again
        // CallClass and CallMark come from the number's last call, RowClass and DoNotCall from the
        // do-not-call list.
        QTest::addColumn<QByteArray>("expected");   // {%LastCall%}|{%CallClass%}|{%CallMark%}|{%RowClass%}|{%DoNotCall%}
        const QByteArray phone = "702-556-0113";
        QTest::newRow("never called") << phone << QStringList() << false << false << QByteArray("|Call||Call|");
        QTest::newRow("no answer") << phone << QStringList{"2025-03-03|702-556-0113|No answer|12"} << false << false
                                   << QByteArray("No answer 3/3/2025|Call||Call|");
        // The call on the later day wins even though it was recorded first.
        QTest::newRow("the newest day wins, whatever the order recorded")
            << phone << QStringList{"2025-03-05|702-556-0113|Not in service|12", "2025-03-01|702-556-0113|Talked|12"} << false
            << false << QByteArray("Not in service 3/5/2025|NotInService|NOT IN SERVICE|Call|");
        // Of two calls on one day, the one recorded last wins.
        QTest::newRow("of one day, the one recorded last")
            << phone << QStringList{"2025-03-05|702-556-0113|Not in service|12", "2025-03-05|702-556-0113|Call back|12"}
            << false << false << QByteArray("Call back 3/5/2025|Call||Call|");
        QTest::newRow("in service again") << phone
                                          << QStringList{"2025-03-01|702-556-0113|Not in service|12", "2025-04-01|702-556-0113|Talked|12"}
                                          << false << false << QByteArray("Talked 4/1/2025|Call||Call|");
        QTest::newRow("another form of the number")
            << QByteArray("(702) 556-0113 x3") << QStringList{"2025-03-03|1-702-556-0113|Message left|12"} << false << false
            << QByteArray("Message left 3/3/2025|Call||Call|");
        // Bo on territory 13 has the same number, yet 13's call does not reach territory 12's
        // page.
        QTest::newRow("another territory's call of the number")
            << phone << QStringList{"2025-03-03|702-556-0113|Not in service|13"} << false << false << QByteArray("|Call||Call|");
        // A "Do not call" outcome creates a list entry. Once that entry is deleted, the call's
        // class and mark stay but the row class goes back to Call.
        QTest::newRow("do not call, its entry deleted")
            << phone << QStringList{"2025-03-03|702-556-0113|Do not call|12"} << false << true
            << QByteArray("Do not call 3/3/2025|DoNotCall|DO NOT CALL|Call|");
        QTest::newRow("do not call, on the list")
            << phone << QStringList{"2025-03-03|702-556-0113|Do not call|12"} << false << false
            << QByteArray("Do not call 3/3/2025|DoNotCall|DO NOT CALL|DoNotCall|DO NOT CALL");
        // An entry added by hand after the calls makes the do-not-call mark win over the "Not in
        // service" outcome.
        QTest::newRow("not in service and listed: the list's mark")
            << phone << QStringList{"2025-03-03|702-556-0113|Not in service|12"} << true << false
            << QByteArray("Not in service 3/3/2025|DoNotCall|DO NOT CALL|DoNotCall|DO NOT CALL");
        QTest::newRow("no number") << QByteArray() << QStringList() << false << false << QByteArray("|NoPhone||NoPhone|");
    }
    void report_showsEachNumbersLastCall()
    {
        QFETCH(QByteArray, residentPhone);
        QFETCH(QStringList, calls);
        QFETCH(bool, listedAfterwards);
        QFETCH(bool, unlisted);
        QFETCH(QByteArray, expected);
        TReportFixture f("{%StreetBand%}{%ContactBand%}{%LastCall%}|{%CallClass%}|{%CallMark%}|{%RowClass%}|{%DoNotCall%}"
                         "{%/ContactBand%}{%/StreetBand%}");
        f.addStreet("Elm");
        f.resident("Ann|Lee|" + QString::fromLatin1(residentPhone));
        // addTerritory makes 13 current, so Oak and Bo belong to territory 13.
        f.addTerritory("13", "South");
        f.addStreet("Oak");
        f.resident("Bo|Lee|702-556-0113");
        for (const QString &call : calls) {
            const QStringList c = call.split('|');
            // Selects the call's territory first, so RecordCall files the call under it.
            QVERIFY(f.dm->kbmTerritory->Locate("Number", {c[3].toLatin1()}, false));
            // Passes the call's phone, day and outcome from the row, with "ANN" as the fourth
            // value and an empty note.
            RecordCall(*f.dm, {c[1].toLatin1(), QDate::fromString(c[0], Qt::ISODate), c[2].toLatin1(), QByteArray("ANN"), {}});
        }
        // The loop may leave territory 13 current, so 12 is selected before the list check and the
        // build.
        QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray("12")}, false));
        if (unlisted) {
            // The "Do not call" call must have made exactly one entry on territory 12's list,
            // which is then deleted.
            QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 1);
            f.dm->kbmDoNotCall->Delete();
        }
        if (listedAfterwards)
            f.addDoNotCall("702-556-0113");
        QCOMPARE(f.build(), expected);
    }

    // A template of the first kind, as users keep it (the first built-in
    // one), gives the bytes it gave before the placeholders were added.
    void firstBuiltInTemplate_givesTheBytesItGaveBefore()
    {
        TReportFixture f(ReadFileText(QFINDTESTDATA("data/first_template.html")));
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryLocality->SetAsString("North & East");
        // The territory notes hold a placeholder and angle brackets, which must come out as in the
        // stored page.
        f.dm->fldTerritoryNotes->SetAsString("Gate code {%TerrNo%} <4>");
        f.dm->kbmTerritory->Post();
        f.addStreet("Elm St");
        f.resident("Ann|Smith & Sons|702-556-0113|Annie \"Q\" Smith|12 Elm St|Las Vegas|NV|89101");
        f.resident("Bob|Carter|702-556-0124||14 Elm St|Las Vegas|NV|89101");
        f.resident("Cy|Dunn|||16 Elm St|Las Vegas|NV|89101");
        // Di's alternate name is itself a placeholder.
        f.resident("Di|Evans|702-556-0145|{%Phone%}|18 Elm St|Las Vegas|NV|89101");
        // Oak St has no residents and still takes part in the reference page.
        f.addStreet("Oak St");
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0113");
        f.dm->fldDoNotCallDate->SetAsDate(QDate(2011, 1, 2));
        f.dm->fldDoNotCallNotes->SetAsString("asked <twice>");
        f.dm->kbmDoNotCall->Post();
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0124");
        f.dm->fldDoNotCallDate->SetAsDate(QDate(2012, 11, 30));
        f.dm->kbmDoNotCall->Post();
        const TTerritoryReport report(*f.dm);
        report.CreateSelectedReport();
        // When this variable names a folder, the tables are saved and every file of the fixture
        // folder is copied there.
        if (const QString keep = qEnvironmentVariable("VORREL_KEEP_FOLDER"); !keep.isEmpty()) {
            f.dm->SaveTables();
            for (const QString &name : QDir(f.dir.path()).entryList(QDir::Files))
                QFile::copy(f.path(name), QDir(keep).filePath(name));
        }
        // The written report must equal the stored reference page byte for byte.
        QCOMPARE(ReadFileText(report.ReportFileName()), ReadFileText(QFINDTESTDATA("data/first_template_report.html")));
    }

    // A copy of the second built-in template, as users keep it, gives the
    // bytes it gave before calls were recorded: the calls' outcomes reach
    // only templates that ask for them.
    void secondBuiltInTemplate_givesTheBytesItGaveBefore()
    {
        TReportFixture f(ReadFileText(QFINDTESTDATA("data/second_template.html")));
        f.addStreet("Elm St");
        f.resident("Ann|Smith & Sons|702-556-0113|Annie \"Q\" Smith|12 Elm St|Las Vegas|NV|89101");
        f.resident("Bob|Carter|702-556-0124||14 Elm St|Las Vegas|NV|89101");
        f.resident("Cy|Dunn|||16 Elm St|Las Vegas|NV|89101");
        // Di's number has brackets and an extension, and the call below reaches it through the
        // bare digit form "7025560145".
        f.resident("Di|Evans|(702) 556-0145 x3||18 Elm St|Las Vegas|NV|89101");
        f.resident("Ed|Fox|702-556-0156||20 Elm St|Las Vegas|NV|89101");
        f.addStreet("Oak St");
        f.resident("Flo|Gray|702-556-0167||2 Oak St|Las Vegas|NV|89101");
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0113");
        f.dm->fldDoNotCallDate->SetAsDate(QDate(2011, 1, 2));
        f.dm->fldDoNotCallNotes->SetAsString("asked <twice>");
        f.dm->kbmDoNotCall->Post();
        // Every outcome somewhere, the last one of a number not always the first recorded.
        RecordCall(*f.dm, {"702-556-0124", QDate(2025, 3, 1), "Talked", QByteArray("ANN"), "nice & kind"});
        RecordCall(*f.dm, {"702-556-0124", QDate(2025, 2, 1), "Not in service", QByteArray("ANN"), {}});
        RecordCall(*f.dm, {"7025560145", QDate(2025, 3, 2), "Not in service", QByteArray("BOB"), {}});
        RecordCall(*f.dm, {"702-556-0156", QDate(2025, 3, 3), "No answer", std::nullopt, {}});
        // This "Do not call" outcome adds 0167 to the list.
        RecordCall(*f.dm, {"702-556-0167", QDate(2025, 3, 4), "Do not call", std::nullopt, "rude"});
        RecordCall(*f.dm, {"702-556-0113", QDate(2025, 3, 5), "Message left", std::nullopt, {}});
        RecordCall(*f.dm, {"702-556-0156", QDate(2025, 3, 3), "Call back", std::nullopt, {}});
        // Puts the territory cursor on its first row, territory 12, before the report is made.
        f.dm->kbmTerritory->First();
        const TTerritoryReport report(*f.dm);
        // The date it is printed on is the one part that moves.
        QByteArray built = report.BuildTerritoryReport(report.LoadReportTemplate());
        // Today's date must occur exactly once. It is replaced by "PRINTED" so the stored page
        // matches on any day.
        QCOMPARE(built.count(HtmlShortDate(QDate::currentDate())), 1);
        built.replace(HtmlShortDate(QDate::currentDate()), "PRINTED");
        // When the variable names a folder, the page with "PRINTED" in place of the date is
        // written there as second_template_report.html.
        if (const QString keep = qEnvironmentVariable("VORREL_KEEP_FOLDER"); !keep.isEmpty())
            WriteFileText(QDir(keep).filePath("second_template_report.html"), built);
        QCOMPARE(built, ReadFileText(QFINDTESTDATA("data/second_template_report.html")));
    }

    void builtInTemplate_givesValidHtml401()
    {
        const QString tidy = QStandardPaths::findExecutable("tidy");
        if (tidy.isEmpty())
            QSKIP("tidy is not installed (scripts/install-deps installs it)");
        // No template file is written here. As the missing-template test shows, the report is then
        // made from the built-in template.
        TFixture f;
        f.create();
        // The locality, name and alternate name hold characters that must be escaped for the page
        // to validate.
        f.addTerritory("7", "A & B <Heights>");
        f.addStreet("Elm St");
        f.addResident("Smith & \"Sons\"", "555-123-4567");
        f.addResident("Baker", "");
        // Empty St has no residents, so the page also holds a street with an empty contact band.
        f.addStreet("Empty St");
        f.dm->kbmResident->Edit();
        f.dm->kbmStreet->First();
        f.dm->kbmResident->First();
        f.dm->kbmResident->Edit();
        f.dm->fldResidentAltName->SetAsString("Ann <B>");
        f.dm->kbmResident->Post();
        // The first resident's phone is listed, so a do-not-call row is checked as well.
        f.addDoNotCall("555-123-4567");
        const TTerritoryReport report(*f.dm);
        report.CreateSelectedReport();
        QProcess p;
        // -q silences tidy's summary and -e limits its output to errors and warnings, which it
        // writes to standard error.
        p.start(tidy, {"-q", "-e", report.ReportFileName()});
        QVERIFY(p.waitForFinished());
        QVERIFY2(p.exitCode() < 2, p.readAllStandardError().constData()); // 2: errors
        // A missing table summary is advice, not a fault of HTML 4.01; nothing else may be reported.
        QStringList problems = QString::fromLatin1(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        // Only lines about a table lacking a "summary" attribute are dropped before requiring no
        // other output.
        problems.removeIf([](const QString &line) { return line.contains("lacks \"summary\" attribute"); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

// The moc output is included below because this Q_OBJECT class is declared in this source file.
VORREL_TEST_CLASS(TerritoryReportTest)
#include "tst_TerritoryReport.moc"
