/*
 * Owns one data folder's tables, its settings file and its table files, and runs their loading and
 * saving. DataModuleCreate writes the report template when it is missing, then LoadTables reads
 * the files. With the folder lock it finishes an interrupted save and reads once; without it, it
 * reads again until no save met the read. LoadTablesOnce fixes the order: territories and search
 * data come before the tables that depend on them, and a failed street, resident, assignment or
 * call file becomes a warning. The settings accessors keep values under fixed keys in the folder's
 * ini file, and the operations at the end hand the module to free functions.
 */
#include "database/uMainDM.h"

#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uFilesChanging.h"
#include "common/uTextUtils.h"
#include "database/uAssignments.h"
#include "database/uCalls.h"
#include "database/uDuplicates.h"
#include "database/uNameFilter.h"
#include "database/uSearchTerm.h"
#include "database/uUserNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>

const char *const SFileLoadWarningCaption = "File Load Warning";
const char *const SStreetResidentNotLoaded =
    "Street/Resident Tables not loaded (Old or incorrect format)\r\nSaving the database will overwrite the old tables";
const char *const SAssignmentFileName = "AssignmentTable.csv";
const char *const SCallFileName = "CallTable.csv";

QList<TdmMain::TTableFile> TdmMain::FolderFiles(const TTerritoryTables &t)
{
    // The third member, set only for assignments and calls, is read by the constructor as
    // OnlyWithRows, which keeps those two out of FOriginalTableFiles.
    return {{t.kbmTerritory, QStringLiteral("TerritoryTable.csv")},     {t.kbmSearchData, QStringLiteral("SearchDataTable.csv")},
            {t.kbmStreet, QStringLiteral("StreetTable.csv")},           {t.kbmResident, QStringLiteral("ResidentTable.csv")},
            {t.kbmDoNotCall, QStringLiteral("DoNotCallTable.csv")},     {t.kbmNameFilter, QStringLiteral("NameFilterTable.csv")},
            {t.kbmAssignment, QString::fromLatin1(SAssignmentFileName), true},
            {t.kbmCall, QString::fromLatin1(SCallFileName), true}};
}

TdmMain::TdmMain(const QString &folder, TUserNotifier *notifier, QObject *parent)
    // Absolute: loading makes the folder the current one, and a relative name
    // would then point elsewhere (the lock and the changed-file check).
    : QObject(parent), TTerritoryTables(this), FFolder(QDir(folder).absolutePath()), FNotifier(notifier),
      FFiles(FFolder, FolderFiles(*this)),
      FSettings(std::make_unique<TIniFileStorage>(FFolder + QStringLiteral("/Vorrel.ini")))
{
    setObjectName(QStringLiteral("dmMain"));
    for (const TTableFile &tf : FFiles.Files()) {
        // Each table is captioned with its file name without the extension: "CallTable.csv" gives
        // "CallTable".
        tf.Table->SetCaption(QFileInfo(tf.FileName).completeBaseName());
        if (!tf.OnlyWithRows)
            FOriginalTableFiles.append(tf);
    }
    // Rules that read other rows than the one posted.
    kbmDoNotCall->BeforePost = [this](TMemTable &table) { CheckDoNotCallEntry(*this, table); };
    kbmSearchData->BeforePost = [this](TMemTable &table) { CheckSameSearchTerm(*this, table, ConfirmSameSearchTerm); };
    // A typed number is checked as it leaves its cell, not first when the row is posted.
    fldDoNotCallPhone->OnSetText = [this](TField &field, const QByteArray &text) {
        // The number rule and the field size are both checked before SetAsString stores the text.
        CheckDoNotCallNumber(*this, *kbmDoNotCall, text);
        field.CheckFits(text);
        field.SetAsString(text);
    };
    InstallAssignmentRules(*this);
    InstallCallRules(*this);
    FSettings->SetBadValueReporter([this](const QString &text) {
        // Bad values are reported only when a notifier was given.
        if (FNotifier)
            FNotifier->Warning(QStringLiteral("Vorrel"), text);
    });
}

TdmMain::~TdmMain()
{
    DataModuleDestroy();
    FSettings->Flush();
}

// ------------------------------------------------------------------ settings

bool TdmMain::RemoveDuplicates() const
{
    return FSettings->ReadBool(QStringLiteral("frmMain\\RemoveDuplicates"), true);
}

void TdmMain::SetRemoveDuplicates(bool value)
{
    FSettings->WriteBool(QStringLiteral("frmMain\\RemoveDuplicates"), value);
}

bool TdmMain::FilterByName() const
{
    return FSettings->ReadBool(QStringLiteral("frmMain\\FilterByName"), false);
}

void TdmMain::SetFilterByName(bool value)
{
    FSettings->WriteBool(QStringLiteral("frmMain\\FilterByName"), value);
}

bool TdmMain::AutoAddressForm() const
{
    return FSettings->ReadBool(QStringLiteral("frmMain\\AutoAddressForm"), true);
}

void TdmMain::SetAutoAddressForm(bool value)
{
    FSettings->WriteBool(QStringLiteral("frmMain\\AutoAddressForm"), value);
}

quint8 TdmMain::ReportPhoneFilter() const
{
    // Only the low byte of the stored number is kept: a stored 300 reads as 44.
    return quint8(FSettings->ReadInteger(QStringLiteral("frmMain\\ReportPhoneFilter"), 0) & 0xFF);
}

void TdmMain::SetReportPhoneFilter(quint8 value)
{
    FSettings->WriteInteger(QStringLiteral("frmMain\\ReportPhoneFilter"), value);
}

bool TdmMain::CheckUpdatesAtStart() const
{
    return FSettings->ReadBool(QStringLiteral("frmMain\\CheckUpdatesAtStart"), true);
}

void TdmMain::SetCheckUpdatesAtStart(bool value)
{
    FSettings->WriteBool(QStringLiteral("frmMain\\CheckUpdatesAtStart"), value);
}

bool TdmMain::SearchEngineEnabled(const QString &engineName) const
{
    // One key per engine under the same section; an engine never stored counts as enabled.
    return FSettings->ReadBool(QStringLiteral("SearchEngines\\") + engineName, true);
}

void TdmMain::SetSearchEngineEnabled(const QString &engineName, bool value)
{
    FSettings->WriteBool(QStringLiteral("SearchEngines\\") + engineName, value);
}

QString TdmMain::ServiceAddress(const QString &key) const
{
    static const QHash<QString, QString> defaults = {
        {QStringLiteral("ProductPage"), QStringLiteral("https://vorrel.org/")},
        {QStringLiteral("UpdatePage"), QStringLiteral("https://vorrel.org/download/")},
        // Look-up pages opened in the browser: scheme and host.
        {QStringLiteral("UspsLookup"), QStringLiteral("https://tools.usps.com")},
        {QStringLiteral("GoogleMaps"), QStringLiteral("http://maps.google.com")},
        {QStringLiteral("BingMaps"), QStringLiteral("http://www.bing.com")},
        {QStringLiteral("YahooMaps"), QStringLiteral("http://maps.yahoo.com")},
        {QStringLiteral("MapQuest"), QStringLiteral("http://www.mapquest.com")},
        // The people-search services: host names, a port allowed ("127.0.0.1:8080"),
        // a scheme too ("https://host"); a bare host is asked over http.
        {QStringLiteral("WhitePagesHost"), QStringLiteral("https://www.whitepages.com")},
        {QStringLiteral("WhitePagesSite"), QStringLiteral("whitepages.com")},
        {QStringLiteral("SearchBugHost"), QStringLiteral("https://www.searchbug.com")},
        {QStringLiteral("AddressesHost"), QStringLiteral("https://www.addresses.com")},
        {QStringLiteral("AddressesSite"), QStringLiteral("Addresses.com")},
    };
    // Files written with the old plain-http defaults get the https ones.
    static const QHash<QString, QString> oldDefaults = {
        {QStringLiteral("UpdatePage"), QStringLiteral("http://vorrel.org/download")},
        {QStringLiteral("WhitePagesHost"), QStringLiteral("http://www.whitepages.com")},
        {QStringLiteral("SearchBugHost"), QStringLiteral("http://www.searchbug.com")},
        {QStringLiteral("AddressesHost"), QStringLiteral("http://www.addresses.com")},
    };
    // A key without a default reads as an empty string unless the file holds it.
    const QString value = FSettings->ReadString(QStringLiteral("Services\\") + key, defaults.value(key));
    const auto old = oldDefaults.constFind(key);
    if (old != oldDefaults.constEnd()) {
        QString address = value.trimmed();
        while (address.endsWith(u'/'))
            address.chop(1);
        if (!address.contains(QStringLiteral("://")))
            address.prepend(QStringLiteral("http://"));
        if (address.compare(*old, Qt::CaseInsensitive) == 0)
            return defaults.value(key);
    }
    return value;
}

// ------------------------------------------------------------ folder files

QString TdmMain::ReportsFolder() const
{
    return FFolder + QStringLiteral("/Reports/");
}

QString TdmMain::ReportTemplateFile() const
{
    return FFolder + QStringLiteral("/Report_Template.html");
}

QByteArray TdmMain::BuiltInReportTemplate()
{
    return ReadFileText(QStringLiteral(":/templates/Report_Template.html"));
}

bool TdmMain::WriteMissingReportTemplate() const
{
    const QString name = ReportTemplateFile();
    // An existing template is never overwritten; false tells the caller that nothing was written.
    if (QFile::exists(name))
        return false;
    // A template cut short by a full disk would pass for the user's own.
    const QByteArray text = BuiltInReportTemplate();
    const TFilesChanging changing;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves no template behind.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw EVorrelError(FileCreateErrorText(name, file.errorString()));
    if (file.write(text) != text.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EVorrelError(FileWriteErrorText(name, reason));
    }
    if (!file.commit())
        throw EVorrelError(FileWriteErrorText(name, file.errorString()));
    return true;
}

void TdmMain::DataModuleCreate(const TLoadOptions &options)
{
    QDir().mkdir(ReportsFolder()); // a failure shows when a report is written
    std::exception_ptr templateError;
    try {
        WriteMissingReportTemplate();
    } catch (const EVorrelError &) {
        // The tables still load; the error is reported once they are.
        templateError = std::current_exception();
    }
    // Made before LoadTables, so it exists even when loading throws.
    kbmSearchDataCopy = std::make_unique<TMemTable>(QStringLiteral("kbmSearchDataCopy"));
    LoadTables(options);
    if (templateError)
        std::rethrow_exception(templateError);
}

void TdmMain::DataModuleDestroy()
{
    kbmSearchDataCopy.reset();
}


// -------------------------------------------------------------- table files

void TdmMain::LoadTable(TMemTable *table)
{
    SetLoadDate(QDate::currentDate());
    // The load date is today only while the file is read; the guard sets it back to a null date
    // even when LoadFile throws.
    const auto end = qScopeGuard([this] { SetLoadDate(QDate()); });
    // The resident filter applies to the resident table alone; every other table is read whole.
    FFiles.LoadFile(table, FLoadOptions.Threads, table == kbmResident ? FLoadOptions.KeepResident : nullptr);
}

QStringList TdmMain::NotLoadedTableFiles() const
{
    // A name filter not asked for is no failure.
    if (FLoadOptions.LoadNameFilter)
        return FFiles.NotLoadedFiles();
    return FFiles.NotLoadedFiles({kbmNameFilter});
}

void TdmMain::ReportKeptFiles() const
{
    // A name filter file left unread by choice is dropped from the kept files, as
    // NotLoadedTableFiles drops it.
    QStringList kept = KeptTableFiles();
    if (!FLoadOptions.LoadNameFilter)
        kept.removeAll(FileNameOf(kbmNameFilter));
    // Nothing is said when no file is kept or when there is no notifier.
    if (kept.isEmpty() || !FNotifier)
        return;
    QStringList backups;
    // Each kept file is named with the backup name a save would give it.
    for (const QString &name : kept)
        backups.append(FreeBackupName(name));
    QStringList lines;
    const QStringList notLoaded = NotLoadedTableFiles();
    if (!notLoaded.isEmpty())
        lines.append(QStringLiteral("These table files were not loaded: %1").arg(notLoaded.join(QLatin1String(", "))));
    if (!ValueWarnings().isEmpty())
        lines.append(QStringLiteral("These values were not loaded as the files hold them:\r\n")
                     + ValueWarnings().join(QLatin1String("\r\n")));
    lines.append(QStringLiteral("Saving keeps their old contents as %1").arg(backups.join(QLatin1String(", "))));
    FNotifier->Warning(QString::fromLatin1(SFileLoadWarningCaption), lines.join(QLatin1String("\r\n")));
    }

void TdmMain::LoadTablesOnce(const TLoadOptions &options)
{
    // Renaming comes first so the files read below are found under their current names.
    if (options.RenameOldFiles)
        FFiles.RenameOldFiles();
    for (TMemTable *t : AllTables())
        t->Open();
    EmptyAllTables();
    // Taken before reading: a change made while the files are read counts.
    FFiles.BeginLoad(bool(options.KeepResident));
    auto exists = [this](const TMemTable *table) { return FFiles.Exists(table); };
    try {
        // Territories and search data load only as a pair, and the do-not-call table only with
        // them. A failure here is fatal: the kept files are reported before the error goes on.
        if (options.LoadNameFilter && exists(kbmNameFilter))
            LoadTable(kbmNameFilter);
        if (exists(kbmTerritory) && exists(kbmSearchData)) {
            LoadTable(kbmTerritory);
            LoadTable(kbmSearchData);
            if (exists(kbmDoNotCall))
                LoadTable(kbmDoNotCall);
        }
    } catch (const EVorrelError &) {
        ReportKeptFiles();
        throw;
    }
    if (exists(kbmStreet) && exists(kbmResident)) {
        try {
            LoadTable(kbmStreet);
            LoadTable(kbmResident);
        } catch (const EVorrelError &e) {
            // A failed street or resident file costs both. Each is marked not loaded, emptied and
            // its auto-increment reset, and the load goes on with a warning that names the place
            // when the error is a load error.
            FFiles.MarkNotLoaded(kbmStreet);
            FFiles.MarkNotLoaded(kbmResident);
            QString text = QString::fromLatin1(SStreetResidentNotLoaded);
            if (const auto *load = dynamic_cast<const EVorrelLoadError *>(&e))
                text += QStringLiteral("\r\n") + load->Place();
            if (FNotifier)
                FNotifier->Warning(QString::fromLatin1(SFileLoadWarningCaption), text);
            for (TMemTable *t : {kbmStreet, kbmResident}) {
                t->EmptyTable();
                t->ResetAutoInc();
            }
        }
    }
    // Assignments and calls belong to the territories: without them they stay on disk.
    for (TMemTable *t : {kbmAssignment, kbmCall}) {
        // Each needs its own file and both the territory and search-data files; a failed one is
        // marked, emptied and reported alone.
        if (!exists(t) || !exists(kbmTerritory) || !exists(kbmSearchData))
            continue;
        try {
            LoadTable(t);
        } catch (const EVorrelError &e) {
            FFiles.MarkNotLoaded(t);
            if (FNotifier)
                FNotifier->Warning(QString::fromLatin1(SFileLoadWarningCaption), e.message());
            t->EmptyTable();
            t->ResetAutoInc();
        }
    }
    // Territories are indexed by Number and Modified is cleared only after all files are read, so
    // the load itself does not count as a change.
    kbmTerritory->SetIndexFieldNames(QStringLiteral("Number"));
    Modified = false;
    ReportKeptFiles();
}

namespace {

// Keeps the warnings of a read that may be read again.
class TWarningsHeld : public TUserNotifier
{
public:
    // Warnings are stored in order with their captions, to be replayed to the real notifier only
    // if the read counts.
    void Warning(const QString &caption, const QString &text) override { Held.append({caption, text}); }
    QList<std::pair<QString, QString>> Held;
};

} // namespace

void TdmMain::LoadTables(const TLoadOptions &options)
{
    FLoadOptions = options;
    QDir::setCurrent(FFolder);
    if (options.HoldsLock) {
        // A save that stopped is finished or undone before anything is read.
        FFiles.RecoverSave();
        LoadTablesOnce(options);
        return;
    }
    // The writer may save while this reads: a read that met a save in
    // progress, or a file that changed under it, is read again.
    constexpr int Attempts = 8, WaitSteps = 100;
    TUserNotifier *const notifier = FNotifier;
    // The guard puts the caller's notifier back even when a read throws, since each attempt swaps
    // in its own holder.
    const auto restore = qScopeGuard([&] { FNotifier = notifier; });
    auto settled = [this] { return !FFiles.ChangedSinceLoad() && !FFiles.SavePending(); };
    auto passOn = [&](const TWarningsHeld &held) {
        FNotifier = notifier;
        if (notifier)
            for (const auto &[caption, text] : held.Held)
                notifier->Warning(caption, text);
    };
    for (int attempt = 1;; ++attempt) {
        for (int step = 0; FFiles.SavePending(); ++step) {
            if (step == WaitSteps)
                throw EVorrelError(QStringLiteral("Another Vorrel is saving the table files of %1 and has not finished; "
                                                  "nothing was read. Try again in a moment.")
                                       .arg(QDir::toNativeSeparators(FFolder)));
            QThread::msleep(100);
        }
        TWarningsHeld held;
        FNotifier = &held;
        std::exception_ptr failure;
        try {
            LoadTablesOnce(options);
        } catch (const EVorrelError &) {
            // A failed read is held rather than thrown, since a save that met the read may be the
            // cause and a later attempt may succeed.
            failure = std::current_exception();
        }
        // Only a read that no save met counts, and so do only its warnings.
        if (settled()) {
            passOn(held);
            if (failure)
                std::rethrow_exception(failure);
            return;
        }
        if (attempt < Attempts) {
            // Pauses grow with the attempt, 50, 100 and so on up to 350 ms: 1400 ms in all across
            // the first seven attempts.
            QThread::msleep(50 * attempt); // let the save finish
            continue;
        }
        // After the eighth unsettled read this error replaces whatever that read found, and its
        // warnings are dropped.
        throw EVorrelError(QStringLiteral("The table files of %1 kept changing while they were read; nothing was read. "
                                              "Try again when the other Vorrel has saved.")
                                   .arg(QDir::toNativeSeparators(FFolder)));
    }
}

void TdmMain::SaveTables(const QStringList &overwrite)
{
    QDir::setCurrent(FFolder);
    // Edits still open in a row are posted first so the files get them.
    PostPendingEdits();
    // Modified is cleared only after SaveAll returns, so a save that throws leaves it set.
    FFiles.SaveAll(overwrite);
    Modified = false;
}

QStringList TdmMain::SaveChangedTables()
{
    QDir::setCurrent(FFolder);
    PostPendingEdits();
    // Returns only the tables that SaveChanged wrote, for the caller to name.
    const QStringList written = FFiles.SaveChanged();
    Modified = false;
    return written;
}

// ---------------------------------------------------------------- operations

void TdmMain::ProcessDuplicates()
{
    ::ProcessDuplicates(*this, [this](const QString &line) { AddLogLine(line); });
}

// This and the operations around it pass the module to free functions of the same names; the ::
// prefix picks them over these members.
int TdmMain::RemoveExactDuplicates()
{
    return ::RemoveExactDuplicates(*this);
}

int TdmMain::ConsolidatePhoneDuplicates()
{
    return ::ConsolidatePhoneDuplicates(*this);
}

void TdmMain::AddResidentToDoNotCall()
{
    ::AddResidentToDoNotCall(*this);
}

bool TdmMain::MatchesNameFilter() const
{
    return ::MatchesNameFilter(*this);
}
