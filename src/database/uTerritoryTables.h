#pragma once

// The territory database's eight tables: their fields, sizes, labels,
// indexes, master/detail links and the row behaviour that belongs to the
// tables themselves (cascading deletes, defaults of new rows, the text a
// grid enters). Rules that need more than one table's rows (do-not-call
// uniqueness, assignment overlaps) are installed by the data module.

#include "tableengine/uMemTable.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Edit masks of the grids: required digits "0", optional digits "9", "\" makes
// the next character a literal; after ";" whether literals are stored and the
// character shown for an unfilled position.
extern const char *const SZipEditMask;   // "00000\-9999;1; "
extern const char *const SPhoneEditMask; // "000\-000\-0000;1;_"
extern const char *const SDuplicateTerritoryNumber;

class TTerritoryTables
{
public:
    // eventSender: the object events name as their sender (the data module).
    explicit TTerritoryTables(QObject *eventSender = nullptr);
    virtual ~TTerritoryTables();
    TTerritoryTables(const TTerritoryTables &) = delete;
    TTerritoryTables &operator=(const TTerritoryTables &) = delete;

    TMemTable *kbmTerritory;
    TMemTable *kbmSearchData;
    TMemTable *kbmStreet;
    TMemTable *kbmResident;
    TMemTable *kbmDoNotCall;
    TMemTable *kbmNameFilter;
    // Who has which territory; not one of the original six.
    TMemTable *kbmAssignment;
    // Each call's outcome by territory and number; not one of the original six.
    TMemTable *kbmCall;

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
    TField *fldCallID, *fldCallTerrID, *fldCallPhone, *fldCallCalled, *fldCallPublisher, *fldCallOutcome, *fldCallNotes;

    // The eight tables in the one order that loading, saving, emptying and
    // FirstAllTables follow.
    const QList<TMemTable *> &AllTables() const { return FTables; }

    // Set by every post or delete on any table; cleared by loading and saving.
    bool Modified = false;

    // The publisher of the call recorded last (uCalls), good while CallTable's
    // Changes() are those noted: one read of every call, not one per call recorded.
    struct TLastCallPublisher
    {
        quint64 Changes = ~quint64(0);
        QByteArray Name;
    };
    mutable TLastCallPublisher LastCallPublisher;

    // Called at the end of each new search term's defaults (the address dialog).
    std::function<void(QObject *sender)> OnNewSearchTerm;
    // Asked before a search term is posted that its territory holds already
    // (the one same-term rule, uSearchTerm); false refuses the post. Unset:
    // the term is posted without a question.
    std::function<bool(const QString &question)> ConfirmSameSearchTerm;
    // The scratch copy of the current territory's terms that a new term takes
    // its city, state and ZIP from; made by the data module's creation.
    std::unique_ptr<TMemTable> kbmSearchDataCopy;

    // Ends the edit or insert state of every table, each detail before its master.
    void PostPendingEdits();
    // Moves every table to its first row.
    void FirstAllTables();
    void EmptyAllTables();
    void ClearContactData();

    // What deleting the current territory deletes with it.
    struct TTerritoryContents
    {
        int SearchTerms = 0, Streets = 0, Residents = 0, DoNotCall = 0, Calls = 0;
    };
    TTerritoryContents CurrentTerritoryContents() const;

    // The date new rows take: today, looked up once per table load rather
    // than for every row it reads (each look-up reads the time zone again).
    QDate NewRowDate() const { return FLoadDate.isValid() ? FLoadDate : QDate::currentDate(); }
    // Set while a table file is read; an invalid date ends it.
    void SetLoadDate(const QDate &date) { FLoadDate = date; }

private:
    void CreateTables();
    void kbmDBAfterPost(TMemTable &table);
    void kbmDBAfterDelete(TMemTable &table);
    void kbmTerritoryBeforeDelete(TMemTable &table);
    void kbmStreetBeforeDelete(TMemTable &table);
    void kbmTerritoryPostError(TMemTable &table, QString &message);
    void kbmDBPostError(TMemTable &table, QString &message);
    void kbmSearchDataBeforeInsert(TMemTable &table);
    void kbmSearchDataNewRecord(TMemTable &table);
    void kbmDoNotCallNewRecord(TMemTable &table);
    void fldSetText(TField &field, const QByteArray &text);
    void fldSearchDataZipSetText(TField &field, const QByteArray &text);
    QByteArray fldSearchDataZipGetText(const TField &field, const TValue &value) const;

    QObject *FEventSender;
    QObject FTableOwner; // parent of the tables: they go with it
    QList<TMemTable *> FTables;
    QDate FLoadDate;
};
