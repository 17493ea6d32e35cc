#include "tableengine/uCSVStreamFormat.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "tableengine/uBulkLoad.h"
#include "tableengine/uMemTable.h"
#include "tableengine/uRowReader.h"

#include <QCollator>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qsizetype kFlushSize = 1 << 20;

// ------------------------------------------------------------------ writing

// Collects lines in a buffer that is written out in large pieces; values are
// written through a raw pointer into room reserved for the whole line.
class TLineWriter
{
public:
    TLineWriter(QIODevice &device, QString fileName)
        : FDevice(device), FFileName(std::move(fileName)), FBuffer(size_t(kFlushSize) * 2)
    {
    }

    // Room for n more bytes; what is written there counts once Commit gets its end.
    char *Reserve(qsizetype n)
    {
        if (FUsed + size_t(n) > FBuffer.size()) {
            Flush();
            if (size_t(n) > FBuffer.size())
                FBuffer.resize(size_t(n));
        }
        return FBuffer.data() + FUsed;
    }
    void Commit(const char *end)
    {
        FUsed = size_t(end - FBuffer.data());
        if (FUsed >= size_t(kFlushSize))
            Flush();
    }

    void Flush()
    {
        if (FUsed == 0)
            return;
        if (FDevice.write(FBuffer.data(), qint64(FUsed)) != qint64(FUsed))
            throw EVorrelError(FileWriteErrorText(FFileName, FDevice.errorString()));
        FUsed = 0;
    }

private:
    QIODevice &FDevice;
    QString FFileName;
    std::vector<char> FBuffer;
    size_t FUsed = 0;
};

// The bytes that text values escape.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'%', '\r', '\n', '\0', '"'})
        t[c] = true;
    return t;
}();

// Writes a quoted text value at p: at most 2 * length + 2 bytes.
char *putQuotedText(char *p, const char *text, qsizetype length)
{
    *p++ = '"';
    const char *run = text;
    const char *end = text + length;
    for (const char *c = text; c < end; ++c) {
        if (!kEscaped[static_cast<unsigned char>(*c)])
            continue;
        std::memcpy(p, run, size_t(c - run));
        p += c - run;
        switch (*c) {
        case '%': *p++ = '%'; *p++ = '%'; break;
        case '\r': *p++ = '%'; *p++ = 'c'; break;
        case '\n': *p++ = '%'; *p++ = 'n'; break;
        case '\0': *p++ = '%'; *p++ = '0'; break;
        default: *p++ = '"'; *p++ = '"'; break;
        }
        run = c + 1;
    }
    std::memcpy(p, run, size_t(end - run));
    p += end - run;
    *p++ = '"';
    return p;
}

char *putTwoDigits(char *p, int n)
{
    *p++ = char('0' + n / 10 % 10);
    *p++ = char('0' + n % 10);
    return p;
}

// dd/mm/yyyy, at most 24 bytes.
char *putDate(char *p, qint64 julianDay)
{
    int y, m, d;
    QDate::fromJulianDay(julianDay).getDate(&y, &m, &d);
    p = putTwoDigits(p, d);
    *p++ = '/';
    p = putTwoDigits(p, m);
    *p++ = '/';
    if (y >= 0 && y < 1000) {
        *p++ = '0';
        if (y < 100)
            *p++ = '0';
        if (y < 10)
            *p++ = '0';
    }
    return std::to_chars(p, p + 16, y).ptr;
}

// ------------------------------------------------------------------ reading

struct TSlice
{
    bool Null = true;
    const char *Text = nullptr;
    qsizetype Length = 0;
};

// What no line the program writes holds, found by splitLine in one column.
struct TDamage
{
    int Column = -1;
    const char *What = nullptr;
};

// Splits one line into values. Quoted values with doubled quotes are copied
// into scratch; all others point into the line. A quote inside a quoted value
// that is not doubled (not followed by the delimiter) is kept as part of the
// value, and a quoted value without its closing quote runs to the end of the
// line; the first such place is reported.
TDamage splitLine(const char *line, qsizetype length, std::vector<TSlice> &values, std::string &scratch)
{
    TDamage damage;
    values.clear();
    scratch.clear();
    scratch.reserve(size_t(length));
    qsizetype pos = 0;
    while (pos < length) {
        TSlice v;
        const char c = line[pos];
        if (c == '"') {
            v.Null = false;
            const qsizetype start = ++pos;
            bool doubled = false;
            bool stray = false;
            while (pos < length) {
                if (line[pos] == '"') {
                    if (pos + 1 < length && line[pos + 1] == '"') {
                        doubled = true;
                        pos += 2;
                        continue;
                    }
                    if (pos + 1 < length && line[pos + 1] != ',') {
                        stray = doubled = true; // copied out below, the quote as it stands
                        ++pos;
                        continue;
                    }
                    break;
                }
                ++pos;
            }
            if (damage.Column < 0 && (stray || pos >= length)) {
                damage.Column = int(values.size());
                damage.What = stray ? "a quote inside a quoted value is not doubled" : "a quoted value has no closing quote";
            }
            const qsizetype stop = pos;
            if (doubled) {
                const size_t at = scratch.size();
                for (qsizetype i = start; i < stop; ++i) {
                    scratch.push_back(line[i]);
                    if (line[i] == '"' && i + 1 < stop && line[i + 1] == '"')
                        ++i;
                }
                v.Text = scratch.data() + at; // scratch never reallocates: reserved to the line length
                v.Length = qsizetype(scratch.size() - at);
            } else {
                v.Text = line + start;
                v.Length = stop - start;
            }
            pos += 2; // the closing quote and the delimiter behind it
        } else if (c == ',') {
            ++pos;
        } else {
            v.Null = false;
            const qsizetype start = pos;
            const void *comma = std::memchr(line + pos, ',', size_t(length - pos));
            pos = comma ? static_cast<const char *>(comma) - line : length;
            v.Text = line + start;
            v.Length = pos - start;
            ++pos;
        }
        values.push_back(v);
    }
    return damage;
}

void unescapeText(const TSlice &v, std::string &out)
{
    out.clear();
    const char *p = v.Text;
    const char *end = v.Text + v.Length;
    while (p < end) {
        const void *pct = std::memchr(p, '%', size_t(end - p));
        if (!pct) {
            out.append(p, size_t(end - p));
            break;
        }
        const char *at = static_cast<const char *>(pct);
        out.append(p, size_t(at - p));
        if (at + 1 >= end)
            break; // a percent sign at the very end is dropped
        switch (at[1]) {
        case '%': out.push_back('%'); break;
        case '0': out.push_back('\0'); break;
        case 'c': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        default: out.push_back(at[1]); break; // never written by the program: keep the character
        }
        p = at + 2;
    }
}

// unescapeText over the bytes from begin to end, written over them; returns the new end.
char *unescapeInPlace(char *begin, char *end)
{
    char *o = begin;
    for (char *i = begin; i < end; ++i) {
        if (*i != '%') {
            *o++ = *i;
            continue;
        }
        if (i + 1 >= end)
            break; // a percent sign at the very end is dropped
        switch (*++i) {
        case '%': *o++ = '%'; break;
        case '0': *o++ = '\0'; break;
        case 'c': *o++ = '\r'; break;
        case 'n': *o++ = '\n'; break;
        default: *o++ = *i; break;
        }
    }
    return o;
}

QString sliceText(const TSlice &v)
{
    return AnsiToUnicode(QByteArray(v.Text, v.Length));
}

bool parseInteger(const TSlice &v, qint32 &result)
{
    const char *p = v.Text;
    const char *end = v.Text + v.Length;
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p == end)
        return false;
    qint64 n = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + (*p - '0');
        if (n > qint64(INT_MAX) + 1)
            return false;
    }
    n = negative ? -n : n;
    if (n > INT_MAX || n < INT_MIN)
        return false;
    result = qint32(n);
    return true;
}

// Day, month and year separated by slashes; a year of one or two digits falls
// into the 50-year window around the current year.
bool parseDate(const char *p, const char *end, QDate &result)
{
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (; p < end; ++p) {
        if (*p == '/') {
            if (++k > 2)
                return false;
        } else if (*p >= '0' && *p <= '9' && digits[k] < 4) {
            parts[k] = parts[k] * 10 + (*p - '0');
            ++digits[k];
        } else {
            return false;
        }
    }
    if (k != 2 || !digits[0] || !digits[1] || !digits[2])
        return false;
    const int year = digits[2] <= 2 ? ExpandTwoDigitYear(parts[2]) : parts[2];
    result = QDate(year, parts[1], parts[0]);
    return result.isValid();
}

bool parseDateTime(const TSlice &v, QDate &date, QTime &time)
{
    const char *p = v.Text;
    const char *end = v.Text + v.Length;
    while (p < end && *p == ' ')
        ++p;
    const char *space = static_cast<const char *>(std::memchr(p, ' ', size_t(end - p)));
    if (!parseDate(p, space ? space : end, date))
        return false;
    time = QTime(0, 0);
    if (space) {
        const QByteArray rest = QByteArray(space, end - space).trimmed();
        if (!rest.isEmpty()) {
            time = ParseTimeOfDay(QString::fromLatin1(rest));
            if (!time.isValid())
                return false;
        }
    }
    return true;
}

bool asciiEqualIgnoringCase(const TSlice &v, const QByteArray &label)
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

bool firstValueIs(const std::vector<TSlice> &values, const char *marker)
{
    return !values.empty() && !values[0].Null && values[0].Length == qsizetype(std::strlen(marker))
        && std::memcmp(values[0].Text, marker, size_t(values[0].Length)) == 0;
}

// Load warnings named per file, the rest counted.
constexpr int kMaxWarnings = 20;

class TTableReader
{
public:
    TTableReader(TMemTable &table, TRowWriter &rows, const QString &fileName, QStringList *warnings)
        : FTable(table), FRows(rows), FFileName(fileName), FWarnings(warnings)
    {
    }

    // Warnings past the ones named.
    qint64 MoreWarnings() const { return std::max<qint64>(FWarningCount - kMaxWarnings, 0); }

    void Line(const char *line, qsizetype length, qint64 lineNo)
    {
        FLineNo = lineNo;
        if (FDirect && DirectRow(line, length)) {
            NoteRow(FLineNo);
            return;
        }
        const TDamage damage = splitLine(line, length, FValues, FScratch);
        if (damage.What)
            Warn(ColumnName(damage.Column), QString::fromLatin1(damage.What));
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

    // The file line of a loaded row (0 the first row loaded).
    qint64 LineOfRow(qint64 row) const
    {
        if (row < 0 || row >= FRowCount)
            return FLineNo;
        const auto after = std::upper_bound(FLineRuns.begin(), FLineRuns.end(), row,
                                            [](qint64 r, const TLineRun &run) { return r < run.FirstRow; });
        return row + std::prev(after)->LineMinusRow;
    }

    // Counts a row stored from the line lineNo.
    void NoteRow(qint64 lineNo)
    {
        // Rows mostly stand one per line: only where that changes is noted.
        if (FLineRuns.empty() || FLineRuns.back().LineMinusRow != lineNo - FRowCount)
            FLineRuns.push_back({FRowCount, lineNo - FRowCount});
        ++FRowCount;
    }

    bool HeaderRead() const { return FHeaderRead; }
    // Whether rows are read straight in field order: the lines a parallel
    // load may parse elsewhere.
    bool Direct() const { return FDirect; }

private:
    // A value that does not reach the table as the file holds it: the file
    // is named with the line and the field, and the caller keeps the file.
    void Warn(const QString &field, const QString &what)
    {
        if (!FWarnings || ++FWarningCount > kMaxWarnings)
            return;
        FWarnings->append(EVorrelLoadError::PlaceText(FFileName, FLineNo) + QStringLiteral(", field ") + field
                          + QStringLiteral(": ") + what);
    }
    void CheckLength(int f, qsizetype length)
    {
        const TField &field = FTable.Field(f);
        if (length > field.Size)
            Warn(field.Label(), QStringLiteral("the value has %1 characters, the field holds %2; the rest was not loaded")
                                    .arg(length)
                                    .arg(field.Size));
    }
    QString ColumnName(int column) const
    {
        if (column >= 0 && size_t(column) < FColumns.size() && FColumns[size_t(column)] >= 0)
            return FTable.Field(FColumns[size_t(column)]).Label();
        if (column >= 0 && size_t(column) < FColumns.size() && !FHeaderLabels[size_t(column)].isEmpty())
            return FHeaderLabels[size_t(column)];
        return QStringLiteral("in column %1").arg(column + 1);
    }

    void Header()
    {
        FHeaderRead = true;
        for (const TSlice &v : FValues) {
            int match = -1;
            for (int f = 0; f < FTable.FieldCount() && match < 0; ++f)
                if (asciiEqualIgnoringCase(v, UnicodeToAnsi(FTable.Field(f).Label())))
                    match = f;
            FColumns.push_back(match);
            FHeaderLabels.push_back(sliceText(v));
        }
        FFieldValues.assign(size_t(FTable.FieldCount()), nullptr);
        // Columns in field order, one per field, and no new-row events: the
        // common file, read straight into the row.
        FDirect = !FTable.BeforeInsert && !(FTable.OnNewRecord && FTable.NewRecordOnLoad) && FColumns.size() >= size_t(FTable.FieldCount());
        for (size_t c = 0; c < FColumns.size() && FDirect; ++c)
            FDirect = FColumns[c] == (c < size_t(FTable.FieldCount()) ? int(c) : -1);
        for (int f = 0; f < FTable.FieldCount(); ++f) {
            FTypes.push_back(FTable.Field(f).DataType);
            FSizes.push_back(FTable.Field(f).Size);
        }
    }

    // Reads a line whose values are quoted or null and in field order into the
    // row without splitting it first; false, with nothing stored, for any other
    // line. Gives the same row as Row().
    bool DirectRow(const char *line, qsizetype length)
    {
        const char *p = line;
        const char *const end = line + length;
        FRows.BeginRow(false);
        for (size_t f = 0; f < FTypes.size(); ++f) {
            if (p >= end)
                return false; // a short line: the missing values take defaults
            if (*p == ',') {
                FRows.AddNull();
                ++p;
                continue;
            }
            if (*p != '"')
                return false;
            const char *const start = ++p;
            // The closing quote; doubled quotes inside stand for one.
            bool doubled = false;
            const char *close = nullptr;
            while (const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)))) {
                if (q + 1 < end && q[1] == '"') {
                    doubled = true;
                    p = q + 2;
                    continue;
                }
                close = q;
                break;
            }
            // Long values, and lines no writer makes, go the general way.
            if (!close || close - start >= 254 || (close + 1 < end && close[1] != ','))
                return false;
            if (FTypes[f] == TFieldType::ftString) {
                char *const out = FRows.BeginText(close - start);
                char *o = out;
                if (!doubled) {
                    std::memcpy(out, start, size_t(close - start));
                    o += close - start;
                } else {
                    for (const char *i = start; i < close; ++i) {
                        *o++ = *i;
                        if (*i == '"')
                            ++i;
                    }
                }
                if (std::memchr(out, '%', size_t(o - out)))
                    o = unescapeInPlace(out, o);
                if (o - out > FSizes[f])
                    CheckLength(int(f), o - out);
                FRows.EndText(o);
            } else {
                if (doubled)
                    return false;
                TSlice v;
                v.Null = false;
                v.Text = start;
                v.Length = close - start;
                AddNumber(int(f), v);
            }
            p = close + 2; // the closing quote and the delimiter behind it
        }
        FRows.PostRow();
        return true;
    }

    void Row()
    {
        std::fill(FFieldValues.begin(), FFieldValues.end(), nullptr);
        const size_t n = std::min(FValues.size(), FColumns.size());
        for (size_t c = 0; c < n; ++c)
            if (FColumns[c] >= 0)
                FFieldValues[size_t(FColumns[c])] = &FValues[c];
        // A field without a value here takes the new-row default.
        FRows.BeginRow(std::find(FFieldValues.begin(), FFieldValues.end(), nullptr) != FFieldValues.end());
        for (int f = 0; f < FTable.FieldCount(); ++f) {
            const TField &field = FTable.Field(f);
            const TSlice *v = FFieldValues[size_t(f)];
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
                if (!std::memchr(v->Text, '%', size_t(v->Length))) { // nothing escaped: the bytes as they stand
                    CheckLength(f, v->Length);
                    FRows.AddText(v->Text, v->Length);
                    break;
                }
                unescapeText(*v, FText);
                CheckLength(f, qsizetype(FText.size()));
                FRows.AddText(FText.data(), qsizetype(FText.size()));
                break;
            default:
                AddNumber(f, *v);
                break;
            }
        }
        FRows.PostRow();
        NoteRow(FLineNo);
    }

    // A value of a field that is not text.
    void AddNumber(int f, const TSlice &v)
    {
        const TField &field = FTable.Field(f);
        switch (field.DataType) {
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: {
            qint32 n;
            if (v.Length == 0)
                FRows.AddNull();
            else if (parseInteger(v, n))
                FRows.AddInteger(n);
            else
                throw EVorrelError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                       .arg(sliceText(v), field.Label()));
            break;
        }
        case TFieldType::ftDate: {
            QDate d;
            if (v.Length == 0)
                FRows.AddNull();
            else if (parseDate(v.Text, v.Text + v.Length, d))
                FRows.AddDate(qint32(d.toJulianDay()));
            else
                throw EVorrelError(QStringLiteral("'%1' is not a valid date").arg(sliceText(v)));
            break;
        }
        case TFieldType::ftDateTime: {
            QDate d;
            QTime t;
            if (v.Length == 0)
                FRows.AddNull();
            else if (parseDateTime(v, d, t))
                FRows.AddDateTime(qint32(d.toJulianDay()), t.msecsSinceStartOfDay());
            else
                throw EVorrelError(QStringLiteral("'%1' is not a valid date and time").arg(sliceText(v)));
            break;
        }
        case TFieldType::ftString:
            break;
        }
    }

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
    std::vector<const TSlice *> FFieldValues;
    std::vector<TSlice> FValues;
    std::string FScratch;
    std::string FText;
};

inline bool isLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// ------------------------------------------------------- reading in pieces

// Zero bytes behind a piece's lines: a zero ends a line, so every scan stops there.
constexpr qsizetype kPadding = 32;
// Room behind the most a piece's rows can take when packed.
constexpr qsizetype kRoomSlack = 64;

// Leaves the room that resize adds unwritten: the file's bytes are read over
// it at once, and filling every megabyte with zeros first would cost a pass.
template <class T>
struct TUnfilledAllocator : std::allocator<T>
{
    TUnfilledAllocator() = default;
    template <class U>
    TUnfilledAllocator(const TUnfilledAllocator<U> &) noexcept
    {
    }
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using TPieceBytes = std::vector<char, TUnfilledAllocator<char>>;

// Whole lines of a file, from a line's first byte to the line ends of its
// last line (or the end of the file), followed by kPadding zero bytes; and
// what the piece parser made of them.
struct TPiece
{
    TPieceBytes Bytes;
    qsizetype Size = 0;  // without the padding
    qsizetype Begin = 0; // where the rows start: behind the header in the first piece

    char *Packed = nullptr;         // the rows in packed form (malloc), until the table takes them
    std::vector<qsizetype> RowAt;   // where each row starts in Packed
    std::vector<qsizetype> RowLine; // its line, counted from the piece's first line (0)
    // A line left to TTableReader, in its place among the rows.
    struct TOddLine
    {
        size_t RowsBefore;
        qsizetype At, Length; // in Bytes
        qsizetype Line;
        qint64 AutoIncBefore; // the largest auto-increment value of the rows before it
    };
    std::vector<TOddLine> Odd;
    qsizetype LineEnds = 0;  // how many lines the piece ends
    qsizetype LastLine = -1; // the line of its last line, counted as RowLine
    qint64 AutoIncMax = -1;
    bool InOrder = false; // the rows sort each behind the one before in the table's order
    std::exception_ptr Error;
    bool Parsed = false;

    TPiece() = default;
    TPiece(const TPiece &) = delete;
    TPiece &operator=(const TPiece &) = delete;
    ~TPiece() { std::free(Packed); }

    const char *Data() const { return Bytes.data(); }
    // Ready for the next bytes; keeps the room.
    void Clear()
    {
        std::free(Packed);
        Packed = nullptr;
        RowAt.clear();
        RowLine.clear();
        Odd.clear();
        Size = Begin = LineEnds = 0;
        LastLine = -1;
        AutoIncMax = -1;
        InOrder = false;
        Error = nullptr;
        Parsed = false;
    }
};

// Reads a device in pieces of about pieceBytes that end where a line begins.
class TPieceReader
{
public:
    TPieceReader(QIODevice &device, qsizetype pieceBytes) : FDevice(device), FPieceBytes(pieceBytes) {}

    // The next lines into piece; false at the end of the file.
    bool Next(TPiece &piece)
    {
        piece.Clear();
        TPieceBytes &b = piece.Bytes;
        b.assign(FCarry.begin(), FCarry.end());
        // No line begins inside the carried bytes: the cut was at the last one.
        qsizetype scanned = std::max<qsizetype>(qsizetype(FCarry.size()), 1);
        FCarry.clear();
        qsizetype cut = 0;
        for (;;) {
            Fill(b);
            if (FEnd) {
                cut = qsizetype(b.size());
                break;
            }
            // The last place where a line begins: a line end, then another byte.
            for (qsizetype i = qsizetype(b.size()) - 1; i >= scanned && cut == 0; --i)
                if (!isLineEnd(b[size_t(i)]) && isLineEnd(b[size_t(i - 1)]))
                    cut = i;
            if (cut > 0)
                break;
            scanned = std::max<qsizetype>(qsizetype(b.size()), 1); // one line longer than a piece
        }
        FCarry.assign(b.begin() + cut, b.end());
        b.resize(size_t(cut));
        b.resize(size_t(cut + kPadding), '\0');
        piece.Size = cut;
        return cut > 0;
    }
    // Whether nothing is left to read.
    bool AtEnd() const { return FEnd && FCarry.empty(); }

private:
    // Appends the next pieceBytes of the file, or what is left of it.
    void Fill(TPieceBytes &b)
    {
        for (qsizetype want = FPieceBytes; want > 0 && !FEnd;) {
            const size_t had = b.size();
            b.resize(had + size_t(want));
            const qint64 got = FDevice.read(b.data() + had, want);
            b.resize(had + size_t(std::max<qint64>(got, 0)));
            if (got < 0)
                throw EVorrelError(QStringLiteral("Cannot read file. %1").arg(FDevice.errorString()));
            FEnd = got == 0;
            want -= got;
        }
    }

    QIODevice &FDevice;
    const qsizetype FPieceBytes;
    std::vector<char> FCarry; // the start of a line that the next piece holds
    bool FEnd = false;
};

// Counts the line that a line end byte ends: CR LF, a lone LF and a lone CR
// each end one line; a zero ends a line without counting.
inline void countLineEnd(char c, bool &afterCR, qint64 &lineNo)
{
    if (c == '\r')
        ++lineNo;
    else if (c == '\n' && !afterCR)
        ++lineNo;
    afterCR = c == '\r';
}

// Hands the lines of p..end to the reader, one by one; end lies behind a
// line's line ends. With untilHeader it stops behind the header line.
const char *readLines(TTableReader &reader, const char *p, const char *end, qint64 &lineNo, qint64 &failedLine,
                      bool untilHeader)
{
    bool afterCR = false;
    while (p < end) {
        const char *lineEnd = p;
        for (;;) { // bytes above CR are never a line end, and nearly every byte is one of them
            while (lineEnd < end && static_cast<unsigned char>(*lineEnd) > '\r')
                ++lineEnd;
            if (lineEnd == end || isLineEnd(*lineEnd))
                break;
            ++lineEnd;
        }
        if (lineEnd > p) {
            afterCR = false;
            failedLine = lineNo;
            reader.Line(p, lineEnd - p, lineNo);
        }
        p = lineEnd;
        while (p < end && isLineEnd(*p))
            countLineEnd(*p++, afterCR, lineNo);
        if (untilHeader && reader.HeaderRead())
            break;
    }
    return p;
}

// The first double quote, percent sign or line end at or behind p; the
// padding behind a piece stops it.
inline const char *findValueEnd(const char *p)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), percent = _mm_set1_epi8('%'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    for (;; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, percent)),
                                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                                      _mm_cmpeq_epi8(x, zero)));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + qCountTrailingZeroBits(quint32(mask));
    }
#else
    while (*p != '"' && *p != '%' && !isLineEnd(*p))
        ++p;
    return p;
#endif
}

// Parses the lines of a piece that TTableReader's direct path reads, as it
// would read them, into packed rows; any other line (a short or long one, a
// doubled or stray quote, a value that does not convert or is cut) is left
// to TTableReader in its place. Shares nothing with the table: any thread
// may run it.
class TPieceParser
{
public:
    TPieceParser(const TMemTable &table, const std::function<bool(const char *)> &keep) : FKeep(keep)
    {
        for (int f = 0; f < table.FieldCount(); ++f) {
            FTypes.push_back(table.Field(f).DataType);
            FSizes.push_back(table.Field(f).Size);
        }
    }

    // order: when set, tells whether the rows keep the table's order.
    void Parse(TPiece &piece, const TRowWriter *order, const QCollator &collator) const
    {
        const char *const base = piece.Data();
        const char *p = base + piece.Begin;
        const char *const end = base + piece.Size;
        // A packed row takes at most one byte more per value than its line,
        // and every value takes a byte of the line.
        const size_t room = size_t(2 * (end - p) + kRoomSlack);
        piece.Packed = static_cast<char *>(std::malloc(room));
        if (!piece.Packed)
            throw std::bad_alloc();
        char *out = piece.Packed;
        qint64 autoInc = -1;
        qint64 line = 0;
        bool afterCR = false;
        while (p < end) {
            if (isLineEnd(*p)) {
                countLineEnd(*p++, afterCR, line);
                continue;
            }
            afterCR = false;
            const char *const start = p;
            char *const row = out;
            piece.LastLine = line;
            if (Row(p, out, autoInc)) {
                if (FKeep && !FKeep(row)) {
                    out = row; // its room takes the next row
                    continue;
                }
                piece.RowAt.push_back(row - piece.Packed);
                piece.RowLine.push_back(line);
                continue;
            }
            out = row;
            p = start;
            while (!isLineEnd(*p))
                ++p;
            piece.Odd.push_back({piece.RowAt.size(), start - base, p - start, line, autoInc});
        }
        piece.LineEnds = line;
        piece.AutoIncMax = autoInc;
        if (piece.RowAt.empty()) {
            std::free(piece.Packed);
            piece.Packed = nullptr;
            return;
        }
        // Untouched room costs no memory, but the rows stay for the table's life.
        if (char *fitted = static_cast<char *>(std::realloc(piece.Packed, size_t(out - piece.Packed))))
            piece.Packed = fitted;
        if (order && piece.Odd.empty()) {
            std::vector<const char *> rows;
            rows.reserve(piece.RowAt.size());
            for (qsizetype at : piece.RowAt)
                rows.push_back(piece.Packed + at);
            piece.InOrder = order->RowsInOrder(rows, collator);
        }
    }

private:
    // One line's values, all quoted or null, in field order, each followed by
    // its comma, then the line end; false for any other line.
    bool Row(const char *&line, char *&packed, qint64 &autoInc) const
    {
        const char *p = line;
        char *o = packed;
        qint64 rowAutoInc = autoInc;
        for (size_t f = 0; f < FTypes.size(); ++f) {
            if (*p == ',') {
                *o++ = char(RowCodec::kNullTag);
                ++p;
                continue;
            }
            if (*p != '"')
                return false;
            const char *const text = ++p;
            bool percent = false;
            const char *close = findValueEnd(p);
            while (*close == '%') {
                percent = true;
                close = findValueEnd(close + 1);
            }
            if (*close != '"' || close[1] != ',')
                return false; // a line end inside the value, or a doubled or stray quote
            const qsizetype length = close - text;
            if (length >= 254)
                return false;
            switch (FTypes[f]) {
            case TFieldType::ftString: {
                char *const t = o + 1;
                // Nearly every value is short: two fixed moves copy it, what
                // they take past its end lies in the piece's padding and what
                // they write past it in the room's slack, written over next.
                static_assert(kPadding >= 32 && kRoomSlack >= 32);
                if (length <= 32) {
                    std::memcpy(t, text, 16);
                    if (length > 16)
                        std::memcpy(t + 16, text + 16, 16);
                } else {
                    std::memcpy(t, text, size_t(length));
                }
                const qsizetype n = (percent ? unescapeInPlace(t, t + length) : t + length) - t;
                if (FSizes[f] > 0 && n > FSizes[f])
                    return false;
                *o = char(n);
                o = t + n;
                break;
            }
            case TFieldType::ftInteger:
            case TFieldType::ftAutoInc: {
                qint32 n;
                if (length == 0) {
                    *o++ = char(RowCodec::kNullTag);
                    break;
                }
                if (!parseInteger(TSlice{false, text, length}, n))
                    return false;
                *o++ = '\0';
                std::memcpy(o, &n, 4);
                o += 4;
                if (FTypes[f] == TFieldType::ftAutoInc)
                    rowAutoInc = std::max<qint64>(rowAutoInc, n);
                break;
            }
            case TFieldType::ftDate: {
                QDate d;
                if (length == 0) {
                    *o++ = char(RowCodec::kNullTag);
                    break;
                }
                if (!parseDate(text, close, d))
                    return false;
                const auto day = qint32(d.toJulianDay());
                *o++ = '\0';
                std::memcpy(o, &day, 4);
                o += 4;
                break;
            }
            case TFieldType::ftDateTime:
                // times follow the user's locale: read on the reader's thread
                if (length != 0)
                    return false;
                *o++ = char(RowCodec::kNullTag);
                break;
            }
            p = close + 2;
        }
        if (!isLineEnd(*p))
            return false; // values beyond the fields
        line = p;
        packed = o;
        autoInc = rowAutoInc;
        return true;
    }

    const std::function<bool(const char *)> &FKeep;
    std::vector<TFieldType> FTypes;
    std::vector<int> FSizes;
};

// Stores a parsed piece's rows and hands its other lines to the reader, in
// file order; lineNo is the piece's first line and then the next piece's.
void commitPiece(TPiece &piece, TTableReader &reader, TRowWriter &rows, qint64 &lineNo, qint64 &failedLine)
{
    if (piece.Error)
        std::rethrow_exception(piece.Error);
    char *const packed = piece.Packed;
    if (packed) {
        rows.Adopt(packed);
        piece.Packed = nullptr;
    }
    if (!piece.InOrder)
        rows.OrderBroken();
    size_t odd = 0;
    auto oddLine = [&](const TPiece::TOddLine &l) {
        rows.RaiseAutoInc(l.AutoIncBefore);
        failedLine = lineNo + l.Line;
        reader.Line(piece.Data() + l.At, l.Length, failedLine);
    };
    for (size_t i = 0; i < piece.RowAt.size(); ++i) {
        while (odd < piece.Odd.size() && piece.Odd[odd].RowsBefore == i)
            oddLine(piece.Odd[odd++]);
        rows.PostPacked(packed + piece.RowAt[i], i > 0);
        reader.NoteRow(lineNo + piece.RowLine[i]);
    }
    while (odd < piece.Odd.size())
        oddLine(piece.Odd[odd++]);
    rows.RaiseAutoInc(piece.AutoIncMax);
    if (piece.LastLine >= 0)
        failedLine = lineNo + piece.LastLine;
    lineNo += piece.LineEnds;
}

// Reads the rest of the file, first on, in pieces that threads parse side by
// side while this thread reads the next and stores the parsed ones in order:
// the same rows, errors and line numbers as reading it line by line.
void readInParallel(const TMemTable &table, TTableReader &reader, TRowWriter &rows, TPieceReader &pieceReader,
                    std::unique_ptr<TPiece> first, int threads, const std::function<bool(const char *)> &keep,
                    qint64 &lineNo, qint64 &failedLine)
{
    const TPieceParser parser(table, keep);
    const TRowWriter *order = rows.TakesRowsInOrder() ? &rows : nullptr;
    std::vector<QCollator> collators; // one per thread
    for (int t = 0; t < threads; ++t)
        collators.push_back(rows.CollatorCopy());
    std::mutex mutex;
    std::condition_variable work, parsed;
    std::deque<std::unique_ptr<TPiece>> pieces; // read and not yet stored, in file order
    std::deque<TPiece *> waiting;               // read and not yet parsed
    std::vector<std::unique_ptr<TPiece>> spare;
    bool stop = false;
    auto parse = [&](TPiece &piece, const QCollator &collator) {
        try {
            parser.Parse(piece, order, collator);
        } catch (...) {
            piece.Error = std::current_exception();
        }
    };

    std::vector<std::thread> workers;
    // The workers end however this ends, before the pieces go.
    struct TJoin
    {
        std::function<void()> F;
        ~TJoin() { F(); }
    } join{[&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        work.notify_all();
        for (std::thread &t : workers)
            t.join();
    }};
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::unique_lock lock(mutex);
            for (;;) {
                work.wait(lock, [&] { return stop || !waiting.empty(); });
                if (stop)
                    return;
                TPiece *piece = waiting.front();
                waiting.pop_front();
                lock.unlock();
                parse(*piece, collators[size_t(t)]);
                lock.lock();
                piece->Parsed = true;
                parsed.notify_all();
            }
        });

    auto add = [&](std::unique_ptr<TPiece> piece) {
        {
            std::lock_guard lock(mutex);
            waiting.push_back(piece.get());
            pieces.push_back(std::move(piece));
        }
        work.notify_one();
    };
    add(std::move(first));
    // A few pieces ahead keep every thread busy; more would only cost memory.
    const size_t ahead = size_t(threads) * 2 + 1;
    bool ended = false;
    std::exception_ptr readError; // comes once the lines before it are stored
    for (;;) {
        while (!ended && pieces.size() < ahead) {
            std::unique_ptr<TPiece> piece;
            if (spare.empty()) {
                piece = std::make_unique<TPiece>();
            } else {
                piece = std::move(spare.back());
                spare.pop_back();
            }
            try {
                ended = !pieceReader.Next(*piece);
            } catch (...) {
                readError = std::current_exception();
                ended = true;
            }
            if (ended)
                break;
            add(std::move(piece));
        }
        if (pieces.empty())
            break;
        TPiece &front = *pieces.front();
        {
            // This thread parses too while the piece to store next is not ready.
            std::unique_lock lock(mutex);
            while (!front.Parsed) {
                if (waiting.empty()) {
                    parsed.wait(lock);
                    continue;
                }
                TPiece *piece = waiting.front();
                waiting.pop_front();
                lock.unlock();
                parse(*piece, collators[0]);
                lock.lock();
                piece->Parsed = true;
            }
        }
        commitPiece(front, reader, rows, lineNo, failedLine);
        spare.push_back(std::move(pieces.front()));
        pieces.pop_front();
        spare.back()->Clear();
    }
    if (readError)
        std::rethrow_exception(readError);
}

} // namespace

void TCSVStreamFormat::SaveToDevice(TMemTable &table, QIODevice &device, const QString &fileName)
{
    table.CheckBrowseMode();
    TLineWriter writer(device, fileName);
    const int fields = table.FieldCount();
    std::vector<TFieldType> types;
    QByteArray header;
    for (int f = 0; f < fields; ++f) {
        types.push_back(table.Field(f).DataType);
        header += UnicodeToAnsi(table.Field(f).Label());
    }
    char *p = writer.Reserve(2 * header.size() + 3 * fields + 2);
    for (int f = 0; f < fields; ++f) {
        const QByteArray label = UnicodeToAnsi(table.Field(f).Label());
        p = putQuotedText(p, label.constData(), label.size());
        *p++ = ',';
    }
    *p++ = '\r';
    *p++ = '\n';
    writer.Commit(p);

    std::vector<QByteArray> times(static_cast<size_t>(fields)); // the time of day of each date-time value
    TRowReader row(table);
    row.ReadAll([&] {
        // Room for the longest form of every value, its quotes and its comma.
        qsizetype room = 2;
        for (int f = 0; f < fields; ++f) {
            switch (types[size_t(f)]) {
            case TFieldType::ftString:
                room += 2 * qsizetype(row.Text(f).size()) + 3;
                break;
            case TFieldType::ftDateTime:
                times[size_t(f)].clear();
                if (!row.Null(f)) {
                    const QTime time = QTime::fromMSecsSinceStartOfDay(int(row.Number(f) % MsecsPerDay));
                    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
                        times[size_t(f)] = ' ' + FileTimeText(time);
                }
                room += 32 + times[size_t(f)].size();
                break;
            default:
                room += 32;
                break;
            }
        }
        char *p = writer.Reserve(room);
        for (int f = 0; f < fields; ++f) {
            if (!row.Null(f)) {
                switch (types[size_t(f)]) {
                case TFieldType::ftString: {
                    const std::string_view text = row.Text(f);
                    p = putQuotedText(p, text.data(), qsizetype(text.size()));
                    break;
                }
                case TFieldType::ftInteger:
                case TFieldType::ftAutoInc:
                    *p++ = '"';
                    p = std::to_chars(p, p + 24, row.Number(f)).ptr;
                    *p++ = '"';
                    break;
                case TFieldType::ftDate:
                    *p++ = '"';
                    p = putDate(p, row.Number(f));
                    *p++ = '"';
                    break;
                case TFieldType::ftDateTime: {
                    *p++ = '"';
                    p = putDate(p, row.Number(f) / MsecsPerDay);
                    const QByteArray &time = times[size_t(f)];
                    std::memcpy(p, time.constData(), size_t(time.size()));
                    p += time.size();
                    *p++ = '"';
                    break;
                }
                }
            }
            *p++ = ',';
        }
        // Each value is followed by its comma, so the last one is the record delimiter.
        *p++ = '\r';
        *p++ = '\n';
        writer.Commit(p);
    });
    writer.Flush();
}

void TCSVStreamFormat::SaveToFile(TMemTable &table, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EVorrelError(FileCreateErrorText(fileName, file.errorString()));
    try {
        SaveToDevice(table, file, fileName);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EVorrelError(FileWriteErrorText(fileName, file.errorString()));
}

void TCSVStreamFormat::LoadFromDevice(TMemTable &table, QIODevice &device, const QString &fileName,
                                      QStringList *warnings, const TCSVLoadOptions &options)
{
    TRowWriter rows(table);
    TTableReader reader(table, rows, fileName, warnings);
    const int threads = options.Threads > 0 ? options.Threads
                                            : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    TPieceReader pieces(device, std::max<qsizetype>(options.PieceBytes, 1));
    // Line numbers as an editor shows them: CR LF, a lone LF and a lone CR each end one line.
    qint64 lineNo = 1;
    qint64 failedLine = 1;
    try {
        auto piece = std::make_unique<TPiece>();
        while (pieces.Next(*piece)) {
            const char *const begin = piece->Data();
            const char *const end = begin + piece->Size;
            const char *p = begin;
            if (threads > 1 && !reader.HeaderRead())
                p = readLines(reader, p, end, lineNo, failedLine, true);
            // A file of more than one piece whose lines go straight into rows.
            if (threads > 1 && reader.HeaderRead() && reader.Direct() && !pieces.AtEnd()) {
                piece->Begin = p - begin;
                readInParallel(table, reader, rows, pieces, std::move(piece), threads,
                               rows.ChecksUniqueKeys() ? nullptr : options.Keep, lineNo, failedLine);
                break;
            }
            readLines(reader, p, end, lineNo, failedLine, false);
        }
    } catch (const EVorrelError &e) {
        // the rows before stay loaded: the writer finishes the load as it goes
        throw EVorrelLoadError(e.message(), fileName, failedLine);
    }
    if (warnings && reader.MoreWarnings() > 0)
        warnings->append(QStringLiteral("%1 more such values in %2").arg(reader.MoreWarnings()).arg(fileName));
    try {
        rows.Finish();
    } catch (const EVorrelError &e) {
        throw EVorrelLoadError(e.message(), fileName, reader.LineOfRow(rows.DuplicateRow()));
    }
}

void TCSVStreamFormat::LoadFromFile(TMemTable &table, const QString &fileName, QStringList *warnings,
                                    const TCSVLoadOptions &options)
{
    QFile file(fileName);
    // Read in large pieces of our own: Qt's buffer would copy every byte once more.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EVorrelError(FileOpenErrorText(fileName, file.errorString()));
    LoadFromDevice(table, file, fileName, warnings, options);
}
