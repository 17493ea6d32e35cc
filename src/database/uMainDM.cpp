#include "database/uMainDM.h"

#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uTextUtils.h"
#include "database/uAssignments.h"
#include "tableengine/uCSVStreamFormat.h"
#include "database/uUserNotifier.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

const char *const SZipEditMask = "00000\\-9999;1; ";
const char *const SPhoneEditMask = "000\\-000\\-0000;1;_";
const char *const SDuplicateTerritoryNumber = "Duplicate Territory Number:  Please enter a unique territory number";
const char *const SFileLoadWarningCaption = "File Load Warning";
const char *const SStreetResidentNotLoaded =
    "Street/Resident Tables not loaded (Old or incorrect format)\r\nSaving the database will overwrite the old tables";

namespace {

TField &addField(TMemTable *table, const QString &name, TFieldType type, int size, const QString &label,
                 int width, bool visible)
{
    TField &f = table->AddField(name, type, size);
    f.DisplayLabel = label;
    f.DisplayWidth = width > 0 ? width : (type == TFieldType::ftString ? size : 10);
    f.Visible = visible;
    return f;
}

constexpr TFieldType ftString = TFieldType::ftString;
constexpr TFieldType ftInteger = TFieldType::ftInteger;
constexpr TFieldType ftAutoInc = TFieldType::ftAutoInc;

// Compares what is written to it with a file's bytes, keeping none of them.
class TCompareDevice : public QIODevice
{
public:
    explicit TCompareDevice(QIODevice &file) : FFile(file) { open(QIODevice::WriteOnly); }
    // Whether everything written equals the whole file.
    bool Same() const { return FSame && FFile.atEnd(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (FSame) {
            FRead.resize(size_t(length));
            FSame = FFile.read(FRead.data(), length) == length && std::memcmp(FRead.data(), data, size_t(length)) == 0;
        }
        return length;
    }

private:
    QIODevice &FFile;
    std::vector<char> FRead;
    bool FSame = true;
};

} // namespace

TdmMain::TdmMain(const QString &folder, TUserNotifier *notifier, QObject *parent)
    // Absolute: loading makes the folder the current one, and a relative name
    // would then point elsewhere (the lock and the changed-file check).
    : QObject(parent), FFolder(QDir(folder).absolutePath()), FNotifier(notifier),
      FSettings(std::make_unique<TIniFileStorage>(FFolder + QStringLiteral("/Vorrel.ini")))
{
    setObjectName(QStringLiteral("dmMain"));
    CreateTables();
}

TdmMain::~TdmMain()
{
    DataModuleDestroy();
    if (FlushSettingsOnDestroy)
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

void TdmMain::CreateTables()
{
    kbmTerritory = new TMemTable(QStringLiteral("kbmTerritory"), this);
    fldTerritoryID = &addField(kbmTerritory, "ID", ftAutoInc, 0, {}, 0, false);
    fldTerritoryNumber = &addField(kbmTerritory, "Number", ftString, 10, {}, 7, true);
    fldTerritoryType = &addField(kbmTerritory, "Type", ftInteger, 0, {}, 0, false);
    fldTerritoryLocality = &addField(kbmTerritory, "Locality", ftString, 48, {}, 30, true);
    fldTerritoryQueryDate = &addField(kbmTerritory, "QueryTime", TFieldType::ftDateTime, 0, "Last Query Time", 20, true);
    fldTerritoryNotes = &addField(kbmTerritory, "Notes", ftString, 100, {}, 50, true);
    kbmTerritory->AddIndex("idxNumber", "Number", true);
    kbmTerritory->AddIndex("idxLocality", "Locality");
    kbmTerritory->AddIndex("idxQueryTime", "QueryTime");

    kbmSearchData = new TMemTable(QStringLiteral("kbmSearchData"), this);
    fldSearchDataTerrID = &addField(kbmSearchData, "TerrID", ftInteger, 0, {}, 0, false);
    fldSearchDataHouseNo = &addField(kbmSearchData, "HouseNo", ftString, 20, {}, 7, true);
    fldSearchDataStreetName = &addField(kbmSearchData, "StreetName", ftString, 50, {}, 30, true);
    fldSearchDataCity = &addField(kbmSearchData, "City", ftString, 30, {}, 20, true);
    fldSearchDataState = &addField(kbmSearchData, "State", ftString, 2, {}, 0, true);
    fldSearchDataZip = &addField(kbmSearchData, "Zip", ftString, 10, {}, 11, true);
    fldSearchDataZip->EditMask = QString::fromLatin1(SZipEditMask);
    kbmSearchData->AddIndex("idxTerrID", "TerrID;StreetName;HouseNo");
    kbmSearchData->SetIndexName("idxTerrID");

    kbmStreet = new TMemTable(QStringLiteral("kbmStreet"), this);
    fldStreetID = &addField(kbmStreet, "ID", ftAutoInc, 0, {}, 0, false);
    fldStreetTerrID = &addField(kbmStreet, "TerrID", ftInteger, 0, {}, 0, false);
    fldStreetName = &addField(kbmStreet, "Name", ftString, 50, "Street Name", 35, true);
    fldStreetCity = &addField(kbmStreet, "City", ftString, 25, {}, 15, true);
    fldStreetState = &addField(kbmStreet, "State", ftString, 2, {}, 0, true);
    fldStreetZip = &addField(kbmStreet, "Zip", ftString, 13, {}, 0, true);
    kbmStreet->AddIndex("idxTerrID", "TerrID;Name");
    kbmStreet->SetIndexName("idxTerrID");

    kbmResident = new TMemTable(QStringLiteral("kbmResident"), this);
    fldResidentStreetID = &addField(kbmResident, "StreetID", ftInteger, 0, {}, 0, false);
    fldResidentFirstName = &addField(kbmResident, "FirstName", ftString, 40, {}, 14, true);
    fldResidentLastName = &addField(kbmResident, "LastName", ftString, 40, {}, 18, true);
    fldResidentPhone = &addField(kbmResident, "Phone", ftString, 25, {}, 15, true);
    fldResidentAltName = &addField(kbmResident, "AltName", ftString, 100, "Alternate Name(s)", 18, true);
    fldResidentStreetAddress = &addField(kbmResident, "StreetAddress", ftString, 50, "Street Address", 25, true);
    fldResidentCity = &addField(kbmResident, "City", ftString, 30, {}, 14, true);
    fldResidentState = &addField(kbmResident, "State", ftString, 2, {}, 0, true);
    fldResidentZip = &addField(kbmResident, "Zip", ftString, 13, {}, 10, true);
    kbmResident->AddIndex("idxStreetID", "StreetID;StreetAddress;LastName;FirstName");
    kbmResident->AddIndex("idxPhone", "StreetID;Phone;LastName;FirstName");
    kbmResident->SetIndexName("idxStreetID");

    kbmDoNotCall = new TMemTable(QStringLiteral("kbmDoNotCall"), this);
    fldDoNotCallTerrID = &addField(kbmDoNotCall, "TerrID", ftInteger, 0, {}, 0, false);
    fldDoNotCallPhone = &addField(kbmDoNotCall, "Phone", ftString, 25, {}, 15, true);
    fldDoNotCallPhone->EditMask = QString::fromLatin1(SPhoneEditMask);
    fldDoNotCallDate = &addField(kbmDoNotCall, "Date", TFieldType::ftDate, 0, {}, 10, true);
    fldDoNotCallNotes = &addField(kbmDoNotCall, "Notes", ftString, 100, {}, 50, true);
    kbmDoNotCall->AddIndex("idxTerrID", "TerrID");
    kbmDoNotCall->AddIndex("idxPhone", "Phone", true);
    kbmDoNotCall->SetIndexName("idxTerrID");

    kbmNameFilter = new TMemTable(QStringLiteral("kbmNameFilter"), this);
    fldNameFilterName = &addField(kbmNameFilter, "Name", ftString, 100, {}, 50, true);
    kbmNameFilter->AddIndex("idxName", "Name", true);
    kbmNameFilter->SetIndexName("idxName");

    FTableFiles = {{kbmTerritory, QStringLiteral("TerritoryTable.csv")}, {kbmSearchData, QStringLiteral("SearchDataTable.csv")},
                   {kbmStreet, QStringLiteral("StreetTable.csv")},       {kbmResident, QStringLiteral("ResidentTable.csv")},
                   {kbmDoNotCall, QStringLiteral("DoNotCallTable.csv")}, {kbmNameFilter, QStringLiteral("NameFilterTable.csv")}};
    FSixTableFiles = FTableFiles;
    CreateAssignmentTable(*this);
    FTableFiles.append({kbmAssignment, QString::fromLatin1(SAssignmentFileName)});

    for (const TTableFile &tf : FTableFiles)
        tf.Table->SetCaption(QFileInfo(tf.FileName).completeBaseName());

    kbmSearchData->SetMasterSource(kbmTerritory, "ID");
    kbmStreet->SetMasterSource(kbmTerritory, "ID");
    kbmDoNotCall->SetMasterSource(kbmTerritory, "ID");
    kbmResident->SetMasterSource(kbmStreet, "ID");

    using namespace std::placeholders;
    for (const TTableFile &tf : FTableFiles) {
        TMemTable *t = tf.Table;
        t->AfterPost = [this](TMemTable &table) { kbmDBAfterPost(table); };
        t->AfterDelete = [this](TMemTable &table) { kbmDBAfterDelete(table); };
    }
    kbmTerritory->BeforeDelete = [this](TMemTable &table) { kbmTerritoryBeforeDelete(table); };
    kbmStreet->BeforeDelete = [this](TMemTable &table) { kbmStreetBeforeDelete(table); };
    kbmTerritory->OnPostError = [this](TMemTable &table, QString &message) { kbmTerritoryPostError(table, message); };
    kbmSearchData->BeforeInsert = [this](TMemTable &table) { kbmSearchDataBeforeInsert(table); };
    kbmSearchData->OnNewRecord = [this](TMemTable &table) { kbmSearchDataNewRecord(table); };
    kbmDoNotCall->OnNewRecord = [this](TMemTable &table) { kbmDoNotCallNewRecord(table); };
    kbmDoNotCall->BeforePost = [this](TMemTable &table) { kbmDoNotCallBeforePost(table); };

    auto setText = [this](TField &field, const QByteArray &text) { fldSetText(field, text); };
    for (TField *f : {fldSearchDataHouseNo, fldSearchDataStreetName, fldSearchDataCity, fldSearchDataState,
                      fldTerritoryLocality, fldTerritoryNotes})
        f->OnSetText = setText;
    fldSearchDataZip->OnSetText = [this](TField &field, const QByteArray &text) { fldSearchDataZipSetText(field, text); };
    fldSearchDataZip->OnGetText = [this](const TField &field, const TValue &value) {
        return fldSearchDataZipGetText(field, value);
    };
}

// ------------------------------------------------------------- row handlers

void TdmMain::kbmDBAfterPost(TMemTable &)
{
    Modified = true;
}

void TdmMain::kbmDBAfterDelete(TMemTable &)
{
    Modified = true;
}

void TdmMain::kbmTerritoryBeforeDelete(TMemTable &)
{
    for (TMemTable *detail : {kbmSearchData, kbmDoNotCall, kbmAssignment}) {
        detail->First();
        while (!detail->IsEmpty())
            detail->Delete();
    }
    ClearContactData();
}

void TdmMain::kbmStreetBeforeDelete(TMemTable &)
{
    kbmResident->First();
    while (!kbmResident->IsEmpty())
        kbmResident->Delete();
}

void TdmMain::ClearContactData()
{
    kbmStreet->First();
    while (!kbmStreet->IsEmpty())
        kbmStreet->Delete();
}

void TdmMain::kbmTerritoryPostError(TMemTable &, QString &message)
{
    if (message == QLatin1String(SDuplicateIndexValue))
        message = QString::fromLatin1(SDuplicateTerritoryNumber);
}

void TdmMain::kbmSearchDataBeforeInsert(TMemTable &table)
{
    if (kbmTerritory->TotalRowCount() == 0) {
        kbmTerritory->Append();
        fldTerritoryLocality->SetAsString("<unnamed>");
        kbmTerritory->Post();
    }
    if (table.RecordCount() > 0 && kbmSearchDataCopy)
        kbmSearchDataCopy->LoadFromDataSet(table);
}

void TdmMain::kbmSearchDataNewRecord(TMemTable &)
{
    if (kbmSearchDataCopy && kbmSearchDataCopy->Active() && kbmSearchDataCopy->RecordCount() > 0) {
        kbmSearchDataCopy->First();
        fldSearchDataCity->SetValue(kbmSearchDataCopy->FieldByName("City").Value());
        fldSearchDataState->SetValue(kbmSearchDataCopy->FieldByName("State").Value());
        fldSearchDataZip->SetValue(kbmSearchDataCopy->FieldByName("Zip").Value());
        kbmSearchDataCopy->EmptyTable();
        kbmSearchDataCopy->ResetAutoInc();
    }
    if (OnNewSearchTerm)
        OnNewSearchTerm(this);
}

void TdmMain::kbmDoNotCallNewRecord(TMemTable &)
{
    fldDoNotCallDate->SetAsDate(NewRowDate());
}

void TdmMain::fldSetText(TField &field, const QByteArray &text)
{
    field.SetAsString(CleanText(text, PrintableAsciiSet()));
}

void TdmMain::fldSearchDataZipSetText(TField &field, const QByteArray &text)
{
    const QByteArray cleaned = CleanText(text, PrintableAsciiSet());
    field.SetAsString(cleaned == "-" ? QByteArray("") : cleaned);
}

QByteArray TdmMain::fldSearchDataZipGetText(const TField &field, const TValue &value) const
{
    const QByteArray zip = field.ValueToText(value);
    return zip.size() >= 6 && zip.size() <= 9 ? zip.left(5) : zip;
}

void TdmMain::PostPendingEdits()
{
    // A detail goes before its master, whose post would otherwise end the
    // detail's edit on the way.
    auto depth = [](const TMemTable *t) {
        int d = 0;
        for (; t->Master(); t = t->Master())
            ++d;
        return d;
    };
    QList<TTableFile> order = FTableFiles;
    std::stable_sort(order.begin(), order.end(),
                     [&](const TTableFile &a, const TTableFile &b) { return depth(a.Table) > depth(b.Table); });
    for (const TTableFile &tf : order)
        tf.Table->CheckBrowseMode();
}

void TdmMain::FirstAllTables()
{
    for (const TTableFile &tf : FTableFiles)
        tf.Table->First();
}

// -------------------------------------------------------------- table files

QString TdmMain::ReportsFolder() const
{
    return FFolder + QStringLiteral("/Reports/");
}

QString TdmMain::ReportTemplateFile() const
{
    return FFolder + QStringLiteral("/Report_Template.html");
}

QString TdmMain::FileNameOf(const TMemTable *table) const
{
    for (const TTableFile &tf : FTableFiles)
        if (tf.Table == table)
            return tf.FileName;
    return {};
}

QStringList TdmMain::KeptTableFiles() const
{
    QStringList names;
    for (const TTableFile &tf : FTableFiles)
        if (FKeptTables.contains(tf.Table))
            names.append(tf.FileName);
    return names;
}

QByteArray TdmMain::BuiltInReportTemplate()
{
    return ReadFileText(QStringLiteral(":/templates/Report_Template.html"));
}

bool TdmMain::WriteMissingReportTemplate() const
{
    const QString name = ReportTemplateFile();
    if (QFile::exists(name))
        return false;
    // A template cut short by a full disk would pass for the user's own.
    const QByteArray text = BuiltInReportTemplate();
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

TdmMain::TTerritoryContents TdmMain::CurrentTerritoryContents() const
{
    TTerritoryContents contents;
    if (kbmTerritory->IsEmpty() && kbmTerritory->State() != TDataSetState::dsInsert)
        return contents;
    // The detail tables show the current territory's rows.
    contents.SearchTerms = kbmSearchData->RecordCount();
    contents.Streets = kbmStreet->RecordCount();
    contents.DoNotCall = kbmDoNotCall->RecordCount();
    for (int r = 0; r < contents.Streets; ++r)
        contents.Residents += kbmResident->DetailCount(kbmStreet->RowValue(r, fldStreetID->Index()));
    return contents;
}

void TdmMain::DataModuleCreate()
{
    QDir().mkdir(ReportsFolder()); // a failure shows when a report is written
    std::exception_ptr templateError;
    try {
        WriteMissingReportTemplate();
    } catch (const EVorrelError &) {
        // The tables still load; the error is reported once they are.
        templateError = std::current_exception();
    }
    kbmSearchDataCopy = std::make_unique<TMemTable>(QStringLiteral("kbmSearchDataCopy"));
    LoadTables();
    if (templateError)
        std::rethrow_exception(templateError);
}

void TdmMain::DataModuleDestroy()
{
    kbmSearchDataCopy.reset();
}

void TdmMain::RenameOldTableFiles()
{
    for (const TTableFile &tf : TableFiles()) {
        QString old = tf.FileName;
        old.replace(QLatin1String(".csv"), QLatin1String(".cvs"));
        if (QFile::exists(old) && !QFile::exists(tf.FileName))
            QFile::rename(old, tf.FileName);
    }
}

void TdmMain::EmptyAllTables()
{
    for (const TTableFile &tf : FTableFiles) {
        tf.Table->EmptyTable();
        tf.Table->ResetAutoInc();
    }
    Modified = true;
}

void TdmMain::LoadTable(TMemTable *table)
{
    const qsizetype warned = FValueWarnings.size();
    FLoadDate = QDate::currentDate();
    const auto end = qScopeGuard([this] { FLoadDate = QDate(); });
    TCSVLoadOptions options;
    options.Threads = LoadThreads;
    if (table == kbmResident)
        options.Keep = KeepResident;
    TCSVStreamFormat::LoadFromFile(*table, FileNameOf(table), &FValueWarnings, options);
    // A file whose load stopped halfway stays kept, and so does one with a
    // value the table does not hold as the file does.
    if (FValueWarnings.size() == warned)
        FKeptTables.remove(table);
    else
        FDamagedTables.insert(table);
}

QStringList TdmMain::NotLoadedTableFiles() const
{
    QStringList names;
    for (const TTableFile &tf : FTableFiles)
        if (FKeptTables.contains(tf.Table) && !FDamagedTables.contains(tf.Table)
            && (LoadNameFilter || tf.Table != kbmNameFilter)) // a name filter not asked for is no failure
            names.append(tf.FileName);
    return names;
}

TdmMain::TFileStamp TdmMain::StampOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        return {}; // a folder in its place is no file to overwrite
    return {true, info.size(), info.lastModified()};
}

QStringList TdmMain::ChangedTableFiles()
{
    QStringList changed;
    for (const TTableFile &tf : FTableFiles) {
        const QString path = QDir(FFolder).filePath(tf.FileName);
        const TFileStamp now = StampOf(path);
        // A file gone from disk loses nothing when it is written again.
        if (!now.Exists || now == FStamps.value(tf.FileName))
            continue;
        // Another copy that saved the same tables (or a resave) wrote what
        // this save would write.
        if (!FileHolds(*tf.Table, path))
            changed.append(tf.FileName);
    }
    return changed;
}

bool TdmMain::FileHolds(TMemTable &table, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TCompareDevice compare(file);
    TCSVStreamFormat::SaveToDevice(table, compare, path);
    return compare.Same();
}

void TdmMain::LoadTables()
{
    QDir::setCurrent(FFolder);
    if (RenameOnLoad)
        RenameOldTableFiles();
    for (const TTableFile &tf : FTableFiles)
        tf.Table->Open();
    EmptyAllTables();
    // Taken before reading: a change made while the files are read counts.
    FStamps.clear();
    for (const TTableFile &tf : FTableFiles)
        FStamps.insert(tf.FileName, StampOf(tf.FileName));

    // A table file that is not loaded in full must never be lost: saving moves
    // it aside first (see SaveTables).
    auto exists = [this](const TMemTable *table) { return QFile::exists(FileNameOf(table)); };
    FKeptTables.clear();
    FDamagedTables.clear();
    FValueWarnings.clear();
    FResidentsInPart = bool(KeepResident);
    for (const TTableFile &tf : FTableFiles)
        if (QFile::exists(tf.FileName))
            FKeptTables.insert(tf.Table);
    auto reportKept = [this] {
        QStringList kept = KeptTableFiles();
        if (!LoadNameFilter)
            kept.removeAll(FileNameOf(kbmNameFilter));
        if (kept.isEmpty() || !FNotifier)
            return;
        QStringList backups;
        for (const QString &name : kept)
            backups.append(FreeBackupName(name));
        QStringList lines;
        const QStringList notLoaded = NotLoadedTableFiles();
        if (!notLoaded.isEmpty())
            lines.append(QStringLiteral("These table files were not loaded: %1").arg(notLoaded.join(QLatin1String(", "))));
        if (!FValueWarnings.isEmpty())
            lines.append(QStringLiteral("These values were not loaded as the files hold them:\r\n")
                         + FValueWarnings.join(QLatin1String("\r\n")));
        lines.append(QStringLiteral("Saving keeps their old contents as %1").arg(backups.join(QLatin1String(", "))));
        FNotifier->Warning(QString::fromLatin1(SFileLoadWarningCaption), lines.join(QLatin1String("\r\n")));
    };

    try {
        if (LoadNameFilter && exists(kbmNameFilter))
            LoadTable(kbmNameFilter);
        if (exists(kbmTerritory) && exists(kbmSearchData)) {
            LoadTable(kbmTerritory);
            LoadTable(kbmSearchData);
            if (exists(kbmDoNotCall))
                LoadTable(kbmDoNotCall);
        }
    } catch (const EVorrelError &) {
        reportKept();
        throw;
    }
    if (exists(kbmStreet) && exists(kbmResident)) {
        try {
            LoadTable(kbmStreet);
            LoadTable(kbmResident);
        } catch (const EVorrelError &e) {
            FKeptTables.insert(kbmStreet);
            FKeptTables.insert(kbmResident);
            FDamagedTables.remove(kbmStreet);
            FDamagedTables.remove(kbmResident);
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
    // Assignments belong to the territories: without them they stay on disk.
    if (exists(kbmAssignment) && exists(kbmTerritory) && exists(kbmSearchData)) {
        try {
            LoadTable(kbmAssignment);
        } catch (const EVorrelError &e) {
            FKeptTables.insert(kbmAssignment);
            FDamagedTables.remove(kbmAssignment);
            if (FNotifier)
                FNotifier->Warning(QString::fromLatin1(SFileLoadWarningCaption), e.message());
            kbmAssignment->EmptyTable();
            kbmAssignment->ResetAutoInc();
        }
    }
    kbmTerritory->SetIndexFieldNames(QStringLiteral("Number"));
    Modified = false;
    reportKept();
}

void TdmMain::SaveTables(const QStringList &overwrite)
{
    CheckSavable();
    QDir::setCurrent(FFolder);
    PostPendingEdits();
    for (const QString &name : ChangedTableFiles())
        if (!overwrite.contains(name))
            throw EVorrelError(QStringLiteral("%1 was changed outside Vorrel since it was loaded; nothing was saved").arg(name));
    for (const TTableFile &tf : FTableFiles)
        if (!NeverWritten(tf))
            SaveTableFile(tf);
    Modified = false;
}

bool TdmMain::NeverWritten(const TTableFile &tf) const
{
    // A folder that never had assignments keeps to its six files.
    return tf.Table == kbmAssignment && tf.Table->TotalRowCount() == 0 && !QFile::exists(tf.FileName);
}

void TdmMain::SaveTableFile(const TTableFile &tf)
{
    if (FKeptTables.contains(tf.Table) && QFile::exists(tf.FileName)) {
        const QString backup = FreeBackupName(tf.FileName);
        QFile file(tf.FileName);
        if (!file.rename(backup))
            throw EVorrelError(QStringLiteral("Cannot rename file \"%1\" to \"%2\". %3")
                                   .arg(tf.FileName, backup, file.errorString()));
    }
    FKeptTables.remove(tf.Table);
    TCSVStreamFormat::SaveToFile(*tf.Table, tf.FileName);
    FStamps.insert(tf.FileName, StampOf(tf.FileName));
}

TMemTable *TdmMain::TableOf(const QString &fileName) const
{
    for (const TTableFile &tf : FTableFiles)
        if (tf.FileName == fileName)
            return tf.Table;
    return nullptr;
}

void TdmMain::CheckSavable() const
{
    // Writing them would lose every resident the search did not keep.
    if (FResidentsInPart)
        throw EVorrelError(QStringLiteral("Only the residents a search needs were loaded; nothing was saved"));
}

QStringList TdmMain::SaveChangedTables()
{
    CheckSavable();
    QDir::setCurrent(FFolder);
    PostPendingEdits();
    QStringList differ, missing;
    for (const TTableFile &tf : FTableFiles) {
        if (NeverWritten(tf))
            continue;
        if (!QFile::exists(tf.FileName))
            missing.append(tf.FileName);
        else if (!FileHolds(*tf.Table, tf.FileName))
            differ.append(tf.FileName);
    }
    if (differ.isEmpty() && std::all_of(missing.cbegin(), missing.cend(), [this](const QString &name) {
            return TableOf(name)->TotalRowCount() == 0;
        })) {
        Modified = false;
        return {};
    }
    // A file that is missing is written with the others, so that tables that
    // load only in pairs find their partner.
    for (const QString &name : std::as_const(differ))
        if (StampOf(name) != FStamps.value(name))
            throw EVorrelError(QStringLiteral("%1 was changed outside Vorrel since it was loaded; nothing was saved").arg(name));
    QStringList written;
    for (const TTableFile &tf : FTableFiles) {
        if (!differ.contains(tf.FileName) && !missing.contains(tf.FileName))
            continue;
        SaveTableFile(tf);
        written.append(tf.FileName);
    }
    Modified = false;
    return written;
}
