#pragma once

// Finding a text anywhere in the database: in the territories, their search
// terms, streets, residents, do-not-call entries and assignments, without
// moving a cursor.

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "tableengine/uRowReader.h"

class TTerritoryTables;
class TMemTable;
struct TRow;

// A row that holds the text, with what names it for a user.
struct TFindMatch
{
    const TMemTable *Table = nullptr; // where the text was found
    int Field = -1;                   // the first of the row's searched fields that holds it
    int TerrID = -1;
    int StreetID = -1;    // the street of a street or resident match, else -1
    int StreetPlace = -1; // that street's place among its territory's streets
    int Place = -1;       // a detail row's place among its master's rows, as the grid shows them; -1 for a territory
    QByteArray Number, Locality;
    QByteArray Street;   // the street's name; a search term's house number and street name
    QByteArray Resident; // first and last name; an assignment's publisher
    QByteArray Phone;    // of a resident or a do-not-call entry
    QByteArray Value;    // what the matching field holds
    // "ResidentTable.Phone"
    QString Where() const;
};

class TFind
{
public:
    explicit TFind(const TTerritoryTables &dm);
    ~TFind();
    TFind(const TFind &) = delete;
    TFind &operator=(const TFind &) = delete;

    // Finds text in every territory; blanks at its ends do not count, nor does
    // letter case. A text of digits (with blanks, brackets, hyphens, dots, a
    // plus or a slash) also finds the phone numbers that hold those digits in
    // a row, whatever their punctuation. Matches come by territory Number,
    // each territory's own row first, then its search terms, its streets each
    // followed by its residents, then its do-not-call entries; within a table
    // in the order its grid shows. A text that only adds to the end of the
    // one before is looked for among that one's matches.
    void Run(const QByteArray &text);
    // The same search in slices, so that typing goes on while it runs:
    // Begin, then Continue until it returns true; each call of Continue
    // works about nsecs. A change to the tables between two calls starts the
    // search again. Until it is done, Count and Match speak of no search.
    void Begin(const QByteArray &text);
    bool Continue(qint64 nsecs);
    bool Pending() const { return FPending != nullptr; }
    const QByteArray &Text() const { return FText; }
    qsizetype Count() const { return qsizetype(FParts[0].size() + FParts[1].size()); }
    // Fails once the tables have changed (Stale).
    TFindMatch Match(qsizetype i) const;
    // Whether a table changed since Run, so that the matches may be out of date.
    bool Stale() const;
    // Where a match of the run before stands after RunAgain.
    struct TRelocated
    {
        qsizetype Match = -1; // -1: no match at all
        bool Same = false;    // the same row, which still matches
    };
    // The tables changed: runs the same text again and finds the match that
    // was at place aimed: its row when it still matches, otherwise the match
    // after where it stood (before it, when forward is false), round from the
    // end to the start. Rows are told apart by identity, not by place.
    TRelocated RunAgain(qsizetype aimed, bool forward);
    // Whether a packed resident row holds text as Run looks for it: for a
    // load that keeps only the residents a search for text finds (the load option
    // KeepResident). Safe on any thread, and holds what it needs.
    std::function<bool(const char *packedRow)> ResidentHolding(const QByteArray &text) const;
    // From this many residents on, a search runs on two threads.
    qsizetype TwoThreadRows = 100000;

    // Tables in the order of the matches within a territory.
    enum TTable : quint8 { tTerritory, tSearchData, tStreet, tResident, tDoNotCall, tAssignment, tCall, tCount };

private:
    struct THit
    {
        const TRow *Street; // a street's or resident's street row, else nullptr
        const TRow *Row;
        quint32 Territory; // its place in FTerritories
        qint32 StreetPlace;
        qint32 Place;
        quint8 Table;
        quint8 Field;
    };
    struct TSearched
    {
        int Field;
        bool Phone;
    };
    class TMatcher;

    using TGroups = std::array<std::vector<TRowReader::TGroup>, tCount>;
    // The territories in order and each detail table's rows by master row.
    void PrepareAll();
    void RunAll(const TMatcher &matcher);
    void Refine(const TMatcher &matcher);
    // The next territories or matches of a search begun, for about nsecs; true when done.
    bool RunAllSlice(const TMatcher &matcher, qint64 nsecs);
    bool RefineSlice(const TMatcher &matcher, qint64 nsecs);
    // Puts the matches of the territories from..to-1 into hits, in order.
    void Scan(const TMatcher &matcher, const TGroups &groups, size_t from, size_t to, std::vector<THit> &hits) const;
    // Keeps the hits that still match.
    void Filter(const TMatcher &matcher, std::vector<THit> &hits) const;
    // The first searched field of the row that matches, or -1.
    int MatchingField(int table, const TRow *row, const TMatcher &matcher) const;
    static int MatchingField(const std::vector<int> &types, const std::vector<TSearched> &searched, const char *data,
                             const TMatcher &matcher);
    bool TwoThreads() const;
    std::array<quint64, tCount> TableChanges() const;

    const TTerritoryTables &FDM;
    std::array<const TMemTable *, tCount> FTables;
    std::array<std::vector<TSearched>, tCount> FSearched; // in field order
    std::array<std::vector<int>, tCount> FTypes;           // TFieldType of each field
    std::array<std::unique_ptr<TRowReader>, tCount> FReaders;
    QByteArray FText;
    bool FTextIsPhone = false;
    std::vector<const TRow *> FTerritories; // in Number order
    // The matches: those of the first part of the territories, then those of
    // the rest, each part found on a thread of its own.
    std::array<std::vector<THit>, 2> FParts;
    std::array<quint64, tCount> FChanges{};
    // A search begun and not done: its matcher, whether it looks among the
    // matches before, and how far it got (a territory, or a part and a match
    // with the matches kept so far).
    std::unique_ptr<TMatcher> FPending;
    bool FPendingRefine = false;
    TGroups FGroups;
    size_t FNext = 0, FPart = 0, FKept = 0;
    bool FComplete = true; // FParts holds every match of FText
};
