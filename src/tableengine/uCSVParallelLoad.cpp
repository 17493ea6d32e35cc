#include "tableengine/uCSVParallelLoad.h"

#include "tableengine/uBulkLoad.h"
#include "tableengine/uCSVLineReader.h"
#include "tableengine/uCSVPieces.h"
#include "tableengine/uCSVTableReader.h"
#include "tableengine/uMemTable.h"
#include "tableengine/uRowCodec.h"

#include <QCollator>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace CSVLine;

namespace {

// Room behind the most a piece's rows can take when packed.
constexpr qsizetype kRoomSlack = 64;

// Takes the values of one line into a packed row (uRowCodec.h) for
// ReadInFieldOrder; refuses every value that the table reader would warn
// about or fail on, and every value that needs the table (a time of day
// follows the user's locale), so that the table reader reads that line.
class TPackedRowSink
{
public:
    TPackedRowSink(char *out, qint64 autoInc, const std::vector<int> &sizes) : Out(out), AutoInc(autoInc), FSizes(sizes)
    {
    }

    void Null() { *Out++ = char(RowCodec::kNullTag); }

    bool Text(size_t f, const TFileValue &v)
    {
        if (v.Doubled)
            return false;
        char *const t = Out + 1;
        qsizetype n;
        // Nearly every value is short and plain: two fixed moves copy it,
        // what they take past its end lies in the piece's padding and what
        // they write past it in the room's slack, written over next.
        static_assert(kPadding >= 32 && kRoomSlack >= 32);
        if (v.Length <= 32 && !v.Escaped) {
            std::memcpy(t, v.Text, 16);
            if (v.Length > 16)
                std::memcpy(t + 16, v.Text + 16, 16);
            n = v.Length;
        } else {
            n = DecodeText(v, t) - t;
        }
        if (IsCut(n, FSizes[f]))
            return false;
        *Out = char(n);
        Out = t + n;
        return true;
    }

    bool Number(size_t, TFieldType type, const TFileValue &v)
    {
        if (v.Length == 0) {
            Null();
            return true;
        }
        const char *const end = v.Text + v.Length;
        qint32 n;
        switch (type) {
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            if (!ParseInteger(v.Text, end, n))
                return false;
            if (type == TFieldType::ftAutoInc)
                AutoInc = std::max<qint64>(AutoInc, n);
            break;
        case TFieldType::ftDate: {
            QDate d;
            if (!ParseDate(v.Text, end, d))
                return false;
            n = qint32(d.toJulianDay());
            break;
        }
        default: return false;
        }
        *Out++ = '\0';
        std::memcpy(Out, &n, 4);
        Out += 4;
        return true;
    }

    char *Out;
    qint64 AutoInc;

private:
    const std::vector<int> &FSizes;
};

// Parses the lines of a piece that the table reader's direct path reads, as
// it would read them, into packed rows; any other line (a short or long one,
// a doubled or stray quote, no trailing comma, a value that does not convert
// or is cut) is left to the table reader in its place. Shares nothing with
// the table: any thread may run it.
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
    void Parse(TCSVPiece &piece, const TRowWriter *order, const QCollator &collator) const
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
        while ((p = SkipLineEnds(p, end, line)) < end) {
            char *const row = out;
            piece.LastLine = line;
            TLineReader values(p);
            TPackedRowSink sink(out, autoInc, FSizes);
            // Only a line that ends in its trailing comma: the table reader
            // stores every other line, whatever keep says.
            if (ReadInFieldOrder(values, FTypes, sink) && values.At()[-1] == ',') {
                p = values.At();
                autoInc = sink.AutoInc;
                if (FKeep && !FKeep(row))
                    continue; // its room takes the next row
                out = sink.Out;
                piece.RowAt.push_back(row - piece.Packed);
                piece.RowLine.push_back(line);
                continue;
            }
            const char *const lineEnd = FindLineEnd(p);
            piece.Odd.push_back({piece.RowAt.size(), p - base, lineEnd - p, line, autoInc});
            p = lineEnd;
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
    const std::function<bool(const char *)> &FKeep;
    std::vector<TFieldType> FTypes;
    std::vector<int> FSizes;
};

// Stores a parsed piece's rows and hands its other lines to the reader, in
// file order; lineNo is the piece's first line and then the next piece's.
void commitPiece(TCSVPiece &piece, TCSVTableReader &reader, TRowWriter &rows, qint64 &lineNo, qint64 &failedLine)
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
    auto oddLine = [&](const TCSVPiece::TOddLine &l) {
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

} // namespace

void ReadCSVInParallel(const TMemTable &table, TCSVTableReader &reader, TRowWriter &rows, TCSVPieceReader &pieceReader,
                       std::unique_ptr<TCSVPiece> first, int threads, const std::function<bool(const char *)> &keep,
                       qint64 &lineNo, qint64 &failedLine)
{
    const TPieceParser parser(table, keep);
    const TRowWriter *order = rows.TakesRowsInOrder() ? &rows : nullptr;
    std::vector<QCollator> collators; // one per thread
    for (int t = 0; t < threads; ++t)
        collators.push_back(rows.CollatorCopy());
    std::mutex mutex;
    std::condition_variable work, parsed;
    std::deque<std::unique_ptr<TCSVPiece>> pieces; // read and not yet stored, in file order
    std::deque<TCSVPiece *> waiting; // read and not yet parsed
    std::vector<std::unique_ptr<TCSVPiece>> spare;
    bool stop = false;
    auto parse = [&](TCSVPiece &piece, const QCollator &collator) {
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
                TCSVPiece *piece = waiting.front();
                waiting.pop_front();
                lock.unlock();
                parse(*piece, collators[size_t(t)]);
                lock.lock();
                piece->Parsed = true;
                parsed.notify_all();
            }
        });

    auto add = [&](std::unique_ptr<TCSVPiece> piece) {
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
            std::unique_ptr<TCSVPiece> piece;
            if (spare.empty()) {
                piece = std::make_unique<TCSVPiece>();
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
        TCSVPiece &front = *pieces.front();
        {
            // This thread parses too while the piece to store next is not ready.
            std::unique_lock lock(mutex);
            while (!front.Parsed) {
                if (waiting.empty()) {
                    parsed.wait(lock);
                    continue;
                }
                TCSVPiece *piece = waiting.front();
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
