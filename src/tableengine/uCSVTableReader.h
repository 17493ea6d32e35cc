#pragma once

// Lines of a table file into a table, one line at a time on one thread: the
// definition section and the header, the columns found by label, each row
// read straight into the table when its values stand in field order and the
// general way otherwise, the warnings named by file, line and field, and the
// file line of every row for the error that a repeated key raises at the end.

#include "tableengine/uCSVLineReader.h"
#include "tableengine/uField.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class TMemTable;
class TRowWriter;

class TCSVTableReader
{
public:
    TCSVTableReader(TMemTable &table, TRowWriter &rows, const QString &fileName, QStringList *warnings);

    // Reads one line, which stands before a line end (uCSVLineReader.h).
    void Line(const char *line, qsizetype length, qint64 lineNo);

    // Counts a row stored from the line lineNo.
    void NoteRow(qint64 lineNo)
    {
        // Rows mostly stand one per line: only where that changes is noted.
        if (FLineRuns.empty() || FLineRuns.back().LineMinusRow != lineNo - FRowCount)
            FLineRuns.push_back({FRowCount, lineNo - FRowCount});
        ++FRowCount;
    }
    // The file line of a loaded row (0 the first row loaded).
    qint64 LineOfRow(qint64 row) const;

    bool HeaderRead() const { return FHeaderRead; }
    // Whether rows are read straight in field order: the lines a parallel
    // load may parse elsewhere.
    bool Direct() const { return FDirect; }
    // Warnings past the ones named.
    qint64 MoreWarnings() const;

    // Takes a value for the direct path (CSVLine::ReadInFieldOrder).
    void Null();
    bool Text(size_t field, const CSVLine::TFileValue &v);
    bool Number(size_t field, TFieldType type, const CSVLine::TFileValue &v);

private:
    void Warn(const QString &field, const QString &what);
    void CheckLength(int field, qsizetype length);
    QString ColumnName(int column) const;
    void Header();
    bool DirectRow(const char *line);
    void Row();
    // A value of a field that is not text; false, with nothing added, when it does not convert.
    bool AddNumber(int field, const char *text, qsizetype length);

    TMemTable &FTable;
    TRowWriter &FRows;
    QString FFileName;
    QStringList *FWarnings;
    qint64 FWarningCount = 0;
    std::vector<QString> FHeaderLabels;
    std::vector<int> FSizes;
    qint64 FLineNo = 0;
    struct TLineRun
    {
        qint64 FirstRow, LineMinusRow;
    };
    std::vector<TLineRun> FLineRuns;
    qint64 FRowCount = 0;
    bool FHeaderRead = false;
    bool FInDefinition = false;
    std::vector<int> FColumns; // field of each header column, -1 when none
    bool FDirect = false;
    std::vector<TFieldType> FTypes;
    // Values that the direct path cut, named once the row is stored: a line
    // it leaves to the general way is named there.
    struct TCut
    {
        int Field;
        qsizetype Length;
    };
    std::vector<TCut> FCuts;
    std::vector<const CSVLine::TFileValue *> FFieldValues;
    std::vector<CSVLine::TFileValue> FValues;
    std::string FScratch;
    std::string FText;
};

// Hands the lines from p to end to the reader, one by one; end lies behind a
// line's line ends (or at the end of the file). lineNo counts the lines,
// failedLine is the line being read. With untilHeader it stops behind the
// header line. Returns where it stopped.
const char *ReadCSVLines(TCSVTableReader &reader, const char *p, const char *end, qint64 &lineNo, qint64 &failedLine,
                         bool untilHeader);
