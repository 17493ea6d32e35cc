#pragma once

// The data module: the territory tables with the rules that join them, the
// folder's table files, and the settings. It lives for the whole run.

#include "common/uIniFile.h"
#include "database/uLoadOptions.h"
#include "database/uTableFiles.h"
#include "database/uTerritoryTables.h"

#include <QObject>

#include <functional>
#include <memory>

class TQueryProgress;
class TUserNotifier;

extern const char *const SFileLoadWarningCaption;
extern const char *const SStreetResidentNotLoaded;
extern const char *const SAssignmentFileName; // "AssignmentTable.csv"
extern const char *const SCallFileName;       // "CallTable.csv"

class TdmMain : public QObject, public TTerritoryTables
{
    Q_OBJECT

public:
    // folder: where the table files, the template and the Reports folder live;
    // the program passes its own folder.
    explicit TdmMain(const QString &folder, TUserNotifier *notifier = nullptr, QObject *parent = nullptr);
    ~TdmMain() override;

    // Creation: the Reports folder, the template file, the scratch table, LoadTables.
    void DataModuleCreate(const TLoadOptions &options = {});
    void DataModuleDestroy();

    // The folder's writer (options.HoldsLock) first completes or undoes a
    // save that stopped; a reader waits for a save in progress and reads
    // again when a file changed while it read.
    void LoadTables(const TLoadOptions &options = {});
    // Saves all eight tables. A table file changed on disk since this run loaded
    // or saved it (ChangedTableFiles) is replaced only when it is named in
    // overwrite; otherwise nothing is saved and the save fails.
    void SaveTables(const QStringList &overwrite = {});
    // Writes only the table files whose bytes would change (and then any
    // that is missing), so unchanged data keeps its files and their times;
    // a file to be written that changed on disk stops it before anything is
    // written. Returns the files written.
    QStringList SaveChangedTables();
    // Table files that changed on disk (size or modification time, or a file
    // that appeared) since this run loaded or last saved them, and that a save
    // would change: one that already holds the bytes a save would write loses
    // nothing and is left out.
    QStringList ChangedTableFiles() const { return FFiles.ChangedFiles(); }
    void RenameOldTableFiles() { FFiles.RenameOldFiles(); }

    // Duplicate processing of the current territory's residents.
    void ProcessDuplicates();
    int RemoveExactDuplicates();
    int ConsolidatePhoneDuplicates(); // expects ResidentTable ordered by idxPhone

    // Do-not-call list and name filter.
    void AddResidentToDoNotCall();
    bool MatchesNameFilter() const;

    const QString &AppFolder() const { return FFolder; }
    QString ReportsFolder() const;      // with a trailing separator
    QString ReportTemplateFile() const;
    // Writes the built-in report template when its file is missing (whole or
    // not at all); true when it wrote it.
    bool WriteMissingReportTemplate() const;
    static QByteArray BuiltInReportTemplate();

    // The search log: receives every line of AddLogLine; unset, lines go nowhere.
    std::function<void(const QString &line)> SearchLog;
    void AddLogLine(const QString &line) const
    {
        if (SearchLog)
            SearchLog(line);
    }

    // The running query is to stop at once and file nothing (Abort, the
    // dialog's close box, Escape).
    bool Aborted = false;
    // The progress display of the running query; not owned.
    TQueryProgress *QueryStatus = nullptr;

    // Settings, read from the store at the moment of use. The file is written
    // by FlushSettings and when the module is destroyed, unless the store is
    // read-only (a tool that only reads the folder).
    TIniFileStorage &Settings() { return *FSettings; }
    const TIniFileStorage &Settings() const { return *FSettings; }
    bool RemoveDuplicates() const;
    void SetRemoveDuplicates(bool value);
    bool FilterByName() const;
    void SetFilterByName(bool value);
    bool AutoAddressForm() const;
    void SetAutoAddressForm(bool value);
    quint8 ReportPhoneFilter() const; // 0 all, 1 only with a phone, 2 only without
    void SetReportPhoneFilter(quint8 value);
    // The update check at every start; off for a machine without internet.
    bool CheckUpdatesAtStart() const;
    void SetCheckUpdatesAtStart(bool value);
    bool SearchEngineEnabled(const QString &engineName) const;
    void SetSearchEngineEnabled(const QString &engineName, bool value);
    // Addresses of outside services (section "Services"), e.g. "ProductPage",
    // "WhitePagesHost"; every one has a default.
    QString ServiceAddress(const QString &key) const;
    void FlushSettings() { FSettings->Flush(); }

    TUserNotifier *Notifier() const { return FNotifier; }
    void SetNotifier(TUserNotifier *notifier) { FNotifier = notifier; }

    // The table files: the six of the original database first, then
    // AssignmentTable.csv and CallTable.csv, each written only once it exists
    // or holds rows.
    using TTableFile = TTableFiles::TTableFile;
    const QList<TTableFile> &AllTableFiles() const { return FFiles.Files(); }
    // The six files of the original database, without AssignmentTable.csv and CallTable.csv.
    const QList<TTableFile> &OriginalTableFiles() const { return FOriginalTableFiles; }
    QString FileNameOf(const TMemTable *table) const { return FFiles.FileNameOf(table); }
    // Table files that exist but were not loaded in full in this run; saving
    // first moves each of them to its first free "<name>.bak" name.
    QStringList KeptTableFiles() const { return FFiles.KeptFiles(); }
    // Of those, the ones that were not loaded at all or only in part.
    QStringList NotLoadedTableFiles() const;
    // Values the last load could not take as the files hold them (too long,
    // on a damaged line): "<file>, line N, field F: ..."; their files are kept.
    const QStringList &ValueWarnings() const { return FFiles.ValueWarnings(); }

private:
    static QList<TTableFile> FolderFiles(const TTerritoryTables &tables);
    // Loads the table from its file.
    void LoadTable(TMemTable *table);
    void LoadTablesOnce(const TLoadOptions &options);
    void ReportKeptFiles() const;

    QString FFolder;
    TUserNotifier *FNotifier;
    TTableFiles FFiles;
    QList<TTableFile> FOriginalTableFiles;
    std::unique_ptr<TIniFileStorage> FSettings;
    TLoadOptions FLoadOptions; // of the last load
};
