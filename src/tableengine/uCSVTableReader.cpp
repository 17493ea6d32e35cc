/*
 * Turns the lines of a table file into table rows on one thread. Before the header it skips a
 * version line and a definition section between its start and end markers. The first other line
 * becomes the header, whose labels are matched to fields with ASCII case ignored. Each later line
 * is first tried on the direct path, which writes values in field order straight into the
 * TRowWriter. A line that path refuses is split and mapped to fields by column instead. Warnings
 * past twenty are only counted, and row-to-line runs are kept so that LineOfRow can name the line
 * of a failing row.
 */
#include "tableengine/uCSVTableReader.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "tableengine/uBulkLoad.h"
#include "tableengine/uMemTable.h"

#include <algorithm>
#include <iterator>

using namespace CSVLine;

namespace {

// Load warnings named per file, the rest counted.
constexpr int kMaxWarnings = 20;

QString valueText(const char *text, qsizetype length)
{
    return AnsiToUnicode(QByteArray(text, length));
}

// Only A to Z are folded, so other bytes must match exactly; values of different lengths never
// match.
bool asciiEqualIgnoringCase(const TFileValue &v, const QByteArray &label)
{
    if (v.Length != label.size())
        return false;
    for (qsizetype i = 0; i < v.Length; ++i) {
        char a = v.Text[i], b = label[i];
        if (a >= 'A' && a <= 'Z')
            a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        if (a != b)
            return false;
    }
    return true;
}

bool firstValueIs(const std::vector<TFileValue> &values, const char *marker)
{
    // The marker must be the whole first value, non-null, compared byte for byte.
    return !values.empty() && !values[0].Null && values[0].Length == qsizetype(std::strlen(marker))
        && std::memcmp(values[0].Text, marker, size_t(values[0].Length)) == 0;
}

} // namespace

TCSVTableReader::TCSVTableReader(TMemTable &table, TRowWriter &rows, const QString &fileName, QStringList *warnings)
    : FTable(table), FRows(rows), FFileName(fileName), FWarnings(warnings)
{
}

qint64 TCSVTableReader::MoreWarnings() const
{
    // Example: 27 warnings counted give 7. With no warnings list nothing is counted, so this stays
    // 0.
    return std::max<qint64>(FWarningCount - kMaxWarnings, 0);
}

void TCSVTableReader::Line(const char *line, qsizetype length, qint64 lineNo)
{
    FLineNo = lineNo;
    // A line the direct path refuses falls through to the split below, so it is still read, the
    // general way.
    if (FDirect && DirectRow(line)) {
        NoteRow(FLineNo);
        return;
    }
    int damaged = -1;
    const TDamage damage = SplitLine(line, length, FValues, FScratch, damaged);
    // A damaged line is still used: its values are read as well as they can be, and the column is
    // named in a warning.
    if (damage != TDamage::None)
        Warn(ColumnName(damaged), DamageText(damage));
    // Before the header, a version line is skipped and so is every line from the definition start
    // marker through its end marker; the first other line is taken as the header.
    if (FColumns.empty() && !FHeaderRead) {
        if (FInDefinition) {
            if (firstValueIs(FValues, "@@TABLEDEF END@@"))
                FInDefinition = false;
            return;
        }
        if (firstValueIs(FValues, "@@FILE VERSION@@"))
            return;
        if (firstValueIs(FValues, "@@TABLEDEF START@@")) {
            FInDefinition = true;
            return;
        }
        Header();
        return;
    }
    Row();
}

qint64 TCSVTableReader::LineOfRow(qint64 row) const
{
    // A row outside those counted is named by the line being read now.
    if (row < 0 || row >= FRowCount)
        return FLineNo;
    const auto after = std::upper_bound(FLineRuns.begin(), FLineRuns.end(), row,
                                        [](qint64 r, const TLineRun &run) { return r < run.FirstRow; });
    return row + std::prev(after)->LineMinusRow;
}

// A value that does not reach the table as the file holds it: the file is
// named with the line and the field, and the caller keeps the file.
void TCSVTableReader::Warn(const QString &field, const QString &what)
{
    // With no warnings list nothing is counted. Past the limit the count still grows, for
    // MoreWarnings.
    if (!FWarnings || ++FWarningCount > kMaxWarnings)
        return;
    FWarnings->append(EVorrelLoadError::PlaceText(FFileName, FLineNo) + QStringLiteral(", field ") + field
                      + QStringLiteral(": ") + what);
}

void TCSVTableReader::CheckLength(int f, qsizetype length)
{
    const TField &field = FTable.Field(f);
    if (IsCut(length, field.Size))
        Warn(field.Label(),
             QStringLiteral("the value has %1 characters, the field holds %2; the rest was not loaded")
                 .arg(length)
                 .arg(field.Size));
}

QString TCSVTableReader::ColumnName(int column) const
{
    // Prefers the matched field's label, then the header's own text, then a 1-based column number.
    if (column >= 0 && size_t(column) < FColumns.size() && FColumns[size_t(column)] >= 0)
        return FTable.Field(FColumns[size_t(column)]).Label();
    if (column >= 0 && size_t(column) < FColumns.size() && !FHeaderLabels[size_t(column)].isEmpty())
        return FHeaderLabels[size_t(column)];
    return QStringLiteral("in column %1").arg(column + 1);
}

void TCSVTableReader::Header()
{
    FHeaderRead = true;
    for (const TFileValue &v : FValues) {
        int match = -1;
        // The first field whose label matches takes the column. A column that matches no field
        // maps to -1, and its values are ignored.
        for (int f = 0; f < FTable.FieldCount() && match < 0; ++f)
            if (asciiEqualIgnoringCase(v, UnicodeToAnsi(FTable.Field(f).Label())))
                match = f;
        FColumns.push_back(match);
        FHeaderLabels.push_back(valueText(v.Text, v.Length));
    }
    FFieldValues.assign(size_t(FTable.FieldCount()), nullptr);
    // Columns in field order, one per field, and no new-row events: the
    // common file, read straight into the row.
    FDirect = !FTable.BeforeInsert && !(FTable.OnNewRecord && FTable.NewRecordOnLoad)
        && FColumns.size() >= size_t(FTable.FieldCount());
    for (size_t c = 0; c < FColumns.size() && FDirect; ++c)
        FDirect = FColumns[c] == (c < size_t(FTable.FieldCount()) ? int(c) : -1);
    for (int f = 0; f < FTable.FieldCount(); ++f) {
        FTypes.push_back(FTable.Field(f).DataType);
        FSizes.push_back(FTable.Field(f).Size);
    }
}

// Reads a line in field order into the row without splitting it first; false
// for any other line, which Row() then reads: the same row either way.
bool TCSVTableReader::DirectRow(const char *line)
{
    TLineReader values(line);
    FCuts.clear();
    // No defaults are asked for, since the direct path supplies a value for every field.
    FRows.BeginRow(false);
    if (!ReadInFieldOrder(values, FTypes, *this))
        return false;
    // Cuts are warned only once the line has been fully read here, so a line handed on to Row() is
    // warned once, from there.
    for (const TCut &cut : FCuts)
        CheckLength(cut.Field, cut.Length);
    FRows.PostRow();
    return true;
}

void TCSVTableReader::Null()
{
    FRows.AddNull();
}

bool TCSVTableReader::Text(size_t f, const TFileValue &v)
{
    // The row writer is given the raw length as room, and EndText takes the decoded end.
    char *const out = FRows.BeginText(v.Length);
    char *const end = DecodeText(v, out);
    if (IsCut(end - out, FSizes[f]))
        FCuts.push_back({int(f), end - out});
    FRows.EndText(end);
    return true;
}

bool TCSVTableReader::Number(size_t f, TFieldType, const TFileValue &v)
{
    return AddNumber(int(f), v.Text, v.Length);
}

void TCSVTableReader::Row()
{
    std::fill(FFieldValues.begin(), FFieldValues.end(), nullptr);
    // Values past the header's columns are dropped, and columns the line lacks leave their fields
    // with no value.
    const size_t n = std::min(FValues.size(), FColumns.size());
    for (size_t c = 0; c < n; ++c)
        if (FColumns[c] >= 0)
            FFieldValues[size_t(FColumns[c])] = &FValues[c];
    // A field without a value here takes the new-row default.
    FRows.BeginRow(std::find(FFieldValues.begin(), FFieldValues.end(), nullptr) != FFieldValues.end());
    for (int f = 0; f < FTable.FieldCount(); ++f) {
        const TField &field = FTable.Field(f);
        const TFileValue *v = FFieldValues[size_t(f)];
        if (!v) {
            FRows.AddDefault();
            continue;
        }
        if (v->Null) {
            FRows.AddNull();
            continue;
        }
        switch (field.DataType) {
        case TFieldType::ftString:
            if (!v->Escaped) { // nothing escaped: the bytes as they stand
                CheckLength(f, v->Length);
                FRows.AddText(v->Text, v->Length);
                break;
            }
            // FText is sized to the raw length, decoded into, then shrunk to the decoded end; the
            // buffer is reused from row to row.
            FText.resize(size_t(v->Length));
            FText.resize(size_t(DecodeText(*v, FText.data()) - FText.data()));
            CheckLength(f, qsizetype(FText.size()));
            FRows.AddText(FText.data(), qsizetype(FText.size()));
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            // An empty value becomes null in AddNumber. Any other value that does not parse fails
            // the load, which LoadFromDevice reports at this line.
            if (!AddNumber(f, v->Text, v->Length))
                throw EVorrelError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                       .arg(valueText(v->Text, v->Length), field.Label()));
            break;
        case TFieldType::ftDate:
            if (!AddNumber(f, v->Text, v->Length))
                throw EVorrelError(QStringLiteral("'%1' is not a valid date").arg(valueText(v->Text, v->Length)));
            break;
        case TFieldType::ftDateTime:
            if (!AddNumber(f, v->Text, v->Length))
                throw EVorrelError(
                    QStringLiteral("'%1' is not a valid date and time").arg(valueText(v->Text, v->Length)));
            break;
        }
    }
    FRows.PostRow();
    NoteRow(FLineNo);
}

bool TCSVTableReader::AddNumber(int f, const char *text, qsizetype length)
{
    // An empty numeric value is stored as null rather than failing.
    if (length == 0) {
        FRows.AddNull();
        return true;
    }
    const char *const end = text + length;
    switch (FTypes[size_t(f)]) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
        qint32 n;
        if (!ParseInteger(text, end, n))
            return false;
        FRows.AddInteger(n);
        return true;
    }
    case TFieldType::ftDate: {
        QDate d;
        if (!ParseDate(text, end, d))
            return false;
        // Dates are stored as Julian day numbers, and date-times add the milliseconds since
        // midnight.
        FRows.AddDate(qint32(d.toJulianDay()));
        return true;
    }
    case TFieldType::ftDateTime: {
        QDate d;
        QTime t;
        if (!ParseDateTime(text, end, d, t))
            return false;
        FRows.AddDateTime(qint32(d.toJulianDay()), t.msecsSinceStartOfDay());
        return true;
    }
    // A text field has no number form, so it reports failure.
    case TFieldType::ftString: break;
    }
    return false;
}

const char *ReadCSVLines(TCSVTableReader &reader, const char *p, const char *end, qint64 &lineNo, qint64 &failedLine,
                         bool untilHeader)
{
    while (p < end) {
        // FindLineEnd is given no end bound; it relies on end lying behind a line's line ends, as
        // the caller promises.
        const char *const lineEnd = FindLineEnd(p);
        // Blank lines are not handed on, but SkipLineEnds still counts them in lineNo.
        if (lineEnd > p) {
            // Set before the line is read, so an error thrown while reading it names this line.
            failedLine = lineNo;
            reader.Line(p, lineEnd - p, lineNo);
        }
        p = SkipLineEnds(lineEnd, end, lineNo);
        if (untilHeader && reader.HeaderRead())
            break;
    }
    return p;
}
