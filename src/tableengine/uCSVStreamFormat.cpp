/*
 * Saves a table to the program's CSV table files and loads it back. Saving hands the table to
 * WriteCSVTable, and SaveToFile wraps that in a QSaveFile, so an existing file is replaced only
 * after a full write and commit. Loading cuts the device into pieces and feeds lines to a
 * TCSVTableReader until the header is known. After that it either hands the remaining pieces to
 * ReadCSVInParallel or goes on reading line by line. Every row goes through one TRowWriter, whose
 * Finish runs last. Errors from either phase are rethrown as EVorrelLoadError carrying a file
 * line.
 */
#include "tableengine/uCSVStreamFormat.h"

#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uFilesChanging.h"
#include "tableengine/uBulkLoad.h"
#include "tableengine/uCSVParallelLoad.h"
#include "tableengine/uCSVPieces.h"
#include "tableengine/uCSVTableReader.h"
#include "tableengine/uCSVTableWriter.h"
#include "tableengine/uMemTable.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <thread>

void TCSVStreamFormat::SaveToDevice(TMemTable &table, QIODevice &device, const QString &fileName)
{
    WriteCSVTable(table, device, fileName);
}

void TCSVStreamFormat::SaveToFile(TMemTable &table, const QString &fileName)
{
    const TFilesChanging changing;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EVorrelError(FileCreateErrorText(fileName, file.errorString()));
    try {
        SaveToDevice(table, file, fileName);
    } catch (...) {
        // Discards the temporary file, so the target keeps its old contents when writing fails,
        // and the original exception goes on.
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
    TCSVTableReader reader(table, rows, fileName, warnings);
    // hardware_concurrency may report 0, and the clamp turns that into 1, so such a machine reads
    // line by line.
    const int threads = options.Threads > 0 ? options.Threads
                                            : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    TCSVPieceReader pieces(device, std::max<qsizetype>(options.PieceBytes, 1));
    // Line numbers as an editor shows them: CR LF, a lone LF and a lone CR each end one line.
    qint64 lineNo = 1;
    qint64 failedLine = 1;
    try {
        auto piece = std::make_unique<TCSVPiece>();
        while (pieces.Next(*piece)) {
            const char *const begin = piece->Data();
            const char *const end = begin + piece->Size;
            const char *p = begin;
            // Only the lines up to the header are read here, so the reader knows Direct before the
            // rest of the piece is parsed. When this piece holds no header yet, p reaches end.
            if (threads > 1 && !reader.HeaderRead())
                p = ReadCSVLines(reader, p, end, lineNo, failedLine, true);
            // A file of more than one piece whose lines go straight into rows.
            if (threads > 1 && reader.HeaderRead() && reader.Direct() && !pieces.AtEnd()) {
                // The parallel load resumes behind the header inside this same piece.
                piece->Begin = p - begin;
                ReadCSVInParallel(table, reader, rows, pieces, std::move(piece), threads,
                                  rows.ChecksUniqueKeys() ? nullptr : options.Keep, lineNo, failedLine);
                break;
            }
            ReadCSVLines(reader, p, end, lineNo, failedLine, false);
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
        // The duplicate is named at the file line of its row, which the reader finds from the line
        // runs it noted.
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
