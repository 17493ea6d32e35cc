#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TMemTable;

// How a table file is read: a file of more than one piece whose lines are in
// field order is parsed on several threads; one thread reads line by line.
struct TCSVLoadOptions
{
    int Threads = 0; // 0: one per core, at most four
    qsizetype PieceBytes = qsizetype(1) << 20;
    // For a reader that needs only some rows (a search): the rows parsed on
    // the threads that it refuses are not stored; they are read and checked
    // all the same, so errors, warnings and the auto-increment counter stay
    // as without it. Rows read line by line are all stored, and so is every
    // row of a table with a unique index, whose repeated keys must still
    // fail. Called on any thread with a packed row (uRowCodec.h).
    std::function<bool(const char *row)> Keep = nullptr;
};

// The program's CSV table files: a header of labels, every non-null value
// quoted, "%%", "%c", "%n", "%0" escapes in texts, a trailing comma on every
// line, CR LF; dates as dd/mm/yyyy, times of day as h:mm:ss AM/PM.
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
    // Errors are EVorrelLoadError, naming the file and the line. A value that
    // does not reach the table as the file holds it (longer than its field, or
    // on a line no writer makes: an unclosed quote, a quote not doubled) is
    // read as well as it can be and named in warnings: "<file>, line N, field F: ...".
    static void LoadFromDevice(TMemTable &table, QIODevice &device, const QString &fileName = QString(),
                               QStringList *warnings = nullptr, const TCSVLoadOptions &options = {});
    static void LoadFromFile(TMemTable &table, const QString &fileName, QStringList *warnings = nullptr,
                             const TCSVLoadOptions &options = {});
};
