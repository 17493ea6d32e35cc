/*
 * Drives the main window with real key presses to check how page keys, Alt letters and F6 share
 * the keyboard with the grids. widgetNamed and pageNamed turn the names the tests use into the
 * window's grids, log and pages. pageName and focusName turn the front page and the focused widget
 * back into those names, so every check compares plain strings. TFilledApp builds a filled window
 * and waits until it is active. Its focus method must run before a test presses keys, because each
 * press goes to QApplication::focusWidget(). The data-driven slots take their start points and
 * expected results from their _data twins.
 */
#include "ShellTestHelpers.h"
#include "TestMain.h"

#include "shell/uAssignmentsPage.h"
#include "shell/uCallsPage.h"

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The window's grids and the log by the names the tests use.
QWidget *widgetNamed(TfrmMain &frm, const QString &name)
{
    // An unknown name gives null, and focus() and focusName use the result without a check, so
    // callers must stick to the names listed here.
    if (name == "territories")
        return frm.dbgTerritory;
    if (name == "search terms")
        return frm.dbgSearchData;
    if (name == "streets")
        return frm.dbgStreet;
    if (name == "residents")
        return frm.dbgResident;
    if (name == "do not call")
        return frm.dbgDoNotCall;
    if (name == "assignments")
        return frm.Assignments->dbgAssignment;
    if (name == "calls")
        return frm.Calls->dbgCall;
    if (name == "log")
        return frm.moLog;
    return nullptr;
}

// Maps the tab captions without their '&' to page widgets; an unknown caption gives null.
QWidget *pageNamed(TfrmMain &frm, const QString &name)
{
    if (name == "Search Data")
        return frm.tabSearch;
    if (name == "Contact Data")
        return frm.tabContacts;
    if (name == "Do Not Call")
        return frm.tabDoNotCall;
    if (name == "Assignments")
        return frm.Assignments->tabAssignments;
    if (name == "Calls")
        return frm.Calls->tabCalls;
    if (name == "Search Log")
        return frm.tabSearchLog;
    if (name == "Name Filter")
        return frm.tabNameFilter;
    return nullptr;
}

// Walks the captions in tab order and returns the first whose widget is in front. An empty text
// means none of them is in front, and any QCOMPARE against a caption then fails.
QString pageName(TfrmMain &frm)
{
    for (const char *name : {"Search Data", "Contact Data", "Do Not Call", "Assignments", "Calls", "Search Log", "Name Filter"})
        if (pageNamed(frm, name) == frm.PageControl->currentWidget())
            return name;
    return {};
}

QString focusName(TfrmMain &frm)
{
    // May be null when no widget of the application has keyboard focus.
    QWidget *focus = QApplication::focusWidget();
    for (const char *name : {"territories", "search terms", "streets", "residents", "do not call", "assignments", "calls", "log"}) {
        QWidget *w = widgetNamed(frm, name);
        // A grid counts as focused when it or any of its children holds the focus, so an open cell
        // editor inside a grid still reports that grid's name.
        if (focus && (focus == w || w->isAncestorOf(focus)))
            return name;
    }
    // When the focus lies outside every named widget, its object name is returned, or "none" when
    // nothing has focus, so a failed comparison shows where the focus went.
    return focus ? focus->objectName() : QStringLiteral("none");
}

// A window with two territories, each with rows on every page, active.
struct TFilledApp : TApp
{
    TFilledApp()
    {
        // Gives the territory grid two rows, 101 and 102. The search and do-not-call tables get
        // one row each, so their grids have a cell to stand on.
        addTerritories(*dm, {"101", "102"});
        dm->kbmSearchData->Append();
        dm->fldSearchDataStreetName->SetAsString("ELM ST");
        dm->kbmSearchData->Post();
        dm->kbmDoNotCall->Append();
        dm->fldDoNotCallPhone->SetAsString("702-555-0100");
        dm->kbmDoNotCall->Post();
        // Marks the data as unmodified after the setup rows, so every test starts from that state.
        dm->Modified = false;
        // Key clicks later go to QApplication::focusWidget(), and setFocus gives keyboard focus
        // only in an active window. The wait makes sure the window has become active.
        frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm.get()));
    }
    void focus(const QString &name, const QString &page)
    {
        // The page is brought to the front first so that its grid is shown and can take focus.
        // QTRY_VERIFY then polls until the focus has arrived.
        frm->PageControl->setCurrentWidget(pageNamed(*frm, page));
        QWidget *w = widgetNamed(*frm, name);
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
    }
};

// Takes the character after the first '&' of each text and upper-cases it, so "Assi&gnments" gives
// 'G'. A text with no '&', or with '&' as its last character, adds nothing, so the result can be
// shorter than the list.
QList<QChar> mnemonicsOf(const QStringList &texts)
{
    QList<QChar> letters;
    for (const QString &t : texts) {
        const qsizetype amp = t.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < t.size())
            letters << t.at(amp + 1).toUpper();
    }
    return letters;
}

} // namespace

class WindowKeysTest : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale before every test, so locale-dependent text is the same whatever
    // the machine is set to.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Ctrl+PgDn/Ctrl+Tab and Ctrl+PgUp/Ctrl+Shift+Tab bring the next or the
    // previous shown page wherever the focus is: in any grid (which would
    // otherwise move its cell), in an open cell editor, in the log. The
    // hidden Name Filter page is passed over, and the ends wrap round.
    void pageKeys_fromEveryGrid_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        // Qt reports Ctrl+Shift+Tab as Key_Backtab with Shift held, so those rows send Backtab
        // together with both modifiers.
        const int ctrl = int(Qt::ControlModifier), ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        struct TStart
        {
            const char *focus, *page, *next, *previous;
        };
        // Each row gives the widget, the page to bring first, and the pages expected after "next"
        // and "previous". The territory grid is not on a page, so it starts on Contact Data. The
        // log row wraps forward to Search Data, and the search-terms row wraps back to Search Log,
        // passing over Name Filter.
        const TStart starts[] = {{"territories", "Contact Data", "Do Not Call", "Search Data"},
                                 {"search terms", "Search Data", "Contact Data", "Search Log"},
                                 {"streets", "Contact Data", "Do Not Call", "Search Data"},
                                 {"residents", "Contact Data", "Do Not Call", "Search Data"},
                                 {"do not call", "Do Not Call", "Assignments", "Contact Data"},
                                 {"assignments", "Assignments", "Calls", "Do Not Call"},
                                 {"calls", "Calls", "Search Log", "Assignments"},
                                 {"log", "Search Log", "Search Data", "Calls"}};
        // Four rows per start, 32 in all, named like "calls, Ctrl+Tab".
        for (const TStart &s : starts) {
            const QString row = QString::fromLatin1(s.focus) + ", ";
            QTest::newRow(qPrintable(row + "Ctrl+PgDn")) << s.focus << s.page << int(Qt::Key_PageDown) << ctrl << s.next;
            QTest::newRow(qPrintable(row + "Ctrl+Tab")) << s.focus << s.page << int(Qt::Key_Tab) << ctrl << s.next;
            QTest::newRow(qPrintable(row + "Ctrl+PgUp")) << s.focus << s.page << int(Qt::Key_PageUp) << ctrl << s.previous;
            QTest::newRow(qPrintable(row + "Ctrl+Shift+Tab")) << s.focus << s.page << int(Qt::Key_Backtab) << ctrlShift << s.previous;
        }
    }
    void pageKeys_fromEveryGrid()
    {
        QFETCH(QString, focus);
        QFETCH(QString, page);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        TFilledApp app;
        app.focus(focus, page);
        // The current cell is read before the key, so a page change that also moved the cell can
        // be caught. The log is not an item view, so it gets an invalid index here and skips the
        // cell check below.
        const QModelIndex cellBefore = qobject_cast<QAbstractItemView *>(QApplication::focusWidget())
            ? qobject_cast<QAbstractItemView *>(QApplication::focusWidget())->currentIndex()
            : QModelIndex();
        // The key goes to whatever holds the focus, as a user's press would, not to the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pageName(*app.frm), expected);
        if (auto *grid = qobject_cast<QAbstractItemView *>(widgetNamed(*app.frm, focus)))
            QCOMPARE(grid->currentIndex(), cellBefore); // the key did not move the cell as well
    }

    // A value typed in a cell is written before its page goes; a refused
    // one keeps the page and the editor.
    void pageKey_writesTheOpenCellFirst()
    {
        TFilledApp app;
        app.focus("do not call", "Do Not Call");
        TDBGrid *grid = app.frm->dbgDoNotCall;
        // Opens an editor on the first row's Notes cell; the typed text is still unwritten when
        // the page key arrives.
        QLineEdit *edit = openEditor(grid, 0, columnOf(grid, app.dm->fldDoNotCallNotes));
        QVERIFY(edit);
        QTest::keyClicks(edit, "asked");
        QTest::keyClick(edit, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(pageName(*app.frm), QStringLiteral("Assignments"));
        // The field holds the typed text after the page changed, so the page key wrote the edit
        // rather than dropping it.
        QCOMPARE(app.dm->fldDoNotCallNotes->AsString(), QByteArray("asked"));

        app.focus("do not call", "Do Not Call");
        edit = openEditor(grid, 0, columnOf(grid, app.dm->fldDoNotCallPhone));
        QVERIFY(edit);
        // "555" replaces the whole phone number, and the field refuses that value, so the page key
        // must show the message and keep the page.
        edit->selectAll();
        QTest::keyClicks(edit, "555");
        QTest::keyClick(edit, Qt::Key_PageDown, Qt::ControlModifier);
        // value(0) gives an empty text when no message was recorded, so a missing message fails
        // the compare rather than the test run.
        QCOMPARE(TMessageBox::Shown().value(0), QStringLiteral("Vorrel: Invalid input value.  Use escape key to abandon changes"));
        QCOMPARE(pageName(*app.frm), QStringLiteral("Do Not Call"));
        // The grid is still editing, so the refused text can be corrected or abandoned with
        // Escape.
        QVERIFY(grid->Editing());
    }

    // Each page has an Alt letter of its own, none of them a menu's; Alt and
    // the letter bring the page from a grid.
    void pageMnemonics_uniqueAndReachable()
    {
        TFilledApp app;
        QStringList menus, pages;
        // Collects only the menu bar's top-level texts, the ones an Alt letter opens from the
        // window.
        for (QAction *a : app.frm->menuBar()->actions())
            menus << a->text();
        for (int i = 0; i < app.frm->PageControl->count(); ++i)
            pages << app.frm->PageControl->tabText(i);
        const QList<QChar> menuLetters = mnemonicsOf(menus), pageLetters = mnemonicsOf(pages);
        // A caption without '&' adds no letter, so a page that lacks an Alt letter makes the two
        // counts differ.
        QCOMPARE(pageLetters.size(), app.frm->PageControl->count());
        QList<QChar> all = menuLetters + pageLetters;
        // After sorting, a letter used twice sits next to its twin, and adjacent_find finds it.
        // The failure message lists every text so the clash can be found.
        std::sort(all.begin(), all.end());
        QVERIFY2(std::adjacent_find(all.begin(), all.end()) == all.end(), qPrintable((menus + pages).join(", ")));
        QCOMPARE(pages, (QStringList{"&Search Data", "&Contact Data", "&Do Not Call", "Assi&gnments", "Ca&lls", "Search L&og",
                                     "&Name Filter"}));

        // Letters are pressed from the territory grid, which is off the pages. Contact Data comes
        // last, so every visit is seen to change the page. Name Filter's N is not visited.
        app.focus("territories", "Contact Data");
        const struct
        {
            Qt::Key key;
            const char *page;
        } visits[] = {{Qt::Key_S, "Search Data"}, {Qt::Key_D, "Do Not Call"}, {Qt::Key_G, "Assignments"},
                      {Qt::Key_L, "Calls"}, {Qt::Key_O, "Search Log"}, {Qt::Key_C, "Contact Data"}};
        for (const auto &v : visits) {
            QTest::keyClick(QApplication::focusWidget(), v.key, Qt::AltModifier);
            QCOMPARE(pageName(*app.frm), QString::fromLatin1(v.page));
        }
    }

    // F6 goes from the territory grid to the grids of the page in front and
    // round again; Shift+F6 the other way. Every other key stays the grid's.
    void f6_movesBetweenTerritoriesAndThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("cycle"); // from the territories, by F6
        QTest::newRow("Search Data") << "Search Data" << QStringList{"search terms", "territories"};
        // Contact Data holds two grids, so its cycle has three stops before it returns to the
        // territories.
        QTest::newRow("Contact Data") << "Contact Data" << QStringList{"streets", "residents", "territories"};
        QTest::newRow("Do Not Call") << "Do Not Call" << QStringList{"do not call", "territories"};
        QTest::newRow("Assignments") << "Assignments" << QStringList{"assignments", "territories"};
        QTest::newRow("Calls") << "Calls" << QStringList{"calls", "territories"};
        QTest::newRow("Search Log") << "Search Log" << QStringList{"log", "territories"};
    }
    void f6_movesBetweenTerritoriesAndThePage()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, cycle);
        TFilledApp app;
        app.focus("territories", page);
        // After this loop the focus is back on the territories.
        for (const QString &next : cycle) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QCOMPARE(focusName(*app.frm), next);
        }
        // The Shift+F6 path is the reversed cycle with its first stop dropped and the territories
        // added at the end. For Contact Data, {streets, residents, territories} becomes
        // {residents, streets, territories}.
        QStringList back = cycle;
        std::reverse(back.begin(), back.end());
        back.removeFirst();
        back << "territories";
        for (const QString &previous : back) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
            QCOMPARE(focusName(*app.frm), previous);
        }
        // F6 moves only the focus and never changes the page.
        QCOMPARE(pageName(*app.frm), page);
    }

    // The grids keep their own keys: PgDn, Tab and Ctrl+End move the cell
    // and leave the page where it is.
    void grids_keepTheirOwnKeys()
    {
        TFilledApp app;
        app.focus("territories", "Contact Data");
        TDBGrid *grid = app.frm->dbgTerritory;
        // Starts from the top-left cell so the moves below have known results.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex().column(), 1);
        // With two territories, a page down stops on the last row, row 1.
        QTest::keyClick(grid, Qt::Key_PageDown);
        QCOMPARE(grid->currentIndex().row(), 1);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(pageName(*app.frm), QStringLiteral("Contact Data"));
        // The grid's own keys keep the focus in the grid.
        QVERIFY(grid->hasFocus());
    }
};

VORREL_TEST_CLASS(WindowKeysTest)
#include "tst_WindowKeys.moc"
