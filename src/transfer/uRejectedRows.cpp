/*
 * Writes the rows an import refused to a CSV file named after the imported file, with a Reason
 * column added last, and recognises such files so that a later import may overwrite them.
 * RejectedFileIn picks the first name in a folder that is free or already holds refused rows.
 * WriteRejectedRows tries that name beside the imported file, then in the fallback folder, and
 * throws when both fail. DropReasonColumn strips the last column again when such a file is read
 * back.
 */
#include "transfer/uRejectedRows.h"

#include "common/uErrors.h"
#include "common/uFilesChanging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString kReason = QStringLiteral("Reason");

// Whether a file holds refused rows, which the next import may replace.
bool holdsRefusedRows(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The header is all that counts; a longer one than this is not ours.
    const QByteArray head = file.read(1 << 16);
    const QString text = TSpreadsheetReader::Decode(head, TSpreadsheetReader::DetectCharset(head));
    // Written with the delimiter of the file then imported, which may not be today's.
    for (QChar delimiter : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
        const QList<TSpreadsheetRow> rows = TSpreadsheetReader::Parse(text, delimiter);
        if (!rows.isEmpty() && EndsWithReasonColumn(rows.first().Values))
            return true;
    }
    return false;
}

} // namespace

bool EndsWithReasonColumn(const QStringList &header)
{
    // Surrounding spaces do not count, but case does: "reason" is not the column.
    return !header.isEmpty() && header.last().trimmed() == kReason;
}

void DropReasonColumn(QStringList &header, QList<TSpreadsheetRow> &rows)
{
    if (!EndsWithReasonColumn(header))
        return;
    // The index is taken before the header shrinks; a row shorter than the header keeps all its
    // values.
    const qsizetype reason = header.size() - 1;
    header.removeLast();
    for (TSpreadsheetRow &row : rows) {
        if (row.Values.size() > reason)
            row.Values.removeAt(reason);
        if (row.Kinds.size() > reason)
            row.Kinds.removeAt(reason);
    }
}

QString RejectedFileIn(const QString &importedFile, const QString &folder)
{
    const QDir dir(folder);
    // completeBaseName drops only the last suffix, so "a.b.csv" gives "a.b.rejected".
    const QString base = QFileInfo(importedFile).completeBaseName() + QStringLiteral(".rejected");
    // There is no upper bound: n only grows until a name is free or holds refused rows, giving
    // NAME.rejected.csv, then NAME.rejected-2.csv, and so on.
    for (int n = 1;; ++n) {
        const QString name =
            dir.filePath(base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".csv"));
        // What is not a file (a folder in the way) is left for the write to fail on.
        if (!QFileInfo(name).isFile() || holdsRefusedRows(name))
            return name;
    }
}

QString WriteRejectedRows(const QString &importedFile, const QString &fallbackFolder, QChar delimiter,
                          const QStringList &header, const QList<TRejectedRow> &rows)
{
    auto write = [&](const QString &fileName, QString &error) {
        const TFilesChanging changing;
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        // Padding to the widest of header and rows puts Reason in one column for all; a header of
        // 3 and a row of 5 values put it in column 6.
        qsizetype width = header.size();
        for (const TRejectedRow &r : rows)
            width = std::max(width, r.Values.size());
        try {
            // As they were read, so that they can be put right and imported again.
            TSpreadsheetWriter writer(file, delimiter, TSpreadsheetWriter::TFormulas::AsRead);
            auto padded = [width](QStringList values) {
                while (values.size() < width)
                    values.append(QString());
                return values;
            };
            writer.WriteRow(padded(header) << kReason);
            for (const TRejectedRow &r : rows)
                writer.WriteRow(padded(r.Values) << r.Reason);
            writer.Flush();
        } catch (const EVorrelError &) {
            error = file.errorString();
            // Cancelling leaves any file already at that name as it was.
            file.cancelWriting();
            return false;
        }
        if (!file.commit()) {
            error = file.errorString();
            return false;
        }
        return true;
    };
    const QString beside = RejectedFileIn(importedFile, QFileInfo(importedFile).absolutePath());
    QString error;
    if (write(beside, error))
        return beside;
    // When both writes fail, error keeps only the second failure's message.
    const QString inFallback = RejectedFileIn(importedFile, fallbackFolder);
    if (write(inFallback, error))
        return inFallback;
    throw EVorrelError(QStringLiteral("Cannot write the refused rows to \"%1\" or \"%2\". %3\r\nNothing was imported.")
                           .arg(QDir::toNativeSeparators(beside), QDir::toNativeSeparators(inFallback), error));
}
