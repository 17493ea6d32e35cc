#pragma once

// A table written as a table file (uCSVStreamFormat.h): the header of labels,
// then every row in the table's current order.

#include <QString>

class QIODevice;
class TMemTable;

// Fails naming fileName when the device takes less than it is given.
void WriteCSVTable(TMemTable &table, QIODevice &device, const QString &fileName);
