#pragma once

// The rest of a table file read on several threads: pieces of it parsed side
// by side into packed rows, stored in file order by the reading thread, with
// the same rows, errors, warnings and line numbers as reading it line by line.

#include <QtGlobal>

#include <functional>
#include <memory>

class TMemTable;
class TRowWriter;
class TCSVTableReader;
class TCSVPieceReader;
struct TCSVPiece;

// Reads the rest of the file, first on. lineNo is the line that first starts
// with; failedLine ends as the line read last. keep: as TCSVLoadOptions::Keep.
void ReadCSVInParallel(const TMemTable &table, TCSVTableReader &reader, TRowWriter &rows, TCSVPieceReader &pieceReader,
                       std::unique_ptr<TCSVPiece> first, int threads, const std::function<bool(const char *)> &keep,
                       qint64 &lineNo, qint64 &failedLine);
