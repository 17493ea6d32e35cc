// The calling list for a phone: what the page holds (escaped values, tel:
// links only for numbers to call, one entry per number), and the page in a
// real browser (headless Chromium): an outcome tapped stays after the page
// is opened again, and Results gives it as CSV.
#include "../database/TestHelpers.h"
#include "TestMain.h"
#include "common/uAnsiCodec.h"
#include "database/uCalls.h"
#include "reports/uPhoneCallingList.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A name a hostile page put into the fields (each 40 letters at most).
const QByteArray kHostileFirst = "</script><script>alert(1)</script>";
const QByteArray kHostileLast = "<img src=x onerror=alert(2)>";
const QByteArray kHostile = kHostileFirst + ' ' + kHostileLast;

// Territory 12 "North/East": Elm St with a hostile name, a number shared by
// two residents, a field of two numbers, a listed number (in another form),
// numbers whose last call ended their calling, one without a number and one
// too short to dial; Oak St with one more.
struct TPhoneFixture : TFixture
{
    TPhoneFixture()
    {
        create();
        addTerritory("12", "North/East");
        addStreet("Elm St");
        resident(kHostileFirst, kHostileLast, "702-556-0113", "12 Elm St <b>");
        resident("Bob", "Lee & \"Sons\"", "(702) 556-0113", "12 Elm St");
        resident("Cy", "Dunn", "7025560124 / 7025560135", "14 Elm St");
        resident("Di", "Evans", "702-556-0146", "16 Elm St");
        resident("Ed", "Fox", "702-556-0157 x2", "18 Elm St");
        resident("Flo", "Gray", "702-556-0168", "20 Elm St");
        resident("Gus", "Hill", "", "22 Elm St");
        resident("Ida", "Iver", "556-01", "24 Elm St");
        addStreet("Oak St");
        resident("Jo", "King", "702-556-0179", "2 Oak St");
        addDoNotCall("7025560146");
        RecordCall(*dm, {"702-556-0157", QDate(2025, 3, 1), "Not in service", QByteArray("ANN"), {}});
        RecordCall(*dm, {"702-556-0168", QDate(2025, 3, 1), "Do not call", QByteArray("ANN"), {}});
        // Its list entry deleted again: the last outcome still keeps it from being called.
        QVERIFY(dm->kbmDoNotCall->Locate("Phone", {QByteArray("702-556-0168")}, false));
        dm->kbmDoNotCall->Delete();
        RecordCall(*dm, {"702-556-0179", QDate(2025, 3, 1), "Not in service", QByteArray("ANN"), {}});
        RecordCall(*dm, {"702-556-0179", QDate(2025, 3, 2), "No answer", QByteArray("ANN"), {}});
    }
    void resident(const QByteArray &first, const QByteArray &last, const QByteArray &phone, const QByteArray &address)
    {
        dm->kbmResident->Append();
        dm->fldResidentFirstName->SetAsString(first);
        dm->fldResidentLastName->SetAsString(last);
        dm->fldResidentPhone->SetAsString(phone);
        dm->fldResidentStreetAddress->SetAsString(address);
        dm->kbmResident->Post();
    }
};

QJsonObject scriptData(const QByteArray &page)
{
    static const QRegularExpression block(QStringLiteral("<script type=\"application/json\" id=\"phone-list-data\">(.*?)</script>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(QString::fromUtf8(page));
    return m.hasMatch() ? QJsonDocument::fromJson(m.captured(1).toUtf8()).object() : QJsonObject();
}

QStringList matches(const QString &text, const QString &pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch &m : QRegularExpression(pattern).globalMatch(text))
        found << m.captured(1);
    return found;
}

QString unescapeHtml(QString text)
{
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'").replace("&amp;", "&");
}

// Headless Chromium with a profile of its own that lasts as long as the
// object: the browser's storage outlives each run, as a phone's does when the
// page is closed and opened again.
class TBrowser
{
public:
    TBrowser() : FChromium(QStandardPaths::findExecutable(QStringLiteral("chromium"))) {}
    bool Available() const { return !FChromium.isEmpty() && FProfile.isValid(); }

    // The document once its scripts have run.
    QString Dom(const QString &page)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FProfile.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FProfile.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), FProfile.filePath(QStringLiteral("cache")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(FChromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync", "--no-first-run",
                            "--user-data-dir=" + FProfile.filePath(QStringLiteral("profile")), "--dump-dom",
                            QUrl::fromLocalFile(page).toString()});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            qWarning("chromium did not finish");
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    QString FChromium;
    QTemporaryDir FProfile;
};

// A copy of the page beside it whose script, run after the page's own,
// does what a user would.
QString withScript(const QString &page, const QString &name, const QByteArray &script)
{
    QByteArray text = ReadFileText(page);
    text.insert(text.lastIndexOf("</body>"), "<script>" + script + "</script>\n");
    const QString copy = QFileInfo(page).absolutePath() + '/' + name;
    WriteFileText(copy, text);
    return copy;
}

} // namespace

class PhoneCallingListTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void fileName_isTheReportsWithPhone()
    {
        TPhoneFixture f;
        QCOMPARE(PhoneCallingListFileName(*f.dm), f.dm->ReportsFolder() + "Territory #12 - North_East Phone.html");
    }

    // One entry per number; a link only for a number to call; every value
    // escaped in the page and in its script.
    void page_offersEachNumberOnceAndNoListedOne()
    {
        TPhoneFixture f;
        const QByteArray page = BuildPhoneCallingList(*f.dm, "page-1");
        const QString text = QString::fromUtf8(page);

        QCOMPARE(matches(text, "href=\"tel:([^\"]*)\""),
                 (QStringList{"+17025560113", "+17025560124", "+17025560135", "+17025560179"}));
        QCOMPARE(text.count("<section class=\"entry\" data-entry="), 4);
        QCOMPARE(text.count("<section class=\"entry off\">"), 3);
        // Listed (in another form), its last outcome Do not call, not in service: shown, never linked.
        for (const char *off : {"702-556-0146</span><span class=\"mark\">Do not call</span>",
                                "702-556-0168</span><span class=\"mark\">Do not call</span>",
                                "702-556-0157 x2</span><span class=\"mark\">Not in service</span>"})
            QVERIFY2(text.contains(QLatin1String(off)), off);
        // A number two residents share: one entry naming both, in the residents' order.
        QCOMPARE(matches(text, "<p class=\"who\">(.*)</p>").value(0),
                 "<b>Bob Lee &amp; &quot;Sons&quot;</b>, <b>" + QString::fromLatin1(kHostile).toHtmlEscaped()
                     + "</b><span class=\"address\">12 Elm St; 12 Elm St &lt;b&gt;</span>");
        QVERIFY(!text.contains("Gus Hill") && !text.contains("Ida Iver"));
        // The six outcomes under each number to call.
        for (const QByteArray &outcome : CallOutcomes())
            QCOMPARE(text.count("data-outcome=\"" + QString::fromLatin1(outcome) + "\""), 4);
        QVERIFY(text.contains("Last call: No answer 3/2/2025"));

        // Nothing a name holds becomes markup or ends a script block.
        QCOMPARE(page.count("</script>"), 2);
        QCOMPARE(page.count("<img"), 0);
        QCOMPARE(page.count("<b>"), 8); // the names' own: two on one entry, one on each of six
        QCOMPARE(page.count("<script"), 2);
        // Nothing is fetched: no address outside the page.
        QVERIFY(!QRegularExpression("(src|href)=\"(https?:|//)").match(text).hasMatch());

        const QJsonObject data = scriptData(page);
        QCOMPARE(data.value("territory").toString(), QStringLiteral("12"));
        QCOMPARE(data.value("page").toString(), QStringLiteral("page-1"));
        QCOMPARE(data.value("file").toString(), QStringLiteral("Territory #12 - North_East"));
        QStringList phones;
        for (const QJsonValue &e : data.value("entries").toArray())
            phones << e.toObject().value("phone").toString();
        QCOMPARE(phones, (QStringList{"(702) 556-0113", "702-556-0124", "702-556-0135", "702-556-0179"}));
    }

    // A value inside the script's JSON cannot end the block or open a comment.
    void scriptJson_keepsEveryValueInsideTheBlock_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("end of script") << QString::fromLatin1(kHostile);
        QTest::newRow("upper case end") << QStringLiteral("</SCRIPT >");
        QTest::newRow("comment") << QStringLiteral("<!-- <script>");
        QTest::newRow("line separators") << QStringLiteral("a\u2028b\u2029c");
        QTest::newRow("quotes and backslash") << QStringLiteral("\"\\' & \n");
    }
    void scriptJson_keepsEveryValueInsideTheBlock()
    {
        QFETCH(QString, value);
        const QByteArray json = ScriptJson(QJsonObject{{"v", value}});
        QVERIFY(!json.contains('<') && !json.contains('>'));
        QVERIFY(!json.contains("\xe2\x80\xa8") && !json.contains("\xe2\x80\xa9"));
        QCOMPARE(QJsonDocument::fromJson(json).object().value("v").toString(), value);
    }

    // A page written again is a page of its own: its storage starts empty.
    void writtenAgain_isAnotherPage()
    {
        TPhoneFixture f;
        const QString path = CreatePhoneCallingList(*f.dm);
        const QString first = scriptData(ReadFileText(path)).value("page").toString();
        CreatePhoneCallingList(*f.dm);
        const QString second = scriptData(ReadFileText(path)).value("page").toString();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QVERIFY(first != second);
    }

    // Tap an outcome and type a note; close the browser and open the page
    // again: the outcome is still there, and Results holds it as CSV.
    void tappedOutcome_staysAndComesOutAsCsv()
    {
        TBrowser browser;
        QVERIFY2(browser.Available(), "chromium is not installed: scripts/install-deps installs it");
        TPhoneFixture f;
        const QString page = CreatePhoneCallingList(*f.dm);
        const QString today = QDate::currentDate().toString(Qt::ISODate);

        // The entry of 702-556-0124: No answer taken back by Talked, a note
        // that needs quoting, then a publisher named (after the tap).
        const QByteArray tap =
            "var e = document.querySelectorAll('section.entry[data-entry]')[1];"
            "e.querySelector('button[data-outcome=\"No answer\"]').click();"
            "e.querySelector('button[data-outcome=\"Talked\"]').click();"
            "var p = document.getElementById('publisher'); p.value = 'Ann \"A\" Lee'; p.dispatchEvent(new Event('input'));"
            "var n = e.querySelector('input.notes'); n.value = 'gate, \"blue\" door'; n.dispatchEvent(new Event('input'));"
            "document.querySelectorAll('section.entry[data-entry]')[3].querySelector('button[data-outcome=\"Call back\"]').click();";
        const QString tapped = browser.Dom(withScript(page, "tap.html", tap));
        QVERIFY2(tapped.contains("data-outcome=\"Talked\" aria-pressed=\"true\""), qPrintable(tapped.right(3000)));

        // Opened again, untouched: the same buttons are pressed, the others not.
        const QString reopened = browser.Dom(page);
        const QStringList pressed = matches(reopened, "data-outcome=\"([^\"]*)\" aria-pressed=\"true\"");
        QCOMPARE(pressed, (QStringList{"Talked", "Call back"}));
        QVERIFY(reopened.contains("<p class=\"called\">Talked " + today + "</p>"));
        QVERIFY(!reopened.contains("id=\"no-storage\" class=\"warning\">") || reopened.contains("id=\"no-storage\" hidden"));

        const QByteArray results = "document.getElementById('results').click();"
                                   "var o = document.createElement('pre'); o.id = 'csv';"
                                   "o.textContent = document.getElementById('results-text').value; document.body.appendChild(o);"
                                   "var n = document.createElement('pre'); n.id = 'name';"
                                   "n.textContent = document.getElementById('results-file').textContent; document.body.appendChild(n);";
        const QString dom = browser.Dom(withScript(page, "results.html", results));
        // (A text box gives its lines with LF; the file keeps CR LF.)
        const QString csv = unescapeHtml(matches(dom, "<pre id=\"csv\">([^<]*)</pre>").value(0));
        QCOMPARE(csv, "Territory,Phone,Called,Outcome,Publisher,Notes\n"
                      "12,702-556-0124," + today + ",Talked,\"Ann \"\"A\"\" Lee\",\"gate, \"\"blue\"\" door\"\n"
                      "12,702-556-0179," + today + ",Call back,\"Ann \"\"A\"\" Lee\",\n");
        QCOMPARE(unescapeHtml(matches(dom, "<pre id=\"name\">([^<]*)</pre>").value(0)),
                 "Territory #12 - North_East calls " + today + ".csv");
        // The hostile name is text on the page, no element.
        QVERIFY(!dom.contains("<img"));
        QVERIFY(dom.contains(QString::fromLatin1(kHostile).toHtmlEscaped().replace("&quot;", "\"")));
    }
};

VORREL_TEST_CLASS(PhoneCallingListTest)
#include "tst_PhoneCallingList.moc"
