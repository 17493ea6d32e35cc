#pragma once

// Filling a table in bulk, the way table files are read: rows are appended a
// value at a time in field order, and the indexes are built once at the end.

#include "database/uRowCodec.h"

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
