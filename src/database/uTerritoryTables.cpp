/*
 * Builds the territory database's eight in-memory tables and wires up their behaviour.
 * CreateTables adds each table's fields and indexes and links the detail tables to their master's
 * ID. It then hooks handlers: every post or delete sets Modified, and deleting a territory or
 * street first deletes the rows that hang on it. Duplicate-key errors get readable messages, and
 * new rows take dates and search-term defaults. The other methods walk all tables in the FTables
 * order, or count and delete the current territory's rows as the master links show them.
 */
#include "database/uTerritoryTables.h"
#include "database/uTextEntry.h"
#include "database/uSearchTerm.h"

#include "common/uErrors.h"
#include "common/uTextUtils.h"

#include <algorithm>

const char *const SZipEditMask = "00000\\-9999;1; ";
const char *const SPhoneEditMask = "000\\-000\\-0000;1;_";
const char *const SDuplicateTerritoryNumber = "Duplicate Territory Number:  Please enter a unique territory number";

namespace {

// Adds a field with its grid label, width and visibility. A width of 0 falls back to the string
// size, or to 10 for other types: State (ftString, size 2, width 0) gets 2, and an ftAutoInc ID
// with width 0 gets 10.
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

} // namespace

TTerritoryTables::TTerritoryTables(QObject *eventSender) : FEventSender(eventSender)
{
    CreateTables();
}

TTerritoryTables::~TTerritoryTables() = default;

void TTerritoryTables::CreateTables()
{
    kbmTerritory = new TMemTable(QStringLiteral("kbmTerritory"), &FTableOwner);
    fldTerritoryID = &addField(kbmTerritory, "ID", ftAutoInc, 0, {}, 0, false);
    fldTerritoryNumber = &addField(kbmTerritory, "Number", ftString, 10, {}, 7, true);
    fldTerritoryType = &addField(kbmTerritory, "Type", ftInteger, 0, {}, 0, false);
    fldTerritoryLocality = &addField(kbmTerritory, "Locality", ftString, 48, {}, 30, true);
    fldTerritoryQueryDate = &addField(kbmTerritory, "QueryTime", TFieldType::ftDateTime, 0, "Last Query Time", 20, true);
    fldTerritoryNotes = &addField(kbmTerritory, "Notes", ftString, 100, {}, 50, true);
    // idxNumber is unique, so posting a second territory with the same Number fails, and
    // kbmTerritoryPostError rewrites the error message.
    kbmTerritory->AddIndex("idxNumber", "Number", true);
    kbmTerritory->AddIndex("idxLocality", "Locality");
    kbmTerritory->AddIndex("idxQueryTime", "QueryTime");

    kbmSearchData = new TMemTable(QStringLiteral("kbmSearchData"), &FTableOwner);
    fldSearchDataTerrID = &addField(kbmSearchData, "TerrID", ftInteger, 0, {}, 0, false);
    fldSearchDataHouseNo = &addField(kbmSearchData, "HouseNo", ftString, 20, {}, 7, true);
    fldSearchDataStreetName = &addField(kbmSearchData, "StreetName", ftString, 50, {}, 30, true);
    fldSearchDataCity = &addField(kbmSearchData, "City", ftString, 30, {}, 20, true);
    fldSearchDataState = &addField(kbmSearchData, "State", ftString, 2, {}, 0, true);
    fldSearchDataZip = &addField(kbmSearchData, "Zip", ftString, 10, {}, 11, true);
    // The ZIP mask stores its hyphen; the Zip field's text handlers below turn a lone hyphen into
    // an empty value and shorten some texts for display.
    fldSearchDataZip->EditMask = QString::fromLatin1(SZipEditMask);
    kbmSearchData->AddIndex("idxTerrID", "TerrID;StreetName;HouseNo");
    kbmSearchData->SetIndexName("idxTerrID");

    kbmStreet = new TMemTable(QStringLiteral("kbmStreet"), &FTableOwner);
    fldStreetID = &addField(kbmStreet, "ID", ftAutoInc, 0, {}, 0, false);
    fldStreetTerrID = &addField(kbmStreet, "TerrID", ftInteger, 0, {}, 0, false);
    fldStreetName = &addField(kbmStreet, "Name", ftString, 50, "Street Name", 35, true);
    fldStreetCity = &addField(kbmStreet, "City", ftString, 25, {}, 15, true);
    fldStreetState = &addField(kbmStreet, "State", ftString, 2, {}, 0, true);
    fldStreetZip = &addField(kbmStreet, "Zip", ftString, 13, {}, 0, true);
    kbmStreet->AddIndex("idxTerrID", "TerrID;Name");
    kbmStreet->SetIndexName("idxTerrID");

    kbmResident = new TMemTable(QStringLiteral("kbmResident"), &FTableOwner);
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

    kbmDoNotCall = new TMemTable(QStringLiteral("kbmDoNotCall"), &FTableOwner);
    fldDoNotCallTerrID = &addField(kbmDoNotCall, "TerrID", ftInteger, 0, {}, 0, false);
    fldDoNotCallPhone = &addField(kbmDoNotCall, "Phone", ftString, 25, {}, 15, true);
    fldDoNotCallPhone->EditMask = QString::fromLatin1(SPhoneEditMask);
    fldDoNotCallDate = &addField(kbmDoNotCall, "Date", TFieldType::ftDate, 0, {}, 10, true);
    fldDoNotCallNotes = &addField(kbmDoNotCall, "Notes", ftString, 100, {}, 50, true);
    kbmDoNotCall->AddIndex("idxTerrID", "TerrID");
    kbmDoNotCall->AddIndex("idxPhone", "Phone", true);
    kbmDoNotCall->SetIndexName("idxTerrID");

    kbmNameFilter = new TMemTable(QStringLiteral("kbmNameFilter"), &FTableOwner);
    fldNameFilterName = &addField(kbmNameFilter, "Name", ftString, 100, {}, 50, true);
    kbmNameFilter->AddIndex("idxName", "Name", true);
    kbmNameFilter->SetIndexName("idxName");

    kbmAssignment = new TMemTable(QStringLiteral("kbmAssignment"), &FTableOwner);
    fldAssignmentID = &addField(kbmAssignment, "ID", ftAutoInc, 0, {}, 10, false);
    fldAssignmentTerrID = &addField(kbmAssignment, "TerrID", ftInteger, 0, {}, 10, false);
    fldAssignmentPublisher = &addField(kbmAssignment, "Publisher", ftString, 60, "Publisher", 25, true);
    fldAssignmentCheckedOut = &addField(kbmAssignment, "CheckedOut", TFieldType::ftDate, 0, "Checked Out", 10, true);
    fldAssignmentCheckedIn = &addField(kbmAssignment, "CheckedIn", TFieldType::ftDate, 0, "Checked In", 10, true);
    fldAssignmentNotes = &addField(kbmAssignment, "Notes", ftString, 100, {}, 40, true);
    // Newest first within a territory.
    kbmAssignment->AddIndex("idxTerrID", "TerrID;CheckedOut;ID", false, "CheckedOut;ID");
    kbmAssignment->SetIndexName("idxTerrID");
    // Each new assignment is checked out on NewRowDate: the date fixed while a file is read,
    // otherwise today.
    kbmAssignment->OnNewRecord = [this](TMemTable &) { fldAssignmentCheckedOut->SetAsDate(NewRowDate()); };
    // A row read from the file is no new check-out: it gets no date it lacks.
    kbmAssignment->NewRecordOnLoad = false;

    kbmCall = new TMemTable(QStringLiteral("kbmCall"), &FTableOwner);
    fldCallID = &addField(kbmCall, "ID", ftAutoInc, 0, {}, 10, false);
    fldCallTerrID = &addField(kbmCall, "TerrID", ftInteger, 0, {}, 10, false);
    fldCallPhone = &addField(kbmCall, "Phone", ftString, 20, {}, 15, true);
    fldCallCalled = &addField(kbmCall, "Called", TFieldType::ftDate, 0, {}, 10, true);
    fldCallPublisher = &addField(kbmCall, "Publisher", ftString, 60, {}, 25, true);
    fldCallOutcome = &addField(kbmCall, "Outcome", ftString, 20, {}, 14, true);
    fldCallNotes = &addField(kbmCall, "Notes", ftString, 100, {}, 40, true);
    // Newest first within a territory; of one day, the one recorded last first.
    kbmCall->AddIndex("idxTerrID", "TerrID;Called;ID", false, "Called;ID");
    kbmCall->SetIndexName("idxTerrID");
    kbmCall->OnNewRecord = [this](TMemTable &) { fldCallCalled->SetAsDate(NewRowDate()); };
    kbmCall->NewRecordOnLoad = false;

    // PostPendingEdits keeps this order among tables of equal depth, and FirstAllTables and
    // EmptyAllTables walk it as listed.
    FTables = {kbmTerritory, kbmSearchData, kbmStreet, kbmResident, kbmDoNotCall, kbmNameFilter, kbmAssignment, kbmCall};


    // Each detail shows only the rows whose key matches the current master's ID. Residents follow
    // the current street, and the street follows the current territory.
    kbmSearchData->SetMasterSource(kbmTerritory, "ID");
    kbmStreet->SetMasterSource(kbmTerritory, "ID");
    kbmDoNotCall->SetMasterSource(kbmTerritory, "ID");
    kbmResident->SetMasterSource(kbmStreet, "ID");
    kbmAssignment->SetMasterSource(kbmTerritory, "ID");
    kbmCall->SetMasterSource(kbmTerritory, "ID");

    for (TMemTable *t : FTables) {
        t->AfterPost = [this](TMemTable &table) { kbmDBAfterPost(table); };
        t->AfterDelete = [this](TMemTable &table) { kbmDBAfterDelete(table); };
    }
    kbmTerritory->BeforeDelete = [this](TMemTable &table) { kbmTerritoryBeforeDelete(table); };
    kbmStreet->BeforeDelete = [this](TMemTable &table) { kbmStreetBeforeDelete(table); };
    for (TMemTable *t : FTables)
        t->OnPostError = [this](TMemTable &table, QString &message) { kbmDBPostError(table, message); };
    // This is set after the loop, so it replaces the general handler for the territory table
    // rather than running beside it.
    kbmTerritory->OnPostError = [this](TMemTable &table, QString &message) { kbmTerritoryPostError(table, message); };
    kbmSearchData->BeforeInsert = [this](TMemTable &table) { kbmSearchDataBeforeInsert(table); };
    kbmSearchData->OnNewRecord = [this](TMemTable &table) { kbmSearchDataNewRecord(table); };
    kbmDoNotCall->OnNewRecord = [this](TMemTable &table) { kbmDoNotCallNewRecord(table); };

    auto setText = [this](TField &field, const QByteArray &text) { fldSetText(field, text); };
    for (TField *f : {fldTerritoryLocality, fldTerritoryNotes})
        f->OnSetText = setText;
    // A search term typed into the grid takes the one form of a term.
    auto termText = [](QByteArray (*form)(const QByteArray &)) {
        // The text is cleaned to printable ASCII before the term's form is applied. The result is
        // then entered as it stands, since there is nothing left to clean.
        return [form](TField &field, const QByteArray &text) {
            EnterText(field, form(CleanEnteredText(text, TTextRule::PrintableAscii)), TTextRule::AsTyped);
        };
    };
    fldSearchDataHouseNo->OnSetText = termText(TermHouseNo);
    fldSearchDataStreetName->OnSetText = termText(TermStreet);
    fldSearchDataCity->OnSetText = termText(TermCity);
    fldSearchDataState->OnSetText = termText(TermState);
    fldSearchDataZip->OnSetText = [this](TField &field, const QByteArray &text) { fldSearchDataZipSetText(field, text); };
    fldSearchDataZip->OnGetText = [this](const TField &field, const TValue &value) {
        return fldSearchDataZipGetText(field, value);
    };
}

// ------------------------------------------------------------- row handlers

void TTerritoryTables::kbmDBAfterPost(TMemTable &)
{
    Modified = true;
}

void TTerritoryTables::kbmDBAfterDelete(TMemTable &)
{
    Modified = true;
}

// Removes the territory's search terms, do-not-call numbers, assignments and calls, and then its
// streets. Each detail is deleted until its filtered view is empty, so only rows of this territory
// go.
void TTerritoryTables::kbmTerritoryBeforeDelete(TMemTable &)
{
    for (TMemTable *detail : {kbmSearchData, kbmDoNotCall, kbmAssignment, kbmCall}) {
        detail->First();
        while (!detail->IsEmpty())
            detail->Delete();
    }
    ClearContactData();
}

// The resident table shows only the current street's residents, so deleting until it is empty
// removes exactly those.
void TTerritoryTables::kbmStreetBeforeDelete(TMemTable &)
{
    kbmResident->First();
    while (!kbmResident->IsEmpty())
        kbmResident->Delete();
}

// Deletes every street the current territory shows. Each delete runs kbmStreetBeforeDelete, so the
// street's residents go too; search terms, do-not-call rows and the territory itself stay.
void TTerritoryTables::ClearContactData()
{
    kbmStreet->First();
    while (!kbmStreet->IsEmpty())
        kbmStreet->Delete();
}

// The territory table's one unique index is on Number, so its duplicate message speaks of the
// territory number.
void TTerritoryTables::kbmTerritoryPostError(TMemTable &, QString &message)
{
    if (message == QLatin1String(SDuplicateIndexValue))
        message = QString::fromLatin1(SDuplicateTerritoryNumber);
}

void TTerritoryTables::kbmDBPostError(TMemTable &table, QString &message)
{
    // The engine's words name neither the list nor the value; a person is
    // told where the value is already and what to do.
    if (message != QLatin1String(SDuplicateIndexValue))
        return;
    // The message is built from the violated index's key fields, skipping hidden ones such as
    // TerrID. A repeated phone on kbmDoNotCall gives "<phone>" is already on the Do Not Call list,
    // which holds each <Phone's label> only once.
    const QList<int> &key = table.DuplicateKeyFields();
    QStringList values, labels;
    for (const int f : key) {
        const TField &field = table.Field(f);
        if (!field.Visible)
            continue;
        values << field.DisplayString(field.Value());
        labels << field.Label();
    }
    QString where = QStringLiteral("the ") + table.Caption();
    if (&table == kbmDoNotCall)
        where = QStringLiteral("the Do Not Call list");
    else if (&table == kbmNameFilter)
        where = QStringLiteral("the Name Filter");
    // When every key field is hidden, the message falls back to "This row" and "value".
    const QString value = values.isEmpty() ? QStringLiteral("This row") : QLatin1Char('"') + values.join(QStringLiteral(", ")) + QLatin1Char('"');
    const QString what = labels.isEmpty() ? QStringLiteral("value") : labels.join(QStringLiteral(", "));
    message = QStringLiteral("%1 is already on %2, which holds each %3 only once.\r\n"
                             "Change the %3, or press Escape to abandon this entry.")
                  .arg(value, where, what);
}

void TTerritoryTables::kbmSearchDataBeforeInsert(TMemTable &table)
{
    // A search term needs a territory to belong to. When no territory exists at all (the total,
    // not the filtered count, is zero), a placeholder named "<unnamed>" is posted first.
    if (kbmTerritory->TotalRowCount() == 0) {
        kbmTerritory->Append();
        fldTerritoryLocality->SetAsString("<unnamed>");
        kbmTerritory->Post();
    }
    // The current territory's terms are copied so that kbmSearchDataNewRecord can take defaults
    // from them. When the territory has no terms, nothing is copied and the new row gets no
    // defaults.
    if (table.RecordCount() > 0 && kbmSearchDataCopy)
        kbmSearchDataCopy->LoadFromDataSet(table);
}

void TTerritoryTables::kbmSearchDataNewRecord(TMemTable &)
{
    // The new term takes City, State and Zip from the copy's first row. The copy is then emptied
    // and its counter reset, so each insert sees only the rows copied for it.
    if (kbmSearchDataCopy && kbmSearchDataCopy->Active() && kbmSearchDataCopy->RecordCount() > 0) {
        kbmSearchDataCopy->First();
        fldSearchDataCity->SetValue(kbmSearchDataCopy->FieldByName("City").Value());
        fldSearchDataState->SetValue(kbmSearchDataCopy->FieldByName("State").Value());
        fldSearchDataZip->SetValue(kbmSearchDataCopy->FieldByName("Zip").Value());
        kbmSearchDataCopy->EmptyTable();
        kbmSearchDataCopy->ResetAutoInc();
    }
    // This runs last, after any defaults are set, so the handler sees the new row with them filled
    // in.
    if (OnNewSearchTerm)
        OnNewSearchTerm(FEventSender);
}

void TTerritoryTables::kbmDoNotCallNewRecord(TMemTable &)
{
    fldDoNotCallDate->SetAsDate(NewRowDate());
}

void TTerritoryTables::fldSetText(TField &field, const QByteArray &text)
{
    EnterText(field, text, TTextRule::PrintableAscii);
}

void TTerritoryTables::fldSearchDataZipSetText(TField &field, const QByteArray &text)
{
    const QByteArray cleaned = CleanEnteredText(text, TTextRule::PrintableAscii);
    // A text that is only "-" is stored as empty, so a ZIP with no digits entered leaves no lone
    // hyphen in the field.
    EnterText(field, cleaned == "-" ? QByteArray("") : cleaned, TTextRule::AsTyped);
}

QByteArray TTerritoryTables::fldSearchDataZipGetText(const TField &field, const TValue &value) const
{
    const QByteArray zip = field.ValueToText(value);
    // Texts of 6 to 9 characters show only their first five: "12345-" shows as "12345". An empty
    // value, a five-character ZIP and the 10-character "12345-6789" show as stored.
    return zip.size() >= 6 && zip.size() <= 9 ? zip.left(5) : zip;
}

void TTerritoryTables::PostPendingEdits()
{
    // A detail goes before its master, whose post would otherwise end the
    // detail's edit on the way.
    auto depth = [](const TMemTable *t) {
        int d = 0;
        for (; t->Master(); t = t->Master())
            ++d;
        return d;
    };
    // depth counts master links: territory and name filter have 0, street and the other territory
    // details 1, resident 2. The stable sort, deepest first, ends residents' edits first, then the
    // depth-1 tables in FTables order, then territory and name filter.
    QList<TMemTable *> order = FTables;
    std::stable_sort(order.begin(), order.end(), [&](const TMemTable *a, const TMemTable *b) { return depth(a) > depth(b); });
    for (TMemTable *t : order)
        t->CheckBrowseMode();
}

void TTerritoryTables::FirstAllTables()
{
    for (TMemTable *t : FTables)
        t->First();
}

TTerritoryTables::TTerritoryContents TTerritoryTables::CurrentTerritoryContents() const
{
    TTerritoryContents contents;
    // With no territory row and none being inserted, every count stays zero.
    if (kbmTerritory->IsEmpty() && kbmTerritory->State() != TDataSetState::dsInsert)
        return contents;
    // The detail tables show the current territory's rows.
    contents.SearchTerms = kbmSearchData->RecordCount();
    contents.Streets = kbmStreet->RecordCount();
    contents.DoNotCall = kbmDoNotCall->RecordCount();
    contents.Calls = kbmCall->RecordCount();
    // The resident table shows one street's residents at a time. Each street's ID is therefore
    // read by row, without moving the street table, and its residents are counted through
    // DetailCount.
    for (int r = 0; r < contents.Streets; ++r)
        contents.Residents += kbmResident->DetailCount(kbmStreet->RowValue(r, fldStreetID->Index()));
    return contents;
}

void TTerritoryTables::EmptyAllTables()
{
    // Each table is emptied and its ID counter reset. Modified is then set here directly, once for
    // the whole operation.
    for (TMemTable *t : FTables) {
        t->EmptyTable();
        t->ResetAutoInc();
    }
    Modified = true;
}

