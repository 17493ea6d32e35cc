#pragma once

// A table file read in pieces of whole lines, each followed by zero bytes, so
// that the lines in it can be read where they lie (uCSVLineReader.h); and
// what the parallel load's parser made of a piece.

#include "tableengine/uCSVLineReader.h"

#include <exception>
#include <memory>
#include <vector>

class QIODevice;

// Leaves the room that resize adds unwritten: the file's bytes are read over
// it at once, and filling every megabyte with zeros first would cost a pass.
template <class T> struct TUnfilledAllocator : std::allocator<T>
{
    TUnfilledAllocator() = default;
    template <class U> TUnfilledAllocator(const TUnfilledAllocator<U> &) noexcept { }
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using TPieceBytes = std::vector<char, TUnfilledAllocator<char>>;

// Whole lines of a file, from a line's first byte to the line ends of its
// last line (or the end of the file), followed by CSVLine::kPadding zero
// bytes; and what the piece parser made of them.
struct TCSVPiece
{
    TPieceBytes Bytes;
    qsizetype Size = 0; // without the padding
    qsizetype Begin = 0; // where the rows start: behind the header in the first piece

    char *Packed = nullptr; // the rows in packed form (malloc), until the table takes them
    std::vector<qsizetype> RowAt; // where each row starts in Packed
    std::vector<qsizetype> RowLine; // its line, counted from the piece's first line (0)
    // A line left to TCSVTableReader, in its place among the rows.
    struct TOddLine
    {
        size_t RowsBefore;
        qsizetype At, Length; // in Bytes
        qsizetype Line;
        qint64 AutoIncBefore; // the largest auto-increment value of the rows before it
    };
    std::vector<TOddLine> Odd;
    qsizetype LineEnds = 0; // how many lines the piece ends
    qsizetype LastLine = -1; // the line of its last line, counted as RowLine
    qint64 AutoIncMax = -1;
    bool InOrder = false; // the rows sort each behind the one before in the table's order
    std::exception_ptr Error;
    bool Parsed = false;

    TCSVPiece() = default;
    TCSVPiece(const TCSVPiece &) = delete;
    TCSVPiece &operator=(const TCSVPiece &) = delete;
    ~TCSVPiece();

    const char *Data() const { return Bytes.data(); }
    // Ready for the next bytes; keeps the room.
    void Clear();
};

// Reads a device in pieces of about pieceBytes that end where a line begins.
class TCSVPieceReader
{
public:
    TCSVPieceReader(QIODevice &device, qsizetype pieceBytes) : FDevice(device), FPieceBytes(pieceBytes) { }

    // The next lines into piece; false at the end of the file.
    bool Next(TCSVPiece &piece);
    // Whether nothing is left to read.
    bool AtEnd() const { return FEnd && FCarry.empty(); }

private:
    // Appends the next pieceBytes of the file, or what is left of it.
    void Fill(TPieceBytes &b);

    QIODevice &FDevice;
    const qsizetype FPieceBytes;
    std::vector<char> FCarry; // the start of a line that the next piece holds
    bool FEnd = false;
};
