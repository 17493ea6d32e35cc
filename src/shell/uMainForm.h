#pragma once

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSharedMemory;
class QTabWidget;
class QTimer;
class QToolButton;
class TAssignmentsPage;
class TCallsPage;
class TDBGrid;
class TDBNavigator;
class TDataSource;
class TdmMain;
class TfrmFind;
class TFolderLock;
class TMemTable;

// Said when a save was declined at the changed-file question.
extern const char *const SNothingSaved;

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // The lock is the folder's, held by the caller for as long as the window
    // runs (taken when the folder is free); the window asks it before it writes.
    TfrmMain(TdmMain &dm, TFolderLock &folderLock, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Runs the update check at the first show (tests switch it off).
    bool CheckUpdatesAtShow = true;
    // Lets a new search term open the address dialog when the setting says
    // so (tests that do not answer the dialog switch it off).
    bool AddressDialogForNewTerms = true;
    void CheckForUpdates();

    // Title, build date and version; the caption adds " [Modified]" to it.
    const QString &BaseCaption() const { return FBaseCaption; }

    // Open cell editors first, then the tables' edits.
    void PostPendingEdits();
    // Whether this window holds the lock of its data folder (one writer per
    // folder; a second window on the folder runs without it until the first ends).
    bool HoldsFolderLock() const;
    // The work of a long operation may show its page: the query brings
    // Search Data to the front; the report leaves the page as it is.
    void DisableUI(bool bringSearchDataToFront = true);
    void EnableUI();
    // The idle update of the caption and the counters.
    void AppEventsIdle();
    // Whether there is a territory for the actions that work on the current one.
    bool HasTerritory() const;

    TdmMain &dmMain;
    TFolderLock &FolderLock;

    QWidget *pnlTop;
    QLabel *lblSelected, *lblTerritoryName;
    QToolButton *btnQuerySelected, *btnOpenReport;
    QLabel *lblTerritoryCount, *lblSearchCount, *lblStreetCount, *lblResidentCount, *lblDoNotCallCount,
        *lblNameFilterCount;
    TDataSource *dsTerritory, *dsSearchData, *dsStreet, *dsResident, *dsDoNotCall, *dsNameFilter;
    TDBGrid *dbgTerritory, *dbgSearchData, *dbgStreet, *dbgResident, *dbgDoNotCall, *dbgNameFilter;
    TDBNavigator *navTerritory, *navSearchData, *navStreet, *navResident, *navDoNotCall, *navNameFilter;
    QTabWidget *PageControl;
    QWidget *tabSearch, *tabContacts, *tabDoNotCall, *tabSearchLog, *tabNameFilter;
    QPlainTextEdit *moLog;
    QMenu *mnuPopSearch, *mnuPopTerritory, *mnuPopDoNotCall;

    QAction *actQuerySelected, *actOpenReport, *actCreateAll, *actPhoneCallingList, *actProcessDuplicates, *actSave, *actSettings,
        *actWebsite, *actAbout, *actAddToDoNotCall, *actAddressEdit;
    QAction *actFind;
    // File > Exit: the platform's quit keys (never the query's Ctrl+Q) and Alt+F4.
    QAction *actExit;
    // Ctrl+PgDn/Ctrl+Tab and Ctrl+PgUp/Ctrl+Shift+Tab: the next or previous
    // page; F6 and Shift+F6: the focus between the territory grid and the
    // grids of the page in front.
    QAction *actNextPage, *actPriorPage, *actNextPane, *actPriorPane;
    // File > Import Search Terms..., File > Export Contact Data..., File > Import
    // Call Results... (uMainFormTransfer.cpp)
    QAction *actImportSearchTerms = nullptr, *actExportContacts = nullptr, *actImportCallResults = nullptr;
    // The find bar, made when Find is first used.
    TfrmFind *frmFind = nullptr;
    // The "Assignments" page and the check-out actions.
    TAssignmentsPage *Assignments = nullptr;
    // The "Calls" page, the Last call column and Actions > Record Call.
    TCallsPage *Calls = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void CreateActions();
    // Mnemonics come with the captions; this adds F10 and Alt alone.
    void MenusFromTheKeyboard();
    void PagesFromTheKeyboard();
    void MovePage(int step);
    void MovePane(int step);
    // The territory grid, then what takes the focus on the page in front.
    QList<QWidget *> Panes() const;
    void UpdateTerritoryActions();
    void FormCreate();
    // Holds the lock now if it is free; whether the window holds it.
    bool TakeFolderLock();
    void FormShow();
    void FormResize();
    // The window's designed size (client area and menu bar).
    QSize DesignSize() const;
    bool FormCloseQuery();
    // Saves the tables: not while vorrel-cli holds the folder, and a table
    // file changed on disk since it was loaded only after the user's Yes.
    void SaveData();
    void AutoAddressEdit();
    void dsTerritoryDataChange();
    void dbgTerritoryTitleClick(int column);
    void ShowNameFilterPage();
    // "Delete territory 104 (North Side) with its 3 search terms, ...?"
    QString TerritoryDeleteQuestion() const;
    void actQuerySelectedExecute();
    void actAddressEditExecute();
    void PopMenuClick(int tag);
    void actOpenReportExecute();
    void actCreateAllExecute();
    void actPhoneCallingListExecute();
    void actProcessDuplicatesExecute();
    void actAddToDoNotCallExecute();
    void actSaveExecute();
    void actSettingsExecute();
    void actWebsiteExecute();
    void actAboutExecute();
    void actFindExecute();
    void CreateTransferActions(QMenu *file);
    void actImportSearchTermsExecute();
    void actExportContactsExecute();
    void actImportCallResultsExecute();
    QWidget *MakeGridPage(const QString &caption, QLabel *&countLabel, TDBGrid *grid, TDBNavigator *navigator,
                          QWidget *hint = nullptr, int margin = 4);

    QString FBaseCaption;
    QString FTransferFolder; // where the last import or export was; the home folder first
    bool FShown = false;
    bool FPlacementSaved = false;
    QTimer *FIdleTimer;
    std::unique_ptr<QSharedMemory> FMutex;
};
