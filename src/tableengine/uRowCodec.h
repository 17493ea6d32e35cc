#pragma once

// The packed row layout: per field a tag byte (0xFF: null), then for text a
// length byte (0xFE: a four-byte length follows) and the bytes, for integers
// four bytes, for dates the julian day, for date-times the julian day and the
// milliseconds of the day. Equal rows pack into equal bytes.

#include "tableengine/uField.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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

namespace RowCodec {
constexpr unsigned char kNullTag = 0xFF;
constexpr unsigned char kLongText = 0xFE;
} // namespace RowCodec

// The position behind the value that starts at p.
inline const char *SkipValue(const char *p, TFieldType type)
{
    const auto tag = static_cast<unsigned char>(*p);
    if (tag == RowCodec::kNullTag)
        return p + 1;
    switch (type) {
    case TFieldType::ftString:
        if (tag == RowCodec::kLongText) {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            return p + 5 + n;
        }
        return p + 1 + tag;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
        return p + 5;
    case TFieldType::ftDateTime:
        return p + 9;
    }
    return p + 1;
}

// The value that starts at p, of a field of that type.
inline TCell CellAt(const char *p, TFieldType type)
{
    TCell cell;
    const auto tag = static_cast<unsigned char>(*p);
    if (tag == RowCodec::kNullTag)
        return cell;
    cell.Null = false;
    switch (type) {
    case TFieldType::ftString:
        if (tag == RowCodec::kLongText) {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            cell.Text = p + 5;
            cell.Length = n;
        } else {
            cell.Text = p + 1;
            cell.Length = tag;
        }
        break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate: {
        qint32 v;
        std::memcpy(&v, p + 1, 4);
        cell.Number = v;
        break;
    }
    case TFieldType::ftDateTime: {
        qint32 day, ms;
        std::memcpy(&day, p + 1, 4);
        std::memcpy(&ms, p + 5, 4);
        cell.Number = qint64(day) * MsecsPerDay + ms;
        break;
    }
    }
    return cell;
}

// A value as a cell (its text stays owned by value).
TCell CellOfValue(const TValue &value);
TValue ValueOfCell(const TCell &cell, TFieldType type);

class TRowBuilder
{
public:
    void Clear() { FSize = 0; }
    void AddNull() { *Room(1) = char(0xFF); }
    void AddString(const char *text, qsizetype length);
    void AddInteger(qint32 value);
    void AddDate(qint32 julianDay);
    void AddDateTime(qint32 julianDay, qint32 msecs);
    // Text longer than the field's size is cut to it.
    void AddValue(const TField &field, const TValue &value);
    // A text written in place: room for up to 253 bytes, then where it ended,
    // cut to limit bytes.
    char *BeginShortString(qsizetype room)
    {
        FMark = FSize;
        Room(1 + size_t(room));
        return FData.data() + FMark + 1;
    }
    void EndShortString(const char *end, qsizetype limit)
    {
        const qsizetype length = std::min<qsizetype>(end - (FData.data() + FMark + 1), limit);
        FData[FMark] = char(length);
        FSize = FMark + 1 + size_t(length);
    }
    std::string_view Data() const { return {FData.data(), FSize}; }

private:
    // n more bytes at the end, to be written by the caller.
    char *Room(size_t n)
    {
        if (FSize + n > FData.size())
            FData.resize(std::max(FData.size() * 2, FSize + n + 64));
        char *at = FData.data() + FSize;
        FSize += n;
        return at;
    }
    void AddRaw(const void *p, size_t n) { std::memcpy(Room(n), p, n); }
    std::vector<char> FData; // its size is the capacity; FSize bytes are in use
    size_t FSize = 0;
    size_t FMark = 0;
};
