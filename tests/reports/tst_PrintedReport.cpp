// The built-in template's report as it reaches paper: printed to PDF by a
// real browser (headless Chromium) on Letter and A4, and read back with
// pdftotext.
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
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds a tool that scripts/install-deps installs; a test without it fails.
QString tool(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is not installed: scripts/install-deps installs it", qPrintable(name));
    return path;
}

// Runs a program to its end; its standard output, or a failure naming what went wrong.
QByteArray run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        qWarning("%s did not finish", qPrintable(program));
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("%s failed (%d): %s", qPrintable(program), p.exitCode(), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Headless Chromium as a user's browser prints, with no network, no
// profile of the machine's and no header or footer of its own.
class TBrowser
{
public:
    TBrowser() : FChromium(tool(QStringLiteral("chromium"))) {}
    bool Available() const { return !FChromium.isEmpty(); }

    QByteArray Run(const QStringList &work, const QString &page)
    {
        QTemporaryDir profile;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), profile.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
        const QStringList flags = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--no-first-run",
                                   "--user-data-dir=" + profile.filePath(QStringLiteral("profile"))};
        return run(FChromium, flags + work + QStringList{QUrl::fromLocalFile(page).toString()}, env);
    }

    // Prints an HTML file to PDF on the paper named ("Letter", "A4"), which
    // is set as a user sets it in the print dialog: the page's own @page
    // rules stay.
    bool Print(const QString &html, const QString &pdf, const QString &paper)
    {
        QByteArray page = ReadFileText(html);
        const qsizetype head = page.indexOf("</head>");
        if (head < 0)
            return false;
        page.insert(head, "<style type=\"text/css\">@page {size: " + paper.toLatin1() + "}</style>");
        const QString copy = QFileInfo(pdf).absolutePath() + "/print-" + paper + ".html";
        WriteFileText(copy, page);
        Run({"--no-pdf-header-footer", "--print-to-pdf=" + pdf}, copy);
        return QFileInfo(pdf).size() > 0;
    }

    // The page's document once its scripts have run.
    QByteArray Dom(const QString &html) { return Run({"--dump-dom"}, html); }

private:
    QString FChromium;
};

// A PDF's text, page by page, in the layout it has on paper.
QStringList pdfPages(const QString &pdf)
{
    const QString pdftotext = tool(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return {};
    QStringList pages = QString::fromUtf8(run(pdftotext, {"-layout", "-enc", "UTF-8", pdf, "-"})).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString pdfPageSize(const QString &pdf)
{
    const QString pdfinfo = tool(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        return {};
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(run(pdfinfo, {pdf})));
    return m.hasMatch() ? QString::number(qRound(m.captured(1).toDouble())) + "x" + QString::number(qRound(m.captured(2).toDouble()))
                        : QString();
}

// A text as a pattern that lets the browser's and pdftotext's spacing vary.
QRegularExpression loosely(const QString &text)
{
    QStringList words = text.split(' ', Qt::SkipEmptyParts);
    for (QString &w : words)
        w = QRegularExpression::escape(w);
    return QRegularExpression(words.join(QStringLiteral("\\s+")));
}

struct TResident
{
    QString Name;    // first and last name, as the row's first line shows it
    QString Phone;   // as stored and printed; empty for none
    QString HouseNo; // a word that only this row's address holds
    QString Street;
    bool DoNotCall = false;
};

// Territory 12 of 120 residents on three streets, every third with long
// alternate names, with do-not-call entries written in other forms than the
// residents' numbers, one of them on territory 13's list, and near misses
// that must stay callable.
struct TPrintFixture : TFixture
{
    QList<TResident> Residents;
    const QString Locality = QString::fromUtf8("Lakeview \u2013 \u0160ternberk");
    const QStringList Streets = {"Birch Avenue", "Elm Street", "Oak Street"};

    TPrintFixture()
    {
        create();
        addTerritory("13", "Hillcrest");
        addDoNotCall("702-556-0177");
        addTerritory("12", UnicodeToAnsi(Locality));
        // The other forms, on territory 12's list.
        for (const char *entry : {"(702) 556-0113", "7025560124", "702.556.0145", "1-702-556-0166", "702-556-0208",
                                        "702-556-0191", "702-556-0999"})
            addDoNotCall(entry);
        dm->kbmDoNotCall->Edit();
        dm->fldDoNotCallNotes->SetAsString("asked on 3 March, not to be called again");
        dm->kbmDoNotCall->Post();

        const QStringList firsts = {"Ann", "Bob", "Carmen", "Dmitri", "Esther", "Farid", "Gwen", "Hiroshi", "Ines", "Jamal", "Katarzyna", "Luis"};
        const QStringList lasts = {"Baker", "Carter", "Dunn", "Esposito", "Fairweather", "Gallagher", "Huang",
                                   "Ivanova", "Jablonski", "Kowalczyk", QString::fromUtf8("\u0152hlenschl\u00e4ger")};
        const QSet<int> doNotCall = {13, 24, 45, 66, 77, 91, 108};
        for (int s = 0; s < 3; ++s) {
            addStreet(Streets[s].toLatin1());
            for (int i = s * 40; i < s * 40 + 40; ++i) {
                TResident r;
                r.Name = firsts[i % 12] + ' ' + lasts[i % 11];
                r.HouseNo = QString::number(1000 + i);
                r.Street = Streets[s];
                if (i % 17 != 5)
                    r.Phone = QStringLiteral("702-556-%1").arg(100 + i, 4, 10, QLatin1Char('0'));
                if (i == 108)
                    r.Phone = QStringLiteral("(702) 556-0208"); // typed in another form than its entry
                if (i == 91)
                    r.Phone += QStringLiteral(" x12");
                r.DoNotCall = doNotCall.contains(i);
                dm->kbmResident->Append();
                dm->fldResidentFirstName->SetAsString(UnicodeToAnsi(firsts[i % 12]));
                dm->fldResidentLastName->SetAsString(UnicodeToAnsi(lasts[i % 11]));
                dm->fldResidentPhone->SetAsString(r.Phone.toLatin1());
                if (i % 3 == 0)
                    dm->fldResidentAltName->SetAsString(
                        "Maximilian Alexander Worthington-Castellanos, Genevieve Anastasia Worthington-Castellanos, M. Stone");
                dm->fldResidentStreetAddress->SetAsString((r.HouseNo + ' ' + r.Street).toLatin1());
                dm->fldResidentCity->SetAsString("Las Vegas");
                dm->fldResidentState->SetAsString("NV");
                dm->fldResidentZip->SetAsString("89101");
                dm->kbmResident->Post();
                Residents.append(r);
            }
        }
    }

    // Streets of one to six residents, so that headings fall all over the pages.
    void AddShortStreets(int count)
    {
        dm->kbmTerritory->Append();
        dm->fldTerritoryNumber->SetAsString("14");
        dm->fldTerritoryLocality->SetAsString("Short Streets");
        dm->kbmTerritory->Post();
        int house = 2000;
        for (int s = 0; s < count; ++s) {
            const QString street = QStringLiteral("Lane %1").arg(s, 2, 10, QLatin1Char('0'));
            addStreet(street.toLatin1());
            for (int i = 0; i < 1 + s % 6; ++i, ++house) {
                TResident r;
                r.Name = QStringLiteral("First%1 Last%1").arg(house);
                r.HouseNo = QString::number(house);
                r.Street = street;
                r.Phone = QStringLiteral("702-557-%1").arg(house);
                dm->kbmResident->Append();
                dm->fldResidentFirstName->SetAsString("First" + QByteArray::number(house));
                dm->fldResidentLastName->SetAsString("Last" + QByteArray::number(house));
                dm->fldResidentPhone->SetAsString(r.Phone.toLatin1());
                if (house % 4 == 0)
                    dm->fldResidentAltName->SetAsString("Alexandra Worthington-Castellanos & Benedict Worthington-Castellanos");
                dm->fldResidentStreetAddress->SetAsString((r.HouseNo + ' ' + street).toLatin1());
                dm->kbmResident->Post();
                ShortStreets[s].append(r);
            }
        }
    }
    QHash<int, QList<TResident>> ShortStreets;

    QString Report()
    {
        const TTerritoryReport report(*dm);
        report.CreateSelectedReport();
        return report.ReportFileName();
    }
};

// The first page (0-based) whose text matches, or -1.
int pageOf(const QStringList &pages, const QRegularExpression &pattern)
{
    for (int p = 0; p < pages.size(); ++p)
        if (pattern.match(pages[p]).hasMatch())
            return p;
    return -1;
}

// The line of a page that holds the text whole.
QString lineWith(const QString &page, const QRegularExpression &pattern)
{
    for (const QString &line : page.split('\n'))
        if (pattern.match(line).hasMatch())
            return line;
    return {};
}

// The declarations and selectors of a style sheet, as written: at-rules
// ("@page", its margin boxes) hold declarations but name no selector.
struct TStyleSheet
{
    QList<QPair<QString, QString>> Declarations;
    QStringList Selectors;
};
TStyleSheet parseStyleSheet(QString css)
{
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    css.remove(comment);
    TStyleSheet sheet;
    QString text;
    auto declarations = [&] {
        for (const QString &d : text.split(';', Qt::SkipEmptyParts)) {
            const qsizetype colon = d.indexOf(':');
            if (!d.trimmed().isEmpty())
                sheet.Declarations.append({d.left(colon).trimmed(), colon < 0 ? QString() : d.mid(colon + 1).trimmed()});
        }
        text.clear();
    };
    for (const QChar c : css) {
        if (c == '{') {
            // What stands before a block after the last declaration is its prelude.
            const qsizetype end = text.lastIndexOf(';');
            const QString prelude = text.mid(end + 1).trimmed();
            text = text.left(end + 1);
            declarations();
            if (!prelude.startsWith('@'))
                for (const QString &selector : prelude.split(','))
                    sheet.Selectors.append(selector.trimmed());
        } else if (c == '}') {
            declarations();
        } else {
            text += c;
        }
    }
    return sheet;
}

QString jsString(const QString &s)
{
    QString out = QStringLiteral("'");
    for (const QChar c : s)
        out += c == '\'' || c == '\\' ? QStringLiteral("\\") + c : QString(c);
    return out + '\'';
}

} // namespace

class PrintedReportTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void builtInTemplate_printsWhole_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("size"); // in points
        QTest::newRow("Letter") << "Letter" << "612x792";
        QTest::newRow("A4") << "A4" << "595x842";
    }
    void builtInTemplate_printsWhole()
    {
        QFETCH(QString, paper);
        QFETCH(QString, size);
        TBrowser browser;
        QVERIFY2(browser.Available(), "chromium is not installed: scripts/install-deps installs it");
        TPrintFixture f;
        const QString pdf = f.path("report-" + paper + ".pdf");
        const QString html = f.Report();
        QVERIFY(browser.Print(html, pdf, paper));
        // To look at the pages: VORREL_KEEP_PRINTS=folder
        if (const QString keep = qEnvironmentVariable("VORREL_KEEP_PRINTS"); !keep.isEmpty()) {
            for (const QString &file : {pdf, html}) {
                QFile::remove(QDir(keep).filePath(QFileInfo(file).fileName()));
                QFile::copy(file, QDir(keep).filePath(QFileInfo(file).fileName()));
            }
        }
        QCOMPARE(pdfPageSize(pdf), size);
        const QStringList pages = pdfPages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));

        // Every page names the territory (read in the charset the bytes are
        // in) and has the column headings and its number.
        const QRegularExpression territory = loosely("Vorrel #12 - " + f.Locality);
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(territory.match(pages[p]).hasMatch(), qPrintable(QStringLiteral("page %1:\n%2").arg(p + 1).arg(pages[p])));
            QVERIFY2(loosely("Residents Phone Calls (date, code) Notes").match(pages[p]).hasMatch(), qPrintable(pages[p]));
            QVERIFY2(loosely(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())).match(pages[p]).hasMatch(),
                     qPrintable(pages[p]));
        }
        // The first page: print date, no query date, the legend.
        QVERIFY2(loosely("(Count = 120, Query Date: not queried, Printed: " + FormatShortDate(QDate::currentDate()) + ")")
                     .match(pages[0])
                     .hasMatch(),
                 qPrintable(pages[0]));
        QVERIFY(loosely("NH not at home").match(pages[0]).hasMatch());

        int marked = 0;
        for (const TResident &r : f.Residents) {
            // The row is whole on one page: its first line (the name) and
            // its last (the address) with the number between them.
            const int page = pageOf(pages, loosely(r.Name));
            QVERIFY2(page >= 0, qPrintable(r.Name));
            QVERIFY2(QRegularExpression("(^|\\s)" + r.HouseNo + "\\s").match(pages[page]).hasMatch(),
                     qPrintable(r.Name + " / " + r.HouseNo));
            const QString nameLine = lineWith(pages[page], loosely(r.Name));
            if (r.Phone.isEmpty()) {
                QVERIFY2(!nameLine.contains("DO NOT CALL"), qPrintable(nameLine));
                continue;
            }
            // The number is whole on one line, beside the name, and marked
            // exactly when it is on a list.
            const QString phoneLine = lineWith(pages[page], loosely(r.Phone));
            QVERIFY2(!phoneLine.isEmpty(), qPrintable(r.Phone + " not whole on page " + QString::number(page + 1) + ":\n" + pages[page]));
            QCOMPARE(phoneLine, nameLine);
            QVERIFY2(phoneLine.contains("DO NOT CALL") == r.DoNotCall, qPrintable(phoneLine));
            marked += r.DoNotCall;
        }
        QCOMPARE(marked, 7);
        QCOMPARE(pages.join('\n').count("DO NOT CALL"), marked);

        // A street heading is on the page of its first row.
        for (int s = 0; s < f.Streets.size(); ++s) {
            const int heading = pageOf(pages, loosely("Street: " + f.Streets[s] + " - (40)"));
            QVERIFY2(heading >= 0, qPrintable(f.Streets[s]));
            QCOMPARE(heading, pageOf(pages, loosely(f.Residents[s * 40].Name)));
        }
    }

    // With the calls' last outcomes beside the call boxes, rows stay whole
    // and numbers on one line; a number whose last outcome ended its calling
    // is struck through and marked as a listed one is.
    void builtInTemplate_printsLastCalls_data() { builtInTemplate_printsWhole_data(); }
    void builtInTemplate_printsLastCalls()
    {
        QFETCH(QString, paper);
        TBrowser browser;
        QVERIFY2(browser.Available(), "chromium is not installed: scripts/install-deps installs it");
        TPrintFixture f;
        QHash<int, QString> lastCall, mark;
        for (int i = 0; i < f.Residents.size(); ++i) {
            const TResident &r = f.Residents[i];
            if (r.Phone.isEmpty() || r.DoNotCall || i % 4 != 1)
                continue;
            const QDate day(2025, 1 + i % 12, 1 + i % 28);
            QByteArray outcome = CallOutcomes()[i % 4 == 1 && i % 3 == 0 ? 5 : (i / 4) % 4];
            if (i == 9 || i == 97)
                outcome = "Do not call";
            RecordCall(*f.dm, {r.Phone.toLatin1(), day.addDays(-3), "Talked", QByteArray("ANN"), {}});
            RecordCall(*f.dm, {r.Phone.toLatin1(), day, outcome, QByteArray("ANN"), {}});
            lastCall.insert(i, QString::fromLatin1(outcome) + ' ' + FormatShortDate(day));
            if (outcome == "Not in service")
                mark.insert(i, QStringLiteral("NOT IN SERVICE"));
            if (outcome == "Do not call")
                mark.insert(i, QStringLiteral("DO NOT CALL"));
        }
        QVERIFY(mark.values().contains("NOT IN SERVICE") && mark.values().contains("DO NOT CALL"));
        const QString pdf = f.path("calls-" + paper + ".pdf");
        const QString html = f.Report();
        QVERIFY(browser.Print(html, pdf, paper));
        if (const QString keep = qEnvironmentVariable("VORREL_KEEP_PRINTS"); !keep.isEmpty()) {
            for (const QString &file : {pdf, html}) {
                QFile::remove(QDir(keep).filePath(QFileInfo(file).fileName()));
                QFile::copy(file, QDir(keep).filePath(QFileInfo(file).fileName()));
            }
        }
        const QStringList pages = pdfPages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (int i = 0; i < f.Residents.size(); ++i) {
            const TResident &r = f.Residents[i];
            const int page = pageOf(pages, loosely(r.Name));
            QVERIFY2(page >= 0, qPrintable(r.Name));
            QVERIFY2(QRegularExpression("(^|\\s)" + r.HouseNo + "\\s").match(pages[page]).hasMatch(),
                     qPrintable(r.Name + " / " + r.HouseNo));
            if (r.Phone.isEmpty())
                continue;
            const QString nameLine = lineWith(pages[page], loosely(r.Name));
            const QString phoneLine = lineWith(pages[page], loosely(r.Phone));
            QVERIFY2(!phoneLine.isEmpty(), qPrintable(r.Phone + " not whole on page " + QString::number(page + 1) + ":\n" + pages[page]));
            QCOMPARE(phoneLine, nameLine);
            if (lastCall.contains(i))
                QVERIFY2(loosely(lastCall[i]).match(pages[page]).hasMatch(), qPrintable(lastCall[i] + ":\n" + pages[page]));
            const QString expectedMark = r.DoNotCall ? QStringLiteral("DO NOT CALL") : mark.value(i);
            QVERIFY2(phoneLine.contains("NOT IN SERVICE") == (expectedMark == "NOT IN SERVICE"), qPrintable(phoneLine));
            QVERIFY2(phoneLine.contains("DO NOT CALL") == (expectedMark == "DO NOT CALL"), qPrintable(phoneLine));
        }
        // Only the numbers whose last call said so are out of service.
        QCOMPARE(pages.join('\n').count("NOT IN SERVICE"), int(std::count(mark.cbegin(), mark.cend(), "NOT IN SERVICE")));
    }

    // The browser reads the report in the charset its bytes are in, and
    // keeps every declaration and selector of the built-in template's style.
    void builtInTemplate_isReadAsWrittenAndKeepsEveryStyleRule()
    {
        TBrowser browser;
        QVERIFY2(browser.Available(), "chromium is not installed: scripts/install-deps installs it");
        TPrintFixture f;
        QByteArray page = ReadFileText(f.Report());
        const qsizetype styleStart = page.indexOf("<style type=\"text/css\">"), styleEnd = page.indexOf("</style>");
        QVERIFY(styleStart > 0 && styleEnd > styleStart);
        const TStyleSheet sheet = parseStyleSheet(QString::fromLatin1(page.mid(styleStart + 23, styleEnd - styleStart - 23)));
        QVERIFY(sheet.Declarations.size() >= 20);
        QVERIFY(sheet.Selectors.size() >= 9);
        QStringList checks;
        for (const auto &[property, value] : sheet.Declarations)
            checks << QStringLiteral("if (!CSS.supports(%1, %2)) bad.push(%3);")
                          .arg(jsString(property), jsString(value), jsString(property + ": " + value));
        for (const QString &selector : sheet.Selectors)
            checks << QStringLiteral("if (!CSS.supports('selector(' + %1 + ')')) bad.push(%1);").arg(jsString(selector));
        const QByteArray script = "<script type=\"text/javascript\">var bad = [];\n" + checks.join('\n').toLatin1()
            + "\ndocument.body.setAttribute('data-check', document.characterSet + ' ' + (bad.join(' | ') || 'all kept'));</script>";
        page.insert(page.lastIndexOf("</body>"), script);
        const QString checked = f.path("checked.html");
        WriteFileText(checked, page);

        const QString dom = QString::fromUtf8(browser.Dom(checked));
        static const QRegularExpression result(QStringLiteral("data-check=\"([^\"]*)\""));
        QCOMPARE(result.match(dom).captured(1), QStringLiteral("windows-1252 all kept"));
        QVERIFY(dom.contains("Vorrel #12 - " + f.Locality));
        QVERIFY(dom.contains(QString::fromUtf8("Jamal \u0152hlenschl\u00e4ger")));
    }

    // The assignment record on paper: the headings on every page, a
    // territory whole on one page, and one longer than a page named again
    // on each page it goes on to.
    void assignmentRecord_printsWhole_data() { builtInTemplate_printsWhole_data(); }
    void assignmentRecord_printsWhole()
    {
        QFETCH(QString, paper);
        QFETCH(QString, size);
        TBrowser browser;
        QVERIFY2(browser.Available(), "chromium is not installed: scripts/install-deps installs it");
        TFixture f;
        f.create();
        const QDate today = QDate::currentDate();
        QHash<QString, QString> territoryOf; // publisher -> territory number
        // Territories 1 to 24 with up to 11 assignments each, 25 with 80.
        for (int t = 1; t <= 25; ++t) {
            const QByteArray number = QByteArray::number(t);
            f.addTerritory(number, "Town" + number);
            const int count = t == 25 ? 80 : t % 12;
            for (int a = 0; a < count; ++a) {
                const QByteArray name = "P" + QByteArray::number(a) + "T" + number;
                const QDate out = today.addDays(-(count - a) * 8);
                CheckOutTerritory(*f.dm, name, out);
                CheckInTerritory(*f.dm, out.addDays(5));
                territoryOf.insert(QString::fromLatin1(name), QString::fromLatin1(number));
            }
        }
        const QString html = f.path("record.html");
        WriteFileText(html, BuildAssignmentRecord(*f.dm, today));
        const QString pdf = f.path("record-" + paper + ".pdf");
        QVERIFY(browser.Print(html, pdf, paper));
        QCOMPARE(pdfPageSize(pdf), size);
        const QStringList pages = pdfPages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (const QString &page : pages)
            QVERIFY2(loosely("Locality").match(page).hasMatch() && loosely("Publisher").match(page).hasMatch(), qPrintable(page));
        auto word = [](const QString &text) { return QRegularExpression("(^|\\s)" + text + "(\\s|$)"); };
        QSet<int> longOnes;
        for (auto it = territoryOf.cbegin(); it != territoryOf.cend(); ++it) {
            const int page = pageOf(pages, word(it.key()));
            QVERIFY2(page >= 0, qPrintable(it.key()));
            QVERIFY2(word("Town" + it.value()).match(pages[page]).hasMatch(), qPrintable(it.key() + ":\n" + pages[page]));
            if (it.value() == "25")
                longOnes.insert(page);
            else
                QCOMPARE(page, pageOf(pages, word("P0T" + it.value())));
        }
        QVERIFY2(longOnes.size() >= 2, qPrintable(QString::number(longOnes.size())));
    }

    // Many short streets put headings at every height of a page: none is
    // left at the foot of one with its first row on the next.
    void streetHeading_staysWithItsFirstRow_data() { builtInTemplate_printsWhole_data(); }
    void streetHeading_staysWithItsFirstRow()
    {
        QFETCH(QString, paper);
        TBrowser browser;
        QVERIFY2(browser.Available(), "chromium is not installed: scripts/install-deps installs it");
        TPrintFixture f;
        f.AddShortStreets(40);
        const QString pdf = f.path("short-" + paper + ".pdf");
        QVERIFY(browser.Print(f.Report(), pdf, paper));
        const QStringList pages = pdfPages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (auto it = f.ShortStreets.cbegin(); it != f.ShortStreets.cend(); ++it) {
            const QList<TResident> &rows = it.value();
            const int heading = pageOf(pages, loosely(QStringLiteral("Street: %1 - (%2)").arg(rows[0].Street).arg(rows.size())));
            QVERIFY2(heading >= 0, qPrintable(rows[0].Street));
            QCOMPARE(pageOf(pages, loosely(rows[0].Name)), heading);
            for (const TResident &r : rows) {
                const int page = pageOf(pages, loosely(r.Name));
                QVERIFY2(page >= 0 && QRegularExpression("(^|\\s)" + r.HouseNo + "\\s").match(pages[page]).hasMatch(),
                         qPrintable(r.Name));
                QVERIFY2(!lineWith(pages[page], loosely(r.Phone)).isEmpty(), qPrintable(r.Phone));
            }
        }
    }
};

VORREL_TEST_CLASS(PrintedReportTest)
#include "tst_PrintedReport.moc"
