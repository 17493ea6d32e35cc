#pragma once

// The data module: the six tables of the territory database, their rules,
// and loading and saving them as CSV files in the application folder.

#include "common/uIniFile.h"
#include "tableengine/uMemTable.h"

#include <QObject>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class TQueryProgress;
class TUserNotifier;

// Edit masks of the grids: required digits "0", optional digits "9", "\" makes
// the next character a literal; after ";" whether literals are stored and the
// character shown for an unfilled position.
extern const char *const SZipEditMask;   // "00000\-9999;1; "
extern const char *const SPhoneEditMask; // "000\-000\-0000;1;_"
extern const char *const SDuplicateTerritoryNumber;
extern const char *const SFileLoadWarningCaption;
extern const char *const SStreetResidentNotLoaded;

class TdmMain : public QObject
{
    Q_OBJECT

public:
    // folder: where the table files, the template and the Reports folder live;
    // the program passes its own folder.
    explicit TdmMain(const QString &folder, TUserNotifier *notifier = nullptr, QObject *parent = nullptr);
    ~TdmMain() override;

    // Creation: the Reports folder, the template file, the scratch table, LoadTables.
    void DataModuleCreate();
    void DataModuleDestroy();

    void LoadTables();
    // Saves all six tables. A table file changed on disk since this run loaded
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
    QStringList ChangedTableFiles();
    void EmptyAllTables();
    void RenameOldTableFiles();

    void PostPendingEdits();
    void ClearContactData();
    // What deleting the current territory deletes with it.
    struct TTerritoryContents
    {
        int SearchTerms = 0, Streets = 0, Residents = 0, DoNotCall = 0;
    };
    TTerritoryContents CurrentTerritoryContents() const;

    // Duplicate processing of the current territory's residents.
    void ProcessDuplicates();
    int RemoveExactDuplicates();
    int ConsolidatePhoneDuplicates(); // expects ResidentTable ordered by idxPhone

    // Do-not-call list and name filter.
    void AddResidentToDoNotCall();
    bool MatchesNameFilter();

    const QString &AppFolder() const { return FFolder; }
    QString ReportsFolder() const;      // with a trailing separator
    QString ReportTemplateFile() const;
    // Writes the built-in report template when its file is missing (whole or
    // not at all); true when it wrote it.
    bool WriteMissingReportTemplate() const;
    static QByteArray BuiltInReportTemplate();

    TMemTable *kbmTerritory;
    TMemTable *kbmSearchData;
    TMemTable *kbmStreet;
    TMemTable *kbmResident;
    TMemTable *kbmDoNotCall;
    TMemTable *kbmNameFilter;
    // Who has which territory (uAssignments); saved beside the six.
    TMemTable *kbmAssignment;

    TField *fldTerritoryID, *fldTerritoryNumber, *fldTerritoryType, *fldTerritoryLocality,
        *fldTerritoryQueryDate, *fldTerritoryNotes;
    TField *fldSearchDataTerrID, *fldSearchDataHouseNo, *fldSearchDataStreetName, *fldSearchDataCity,
        *fldSearchDataState, *fldSearchDataZip;
    TField *fldStreetID, *fldStreetTerrID, *fldStreetName, *fldStreetCity, *fldStreetState, *fldStreetZip;
    TField *fldResidentStreetID, *fldResidentFirstName, *fldResidentLastName, *fldResidentPhone,
        *fldResidentAltName, *fldResidentStreetAddress, *fldResidentCity, *fldResidentState, *fldResidentZip;
    TField *fldDoNotCallTerrID, *fldDoNotCallPhone, *fldDoNotCallDate, *fldDoNotCallNotes;
    TField *fldNameFilterName;
    TField *fldAssignmentID, *fldAssignmentTerrID, *fldAssignmentPublisher, *fldAssignmentCheckedOut,
        *fldAssignmentCheckedIn, *fldAssignmentNotes;

    // The search log: receives every line of AddLogLine; unset, lines go nowhere.
    std::function<void(const QString &line)> SearchLog;
    void AddLogLine(const QString &line) const
    {
        if (SearchLog)
            SearchLog(line);
    }

    // Called at the end of each new search term's defaults (the address dialog).
    std::function<void(QObject *sender)> OnNewSearchTerm;
    // The running query is to stop at once and file nothing (Abort, the
    // dialog's close box, Escape).
    bool Aborted = false;
    // The progress display of the running query; not owned.
    TQueryProgress *QueryStatus = nullptr;
    std::unique_ptr<TMemTable> kbmSearchDataCopy;
    bool Modified = false;

    // Settings, read from the store at the moment of use. The file is written
    // by FlushSettings and when the module is destroyed.
    TIniFileStorage &Settings() { return *FSettings; }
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
    // Tools that only read the folder's settings leave the file alone.
    bool FlushSettingsOnDestroy = true;
    // A tool reading a folder that another process writes renames no old
    // table files while loading.
    bool RenameOnLoad = true;
    // A command that never uses the name filter (find) leaves its file
    // unread and unnamed in the load warning; a save would keep it as a .bak.
    bool LoadNameFilter = true;
    // Threads that read a large table file: 0 one per core, 1 line by line.
    int LoadThreads = 0;
    // A search that needs only the residents holding its text (find) stores
    // no others: every line is still read and checked. The tables are then
    // for reading only, and saving them fails.
    std::function<bool(const char *packedRow)> KeepResident;

    // The date new rows take: today, looked up once per table load rather
    // than for every row it reads (each look-up reads the time zone again).
    QDate NewRowDate() const { return FLoadDate.isValid() ? FLoadDate : QDate::currentDate(); }

    TUserNotifier *Notifier() const { return FNotifier; }
    void SetNotifier(TUserNotifier *notifier) { FNotifier = notifier; }

    // The six tables with their file names, in the one order that loading,
    // saving, emptying and FirstAllTables follow; PostPendingEdits takes each
    // detail before its master.
    struct TTableFile
    {
        TMemTable *Table;
        QString FileName;
    };
    const QList<TTableFile> &TableFiles() const { return FSixTableFiles; }
    // The six and AssignmentTable.csv, which is written only once it exists
    // or holds rows, so that a folder without it stays as it was.
    const QList<TTableFile> &AllTableFiles() const { return FTableFiles; }
    QString FileNameOf(const TMemTable *table) const;
    // Moves every table to its first row.
    void FirstAllTables();
    // Table files that exist but were not loaded in full in this run; saving
    // first moves each of them to its first free "<name>.bak" name.
    QStringList KeptTableFiles() const;
    // Of those, the ones that were not loaded at all or only in part.
    QStringList NotLoadedTableFiles() const;
    // Values the last load could not take as the files hold them (too long,
    // on a damaged line): "<file>, line N, field F: ..."; their files are kept.
    const QStringList &ValueWarnings() const { return FValueWarnings; }

private:
    void CreateTables();
    bool NeverWritten(const TTableFile &tf) const;
    void CheckSavable() const;
    void kbmDBAfterPost(TMemTable &table);
    void kbmDBAfterDelete(TMemTable &table);
    void kbmTerritoryBeforeDelete(TMemTable &table);
    void kbmStreetBeforeDelete(TMemTable &table);
    void kbmTerritoryPostError(TMemTable &table, QString &message);
    void kbmSearchDataBeforeInsert(TMemTable &table);
    void kbmSearchDataNewRecord(TMemTable &table);
    void kbmDoNotCallNewRecord(TMemTable &table);
    void kbmDoNotCallBeforePost(TMemTable &table);
    void fldSetText(TField &field, const QByteArray &text);
    void fldSearchDataZipSetText(TField &field, const QByteArray &text);
    QByteArray fldSearchDataZipGetText(const TField &field, const TValue &value) const;
    // Loads the table from its file in the list of table files.
    void LoadTable(TMemTable *table);
    void SaveTableFile(const TTableFile &tf);
    TMemTable *TableOf(const QString &fileName) const;
    // Whether the file holds exactly the bytes a save of the table would write.
    static bool FileHolds(TMemTable &table, const QString &path);

    QString FFolder;
    TUserNotifier *FNotifier;
    QList<TTableFile> FTableFiles, FSixTableFiles;
    std::unique_ptr<TIniFileStorage> FSettings;
    QSet<TMemTable *> FKeptTables;
    QSet<TMemTable *> FDamagedTables; // loaded in full, with value warnings
    bool FResidentsInPart = false;   // loaded with KeepResident
    QStringList FValueWarnings;
    QDate FLoadDate; // valid while LoadTable runs
    // Each table file as this run last loaded or saved it.
    struct TFileStamp
    {
        bool Exists = false;
        qint64 Size = 0;
        QDateTime Modified;
        bool operator==(const TFileStamp &) const = default;
    };
    static TFileStamp StampOf(const QString &fileName);
    QHash<QString, TFileStamp> FStamps;
};
