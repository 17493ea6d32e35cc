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

    // Starts a row: runs the table's insert and new-row events for the defaults.
    void BeginRow();
    // The next field's value. Text longer than the field's size is cut to it.
    void AddNull();
    void AddText(const char *text, qsizetype length);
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
    bool FFinished = false;
};
