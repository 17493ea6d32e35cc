/*
 * Decodes stored rows into per-field cells that point into the rows' packed bytes. It also finds
 * runs of rows that share an integer key in the table's current order. Every read fills FCells
 * through Decode; the group finders build the order first and report places that ReadGroup and
 * ForEachIn walk.
 */
#include "tableengine/uRowReader.h"

#include "common/uErrors.h"

#include <algorithm>

TRowReader::TRowReader(const TMemTable &table) : FTable(table), FCells(size_t(table.FieldCount()))
{
    FTypes.reserve(size_t(table.FieldCount()));
    for (int f = 0; f < table.FieldCount(); ++f)
        FTypes.push_back(table.Field(f).DataType);
}

bool TRowReader::ReadCurrent()
{
    const TRow *row = FTable.CurrentRowPtr();
    if (!row) {
        // Default cells are null, so every accessor reports null after this.
        std::fill(FCells.begin(), FCells.end(), TCell());
        return false;
    }
    Decode(row);
    return true;
}

void TRowReader::Decode(const TRow *row)
{
    FRow = row;
    const char *p = row->Data;
    for (size_t f = 0; f < FTypes.size(); ++f) {
        // Values lie back to back, so each field's start is found by skipping the value before it.
        FCells[f] = CellAt(p, FTypes[f]);
        p = SkipValue(p, FTypes[f]);
    }
}

TMemTable::TIndex &TRowReader::IndexNamed(const QString &name) const
{
    TMemTable::TIndex *index = FTable.FindIndex(name);
    if (!index)
        throw EVorrelError(QStringLiteral("%1: Index '%2' not found").arg(FTable.objectName(), name));
    // The index is built before it is handed out, so ReadAllBy walks a complete order.
    FTable.BuildIndex(*index);
    return *index;
}

std::vector<TRowReader::TGroup> TRowReader::Groups(int field) const
{
    std::vector<TGroup> groups;
    TMemTable::TIndex &index = FTable.OrderIndex();
    const TFieldType type = FTypes[size_t(field)];
    if (index.Fields.isEmpty() || index.Fields.first() != field
        || (type != TFieldType::ftInteger && type != TFieldType::ftAutoInc))
        return groups;
    FTable.BuildIndex(index);
    // Every row is counted, null keys included, so From and To stay places in the index. Keys 1,
    // 1, null, 2 give {1, 0, 2} and {2, 3, 4}.
    qsizetype at = 0;
    index.Rows.ForEach(0, index.Rows.Size(), [&](const TRow *row) {
        const TCell c = FTable.Cell(row, field);
        if (!c.Null) {
            if (groups.empty() || groups.back().Key != c.Number)
                groups.push_back({c.Number, at, at});
            groups.back().To = at + 1;
        }
        ++at;
    });
    return groups;
}

std::optional<TRowReader::TGroup> TRowReader::Group(int field, qint64 key) const
{
    TMemTable::TIndex &index = FTable.OrderIndex();
    const TFieldType type = FTypes[size_t(field)];
    if (index.Fields.isEmpty() || index.Fields.first() != field
        || (type != TFieldType::ftInteger && type != TFieldType::ftAutoInc))
        return std::nullopt;
    const TCell keyCell = CellOfValue(TValue(int(key)));
    // Only this group is put in order when the order is built per group.
    FTable.BuildGroup(index, keyCell);
    // lo is the first row not below key and hi the first row above it. Keys 1, 1, 2, 2, 3 with key
    // 2 give 2 and 4.
    const qsizetype lo = index.Rows.PartitionPoint(
        [&](const TRow *r) { return FTable.CompareCells(FTable.Cell(r, field), keyCell, type) < 0; });
    const qsizetype hi = index.Rows.PartitionPoint(
        [&](const TRow *r) { return FTable.CompareCells(FTable.Cell(r, field), keyCell, type) <= 0; });
    return TGroup{key, lo, hi};
}
