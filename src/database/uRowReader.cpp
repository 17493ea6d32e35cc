/*
 * Decodes a table's stored rows into one TCell per field; the cells point into the row's own bytes
 * rather than copying them.
 */
#include "database/uRowReader.h"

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
        std::fill(FCells.begin(), FCells.end(), TCell());
        return false;
    }
    Decode(row);
    return true;
}

void TRowReader::Decode(const TRow *row)
{
    const char *p = row->Data;
    // Values are read in field order, because each one's position is known only after SkipValue
    // has passed the one before.
    for (size_t f = 0; f < FTypes.size(); ++f) {
        FCells[f] = CellAt(p, FTypes[f]);
        p = SkipValue(p, FTypes[f]);
    }
}
