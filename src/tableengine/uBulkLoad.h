#pragma once

// Filling a table in bulk, the way table files are read: rows are appended a
// value at a time in field order, and the indexes are built once at the end.

#include "tableengine/uRowCodec.h"

#include <QCollator>

#include <vector>

class TMemTable;

class TRowWriter
{
public:
    // Leaves the table's rows in place: the caller empties it first when needed.
    explicit TRowWriter(TMemTable &table);
    // Finishes a load that Finish did not, keeping the table usable.
    ~TRowWriter();
    TRowWriter(const TRowWriter &) = delete;
    TRowWriter &operator=(const TRowWriter &) = delete;

    // Starts a row. The table's insert and new-row events run when it has any,
    // or when defaults are asked for because a value will come from AddDefault.
    void BeginRow(bool defaults = true);
    // The next field's value. Text longer than the field's size is cut to it.
    void AddNull();
    void AddText(const char *text, qsizetype length);
    // A text written in place: room for length bytes (under 254), then its end.
    char *BeginText(qsizetype length) { return FRow.BeginShortString(length); }
    void EndText(const char *end);
    void AddInteger(qint32 value);
    void AddDate(qint32 julianDay);
    void AddDateTime(qint32 julianDay, qint32 msecs);
    void AddValue(const TValue &value);
    // The value the new-row events gave the next field.
    void AddDefault();
    // Stores the row once every field has its value.
    void PostRow();

    // Rows packed elsewhere (uRowCodec.h), by threads that share no state
    // with the table: the block of malloc memory that holds them becomes the
    // table's; PostPacked stores the row whose bytes start at data in it.
    void Adopt(char *block);
    // inOrder: the row is known to sort behind the row stored before it.
    void PostPacked(char *data, bool inOrder);
    // The rows stored next are not known to keep the current order.
    void OrderBroken();
    // Whether loaded rows in the current order save the sort at the end;
    // only then is RowsInOrder worth asking.
    bool TakesRowsInOrder() const;
    // Whether packed rows sort each behind the one before in the current
    // order. Reads only the table's layout: any thread may ask during a load,
    // each with a collator of its own.
    bool RowsInOrder(const std::vector<const char *> &rows, const QCollator &collator) const;
    // Raises the auto-increment counter as stored rows with that value would.
    void RaiseAutoInc(qint64 value);
    // Whether Finish looks for repeated keys of a unique index.
    bool ChecksUniqueKeys() const;
    // A collator that compares as the table's does, for another thread.
    QCollator CollatorCopy() const;

    // Builds the indexes; fails with SDuplicateIndexValue when a unique key
    // repeats, the rows staying loaded.
    void Finish();
    // After Finish failed: which row of this load (0 the first) repeats a key.
    qint64 DuplicateRow() const;

private:
    TMemTable &FTable;
    TRowBuilder FRow;
    int FField = 0;
    bool FDefaults = false;
    bool FFinished = false;
};
