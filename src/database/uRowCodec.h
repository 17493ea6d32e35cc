#pragma once

// The packed row layout: per field a tag byte (0xFF: null), then for text a
// length byte (0xFE: a four-byte length follows) and the bytes, for integers
// four bytes, for dates the julian day, for date-times the julian day and the
// milliseconds of the day. Equal rows pack into equal bytes.

#include "database/uField.h"

#include <string>

constexpr qint64 MsecsPerDay = 86400000;

// A light view of one packed value, for comparing and writing without copies:
// the text bytes, or the number (integers; julian day for dates; milliseconds
// since julian day 0 for date-times).
struct TCell
{
    bool Null = true;
    const char *Text = nullptr;
    qsizetype Length = 0;
    qint64 Number = 0;
};

// The value that starts at p, of a field of that type.
TCell CellAt(const char *p, TFieldType type);
// The position behind the value that starts at p.
const char *SkipValue(const char *p, TFieldType type);
// A value as a cell (its text stays owned by value).
TCell CellOfValue(const TValue &value);
TValue ValueOfCell(const TCell &cell, TFieldType type);

class TRowBuilder
{
public:
    void Clear() { FData.clear(); }
    void AddNull() { FData.push_back(char(0xFF)); }
    void AddString(const char *text, qsizetype length);
    void AddInteger(qint32 value);
    void AddDate(qint32 julianDay);
    void AddDateTime(qint32 julianDay, qint32 msecs);
    // Text longer than the field's size is cut to it.
    void AddValue(const TField &field, const TValue &value);
    const std::string &Data() const { return FData; }

private:
    void AddRaw(const void *p, size_t n) { FData.append(static_cast<const char *>(p), n); }
    std::string FData;
};
