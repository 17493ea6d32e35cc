#pragma once

// Importing search terms, and the residents a list names, from a spreadsheet's
// CSV file or from a sheet of an .xlsx or .ods workbook (cells as the
// spreadsheet shows them): the columns matched by their names, each row
// checked as a value typed into the grid would be, terms already there
// skipped, refused rows set aside in a file of their own with their reason.
// A row with a name or a phone is also a resident of its term's street, filed
// as a query files what it finds. Nothing is added before Import(), and
// Import() adds all or nothing. A file of refused rows can be put right and
// imported again: its Reason column is not read.

#include "transfer/uSpreadsheetCSV.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class TdmMain;
class TWorkbookReader;

enum class TImportColumn {
    Ignore, Territory, HouseNo, Street, Address, City, State, Zip,
    // A resident's: "Name" is a whole name ("Ann Lee", "Lee, Ann"); Notes go
    // with a number that comes onto the Do Not Call list.
    FirstName, LastName, Name, AltName, Phone, DoNotCall, Notes
};

// What a column is imported as, for the window's choices.
QString ImportColumnCaption(TImportColumn column);
// The column a header names; Ignore when it names none. Case, spaces, dots and
// underscores do not count.
TImportColumn MatchImportColumn(const QString &header);
// "1234 W Sahara Ave" gives 1234 and W Sahara Ave; "12 1/2 Oak Dr" keeps 12 1/2.
void SplitAddress(const QString &address, QString &houseNo, QString &street);

struct TImportRow
{
    enum TStatus { New, AlreadyThere, Refused };
    qint64 Line = 0;
    QStringList Values; // as read
    // As they will be stored; null where the file has no such column.
    QByteArray Territory, HouseNo, Street, City, State, Zip;
    TStatus Status = New;
    QString Reason; // of a refused row
    // The ZIP was a number of a workbook that had lost its leading zero.
    bool ZipMended = false;
    // A row with a first or last name or a phone is a resident too, stored
    // with these values under the street the row's term names.
    bool HasResident = false;
    QByteArray FirstName, LastName, AltName, Phone, StreetAddress, ResidentCity, ResidentState, ResidentZip;
    // Its number goes onto the territory's Do Not Call list, with the notes.
    bool DoNotCall = false;
    QByteArray Notes;
};

// "1 search term", "2 search terms": a count and its noun, singular for one.
QString CountOf(qsizetype count, const QString &one, const QString &many);

struct TImportSummary
{
    qsizetype Imported = 0, Territories = 0, AlreadyThere = 0, Refused = 0;
    qsizetype ZipsMended = 0; // of the rows not refused
    QString RejectedFile; // where the refused rows were written
    // The file has a column of residents (a name or a phone): they are counted.
    bool WithResidents = false;
    qsizetype Residents = 0;         // filed
    qsizetype DuplicatesMerged = 0;  // residents fewer after the duplicate rules
    qsizetype DoNotCallAdded = 0;    // numbers put on a Do Not Call list
    // "N search terms imported into M territories; K already there; R refused (see PATH)",
    // in the singular for one; "; N residents imported (D duplicates merged)" and
    // "; N numbers put on the Do Not Call list" for a file of residents;
    // "; N ZIPs mended (...)" when there were.
    QString Text() const;
};

class TImportTerms
{
public:
    explicit TImportTerms(TdmMain &dm);
    ~TImportTerms();

    // Reads a file and finds its character set, delimiter and columns (of a
    // workbook: its first sheet and columns); fails when it cannot be read.
    void ReadFile(const QString &fileName);
    // The same for bytes; fileName names the rejected file's place.
    void SetBytes(const QByteArray &bytes, const QString &fileName);
    // Why nothing can be imported as the file is read and its columns are
    // set: the bytes are not text in the character set, or two columns are
    // imported as the same; empty when they can be.
    QString Refusal() const;
    // Reads the bytes again with another character set or delimiter; the
    // columns are matched again when the header changed.
    void SetCharset(const QString &charset);
    void SetDelimiter(QChar delimiter);
    // Of a workbook: its sheets, and the one read. Fails naming the sheets
    // when there is no sheet of that name.
    bool IsWorkbook() const { return FWorkbook != nullptr; }
    QStringList SheetNames() const;
    const QString &Sheet() const { return FSheet; }
    void SetSheet(const QString &name);

    const QString &FileName() const { return FFileName; }
    const QString &Charset() const { return FCharset; }
    QChar Delimiter() const { return FDelimiter; }
    const QStringList &Header() const { return FHeader; }
    // The data rows, header left out; without the Reason column of a file
    // of refused rows.
    const QList<TSpreadsheetRow> &Rows() const { return FRows; }

    // What each header column is imported as; as matched, changeable.
    QList<TImportColumn> Columns;
    // What the columns are imported as and which are ignored, for the user:
    // Columns: "Terr" as Territory, "Street Address" as Address; ignored: "Notes"
    // and, when both a street and an address column were matched, which one
    // was taken for the address and why.
    QString ColumnsText() const;
    // The territory of rows without a territory value; empty for none.
    QByteArray DefaultTerritory;
    bool CreateTerritories = false;

    // Whether a column is matched as a resident's (a name or a phone).
    bool HasResidentColumns() const;
    // The first count rows (all with -1) as they would be stored; nothing changes.
    QList<TImportRow> Plan(qsizetype count = -1) const;
    // Where the refused rows go: NAME.rejected.csv beside the file, or when a
    // file of that name is not one of refused rows, the first of
    // NAME.rejected-2.csv, -3 ... that is free or is one.
    QString RejectedFileName() const;
    // Writes the refused rows (beside the file, or into the data folder when
    // that cannot be written) and adds the new terms and the residents,
    // creating territories when allowed, merging duplicates when the
    // RemoveDuplicates setting is on; with no row refused, removes the refused
    // rows an earlier import left beside the file. Fails, adding nothing, when
    // the refused rows cannot be written, the file is refused, or a change
    // fails half-way (what was added is taken out again).
    TImportSummary Import();

private:
    void Reparse();
    QList<TSpreadsheetRow> ParseText(const QString &text);
    void TakeRows(QList<TSpreadsheetRow> rows);
    void MatchColumns();
    QString WriteRejected(const QList<TImportRow> &rows) const;
    void Apply(const QList<TImportRow> &plan, TImportSummary &summary);
    QString RejectedFileIn(const QString &folder) const;

    TdmMain &FDM;
    QByteArray FBytes;
    QString FFileName;
    QString FCharset;
    QChar FDelimiter = u',';
    QStringList FHeader;
    QList<TSpreadsheetRow> FRows;
    QString FUnreadable; // why the bytes are not text in the character set
    std::shared_ptr<const TWorkbookReader> FWorkbook; // null for CSV
    QString FSheet;
    // Which of a street and an address column is the address, while the
    // columns are as matched.
    QString FAddressChoice;
    // The street column read where the address column is empty; -1 for none.
    qsizetype FStreetWithoutAddress = -1;
    QList<TImportColumn> FMatched;
};
