/*
 * Writes a table as a CSV table file: a header line of quoted labels, then one line per row. Every
 * value is followed by a comma and every line by CR LF. Lines are built through TLineWriter, which
 * reserves room for a whole line and hands the device a megabyte or more at a time. Each row is
 * visited twice: once to size its line and format its times of day, then once to write the values
 * through a raw pointer.
 */
#include "tableengine/uCSVTableWriter.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "tableengine/uMemTable.h"
#include "tableengine/uRowReader.h"

#include <QIODevice>

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// After each Commit less than this stays buffered. With a buffer twice this size, a reserve of up
// to this size needs no flush.
constexpr qsizetype kFlushSize = 1 << 20;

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
        // When the line does not fit, the buffered bytes go out first. A line longer than the
        // whole buffer grows the buffer.
        if (FUsed + size_t(n) > FBuffer.size()) {
            Flush();
            if (size_t(n) > FBuffer.size())
                FBuffer.resize(size_t(n));
        }
        return FBuffer.data() + FUsed;
    }
    void Commit(const char *end)
    {
        // end must lie within the room Reserve returned; the bytes up to it now count as written.
        FUsed = size_t(end - FBuffer.data());
        if (FUsed >= size_t(kFlushSize))
            Flush();
    }

    void Flush()
    {
        if (FUsed == 0)
            return;
        // A short write fails the save, naming the file and the device's error.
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
    // In putQuotedText each of these bytes becomes two bytes, and every other byte is copied as it
    // stands.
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
    // Runs between escaped bytes are copied whole. Example: a%b"c is written as "a%%b""c".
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
    // Years 0 to 999 are padded to four digits, so year 5 gives 0005; other years are written as
    // they come.
    if (y >= 0 && y < 1000) {
        *p++ = '0';
        if (y < 100)
            *p++ = '0';
        if (y < 10)
            *p++ = '0';
    }
    return std::to_chars(p, p + 16, y).ptr;
}

} // namespace

void WriteCSVTable(TMemTable &table, QIODevice &device, const QString &fileName)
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
    // Each label takes at most twice its bytes plus two quotes, one comma per field, and two bytes
    // for CR LF.
    char *p = writer.Reserve(2 * header.size() + 3 * fields + 2);
    for (int f = 0; f < fields; ++f) {
        const QByteArray label = UnicodeToAnsi(table.Field(f).Label());
        p = putQuotedText(p, label.constData(), label.size());
        *p++ = ',';
    }
    *p++ = '\r';
    *p++ = '\n';
    writer.Commit(p);

    // Filled in the sizing pass and read in the writing pass, so each time of day is formatted
    // only once per row.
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
                    // The time is the remainder past whole days. A midnight time gets no text, so
                    // only the date is written.
                    const QTime time = QTime::fromMSecsSinceStartOfDay(int(row.Number(f) % MsecsPerDay));
                    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
                        times[size_t(f)] = ' ' + FileTimeText(time);
                }
                // 32 bytes cover the date, its quotes and its comma; the time text is added on
                // top.
                room += 32 + times[size_t(f)].size();
                break;
            default:
                room += 32;
                break;
            }
        }
        char *p = writer.Reserve(room);
        for (int f = 0; f < fields; ++f) {
            // A null value writes nothing, not even quotes, before its comma.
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
    // Writes the rest that stayed below the flush threshold.
    writer.Flush();
}
