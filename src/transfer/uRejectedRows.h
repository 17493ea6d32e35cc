#pragma once

// The file of rows an import refused, shared by every import from a
// spreadsheet: the rows as they were read with a last "Reason" column, so
// that they can be put right and imported again. Such a file may be replaced
// by the next import of the same file; one of that name that the user keeps
// there (its header does not end with "Reason") never is.

#include "transfer/uSpreadsheetCSV.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TRejectedRow
{
    QStringList Values; // as read
    QString Reason;
};

// Whether a header ends with the column of the reasons.
bool EndsWithReasonColumn(const QStringList &header);
// Refused rows put right and imported again: their old reasons are not data.
// Takes the Reason column out of the header and the rows when it is there.
void DropReasonColumn(QStringList &header, QList<TSpreadsheetRow> &rows);

// Where the refused rows of an import of importedFile go in folder:
// NAME.rejected.csv, or when a file of that name is not one of refused rows,
// the first of NAME.rejected-2.csv, -3 ... that is free or is one.
QString RejectedFileIn(const QString &importedFile, const QString &folder);
// Writes the refused rows under header and "Reason" beside importedFile, or
// into fallbackFolder when that cannot be written; returns the file written.
// Fails, naming both places, when neither can be written.
QString WriteRejectedRows(const QString &importedFile, const QString &fallbackFolder, QChar delimiter,
                          const QStringList &header, const QList<TRejectedRow> &rows);
