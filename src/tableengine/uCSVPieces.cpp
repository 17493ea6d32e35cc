/*
 * Cuts a device's bytes into pieces of whole lines and frees what the parser left in a piece. Next
 * fills a piece to about the piece size, cuts it where its last line begins, carries the rest to
 * the next call and pads the piece with zeros; Clear readies a reused piece.
 */
#include "tableengine/uCSVPieces.h"

#include "common/uErrors.h"

#include <QIODevice>

#include <cstdlib>

using CSVLine::IsLineEnd;

TCSVPiece::~TCSVPiece()
{
    std::free(Packed);
}

void TCSVPiece::Clear()
{
    // Once the table has adopted the rows Packed is null, and free does nothing.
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

bool TCSVPieceReader::Next(TCSVPiece &piece)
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
        // At the end of the file everything left is the piece, with nothing carried.
        if (FEnd) {
            cut = qsizetype(b.size());
            break;
        }
        // The last place where a line begins: a line end, then another byte.
        for (qsizetype i = qsizetype(b.size()) - 1; i >= scanned && cut == 0; --i)
            if (!IsLineEnd(b[size_t(i)]) && IsLineEnd(b[size_t(i - 1)]))
                cut = i;
        if (cut > 0)
            break;
        scanned = std::max<qsizetype>(qsizetype(b.size()), 1); // one line longer than a piece
    }
    FCarry.assign(b.begin() + cut, b.end());
    // Shrinking first drops the carried bytes, so the padding added next is zeros rather than file
    // bytes.
    b.resize(size_t(cut));
    b.resize(size_t(cut + CSVLine::kPadding), '\0');
    piece.Size = cut;
    return cut > 0;
}

void TCSVPieceReader::Fill(TPieceBytes &b)
{
    for (qsizetype want = FPieceBytes; want > 0 && !FEnd;) {
        const size_t had = b.size();
        b.resize(had + size_t(want));
        const qint64 got = FDevice.read(b.data() + had, want);
        b.resize(had + size_t(std::max<qint64>(got, 0)));
        if (got < 0)
            throw EVorrelError(QStringLiteral("Cannot read file. %1").arg(FDevice.errorString()));
        // A read of zero bytes marks the end; a short read leaves want above zero and reads again.
        FEnd = got == 0;
        want -= got;
    }
}
