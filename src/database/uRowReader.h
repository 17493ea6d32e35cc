#pragma once

// Reading stored rows a value at a time, without copies: for the table files
// and the reports, which go through many rows and want no value objects.

#include "database/uMemTable.h"
#include "database/uRowCodec.h"

#include <string_view>
#include <vector>

class TRowReader
{
public:
    explicit TRowReader(const TMemTable &table);

    // Decodes the current row; false, and every value null, without one.
    bool ReadCurrent();
    // Decodes each stored row in the table's current order, whatever the
    // master's row, and calls f() with it decoded.
    template <class F>
    void ReadAll(F f)
    {
        TMemTable::TIndex &index = FTable.OrderIndex();
        FTable.BuildIndex(index);
        index.Rows.ForEach(0, index.Rows.Size(), [&](const TRow *row) {
            Decode(row);
            f();
        });
    }

    bool Null(int field) const { return FCells[size_t(field)].Null; }
    // Empty for null.
    std::string_view Text(int field) const
    {
        const TCell &c = FCells[size_t(field)];
        return c.Null ? std::string_view() : std::string_view(c.Text, size_t(c.Length));
    }
    // Integers; the julian day of dates; milliseconds since julian day 0 of date-times.
    qint64 Number(int field) const { return FCells[size_t(field)].Number; }

private:
    void Decode(const TRow *row);

    const TMemTable &FTable;
    std::vector<TFieldType> FTypes;
    std::vector<TCell> FCells;
};
