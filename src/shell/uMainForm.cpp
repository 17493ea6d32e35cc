/*
 * Builds and runs the main window: a territory grid on the left, a selected-territory panel on top
 * and a tab control of pages, each grid bound through a TDataSource to a table of the data module.
 * CreateActions makes the actions that carry menus, popups and window-wide shortcuts; each
 * triggered action runs its Execute method inside TMessageBox::Guard. Long work runs between
 * DisableUI and EnableUI, paired by TDisabledUI, after PostPendingEdits has committed every grid
 * editor. A 100 ms timer refreshes caption and record counts, and SaveData takes the folder lock
 * and asks before overwriting table files changed since they were loaded.
 */
#include "shell/uMainForm.h"

#include "common/ExeStamp.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "reports/uPhoneCallingList.h"
#include "reports/uTerritoryReport.h"
#include "address/uAddressForm.h"
#include "address/uMapLookups.h"
#include "address/uSearchMenu.h"
#include "search/uPeopleSearch.h"
#include "search/uQueryRun.h"
#include "search/uQueryStatus.h"
#include "update/uUpdateCheckForm.h"
#include "shell/uAboutForm.h"
#include "shell/uAssignmentsPage.h"
#include "shell/uCallsPage.h"
#include "shell/uDBGrid.h"
#include "shell/uDBNavigator.h"
#include "shell/uDataSource.h"
#include "shell/uDoNotCallMark.h"
#include "shell/uFindForm.h"
#include "shell/uFormStorage.h"
#include "shell/uMessageBox.h"
#include "shell/uShellOpen.h"
#include "shell/uSettingsForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSharedMemory>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Shown when the overwrite question is answered with anything but Yes, before the save is
// abandoned.
const char *const SNothingSaved = "Nothing was saved. The changes in this window are kept; "
                                  "save again when you want to write them.";

namespace {

// Places at 96 dpi, from the window's design.
constexpr int kTopPanelHeight = 29;
constexpr int kGridTop = 64;
constexpr int kGridWidth = 269;
constexpr int kGridMaxWidth = 450;
constexpr int kPageTop = 36;
// The designed 800 x 600 window, frame and menu bar taken off: what the
// client area holds below the menu bar.
constexpr int kDesignClientWidth = 793;
constexpr int kDesignClientHeight = 554;
// lblSelected spans x 2 to 143 (2 + 141), so the territory name starts 10 pixels to its right.
constexpr int kSelectedLabelLeft = 153;

// The client area: the find bar below it takes room from it, not from the window.
class TClientArea : public QWidget
{
public:
    // Each resize of the central widget calls back into the window, so FormResize re-places the
    // absolutely positioned children also when the find dock takes room and the main window keeps
    // its size.
    explicit TClientArea(std::function<void()> onResize) : FOnResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent *) override { FOnResize(); }

private:
    std::function<void()> FOnResize;
};

// Sizes are given in pixels, like the placement constants above.
QFont arial(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// CreateActions runs before CreateControls because the tool buttons there take actQuerySelected
// and actOpenReport; the Assignments and Calls pages are made once the controls exist, and
// PagesFromTheKeyboard after them.
TfrmMain::TfrmMain(TdmMain &dm, TFolderLock &folderLock, QWidget *parent)
    : QMainWindow(parent), dmMain(dm), FolderLock(folderLock)
{
    setObjectName(QStringLiteral("frmMain"));
    // Bad setting values reported by the settings object are shown as a warning box with only OK.
    dmMain.Settings().SetBadValueReporter([](const QString &text) {
        TMessageBox::Show(QStringLiteral("Vorrel"), text, QMessageBox::Warning, QMessageBox::Ok);
    });
    setFont(arial(11));
    setMinimumWidth(kDesignClientWidth);
    resize(kDesignClientWidth, kDesignClientHeight);
    CreateActions();
    CreateControls();
    Assignments = new TAssignmentsPage(*this);
    Calls = new TCallsPage(*this);
    PagesFromTheKeyboard();
    // AppEventsIdle runs every 100 ms for the life of the window to keep the caption and counts
    // current.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(100);
    connect(FIdleTimer, &QTimer::timeout, this, &TfrmMain::AppEventsIdle);
    FIdleTimer->start();
    // HasTerritory depends on whether the territory table is empty or inserting, so the territory
    // actions are refreshed on each reset, state change, insertion and removal.
    for (auto signal : {&TMemTable::DataReset, &TMemTable::StateChanged})
        connect(dmMain.kbmTerritory, signal, this, &TfrmMain::UpdateTerritoryActions);
    for (auto signal : {&TMemTable::RowInserted, &TMemTable::RowRemoved})
        connect(dmMain.kbmTerritory, signal, this, &TfrmMain::UpdateTerritoryActions);
    // Sets the actions' state once for the table as loaded, before any of the signals above fires.
    UpdateTerritoryActions();
    // FormCreate needs the controls and actions made above; it runs inside Guard as the
    // constructor's last step.
    TMessageBox::Guard([this] { FormCreate(); });
}

// A new territory row still being typed counts as a territory although the table may not yet hold
// it.
bool TfrmMain::HasTerritory() const
{
    return !dmMain.kbmTerritory->IsEmpty() || dmMain.kbmTerritory->State() == TDataSetState::dsInsert;
}

void TfrmMain::UpdateTerritoryActions()
{
    // Without a territory these would make one up (a query's time stamp
    // appends a row) or write a report of nothing.
    const bool on = HasTerritory();
    for (QAction *a : {actQuerySelected, actOpenReport, actPhoneCallingList, actProcessDuplicates, actAddToDoNotCall, actAddressEdit})
        a->setEnabled(on);
}

// The placement is saved here only when closeEvent did not already save it.
TfrmMain::~TfrmMain()
{
    if (!FPlacementSaved)
        SaveFormPlacement(*this, dmMain.Settings(), QStringLiteral("frmMain"));
    // These callbacks capture this, so they are cleared before the window goes and the data module
    // keeps none that point into it.
    dmMain.SearchLog = nullptr;
    dmMain.OnNewSearchTerm = nullptr;
    dmMain.ConfirmSameSearchTerm = nullptr;
}

void TfrmMain::CreateActions()
{
    // Each action is added to the window with a window shortcut context, so its key works wherever
    // the focus is in the window, also for actions placed in no menu.
    auto make = [this](const QString &name, const QString &caption, const QKeySequence &shortcut = {}) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    actQuerySelected = make("actQuerySelected", "&Query Contact Data", QKeySequence("Ctrl+Q"));
    actOpenReport = make("actOpenReport", "Open Territory &Report", QKeySequence("Ctrl+R"));
    actCreateAll = make("actCreateAll", "&Create All Territories");
    actPhoneCallingList = make("actPhoneCallingList", "Phone Calling &List");
    actProcessDuplicates = make("actProcessDuplicates", "Manually &Process Duplicates");
    actSave = make("actSave", "&Save", QKeySequence("Ctrl+S"));
    actSettings = make("actSettings", "Se&ttings...");
    actWebsite = make("actWebsite", "&Website...");
    actAbout = make("actAbout", "&About");
    actAddToDoNotCall = make("actAddToDoNotCall", "&Add to \"Do Not Call\" List");
    // No caption: this action is in no menu; it is reached through the street-name edit button and
    // AutoAddressEdit.
    actAddressEdit = make("actAddressEdit", QString());
    actFind = make("actFind", "&Find...", QKeySequence("Ctrl+F"));
    actExit = make("actExit", "E&xit");
    {
        // The platform's Quit keys are taken, Ctrl+Q is removed since it runs the query here, and
        // Alt+F4 is added if the platform did not list it.
        QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
        keys.removeAll(actQuerySelected->shortcut()); // Ctrl+Q is the query here
        if (!keys.contains(QKeySequence(Qt::ALT | Qt::Key_F4)))
            keys.append(QKeySequence(Qt::ALT | Qt::Key_F4));
        actExit->setShortcuts(keys);
    }


    // Every Execute method runs inside TMessageBox::Guard.
    connect(actAddressEdit, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actAddressEditExecute(); }); });
    connect(actQuerySelected, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actQuerySelectedExecute(); }); });
    connect(actOpenReport, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actOpenReportExecute(); }); });
    connect(actCreateAll, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actCreateAllExecute(); }); });
    connect(actPhoneCallingList, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actPhoneCallingListExecute(); }); });
    connect(actProcessDuplicates, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actProcessDuplicatesExecute(); }); });
    connect(actAddToDoNotCall, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actAddToDoNotCallExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actSaveExecute(); }); });
    connect(actSettings, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actSettingsExecute(); }); });
    connect(actWebsite, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actWebsiteExecute(); }); });
    connect(actAbout, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actAboutExecute(); }); });
    connect(actFind, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actFindExecute(); }); });
    // Closing asks to save as the window's close box does.
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    // The File menu holds Save, then what CreateTransferActions adds, then Settings, a separator
    // and Exit.
    QMenu *file = menuBar()->addMenu("&File");
    file->addAction(actSave);
    CreateTransferActions(file);
    file->addAction(actSettings);
    file->addSeparator();
    file->addAction(actExit);
    menuBar()->addMenu("&Edit")->addAction(actFind);
    QMenu *actions = menuBar()->addMenu("&Actions");
    for (QAction *a : {actQuerySelected, actOpenReport, actCreateAll, actPhoneCallingList, actProcessDuplicates})
        actions->addAction(a);
    QMenu *help = menuBar()->addMenu("&Help");
    help->addAction(actWebsite);
    help->addAction(actAbout);
    MenusFromTheKeyboard();

    // The territory popup reuses the query and report actions; the search popup stays empty here
    // and is filled by BuildSearchMenu in FormCreate.
    mnuPopTerritory = new QMenu(this);
    mnuPopTerritory->addAction(actQuerySelected);
    mnuPopTerritory->addAction(actOpenReport);
    mnuPopDoNotCall = new QMenu(this);
    mnuPopDoNotCall->addAction(actAddToDoNotCall);
    mnuPopSearch = new QMenu(this);
    mnuPopSearch->setObjectName("mnuPopSearch");
}

namespace {
// Alt pressed and released alone selects the menu bar, whatever the desktop
// style would do.
class TMenuBarStyle : public QProxyStyle
{
public:
    // Only the Alt-key navigation hint is forced to 1; every other hint is left to the proxied
    // style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

void TfrmMain::MenusFromTheKeyboard()
{
    auto *style = new TMenuBarStyle;
    // setStyle does not take ownership, so the style is parented to the menu bar and deleted with
    // it.
    style->setParent(menuBar());
    menuBar()->setStyle(style);
    // F10 opens the first menu; the arrow keys go on from there.
    auto *actMenuBar = new QAction(this);
    actMenuBar->setObjectName(QStringLiteral("actMenuBar"));
    actMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    actMenuBar->setShortcutContext(Qt::WindowShortcut);
    addAction(actMenuBar);
    // The first menu is made active only if the menu bar has any; otherwise F10 does nothing.
    connect(actMenuBar, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });
}

void TfrmMain::PagesFromTheKeyboard()
{
    auto make = [this](const char *name, std::initializer_list<QKeySequence> keys) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(QList<QKeySequence>(keys));
        // A window shortcut comes before the focused widget's own keys: the
        // grids would take Ctrl+Tab and Ctrl+PgDn for moving the cell.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    // Ctrl+PgDn and Ctrl+Tab move forward; Ctrl+PgUp and both Shift forms of Ctrl+Tab move back;
    // F6 and Shift+F6 move between panes.
    actNextPage = make("actNextPage", {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    actPriorPage = make("actPriorPage", {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    actNextPane = make("actNextPane", {QKeySequence(Qt::Key_F6)});
    actPriorPane = make("actPriorPane", {QKeySequence(Qt::SHIFT | Qt::Key_F6)});
    connect(actNextPage, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { MovePage(1); }); });
    connect(actPriorPage, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { MovePage(-1); }); });
    connect(actNextPane, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { MovePane(1); }); });
    connect(actPriorPane, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { MovePane(-1); }); });
}

namespace {
// The grid whose cell editor or cells hold the focus, if any.
TDBGrid *focusedGrid()
{
    // Walks from the focused widget up its parents, so focus in a cell editor inside a grid finds
    // that grid.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *grid = qobject_cast<TDBGrid *>(w))
            return grid;
    return nullptr;
}
} // namespace

// Moves to the next or prior tab that is visible and enabled, wrapping around the ends.
void TfrmMain::MovePage(int step)
{
    // Not while a long operation holds the pages.
    if (!PageControl->isEnabled() || PageControl->count() == 0)
        return;
    // What is typed in a cell is written before its page goes; a refused
    // value keeps the page and the editor.
    if (TDBGrid *grid = focusedGrid(); grid && !grid->CommitEditor())
        return;
    // With 5 tabs, step 1 from index 4 gives (4 + 1 + 5) % 5 = 0, and step -1 from 0 gives 4;
    // adding count keeps the sum positive.
    const int count = PageControl->count();
    int index = PageControl->currentIndex();
    for (int i = 0; i < count; ++i) {
        index = (index + step + count) % count;
        if (PageControl->isTabVisible(index) && PageControl->isTabEnabled(index))
            break;
    }
    // When no other tab is visible and enabled, count steps bring index back to where it started
    // and the page stays.
    PageControl->setCurrentIndex(index);
}

// The panes F6 visits, in order: the territory grid first, then the focusable parts of the current
// page; Assignments and Calls are tested because they are created after the controls.
QList<QWidget *> TfrmMain::Panes() const
{
    QList<QWidget *> panes{dbgTerritory};
    const QWidget *page = PageControl->currentWidget();
    if (page == tabSearch)
        panes << dbgSearchData;
    else if (page == tabContacts)
        panes << dbgStreet << dbgResident;
    else if (page == tabDoNotCall)
        panes << dbgDoNotCall;
    else if (page == tabSearchLog)
        panes << moLog;
    else if (page == tabNameFilter)
        panes << dbgNameFilter;
    else if (Assignments && page == Assignments->tabAssignments)
        panes << Assignments->dbgAssignment;
    else if (Calls && page == Calls->tabCalls)
        panes << Calls->dbgCall;
    return panes;
}

// Moves the focus to the next or prior enabled pane of Panes(), wrapping around.
void TfrmMain::MovePane(int step)
{
    const QList<QWidget *> panes = Panes();
    qsizetype at = -1;
    // at ends as the last pane that is or contains the focus widget, and stays -1 when the focus
    // lies outside every pane.
    for (qsizetype i = 0; i < panes.size(); ++i)
        if (QWidget *focus = QApplication::focusWidget(); focus && (focus == panes[i] || panes[i]->isAncestorOf(focus)))
            at = i;
    // The editor is committed after the current pane is found; a refused value keeps the focus
    // where it is.
    if (TDBGrid *grid = focusedGrid(); grid && !grid->CommitEditor())
        return;
    // From anywhere else (a navigator, the find bar) F6 starts at the territories.
    qsizetype next = at < 0 ? 0 : (at + step + panes.size()) % panes.size();
    for (qsizetype i = 0; i < panes.size() && !panes[next]->isEnabled(); ++i)
        next = (next + step + panes.size()) % panes.size();
    // If every pane is disabled the loop ends on a disabled one and the focus is not moved.
    if (panes[next]->isEnabled())
        panes[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Lays out one page: a header row of caption, count label, optional hint and the navigator at the
// right, with the grid filling the space below.
QWidget *TfrmMain::MakeGridPage(const QString &caption, QLabel *&countLabel, TDBGrid *grid, TDBNavigator *navigator,
                                QWidget *hint, int margin)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(caption));
    // The new count label is handed back through countLabel so AppEventsIdle can update it later.
    countLabel = new QLabel(QStringLiteral("(0)"));
    header->addWidget(countLabel);
    if (hint)
        header->addWidget(hint);
    header->addStretch();
    navigator->setFixedSize(176, 25);
    header->addWidget(navigator);
    column->addLayout(header);
    column->addWidget(grid);
    return page;
}

// Builds the top panel, territory grid and the pages; the top panel and territory grid are placed
// by FormResize, not by layouts.
void TfrmMain::CreateControls()
{
    auto *client = new TClientArea([this] { FormResize(); });
    setCentralWidget(client);

    pnlTop = new QWidget(client);
    lblSelected = new QLabel("Selected Territory:", pnlTop);
    lblSelected->setFont(arial(16, true));
    lblSelected->setGeometry(2, 1, 141, kTopPanelHeight - 2);
    lblTerritoryName = new QLabel(pnlTop);
    lblTerritoryName->setObjectName("lblTerritoryName");
    lblTerritoryName->setFont(arial(15, true));
    btnQuerySelected = new QToolButton(pnlTop);
    btnQuerySelected->setDefaultAction(actQuerySelected);
    btnOpenReport = new QToolButton(pnlTop);
    btnOpenReport->setDefaultAction(actOpenReport);

    // One data source per table; each grid below reads and writes its table through one of them.
    dsTerritory = new TDataSource(*dmMain.kbmTerritory, this);
    dsSearchData = new TDataSource(*dmMain.kbmSearchData, this);
    dsStreet = new TDataSource(*dmMain.kbmStreet, this);
    dsResident = new TDataSource(*dmMain.kbmResident, this);
    MarkDoNotCallResidents(*dsResident, dmMain);
    dsDoNotCall = new TDataSource(*dmMain.kbmDoNotCall, this);
    dsNameFilter = new TDataSource(*dmMain.kbmNameFilter, this);

    auto *lblTerritories = new QLabel("Territories", client);
    lblTerritories->move(4, 44);
    lblTerritoryCount = new QLabel("(0)", client);
    lblTerritoryCount->move(60, 44);
    dbgTerritory = new TDBGrid(*dsTerritory, client);
    dbgTerritory->setObjectName("dbgTerritory");
    // The territory count label and navigator are placed directly on the client area at fixed
    // points, at the design's pixel places.
    navTerritory = new TDBNavigator(*dbgTerritory, true, client);
    navTerritory->setGeometry(88, 36, 176, 25);
    lblTerritoryCount->raise(); // a four-digit count reaches under the navigator
    // The territory grid asks TerritoryDeleteQuestion for the text of its delete confirmation.
    dbgTerritory->DeleteQuestion = [this] { return TerritoryDeleteQuestion(); };
    dbgTerritory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgTerritory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mnuPopTerritory->popup(dbgTerritory->viewport()->mapToGlobal(p)); });
    // Loading orders the territories by number; a title click orders by its column.
    dbgTerritory->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator is put on the column of the territory number field, whatever position that
    // column has in the grid.
    dbgTerritory->horizontalHeader()->setSortIndicator(dsTerritory->ColumnOfField(dmMain.fldTerritoryNumber->Index()),
                                                       Qt::AscendingOrder);
    connect(dbgTerritory->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { TMessageBox::Guard([&] { dbgTerritoryTitleClick(column); }); });

    PageControl = new QTabWidget(client);
    PageControl->setObjectName("PageControl");

    dbgSearchData = new TDBGrid(*dsSearchData);
    dbgSearchData->setObjectName("dbgSearchData");
    dbgSearchData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgSearchData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mnuPopSearch->popup(dbgSearchData->viewport()->mapToGlobal(p)); });
    navSearchData = new TDBNavigator(*dbgSearchData, true);
    tabSearch = MakeGridPage("Search Terms", lblSearchCount, dbgSearchData, navSearchData,
                             new QLabel("(Right click to test a search)"));

    tabContacts = new QWidget;
    {
        auto *column = new QVBoxLayout(tabContacts);
        column->setContentsMargins(4, 4, 4, 4);
        dbgStreet = new TDBGrid(*dsStreet);
        dbgStreet->setObjectName("dbgStreet");
        dbgStreet->setFixedHeight(125);
        navStreet = new TDBNavigator(*dbgStreet, false);
        dbgResident = new TDBGrid(*dsResident);
        dbgResident->setObjectName("dbgResident");
        dbgResident->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(dbgResident, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &p) { mnuPopDoNotCall->popup(dbgResident->viewport()->mapToGlobal(p)); });
        navResident = new TDBNavigator(*dbgResident, false);
        column->addWidget(MakeGridPage("Street Data", lblStreetCount, dbgStreet, navStreet, nullptr, 0));
        column->addWidget(MakeGridPage("Resident Data", lblResidentCount, dbgResident, navResident, nullptr, 0), 1);
    }

    dbgDoNotCall = new TDBGrid(*dsDoNotCall);
    dbgDoNotCall->setObjectName("dbgDoNotCall");
    navDoNotCall = new TDBNavigator(*dbgDoNotCall, true);
    tabDoNotCall = MakeGridPage("Do Not Call Entries", lblDoNotCallCount, dbgDoNotCall, navDoNotCall);

    tabSearchLog = new QWidget;
    {
        auto *column = new QVBoxLayout(tabSearchLog);
        column->setContentsMargins(0, 0, 0, 0);
        moLog = new QPlainTextEdit;
        moLog->setObjectName("moLog");
        moLog->setLineWrapMode(QPlainTextEdit::NoWrap);
        moLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        moLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        column->addWidget(moLog);
    }

    dbgNameFilter = new TDBGrid(*dsNameFilter);
    dbgNameFilter->setObjectName("dbgNameFilter");
    navNameFilter = new TDBNavigator(*dbgNameFilter, true);
    tabNameFilter = MakeGridPage("Names to Include in Reports", lblNameFilterCount, dbgNameFilter, navNameFilter);

    // Alt and the underlined letter bring a page to the front; the letters
    // differ from the menus' (File, Edit, Actions, Help).
    PageControl->addTab(tabSearch, "&Search Data");
    PageControl->addTab(tabContacts, "&Contact Data");
    PageControl->addTab(tabDoNotCall, "&Do Not Call");
    PageControl->addTab(tabSearchLog, "Search L&og");
    PageControl->addTab(tabNameFilter, "&Name Filter");
    // The Contact Data page is in front when the window first appears.
    PageControl->setCurrentWidget(tabContacts);

    // The count labels get their object names here, after MakeGridPage has created them through
    // its out parameter.
    lblTerritoryCount->setObjectName("lblTerritoryCount");
    lblSearchCount->setObjectName("lblSearchCount");
    lblStreetCount->setObjectName("lblStreetCount");
    lblResidentCount->setObjectName("lblResidentCount");
    lblDoNotCallCount->setObjectName("lblDoNotCallCount");
    lblNameFilterCount->setObjectName("lblNameFilterCount");

    // The territory name label is rebuilt on a reset, on a change of data and on a move to another
    // row.
    connect(dsTerritory, &TDataSource::modelReset, this, &TfrmMain::dsTerritoryDataChange);
    connect(dsTerritory, &TDataSource::dataChanged, this, &TfrmMain::dsTerritoryDataChange);
    connect(dsTerritory, &TDataSource::CurrentChanged, this, &TfrmMain::dsTerritoryDataChange);
    dsTerritoryDataChange();
}

// Builds the delete confirmation for the current territory, naming what it holds; a territory
// numbered 12 in Northside with 3 search terms, 1 street and 2 residents gives "Delete territory
// 12 (Northside) with its 3 search terms, 1 street and 2 residents?".
QString TfrmMain::TerritoryDeleteQuestion() const
{
    const QString number = AnsiToUnicode(dmMain.fldTerritoryNumber->AsString());
    const QString locality = AnsiToUnicode(dmMain.fldTerritoryLocality->AsString());
    QString text = number.isEmpty() ? QStringLiteral("Delete the territory without a number")
                                    : QStringLiteral("Delete territory ") + number;
    if (!locality.isEmpty())
        text += QStringLiteral(" (%1)").arg(locality);
    const TdmMain::TTerritoryContents c = dmMain.CurrentTerritoryContents();
    QStringList parts;
    // Counts of zero are left out; counts are formatted by the current locale, and a count of
    // exactly 1 takes the singular word.
    auto add = [&parts](int count, const char *one, const char *many) {
        if (count > 0)
            parts.append(QStringLiteral("%1 %2").arg(QLocale().toString(count), QString::fromLatin1(count == 1 ? one : many)));
    };
    add(c.SearchTerms, "search term", "search terms");
    add(c.Streets, "street", "streets");
    add(c.Residents, "resident", "residents");
    add(c.DoNotCall, "do-not-call entry", "do-not-call entries");
    add(dmMain.kbmAssignment->RecordCount(), "assignment", "assignments"); // the current territory's
    add(c.Calls, "call", "calls");
    // The last part is joined with " and " and the others with commas; a single part stands alone,
    // as in "with its 1 call".
    if (!parts.isEmpty()) {
        const QString last = parts.takeLast();
        text += QStringLiteral(" with its ") + (parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    }
    return text + QLatin1Char('?');
}

// Sets the caption from the application name, build date and version, fills the search popup,
// routes the search log to moLog and shows or hides the name filter page.
void TfrmMain::FormCreate()
{
    FBaseCaption = QApplication::applicationName() + FormatBuildDate(QStringLiteral(" (yyyy-mmm-dd) "))
        + FormatExeVersion(QStringLiteral("v%d.%d.%d"));
    setWindowTitle(FBaseCaption);
    BuildSearchMenu(dmMain, mnuPopSearch, [this](int tag) { TMessageBox::Guard([&] { PopMenuClick(tag); }); });
    dmMain.SearchLog = [this](const QString &line) { moLog->appendPlainText(line); };
    ShowNameFilterPage();
    // Marks a running copy; a second copy attaches to it and runs as usual.
    FMutex = std::make_unique<QSharedMemory>(QStringLiteral("Vorrel_Mutex_H2H"));
    // create fails when the segment already exists, and the window then attaches to the existing
    // one instead.
    if (!FMutex->create(1))
        FMutex->attach();
}

bool TfrmMain::HoldsFolderLock() const
{
    return FolderLock.IsLocked();
}

bool TfrmMain::TakeFolderLock()
{
    return FolderLock.TryLock();
}

// The placement is restored only on the first show; later shows only pass the event on.
void TfrmMain::showEvent(QShowEvent *event)
{
    if (!FShown) {
        FShown = true;
        bool restored = false;
        // If no placement could be restored, the window takes its design size centred on the
        // available area of its screen.
        TMessageBox::Guard([&] { restored = RestoreFormPlacement(*this, dmMain.Settings(), QStringLiteral("frmMain")); });
        if (!restored) {
            resize(DesignSize());
            if (const QScreen *s = screen())
                move(s->availableGeometry().center() - QPoint(DesignSize().width() / 2, DesignSize().height() / 2));
        }
        TMessageBox::Guard([this] { FormShow(); });
    }
    QMainWindow::showEvent(event);
}

// Connects the street-name edit button and the data module's new-term and same-term callbacks on
// first show, then checks for updates when both the flag and the setting ask for it.
void TfrmMain::FormShow()
{
    dbgSearchData->SetEditButtonField(dmMain.fldSearchDataStreetName->Index(), [this] { actAddressEdit->trigger(); });
    dmMain.OnNewSearchTerm = [this](QObject *) { AutoAddressEdit(); };
    dmMain.ConfirmSameSearchTerm = [](const QString &question) {
        return TMessageBox::Show(QStringLiteral("Vorrel Warning"), question, QMessageBox::Warning,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    if (CheckUpdatesAtShow && dmMain.CheckUpdatesAtStart())
        CheckForUpdates();
}

void TfrmMain::CheckForUpdates()
{
    // A true result from the update check opens the product website through actWebsite.
    if (ShowUpdateCheck(dmMain.ServiceAddress(QStringLiteral("UpdatePage")), this))
        actWebsite->trigger();
}

// Opens the address dialog for a newly added search term when AddressDialogForNewTerms is set.
void TfrmMain::AutoAddressEdit()
{
    if (!AddressDialogForNewTerms)
        return;
    // The dialog opens once the new row is in place, not inside its creation.
    QMetaObject::invokeMethod(
        this,
        [this] {
            bool on = false;
            // The setting is read inside Guard, and the dialog opens only if the read succeeded,
            // the setting is on and the search-data table is still inserting when the queued call
            // runs.
            if (TMessageBox::Guard([&] { on = dmMain.AutoAddressForm(); }) && on
                && dmMain.kbmSearchData->State() == TDataSetState::dsInsert)
                actAddressEdit->trigger();
        },
        Qt::QueuedConnection);
}

void TfrmMain::actAddressEditExecute()
{
    // A value the grid refuses keeps the editor, and no address dialog opens.
    if (!dbgSearchData->CommitEditor())
        return;
    TfrmAddress frmAddress(dmMain, this);
    frmAddress.OnError = [](const QString &message) { TMessageBox::ShowError(message); };
    frmAddress.exec();
}

void TfrmMain::PopMenuClick(int tag)
{
    // What is being typed is looked up, not what was there before.
    if (!dbgSearchData->CommitEditor())
        return;
    OpenLookup(dmMain, tag);
}

// The design client size plus the menu bar's height hint: with a 22-pixel menu bar, 793 x 576.
QSize TfrmMain::DesignSize() const
{
    return {kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height()};
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

// Places the top panel's children from the right edge and splits the rest between the territory
// grid and the pages.
void TfrmMain::FormResize()
{
    const QWidget *client = centralWidget();
    const int cw = client->width();
    const int ch = client->height();
    pnlTop->setGeometry(0, 0, cw, kTopPanelHeight);
    // At the design width cw = 793 the report button starts at 630, the query button at 630 - 121
    // = 509, and the name label is 509 - 4 - 153 = 352 wide.
    btnOpenReport->setGeometry(cw - 161 - 2, 2, 161, kTopPanelHeight - 4);
    btnQuerySelected->setGeometry(btnOpenReport->x() - 117 - 4, 2, 117, kTopPanelHeight - 4);
    lblTerritoryName->setGeometry(kSelectedLabelLeft, 1, std::max(btnQuerySelected->x() - 4 - kSelectedLabelLeft, 0),
                                  kTopPanelHeight - 2);
    // The territory grid widens by whatever the client exceeds the design width, between 269 and
    // 450: cw = 900 gives 376, cw = 1000 gives 476 and is cut to 450.
    const int gridWidth = std::clamp(kGridWidth + cw - kDesignClientWidth, kGridWidth, kGridMaxWidth);
    dbgTerritory->setGeometry(0, kGridTop, gridWidth, std::max(ch - kGridTop, 0));
    PageControl->setGeometry(gridWidth, kPageTop, std::max(cw - gridWidth, 0), std::max(ch - kPageTop, 0));
}

// Updates the caption with the read-only and modified marks, and the record counts.
void TfrmMain::AppEventsIdle()
{
    setWindowTitle(FBaseCaption + (HoldsFolderLock() ? QString() : QStringLiteral(" [Read-only]"))
                   + (dmMain.Modified ? QStringLiteral(" [Modified]") : QString()));
    auto browsing = [](const TMemTable *t) { return t->State() == TDataSetState::dsBrowse; };
    auto count = [](const TMemTable *t) { return QStringLiteral("(%1)").arg(t->RecordCount()); };
    // The counts of the five main tables are updated only when none of them is being edited or
    // inserted.
    if (browsing(dmMain.kbmTerritory) && browsing(dmMain.kbmSearchData) && browsing(dmMain.kbmStreet)
        && browsing(dmMain.kbmResident) && browsing(dmMain.kbmDoNotCall)) {
        lblTerritoryCount->setText(count(dmMain.kbmTerritory));
        // This label is not in a layout, so it is resized to fit a longer count itself.
        lblTerritoryCount->adjustSize();
        lblSearchCount->setText(count(dmMain.kbmSearchData));
        lblStreetCount->setText(count(dmMain.kbmStreet));
        lblResidentCount->setText(count(dmMain.kbmResident));
        lblDoNotCallCount->setText(count(dmMain.kbmDoNotCall));
    }
    if (browsing(dmMain.kbmNameFilter))
        lblNameFilterCount->setText(count(dmMain.kbmNameFilter));
}

// Shows "number - locality", with the short query date in brackets when the territory has one.
void TfrmMain::dsTerritoryDataChange()
{
    QString text = AnsiToUnicode(dmMain.fldTerritoryNumber->AsString()) + QStringLiteral(" - ")
        + AnsiToUnicode(dmMain.fldTerritoryLocality->AsString());
    if (!dmMain.fldTerritoryQueryDate->IsNull())
        text += QStringLiteral(" (") + FormatShortDate(dmMain.fldTerritoryQueryDate->AsDate()) + QLatin1Char(')');
    lblTerritoryName->setText(text);
}

// A click on a column that shows no field does nothing; otherwise the territory table is ordered
// by that field and the indicator shows ascending.
void TfrmMain::dbgTerritoryTitleClick(int column)
{
    const int field = dsTerritory->FieldOfColumn(column);
    if (field < 0)
        return;
    dmMain.kbmTerritory->SetIndexFieldNames(dmMain.kbmTerritory->Field(field).FieldName);
    dbgTerritory->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
}

// Commits each grid's open editor, then the Assignments and Calls pages, then the data module's
// pending edits; the first refusal throws EVorrelAbort so the caller stops.
void TfrmMain::PostPendingEdits()
{
    for (TDBGrid *grid : {dbgTerritory, dbgSearchData, dbgStreet, dbgResident, dbgDoNotCall, dbgNameFilter})
        if (!grid->CommitEditor())
            throw EVorrelAbort(); // the refusal was shown; nothing is saved or closed
    if (Assignments && !Assignments->CommitEditor())
        throw EVorrelAbort();
    if (Calls && !Calls->CommitEditor())
        throw EVorrelAbort();
    dmMain.PostPendingEdits();
}

// PostPendingEdits runs first and can throw before anything is disabled.
void TfrmMain::DisableUI(bool bringSearchDataToFront)
{
    PostPendingEdits();
    if (bringSearchDataToFront)
        PageControl->setCurrentWidget(tabSearch);
    // The widgets are of different types, so the list is spelled as initializer_list<QWidget *>
    // for the loop.
    for (QWidget *w : std::initializer_list<QWidget *>{PageControl, dbgTerritory, dbgSearchData, dbgStreet, dbgResident})
        w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The focus moves to the window itself, off the widgets just disabled.
    setFocus();
}

// restoreOverrideCursor undoes the one setOverrideCursor made by DisableUI; the widgets come back
// in the same set DisableUI turned off.
void TfrmMain::EnableUI()
{
    QApplication::restoreOverrideCursor();
    for (QWidget *w : std::initializer_list<QWidget *>{PageControl, dbgTerritory, dbgSearchData, dbgStreet, dbgResident})
        w->setEnabled(true);
    dbgTerritory->viewport()->update();
}

void TfrmMain::ShowNameFilterPage()
{
    bool on = false; // a setting that cannot be read counts as its default
    TMessageBox::Guard([&] { on = dmMain.FilterByName(); });
    PageControl->setTabVisible(PageControl->indexOf(tabNameFilter), on);
}

namespace {
// Pairs DisableUI with EnableUI, also when the work fails.
class TDisabledUI
{
public:
    // SearchDataInFront brings the search data page forward; PageAsItIs leaves the page and gives
    // the focus back afterwards.
    enum TPage { SearchDataInFront, PageAsItIs };
    explicit TDisabledUI(TfrmMain &form, TPage page = SearchDataInFront)
        : FForm(form), FFocus(page == PageAsItIs ? QApplication::focusWidget() : nullptr)
    {
        // If DisableUI throws, the constructor fails, no destructor runs and EnableUI is not
        // called for a UI that was never disabled.
        FForm.DisableUI(page == SearchDataInFront);
        // Lets the disabled widgets and the wait cursor be drawn before the long work begins.
        QCoreApplication::processEvents();
    }
    ~TDisabledUI()
    {
        FForm.EnableUI();
        // FFocus is a QPointer, so a widget deleted during the work reads as null and is skipped.
        if (FFocus && FFocus->isEnabled())
            FFocus->setFocus(); // where the user was, as the page is
    }

private:
    TfrmMain &FForm;
    QPointer<QWidget> FFocus;
};
} // namespace

// Runs the query for the selected territory in a status dialog, with the UI disabled, and then
// shows the search log.
void TfrmMain::actQuerySelectedExecute()
{
    {
        TDisabledUI disabled(*this);
        if (dmMain.kbmTerritory->IsEmpty())
            return; // a new row left blank was dropped by the post
        if (const QString reason = NotQueriedReason(dmMain); !reason.isEmpty()) {
            TMessageBox::Show(QApplication::applicationName(), reason, QMessageBox::Information, QMessageBox::Ok);
            return;
        }
        TfrmQueryStatus frmQueryStatus(dmMain, this);
        frmQueryStatus.OnError = [](const QString &message) { TMessageBox::ShowError(message); };
        frmQueryStatus.OnUnchanged = [](const QString &message) {
            TMessageBox::Show(QStringLiteral("Vorrel Warning"), message, QMessageBox::Warning, QMessageBox::Ok);
        };
        frmQueryStatus.OnAcceptFailures = [](const QString &question) {
            return TMessageBox::Show(QStringLiteral("Vorrel Warning"), question, QMessageBox::Warning,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes;
        };
        // The data module reaches the status dialog through QueryStatus while it runs; clearStatus
        // is declared after the dialog, so it is destroyed first and the pointer is cleared before
        // the dialog goes, also on an exception.
        dmMain.QueryStatus = &frmQueryStatus;
        struct TClearStatus
        {
            TdmMain &dm;
            ~TClearStatus() { dm.QueryStatus = nullptr; }
        } clearStatus{dmMain};
        // The log is cleared so it shows only this query's lines.
        moLog->clear();
        frmQueryStatus.exec();
    }
    // Reached only when the query dialog ran; the early returns above leave the function and keep
    // the current page.
    PageControl->setCurrentWidget(tabSearchLog);
}

void TfrmMain::actOpenReportExecute()
{
    TTerritoryReport report(dmMain);
    // The report may write its template only if this window holds the folder lock.
    report.MayWriteTemplate = TakeFolderLock();
    {
        TDisabledUI disabled(*this, TDisabledUI::PageAsItIs);
        if (dmMain.kbmTerritory->IsEmpty())
            return;
        report.CreateSelectedReport();
    }
    // The report is opened after the UI is enabled again, when the block has ended.
    ShellOpen(report.ReportFileName(), QString(), true, false);
}

void TfrmMain::actCreateAllExecute()
{
    {
        TDisabledUI disabled(*this);
        TTerritoryReport report(dmMain);
        report.MayWriteTemplate = TakeFolderLock();
        report.CreateAllReports();
    }
    // The beep and message come only if CreateAllReports returned; an exception leaves first.
    QApplication::beep();
    TMessageBox::Show(QApplication::applicationName(), QStringLiteral("Done Creating Territory Report(s)"),
                      QMessageBox::Information, QMessageBox::Ok);
}

void TfrmMain::actPhoneCallingListExecute()
{
    QString page;
    {
        TDisabledUI disabled(*this, TDisabledUI::PageAsItIs);
        if (dmMain.kbmTerritory->IsEmpty())
            return;
        // CreatePhoneCallingList returns the page that is then opened once the UI is enabled
        // again.
        page = CreatePhoneCallingList(dmMain);
    }
    ShellOpen(page, QString(), true, false);
}

void TfrmMain::actProcessDuplicatesExecute()
{
    PostPendingEdits();
    dmMain.ProcessDuplicates();
}

void TfrmMain::actAddToDoNotCallExecute()
{
    // Uses the phone number of the current resident row.
    const QString text = QStringLiteral("Add \"%1\" to Do-Not-Call List?").arg(AnsiToUnicode(dmMain.fldResidentPhone->AsString()));
    if (TMessageBox::Show(QStringLiteral("Do Not Call List"), text, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        dmMain.AddResidentToDoNotCall();
}

void TfrmMain::actSaveExecute()
{
    SaveData();
    // Refreshes the caption and counts at once instead of waiting for the next timer tick.
    AppEventsIdle();
}

// Commits the edits, takes the folder lock, asks before overwriting table files changed since
// loading, then writes only the changed tables.
void TfrmMain::SaveData()
{
    PostPendingEdits();
    // One writer per folder: while another window or vorrel-cli holds the
    // lock this window saves nothing; what they wrote is asked about below.
    TFolderLock &lock = FolderLock;
    // When the lock cannot be taken, each case throws an error ending in "nothing was saved",
    // chosen by whether the lock is in use, held by the tool, or held by another window.
    if (!lock.TryLock()) {
        if (!lock.InUse())
            throw EVorrelError(lock.InUseMessage() + QStringLiteral("; nothing was saved."));
        if (lock.HeldByTool())
            throw EVorrelError(lock.InUseText() + QStringLiteral("; nothing was saved. Save again when it has finished.\r\n")
                               + lock.LockFileAdvice());
        if (!lock.HeldByOther())
            throw EVorrelError(lock.InUseText() + QStringLiteral("; nothing was saved.\r\n") + lock.LockFileAdvice());
        throw EVorrelError(QStringLiteral("%1 is open in %2; nothing was saved.\r\n").arg(lock.Folder(), lock.HolderText())
                           + (lock.HolderHost().isEmpty() ? QStringLiteral("Close that window, then save again here.\r\n")
                                                          : QStringLiteral("Close Vorrel there, then save again here.\r\n"))
                           + lock.LockFileAdvice());
    }
    const QStringList changed = dmMain.ChangedTableFiles();
    if (!changed.isEmpty()) {
        const bool one = changed.size() == 1;
        // Two or more names are joined as "a, b and c": the last is set apart with " and ", the
        // others by commas.
        const QString names = one ? changed[0]
                                  : QStringList(changed.mid(0, changed.size() - 1)).join(QStringLiteral(", "))
                + QStringLiteral(" and ") + changed.last();
        // Who held the folder while this window could not, since it last
        // saved: they may have changed the table files.
        const QStringList others = lock.OtherHolders();
        // With no recorded holders the files are said to have been changed outside the program;
        // otherwise the holders are joined with " or ".
        const QString by = others.isEmpty() ? QStringLiteral("outside Vorrel")
                                            : QStringLiteral("by ") + others.join(QStringLiteral(" or "));
        const QString question = one ? QStringLiteral("%1 was changed %2 since it was loaded. "
                                                      "Overwrite it with the data shown here?")
                                     : QStringLiteral("%1 were changed %2 since they were loaded. "
                                                      "Overwrite them with the data shown here?");
        // No is the default and Cancel counts as No: any answer but Yes tells the user nothing was
        // saved and abandons the save through EVorrelAbort.
        if (TMessageBox::Show(QStringLiteral("Vorrel Warning"), question.arg(names, by), QMessageBox::Warning,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No)
            != QMessageBox::Yes) {
            // Otherwise the user takes the other tables for saved.
            TMessageBox::Show(QApplication::applicationName(), QString::fromLatin1(SNothingSaved),
                              QMessageBox::Information, QMessageBox::Ok);
            throw EVorrelAbort();
        }
    }
    // After the tables are written the recorded other holders are forgotten, so a later save does
    // not name them again.
    dmMain.SaveTables(changed);
    lock.ForgetOtherHolders();
}

void TfrmMain::actSettingsExecute()
{
    {
        // The settings dialog lives in its own block and is gone before the name filter tab is
        // shown or hidden from the new setting.
        TfrmSettings frmSettings(dmMain, this, SearchEngineNames(dmMain));
        frmSettings.exec();
    }
    ShowNameFilterPage();
}

void TfrmMain::actWebsiteExecute()
{
    ShellOpen(dmMain.ServiceAddress(QStringLiteral("ProductPage")));
}

void TfrmMain::actFindExecute()
{
    // The find bar is created once and docked at the bottom; later calls only open it again.
    if (!frmFind) {
        frmFind = new TfrmFind(*this);
        addDockWidget(Qt::BottomDockWidgetArea, frmFind);
    }
    frmFind->Open();
}

void TfrmMain::actAboutExecute()
{
    TfrmAbout frmAbout(dmMain.AppFolder(), this);
    frmAbout.exec();
}

// Returns whether the window may close: true when nothing is modified, or after a save on Yes or
// discarding on No; Cancel, the default, keeps it open.
bool TfrmMain::FormCloseQuery()
{
    PostPendingEdits();
    if (!dmMain.Modified)
        return true;
    QApplication::beep();
    switch (TMessageBox::Show(QStringLiteral("Vorrel Warning"),
                              QStringLiteral("The data has been modified.\r\nDo you want to SAVE your changes?"),
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        SaveData();
        return true;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    bool allowed = false;
    // Any exception, from a refused edit or a declined or failed save, leaves allowed false and
    // the close is ignored.
    TMessageBox::Guard([&] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    SaveFormPlacement(*this, dmMain.Settings(), QStringLiteral("frmMain"));
    // Marks the placement as saved so the destructor does not save it a second time.
    FPlacementSaved = true;
    event->accept();
}
