#pragma once

#include <QString>

class QIODevice;
class TMemTable;

// The program's CSV table files: a header of labels, every non-null value
// quoted, "%%", "%c", "%n", "%0" escapes in texts, a trailing comma on every
// line, CR LF; dates as dd/mm/yyyy, date-times with the user's long time.
class TCSVStreamFormat
{
public:
    // Writes every row in the table's current order, whatever the master's row.
    static void SaveToDevice(TMemTable &table, QIODevice &device, const QString &fileName = QString());
    // Replaces the file only once it is written in full.
    static void SaveToFile(TMemTable &table, const QString &fileName);

    // Appends the file's rows to the table (emptied by the caller); columns are
    // found by label. Fails on a value that does not convert and, after the last
    // row, on duplicate keys of a unique index; the rows before stay loaded.
    // Errors are EVorrelLoadError, naming the file and the line.
    static void LoadFromDevice(TMemTable &table, QIODevice &device, const QString &fileName = QString());
    static void LoadFromFile(TMemTable &table, const QString &fileName);
};
