#pragma once

// Reading stored rows a value at a time, without copies: for the table files
// and the reports, which go through many rows and want no value objects.

#include "tableengine/uMemTable.h"
#include "tableengine/uRowCodec.h"

#include <optional>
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

    // Decodes each stored row in the order of the named index, whatever the
    // table's current order.
    template <class F>
    void ReadAllBy(const QString &indexName, F f)
    {
        TMemTable::TIndex &index = IndexNamed(indexName);
        index.Rows.ForEach(0, index.Rows.Size(), [&](const TRow *row) {
            Decode(row);
            f();
        });
    }
    // A run of rows that hold one value of an integer field.
    struct TGroup
    {
        qint64 Key;
        qsizetype From, To; // places in the table's current order
    };
    // The rows of the current order by the value of the integer field it
    // starts with (a detail table's rows of each master row), in key order;
    // rows without a value are left out. Empty when the order starts with
    // another field. Built in one pass over the rows.
    std::vector<TGroup> Groups(int field) const;
    // The rows of the current order whose integer field holds key (a detail
    // table's rows of one master row), found in O(log n) without moving the
    // cursor; From == To when there are none. Unset when the order starts
    // with another field.
    std::optional<TGroup> Group(int field, qint64 key) const;
    // Decodes each row of a group and calls f() with it decoded.
    template <class F>
    void ReadGroup(const TGroup &group, F f)
    {
        FTable.OrderIndex().Rows.ForEach(group.From, group.To, [&](const TRow *row) {
            Decode(row);
            f();
        });
    }
    // Calls f(row) for the rows of a group, without decoding them. It only
    // reads, so that several threads may call it at once.
    template <class F>
    void ForEachIn(const TGroup &group, F f) const
    {
        FTable.OrderIndex().Rows.ForEach(group.From, group.To, f);
    }
    // The row decoded last. It stays valid, and Read() decodes it again,
    // while the table's Changes() stay the same.
    const TRow *Row() const { return FRow; }
    void Read(const TRow *row) { Decode(row); }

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
    TMemTable::TIndex &IndexNamed(const QString &name) const;

    const TMemTable &FTable;
    std::vector<TFieldType> FTypes;
    std::vector<TCell> FCells;
    const TRow *FRow = nullptr;
};
