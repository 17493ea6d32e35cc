#pragma once

// Bringing the outcomes of calls back in: the results file the phone page
// gives (Territory, Phone, Called, Outcome, Publisher, Notes), or the same
// columns typed into a spreadsheet (any order, any letter case; a CSV file or
// a sheet of an .xlsx or .ods workbook). Each row is recorded as a call typed
// into the window would be (RecordCall and its one check); a row already
// recorded is skipped; refused rows go with their reason to the file of
// refused rows beside the results. The import is one change: all its calls
// or none.

#include "transfer/uSpreadsheetCSV.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TdmMain;
class TWorkbookReader;

enum class TCallColumn { Ignore, Territory, Phone, Called, Outcome, Publisher, Notes };

// The column a header names (letter case, blanks, dots and underscores
// aside); Ignore when it names none.
TCallColumn MatchCallColumn(const QString &header);
// The day a Called value names: YYYY-MM-DD, or dd/mm/yyyy as the table files
// and a spreadsheet set to that order write it; invalid when it names none.
QDate CallImportDate(const QString &text);

struct TCallImportRow
{
    enum TStatus { New, AlreadyRecorded, Refused };
    qint64 Line = 0;
    QStringList Values; // as read
    // As they are recorded (the publisher as the default rule gives it).
    QByteArray Territory, Phone, Outcome, Publisher, Notes;
    QDate Called;
    TStatus Status = New;
    // A "Do not call" that puts the number on the territory's list.
    bool OntoDoNotCallList = false;
    QString Reason; // of a refused row
};

struct TCallImportSummary
{
    qsizetype Recorded = 0, AlreadyRecorded = 0, Refused = 0, OntoDoNotCallList = 0;
    QString RejectedFile; // where the refused rows were written
    // "N calls recorded, N already recorded, N refused (see PATH)", the
    // singular for one; "; N numbers put on a do-not-call list" when any were.
    QString Text() const;
};

class TImportCalls
{
public:
    explicit TImportCalls(TdmMain &dm);
    ~TImportCalls();

    // Reads a file: a workbook's first sheet, or a CSV file in the character
    // set and with the delimiter it shows. Fails when it cannot be read.
    void ReadFile(const QString &fileName);
    // The same for bytes; fileName names the rejected file's place.
    void SetBytes(const QByteArray &bytes, const QString &fileName);
    bool IsWorkbook() const { return FWorkbook != nullptr; }
    QStringList SheetNames() const;
    const QString &Sheet() const { return FSheet; }
    // Fails naming the sheets when there is no sheet of that name.
    void SetSheet(const QString &name);

    const QString &FileName() const { return FFileName; }
    const QStringList &Header() const { return FHeader; }
    // Why nothing can be imported from the file: it is not text in its
    // character set, a column the calls need is missing, or one is named
    // twice; empty when it can be.
    QString Refusal() const;
    // The header's columns that are not read, for the user: "Columns ignored:
    // "Street""; empty when every column is read.
    QString IgnoredColumnsText() const;

    // Every row as it would be recorded; the tables are as they were after it.
    QList<TCallImportRow> Plan();
    // Records the new calls, writes the refused rows (beside the file, or
    // into the data folder when that cannot be written) and, with no row
    // refused, removes the refused rows an earlier import left beside the
    // file. Fails, recording nothing, when the file is refused or the refused
    // rows cannot be written.
    TCallImportSummary Import();

private:
    struct TApplied;
    void Reparse();
    // Records every row that is new and allowed; Undo takes them back.
    TApplied Apply();
    void Undo(const TApplied &applied);

    TdmMain &FDM;
    QByteArray FBytes;
    QString FFileName;
    QString FCharset;
    QChar FDelimiter = u',';
    QString FUnreadable;
    std::shared_ptr<const TWorkbookReader> FWorkbook; // null for CSV
    QString FSheet;
    QStringList FHeader;
    QList<TCallColumn> FColumns; // one per header column
    QList<TSpreadsheetRow> FRows;
};
