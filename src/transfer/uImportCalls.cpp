/*
 * Imports calls from a CSV file or an .xlsx workbook into the call tables. SetBytes picks the
 * reader and the charset or delimiter, and Reparse reads the header and rows and maps each header
 * to a TCallColumn. Refusal rejects unreadable text and duplicate or missing columns. Apply looks
 * up territories and existing calls, then records each row and logs what it did in a TApplied.
 * Undo uses that log to take the changes back. Plan runs Apply and then Undo as a preview; Import
 * keeps the changes, counts them and writes the refused rows to a file.
 */
#include "transfer/uImportCalls.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"
#include "database/uCalls.h"
#include "database/uMainDM.h"
#include "database/uPhoneNumber.h"
#include "database/uTextEntry.h"
#include "tableengine/uRowReader.h"
#include "transfer/uImportTerms.h"
#include "transfer/uRejectedRows.h"
#include "transfer/uWorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// Refusal requires each of these columns to be present.
const QList<TCallColumn> kNeeded = {TCallColumn::Territory, TCallColumn::Phone, TCallColumn::Called, TCallColumn::Outcome};

// The captions serve both in messages and, lowercased, for matching headers.
QString captionOf(TCallColumn column)
{
    switch (column) {
    case TCallColumn::Ignore: return QStringLiteral("(ignored)");
    case TCallColumn::Territory: return QStringLiteral("Territory");
    case TCallColumn::Phone: return QStringLiteral("Phone");
    case TCallColumn::Called: return QStringLiteral("Called");
    case TCallColumn::Outcome: return QStringLiteral("Outcome");
    case TCallColumn::Publisher: return QStringLiteral("Publisher");
    case TCallColumn::Notes: return QStringLiteral("Notes");
    }
    return {};
}

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Calls already there by territory, day and outcome: the numbers called.
QByteArray recordedKey(qint64 terrID, const QDate &called, const QByteArray &outcome)
{
    // Joins territory, Julian day and outcome with a control byte, so the three parts cannot run
    // together.
    return QByteArray::number(terrID) + '\x1f' + QByteArray::number(called.toJulianDay()) + '\x1f' + outcome;
}

} // namespace

// Spaces, dots and underscores are dropped and the rest is lowercased before comparing with the
// captions: "Called." gives Called, and "Phone No" gives Ignore.
TCallColumn MatchCallColumn(const QString &header)
{
    QString key;
    for (QChar c : header)
        if (!c.isSpace() && c != u'.' && c != u'_')
            key += c.toLower();
    for (TCallColumn column : {TCallColumn::Territory, TCallColumn::Phone, TCallColumn::Called, TCallColumn::Outcome,
                               TCallColumn::Publisher, TCallColumn::Notes})
        if (key == captionOf(column).toLower())
            return column;
    return TCallColumn::Ignore;
}

// Slashed dates are read day first, so "3/5/2026" is 3 May 2026. An impossible date such as
// 2026-02-30 gives an invalid QDate, and any other text gives a null one.
QDate CallImportDate(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QString value = text.trimmed();
    if (const auto m = iso.match(value); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const auto m = dayFirst.match(value); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return {};
}

QString TCallImportSummary::Text() const
{
    QString text = QStringLiteral("%1 recorded, %2 already recorded, %3 refused")
                       .arg(CountOf(Recorded, QStringLiteral("call"), QStringLiteral("calls")))
                       .arg(AlreadyRecorded)
                       .arg(Refused);
    // The rejected file is mentioned only when rows were refused, and the do-not-call part only
    // when numbers were added.
    if (Refused > 0)
        text += QStringLiteral(" (see %1)").arg(QDir::toNativeSeparators(RejectedFile));
    if (OntoDoNotCallList > 0)
        text += QStringLiteral("; %1 put on the do-not-call list")
                    .arg(CountOf(OntoDoNotCallList, QStringLiteral("number"), QStringLiteral("numbers")));
    return text;
}

// What Apply recorded, so that Undo can take it back.
struct TImportCalls::TApplied
{
    QList<TCallImportRow> Rows;
    QList<QPair<int, int>> Calls;         // territory ID, call ID
    QList<QPair<int, QByteArray>> Listed; // territory ID, phone put on its list
    // The auto-increment counter from before Apply, which Undo restores.
    qint64 CallIDs = -1;
    bool Modified = false;
    std::optional<int> Current; // the current territory's ID
};

TImportCalls::TImportCalls(TdmMain &dm) : FDM(dm) {}

TImportCalls::~TImportCalls() = default;

void TImportCalls::ReadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorrelError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVorrelError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    // The absolute path is kept, because the rejected-rows file is placed by it.
    SetBytes(bytes, QFileInfo(fileName).absoluteFilePath());
}

void TImportCalls::SetBytes(const QByteArray &bytes, const QString &fileName)
{
    FBytes = bytes;
    FFileName = fileName;
    // Workbooks are read by their ZIP container; any other bytes are parsed as delimited text.
    if (TWorkbookReader::IsZip(bytes)) {
        auto workbook = std::make_shared<TWorkbookReader>(bytes, fileName);
        // A day shown as 3/5/2026 could be March or May: the cell's own date is read.
        workbook->DatesAsIso = true;
        FWorkbook = std::move(workbook);
        // Starts with the first sheet, or an empty name when there are none.
        FSheet = FWorkbook->SheetNames().value(0);
        FCharset.clear();
        FDelimiter = u',';
    } else {
        FWorkbook.reset();
        FSheet.clear();
        FCharset = TSpreadsheetReader::DetectCharset(bytes);
        FDelimiter = TSpreadsheetReader::DetectDelimiter(TSpreadsheetReader::Decode(bytes, FCharset));
    }
    Reparse();
}

QStringList TImportCalls::SheetNames() const
{
    return FWorkbook ? FWorkbook->SheetNames() : QStringList();
}

void TImportCalls::SetSheet(const QString &name)
{
    if (!FWorkbook)
        return;
    (void)FWorkbook->ReadSheet(name); // a sheet that is not there leaves the one read as it was
    FSheet = name;
    Reparse();
}

void TImportCalls::Reparse()
{
    FUnreadable.clear();
    QList<TSpreadsheetRow> rows;
    if (FWorkbook) {
        rows = FWorkbook->ReadSheet(FSheet);
    } else {
        const QString text = TSpreadsheetReader::Decode(FBytes, FCharset);
        // Text that cannot be decoded gives a message that Refusal reports before anything else.
        FUnreadable = TSpreadsheetReader::Unreadable(FFileName, FCharset, text);
        rows = TSpreadsheetReader::Parse(text, FDelimiter);
    }
    // The first row is the header; an empty file has no header, so Refusal reports every needed
    // column as missing.
    FHeader = rows.isEmpty() ? QStringList() : rows.takeFirst().Values;
    // The new reasons take the place of an earlier import's.
    DropReasonColumn(FHeader, rows);
    FRows = std::move(rows);
    FColumns.clear();
    // FColumns runs parallel to FHeader, one entry per header cell.
    for (const QString &name : FHeader)
        FColumns.append(MatchCallColumn(name));
}

QString TImportCalls::Refusal() const
{
    if (!FUnreadable.isEmpty())
        return FUnreadable;
    const QString file = QDir::toNativeSeparators(FFileName);
    for (qsizetype c = 0; c < FColumns.size(); ++c) {
        // A column whose first occurrence is earlier is a duplicate; only the first such pair is
        // reported, for example Phone in columns 2 and 5.
        const qsizetype first = FColumns.indexOf(FColumns[c]);
        if (FColumns[c] == TCallColumn::Ignore || first == c)
            continue;
        return QStringLiteral("Cannot import calls from \"%1\": column %2 \"%3\" and column %4 \"%5\" are both the %6 "
                              "column; only one column can be imported as %6.")
            .arg(file, QString::number(first + 1), FHeader.value(first).trimmed(), QString::number(c + 1),
                 FHeader.value(c).trimmed(), captionOf(FColumns[c]));
    }
    QStringList missing;
    for (TCallColumn needed : kNeeded)
        if (!FColumns.contains(needed))
            missing << captionOf(needed);
    // Two missing columns read "Phone or Outcome", and three read "A, B or C".
    if (!missing.isEmpty())
        return QStringLiteral("Cannot import calls from \"%1\": its first row names no %2 column. The columns are "
                              "Territory, Phone, Called, Outcome, Publisher and Notes, in any order.")
            .arg(file, missing.size() == 1 ? missing.first()
                                           : QStringList(missing.mid(0, missing.size() - 1)).join(QStringLiteral(", "))
                           + QStringLiteral(" or ") + missing.last());
    return {};
}

QString TImportCalls::IgnoredColumnsText() const
{
    QStringList ignored;
    for (qsizetype c = 0; c < FColumns.size(); ++c)
        if (FColumns[c] == TCallColumn::Ignore)
            ignored << (FHeader[c].trimmed().isEmpty() ? QStringLiteral("column %1").arg(c + 1)
                                                       : QStringLiteral("\"%1\"").arg(FHeader[c].trimmed()));
    return ignored.isEmpty() ? QString() : QStringLiteral("Columns ignored: ") + ignored.join(QStringLiteral(", "));
}

// Records every acceptable row directly into the tables and returns the rows with their statuses,
// along with a log that Undo can reverse. If recording fails for any reason other than a refused
// call, everything done so far is undone before the error is rethrown.
TImportCalls::TApplied TImportCalls::Apply()
{
    TdmMain &dm = FDM;
    dm.PostPendingEdits();
    TApplied applied;
    applied.CallIDs = dm.kbmCall->AutoIncCounter();
    applied.Modified = dm.Modified;
    // The current territory is remembered so that Apply can move back to it at the end.
    if (!dm.kbmTerritory->IsEmpty())
        applied.Current = dm.fldTerritoryID->AsInteger();

    // The territories by number; a number typed in other letters names the
    // territory when only one has it.
    QHash<QByteArray, int> ids, idsUpper;
    {
        TRowReader reader(*dm.kbmTerritory);
        const int id = dm.fldTerritoryID->Index(), number = dm.fldTerritoryNumber->Index();
        reader.ReadAll([&] {
            if (reader.Null(number) || reader.Null(id))
                return;
            const QByteArray n = bytes(reader.Text(number));
            ids.insert(n, int(reader.Number(id)));
            const QByteArray upper = n.toUpper();
            // When two territories share a number in upper case, the entry becomes -1, so only a
            // case-insensitive match that is unique names a territory. For example, "12a" and
            // "12A" both map to -1, while an exact "12a" still finds its territory through ids.
            idsUpper.insert(upper, idsUpper.contains(upper) ? -1 : int(reader.Number(id)));
        });
    }

    // An absent column gives -1, which value() reads as empty.
    auto column = [this](TCallColumn c) { return qsizetype(FColumns.indexOf(c)); };
    const qsizetype cTerritory = column(TCallColumn::Territory), cPhone = column(TCallColumn::Phone),
                    cCalled = column(TCallColumn::Called), cOutcome = column(TCallColumn::Outcome),
                    cPublisher = column(TCallColumn::Publisher), cNotes = column(TCallColumn::Notes);
    QList<int> rowTerritory; // per planned row; -1 for a refused one
    QSet<int> named;
    for (const TSpreadsheetRow &row : FRows) {
        // Wholly blank rows are neither refused nor counted.
        if (std::all_of(row.Values.begin(), row.Values.end(), [](const QString &v) { return v.trimmed().isEmpty(); }))
            continue;
        TCallImportRow r;
        r.Line = row.Line;
        r.Values = row.Values;
        auto value = [&](qsizetype c) { return c < 0 ? QString() : row.Values.value(c); };
        r.Territory = TrimBlanks(UnicodeToAnsi(value(cTerritory)));
        r.Phone = CleanEnteredText(UnicodeToAnsi(value(cPhone)), TTextRule::PrintableAscii);
        r.Publisher = UnicodeToAnsi(value(cPublisher));
        r.Notes = UnicodeToAnsi(value(cNotes));
        const QByteArray outcome = UnicodeToAnsi(value(cOutcome));
        // A known outcome name is stored in its standard form; any other text is kept, trimmed, as
        // typed.
        r.Outcome = CallOutcomeNamed(outcome);
        if (r.Outcome.isEmpty())
            r.Outcome = TrimBlanks(outcome);
        r.Called = CallImportDate(value(cCalled));

        const QString who = QStringLiteral("Territory ") + value(cTerritory).trimmed()
            + (r.Phone.isEmpty() ? QString() : QStringLiteral(", ") + AnsiToUnicode(r.Phone));
        QStringList letters;
        for (const qsizetype c : {cTerritory, cPhone, cCalled, cOutcome, cPublisher, cNotes})
            letters += NonAnsiChars(value(c));
        int terrID = -1;
        if (!letters.isEmpty()) {
            letters.removeDuplicates();
            r.Reason = who + QStringLiteral(": '%1' cannot be stored in the table files").arg(letters.join(QStringLiteral("', '")));
        } else if (r.Territory.isEmpty()) {
            r.Reason = QStringLiteral("No territory");
        } else if (terrID = ids.value(r.Territory, idsUpper.value(r.Territory.toUpper(), -1)); terrID < 0) {
            r.Reason = QStringLiteral("Territory %1 does not exist").arg(AnsiToUnicode(r.Territory));
        } else if (!value(cCalled).trimmed().isEmpty() && !r.Called.isValid()) {
            r.Reason = who + QStringLiteral(": Called '%1' is no date (YYYY-MM-DD or dd/mm/yyyy)").arg(value(cCalled).trimmed());
        }
        if (!r.Reason.isEmpty()) {
            r.Status = TCallImportRow::Refused;
            // Refused rows keep -1 and do not add their territory to named.
            terrID = -1;
        } else {
            named.insert(terrID);
        }
        rowTerritory.append(terrID);
        applied.Rows.append(std::move(r));
    }

    // The calls already there of the territories the file names.
    QHash<QByteArray, QList<QByteArray>> recorded;
    {
        TRowReader reader(*dm.kbmCall);
        const int fTerr = dm.fldCallTerrID->Index(), fPhone = dm.fldCallPhone->Index(),
                  fCalled = dm.fldCallCalled->Index(), fOutcome = dm.fldCallOutcome->Index();
        auto take = [&] {
            if (reader.Null(fTerr) || reader.Null(fCalled) || !named.contains(int(reader.Number(fTerr))))
                return;
            recorded[recordedKey(reader.Number(fTerr), QDate::fromJulianDay(reader.Number(fCalled)),
                                 bytes(reader.Text(fOutcome)))]
                .append(bytes(reader.Text(fPhone)));
        };
        // When every named territory has a group, only those groups are read. Otherwise the
        // partial results are dropped and the whole table is scanned.
        bool grouped = true;
        for (const int id : named) {
            const auto group = reader.Group(fTerr, id);
            if (!group) {
                grouped = false;
                break;
            }
            reader.ReadGroup(*group, take);
        }
        if (!grouped) {
            recorded.clear();
            reader.ReadAll(take);
        }
    }

    try {
        for (qsizetype i = 0; i < applied.Rows.size(); ++i) {
            TCallImportRow &r = applied.Rows[i];
            const int terrID = rowTerritory[i];
            if (r.Status == TCallImportRow::Refused)
                continue;
            const QByteArray key = recordedKey(terrID, r.Called, r.Outcome);
            // Only rows with both a date and a phone can match an existing call, and phones are
            // compared with SamePhoneNumber.
            if (r.Called.isValid() && !r.Phone.isEmpty()) {
                const QList<QByteArray> &phones = recorded[key];
                if (std::any_of(phones.begin(), phones.end(), [&](const QByteArray &p) { return SamePhoneNumber(p, r.Phone); })) {
                    r.Status = TCallImportRow::AlreadyRecorded;
                    continue;
                }
            }
            // The territory table is moved to the row's territory before RecordCall, unless it is
            // already there.
            if (dm.fldTerritoryID->AsInteger() != terrID)
                dm.kbmTerritory->Locate(QStringLiteral("ID"), {TValue(terrID)}, false);
            // If the do-not-call table has grown after RecordCall, this call put its number on the
            // list.
            const qsizetype listed = dm.kbmDoNotCall->TotalRowCount();
            TCallEntry call{r.Phone, r.Called, r.Outcome, std::nullopt, r.Notes};
            if (!TrimBlanks(r.Publisher).isEmpty())
                call.Publisher = r.Publisher;
            try {
                RecordCall(dm, call);
            } catch (const EVorrelError &e) {
                // A refused call rejects only this row, and the import continues.
                r.Status = TCallImportRow::Refused;
                r.Reason = e.message();
                continue;
            }
            applied.Calls.append({terrID, dm.fldCallID->AsInteger()});
            // The values are read back as they were stored, which is the form the rows report.
            r.Phone = dm.fldCallPhone->AsString();
            r.Publisher = dm.fldCallPublisher->AsString();
            r.Notes = dm.fldCallNotes->AsString();
            if (dm.kbmDoNotCall->TotalRowCount() > listed) {
                r.OntoDoNotCallList = true;
                applied.Listed.append({terrID, dm.fldDoNotCallPhone->AsString()});
            }
            // The new phone is added to the key, so a later duplicate row in the same file counts
            // as already recorded.
            recorded[key].append(r.Phone);
        }
    } catch (...) {
        Undo(applied);
        throw;
    }
    if (applied.Current)
        dm.kbmTerritory->Locate(QStringLiteral("ID"), {TValue(*applied.Current)}, false);
    return applied;
}

// Do-not-call entries are removed first, then calls, each list newest first and within its own
// territory.
void TImportCalls::Undo(const TApplied &applied)
{
    TdmMain &dm = FDM;
    auto territory = [&dm](int id) {
        if (dm.kbmTerritory->IsEmpty() || dm.fldTerritoryID->AsInteger() != id)
            dm.kbmTerritory->Locate(QStringLiteral("ID"), {TValue(id)}, false);
    };
    dm.kbmCall->CheckBrowseMode();
    dm.kbmDoNotCall->CheckBrowseMode();
    for (auto it = applied.Listed.crbegin(); it != applied.Listed.crend(); ++it) {
        territory(it->first);
        if (dm.kbmDoNotCall->Locate(QStringLiteral("Phone"), {TValue(it->second)}, false))
            dm.kbmDoNotCall->Delete();
    }
    for (auto it = applied.Calls.crbegin(); it != applied.Calls.crend(); ++it) {
        territory(it->first);
        if (dm.kbmCall->Locate(QStringLiteral("ID"), {TValue(it->second)}, false))
            dm.kbmCall->Delete();
    }
    // As if nothing had been recorded: the next call takes the ID it would have.
    dm.kbmCall->SetAutoIncCounter(applied.CallIDs);
    // The modified flag is restored, so a previewed plan does not mark the data as changed.
    dm.Modified = applied.Modified;
    if (applied.Current)
        territory(*applied.Current);
}

namespace {

// The grids follow once, at the end, not row by row.
class TCallTablesQuiet : public TControlsDisabled
{
public:
    // The listed tables stay disabled while this object lives.
    explicit TCallTablesQuiet(TdmMain &dm)
        : TControlsDisabled({dm.kbmTerritory, dm.kbmSearchData, dm.kbmStreet, dm.kbmResident, dm.kbmDoNotCall,
                             dm.kbmAssignment, dm.kbmCall})
    {
    }
};

} // namespace

// A preview: rows are applied and then undone, so each row carries the status a real import would
// give it. A refused file gives an empty list.
QList<TCallImportRow> TImportCalls::Plan()
{
    if (!Refusal().isEmpty())
        return {};
    // The tables stay quiet through both Apply and Undo.
    TCallTablesQuiet quiet(FDM);
    const TApplied applied = Apply();
    Undo(applied);
    return applied.Rows;
}

TCallImportSummary TImportCalls::Import()
{
    if (const QString refusal = Refusal(); !refusal.isEmpty())
        throw EVorrelError(refusal);
    TCallTablesQuiet quiet(FDM);
    const TApplied applied = Apply();
    TCallImportSummary summary;
    QList<TRejectedRow> refused;
    for (const TCallImportRow &r : applied.Rows) {
        switch (r.Status) {
        case TCallImportRow::New: ++summary.Recorded; break;
        case TCallImportRow::AlreadyRecorded: ++summary.AlreadyRecorded; break;
        case TCallImportRow::Refused:
            ++summary.Refused;
            refused.append({r.Values, r.Reason});
            break;
        }
        // The bool adds 1 for each row that put a number on the list.
        summary.OntoDoNotCallList += r.OntoDoNotCallList;
    }
    try {
        if (!refused.isEmpty()) {
            // Refused rows are written with the file's header and delimiter, and the summary holds
            // the path.
            summary.RejectedFile = WriteRejectedRows(FFileName, FDM.AppFolder(), FDelimiter, FHeader, refused);
        } else {
            // The rows an earlier import refused are in now, or were put right in the file.
            const QString earlier = RejectedFileIn(FFileName, QFileInfo(FFileName).absolutePath());
            if (QFileInfo(earlier).isFile())
                QFile::remove(earlier);
        }
    } catch (...) {
        // If writing or removing the rejected file fails, the whole import is taken back.
        Undo(applied);
        throw;
    }
    return summary;
}
