/*
 * Imports search terms (addresses) into territories from a CSV file or a workbook sheet, and also
 * residents and Do Not Call numbers when the file has name or phone columns. SetBytes or ReadFile
 * picks the format; Reparse decodes and splits the rows; TakeRows takes the first row as the
 * header; MatchColumns maps header names to column kinds, settling a street-and-address pair by
 * what the cells hold. Plan turns each row into a TImportRow with cleaned values, a status (New,
 * AlreadyThere or Refused) and its reasons, and changes no table. Import counts the plan, writes
 * or removes the refused-rows file and hands the plan to Apply. Apply creates missing territories,
 * bulk-writes the terms, files residents territory by territory, and on any exception takes out
 * every change it recorded before rethrowing.
 */
#include "transfer/uImportTerms.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uTextUtils.h"
#include "tableengine/uBulkLoad.h"
#include "database/uContactFiling.h"
#include "database/uDoNotCallList.h"
#include "database/uDuplicates.h"
#include "database/uMainDM.h"
#include "database/uPhoneNumber.h"
#include "database/uTerritorySnapshot.h"
#include "database/uSearchTerm.h"
#include "database/uTextEntry.h"
#include "tableengine/uRowReader.h"
#include "transfer/uRejectedRows.h"
#include "transfer/uWorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

// The name each column kind has in the window; Refusal, ColumnsText and Plan's messages and length
// checks all use it, so a new kind needs a case here.
QString ImportColumnCaption(TImportColumn column)
{
    switch (column) {
    case TImportColumn::Ignore: return QStringLiteral("(ignored)");
    case TImportColumn::Territory: return QStringLiteral("Territory");
    case TImportColumn::HouseNo: return QStringLiteral("House Number");
    case TImportColumn::Street: return QStringLiteral("Street");
    case TImportColumn::Address: return QStringLiteral("Address");
    case TImportColumn::City: return QStringLiteral("City");
    case TImportColumn::State: return QStringLiteral("State");
    case TImportColumn::Zip: return QStringLiteral("Zip");
    case TImportColumn::FirstName: return QStringLiteral("First Name");
    case TImportColumn::LastName: return QStringLiteral("Last Name");
    case TImportColumn::Name: return QStringLiteral("Name");
    case TImportColumn::AltName: return QStringLiteral("Alternate Names");
    case TImportColumn::Phone: return QStringLiteral("Phone");
    case TImportColumn::DoNotCall: return QStringLiteral("Do Not Call");
    case TImportColumn::Notes: return QStringLiteral("Do Not Call Notes");
    }
    // Reached only for a value outside the listed kinds; the caption is then empty.
    return {};
}

TImportColumn MatchImportColumn(const QString &header)
{
    // Blanks, dots and underscores are dropped and letters lowered, so "Zip Code", "ZIP_code" and
    // "zip.code" all give the key "zipcode".
    QString key;
    for (QChar c : header)
        if (!c.isSpace() && c != u'.' && c != u'_')
            key += c.toLower();
    static const QHash<QString, TImportColumn> names = {
        {"territory", TImportColumn::Territory},   {"territorynumber", TImportColumn::Territory},
        {"territoryno", TImportColumn::Territory}, {"terr", TImportColumn::Territory},
        {"terrno", TImportColumn::Territory},      {"house", TImportColumn::HouseNo},
        {"housenumber", TImportColumn::HouseNo},   {"houseno", TImportColumn::HouseNo},
        {"street", TImportColumn::Street},         {"streetname", TImportColumn::Street},
        {"address", TImportColumn::Address},       {"streetaddress", TImportColumn::Address},
        {"city", TImportColumn::City},             {"state", TImportColumn::State},
        {"zip", TImportColumn::Zip},               {"zipcode", TImportColumn::Zip},
        {"postalcode", TImportColumn::Zip},
        {"firstname", TImportColumn::FirstName},   {"first", TImportColumn::FirstName},
        {"givenname", TImportColumn::FirstName},   {"forename", TImportColumn::FirstName},
        {"lastname", TImportColumn::LastName},     {"last", TImportColumn::LastName},
        {"surname", TImportColumn::LastName},      {"familyname", TImportColumn::LastName},
        {"name", TImportColumn::Name},             {"fullname", TImportColumn::Name},
        {"resident", TImportColumn::Name},         {"residentname", TImportColumn::Name},
        {"alternatenames", TImportColumn::AltName}, {"alternatename", TImportColumn::AltName},
        {"alternatename(s)", TImportColumn::AltName}, {"altname", TImportColumn::AltName},
        {"phone", TImportColumn::Phone},           {"phonenumber", TImportColumn::Phone},
        {"phoneno", TImportColumn::Phone},         {"telephone", TImportColumn::Phone},
        {"tel", TImportColumn::Phone},             {"donotcall", TImportColumn::DoNotCall},
        {"dnc", TImportColumn::DoNotCall},         {"notes", TImportColumn::Notes},
        {"note", TImportColumn::Notes},            {"donotcallnotes", TImportColumn::Notes},
    };
    // A header that matches no key reads as Ignore; two headers may give the same kind, which
    // Refusal reports.
    return names.value(key, TImportColumn::Ignore);
}

// Worked cases: "12 1/2 Main St" gives house "12 1/2" and street "Main St"; "Main St" gives house
// "" and street "Main St"; "55-B" gives house "55-B" and street empty; "12 Main" gives "12" and
// "Main". The input is simplified first, so runs of blanks count as one.
void SplitAddress(const QString &address, QString &houseNo, QString &street)
{
    const QString text = address.simplified();
    const qsizetype space = text.indexOf(u' ');
    // A house number starts with a digit and is one word: 55-B, 12A, 1234.
    if (text.isEmpty() || !text[0].isDigit()) {
        // An empty but non-null string, so the term's house number is blank rather than missing.
        houseNo = QStringLiteral("");
        street = text;
        return;
    }
    if (space < 0) {
        houseNo = text;
        street = QStringLiteral("");
        return;
    }
    qsizetype end = space;
    // A fraction after it belongs to it: 12 1/2.
    const qsizetype next = text.indexOf(u' ', space + 1);
    // The second word runs from after the first blank to the next blank or the end: for "12 1/2
    // Main", space is 2 and next is 6, so mid(3, 3) gives "1/2".
    const QStringView second = QStringView(text).mid(space + 1, (next < 0 ? text.size() : next) - space - 1);
    const qsizetype slash = second.indexOf(u'/');
    auto digits = [](QStringView s) {
        if (s.isEmpty())
            return false;
        for (QChar c : s)
            if (!c.isDigit())
                return false;
        return true;
    };
    // slash > 0 means at least one character comes before the slash, and both sides must be all
    // digits; "1/2" passes, while "A/2" and "1/" do not.
    if (slash > 0 && digits(second.left(slash)) && digits(second.mid(slash + 1)))
        end = next < 0 ? text.size() : next;
    houseNo = text.left(end);
    // When the house number runs to the end, street is a null string; Plan then refuses the row as
    // having no street.
    street = end < text.size() ? text.mid(end + 1) : QString();
}

// Chooses the singular only for exactly one: CountOf(1, "territory", "territories") gives "1
// territory", and 0 gives "0 territories".
QString CountOf(qsizetype count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// For Imported 3, Territories 1, AlreadyThere 2 and Refused 0 this gives "3 search terms imported
// into 1 territory; 2 already there; 0 refused", with the path added only when a row was refused.
QString TImportSummary::Text() const
{
    QString text = QStringLiteral("%1 imported into %2; %3 already there; %4 refused")
                       .arg(CountOf(Imported, QStringLiteral("search term"), QStringLiteral("search terms")),
                            CountOf(Territories, QStringLiteral("territory"), QStringLiteral("territories")))
                       .arg(AlreadyThere)
                       .arg(Refused);
    if (Refused > 0)
        text += QStringLiteral(" (see %1)").arg(QDir::toNativeSeparators(RejectedFile));
    // The resident parts appear only when the file had name or phone columns, even if none of its
    // residents was filed.
    if (WithResidents) {
        text += QStringLiteral("; %1 imported")
                    .arg(CountOf(Residents, QStringLiteral("resident"), QStringLiteral("residents")));
        if (DuplicatesMerged > 0)
            text += QStringLiteral(" (%1 merged)")
                        .arg(CountOf(DuplicatesMerged, QStringLiteral("duplicate"), QStringLiteral("duplicates")));
        if (DoNotCallAdded > 0)
            text += QStringLiteral("; %1 put on the Do Not Call list")
                        .arg(CountOf(DoNotCallAdded, QStringLiteral("number"), QStringLiteral("numbers")));
    }
    // Import counts only mended ZIPs of rows that were not refused.
    if (ZipsMended > 0)
        text += QStringLiteral("; %1 mended (a spreadsheet had cut %2 leading 0)")
                    .arg(CountOf(ZipsMended, QStringLiteral("ZIP"), QStringLiteral("ZIPs")),
                         ZipsMended == 1 ? QStringLiteral("its") : QStringLiteral("their"));
    return text;
}

TImportTerms::TImportTerms(TdmMain &dm) : FDM(dm) {}

TImportTerms::~TImportTerms() = default;

// Throws EVorrelError when the file cannot be opened or read; the absolute path it passes on is
// where the refused-rows file is placed.
void TImportTerms::ReadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorrelError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVorrelError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    SetBytes(bytes, QFileInfo(fileName).absoluteFilePath());
}

// Resets the header every time, so the columns are matched again for new bytes even when the
// header looks the same.
void TImportTerms::SetBytes(const QByteArray &bytes, const QString &fileName)
{
    FBytes = bytes;
    FFileName = fileName;
    FHeader.clear();
    // A workbook is a zip; no CSV file starts with the zip's signature.
    if (TWorkbookReader::IsZip(bytes)) {
        FWorkbook = std::make_shared<const TWorkbookReader>(bytes, fileName);
        // The first sheet is read at once; a workbook with no sheets gives an empty name.
        FSheet = FWorkbook->SheetNames().value(0);
        FCharset.clear();
        // A workbook has no delimiter of its own; the comma is the one WriteRejected writes the
        // refused rows with.
        FDelimiter = u',';
        Reparse();
        return;
    }
    FWorkbook.reset();
    FSheet.clear();
    // The charset must be found first: the delimiter is detected in the text as decoded in that
    // charset.
    FCharset = TSpreadsheetReader::DetectCharset(bytes);
    FDelimiter = TSpreadsheetReader::DetectDelimiter(TSpreadsheetReader::Decode(bytes, FCharset));
    FHeader.clear();
    Reparse();
}

// Parses the kept bytes again; the columns are matched again only when the header comes out
// different.
void TImportTerms::SetCharset(const QString &charset)
{
    FCharset = charset;
    Reparse();
}

// As with SetCharset, a delimiter that gives the same header keeps the columns the user chose.
void TImportTerms::SetDelimiter(QChar delimiter)
{
    FDelimiter = delimiter;
    Reparse();
}

QStringList TImportTerms::SheetNames() const
{
    return FWorkbook ? FWorkbook->SheetNames() : QStringList();
}

// Has no effect for a CSV file.
void TImportTerms::SetSheet(const QString &name)
{
    if (!FWorkbook)
        return;
    // Read first: a sheet that is not there leaves the one read as it was.
    (void)FWorkbook->ReadSheet(name);
    // FSheet changes only after the read above has returned; Reparse then reads the sheet again
    // for its rows.
    FSheet = name;
    Reparse();
}

void TImportTerms::Reparse()
{
    // Only CSV text sets FUnreadable (through ParseText), so a workbook is never refused as
    // unreadable text.
    FUnreadable.clear();
    QList<TSpreadsheetRow> rows;
    if (FWorkbook) {
        rows = FWorkbook->ReadSheet(FSheet);
    } else {
        const QString text = TSpreadsheetReader::Decode(FBytes, FCharset);
        rows = ParseText(text);
    }
    TakeRows(std::move(rows));
}

QList<TSpreadsheetRow> TImportTerms::ParseText(const QString &text)
{
    // The verdict on the decoded text is kept apart from the parse, so Refusal reports it even
    // when Parse still yields rows.
    FUnreadable = TSpreadsheetReader::Unreadable(FFileName, FCharset, text);
    return TSpreadsheetReader::Parse(text, FDelimiter);
}

void TImportTerms::TakeRows(QList<TSpreadsheetRow> rows)
{
    // An empty file gives an empty header and no rows, so every column lookup later finds nothing.
    QStringList header = rows.isEmpty() ? QStringList() : rows.takeFirst().Values;
    // The new reasons take the place of an earlier import's.
    DropReasonColumn(header, rows);
    FRows = std::move(rows);
    // FRows is set before MatchColumns, which reads the cells to settle the address column.
    // Matching again only on a new header keeps choices made in Columns across a re-parse that
    // leaves the header the same.
    if (header != FHeader || Columns.size() != header.size()) {
        FHeader = header;
        MatchColumns();
    }
}

void TImportTerms::MatchColumns()
{
    // A column named twice is matched twice, so that Refusal() names it.
    Columns.clear();
    for (const QString &name : FHeader)
        Columns.append(MatchImportColumn(name));
    FAddressChoice.clear();
    FStreetWithoutAddress = -1;
    // A street column and an address column (a contact export has both): the
    // one whose values start with house numbers is the address, the other is
    // not read, as one column of each kind is.
    const qsizetype street = Columns.indexOf(TImportColumn::Street), address = Columns.indexOf(TImportColumn::Address);
    // Applies only to exactly one street and one address column with no house-number column;
    // otherwise the columns stay as their names matched.
    if (street >= 0 && address >= 0 && !Columns.contains(TImportColumn::HouseNo)
        && Columns.count(TImportColumn::Street) == 1 && Columns.count(TImportColumn::Address) == 1) {
        // Counts a column as holding house numbers when at least one non-blank value starts with a
        // digit and those values make up at least half: 5 of 10 passes (5 * 2 >= 10), 4 of 10 does
        // not.
        auto holdsHouseNumbers = [this](qsizetype column) {
            qsizetype values = 0, numbered = 0;
            for (const TSpreadsheetRow &row : FRows) {
                const QString value = row.Values.value(column).trimmed();
                if (value.isEmpty())
                    continue;
                ++values;
                numbered += value[0].isDigit();
            }
            return numbered > 0 && numbered * 2 >= values;
        };
        const QString streetName = FHeader.value(street).trimmed(), addressName = FHeader.value(address).trimmed();
        if (holdsHouseNumbers(address)) {
            Columns[street] = TImportColumn::Ignore;
            // An export's resident without an address is still on its street.
            FStreetWithoutAddress = street;
            FAddressChoice = QStringLiteral("\"%1\" holds the house numbers: it is the address, and \"%2\" is read only "
                                            "where it is empty")
                                 .arg(addressName, streetName);
        } else if (holdsHouseNumbers(street)) {
            // The column named Street holds the numbers, so it is read as the address and split
            // there.
            Columns[street] = TImportColumn::Address;
            Columns[address] = TImportColumn::Ignore;
            FAddressChoice = QStringLiteral("\"%1\" holds the house numbers: it is the address, and \"%2\" is ignored")
                                 .arg(streetName, addressName);
        } else {
            Columns[address] = TImportColumn::Ignore;
            FAddressChoice = QStringLiteral("neither \"%1\" nor \"%2\" holds house numbers: \"%1\" is the street, and "
                                            "\"%2\" is ignored")
                                 .arg(streetName, addressName);
        }
    }
    // Keeps the automatic match so that ColumnsText and Plan can tell whether the address choice
    // still holds after the user changes columns.
    FMatched = Columns;
}

// For the header ["Terr", "", "Street"] matched as Territory, Ignore and Street this gives:
// Columns: "Terr" as Territory, "Street" as Street; ignored: column 2.
QString TImportTerms::ColumnsText() const
{
    QStringList matched, ignored;
    for (qsizetype c = 0; c < FHeader.size(); ++c) {
        QString name = FHeader[c].trimmed();
        if (name.isEmpty())
            name = QStringLiteral("column %1").arg(c + 1);
        else
            name = QStringLiteral("\"%1\"").arg(name);
        const TImportColumn column = Columns.value(c, TImportColumn::Ignore);
        if (column == TImportColumn::Ignore)
            ignored << name;
        else
            matched << QStringLiteral("%1 as %2").arg(name, ImportColumnCaption(column));
    }
    QString text = QStringLiteral("Columns: ") + (matched.isEmpty() ? QStringLiteral("none matched") : matched.join(QStringLiteral(", ")));
    if (!ignored.isEmpty())
        text += QStringLiteral("; ignored: ") + ignored.join(QStringLiteral(", "));
    // Said only while it is so: the user may have chosen other columns since.
    if (!FAddressChoice.isEmpty() && Columns == FMatched)
        text += QStringLiteral(" (") + FAddressChoice + QLatin1Char(')');
    return text;
}

// Unreadable text is reported before any column problem. For Columns [Phone, Street, Phone], c = 2
// finds first = 0, and the message names columns 1 and 3; only the first repeated kind is
// reported.
QString TImportTerms::Refusal() const
{
    if (!FUnreadable.isEmpty())
        return FUnreadable;
    for (qsizetype c = 0; c < Columns.size(); ++c) {
        const qsizetype first = Columns.indexOf(Columns[c]);
        if (Columns[c] == TImportColumn::Ignore || first == c)
            continue;
        return QStringLiteral("Cannot import \"%1\": column %2 \"%3\" and column %4 \"%5\" are both the %6 column; only "
                              "one column can be imported as %6.")
            .arg(QDir::toNativeSeparators(FFileName), QString::number(first + 1), FHeader.value(first).trimmed(),
                 QString::number(c + 1), FHeader.value(c).trimmed(), ImportColumnCaption(Columns[c]));
    }
    return {};
}

// The refused-rows file in the import file's own folder; Import removes it when a later import
// refuses nothing.
QString TImportTerms::RejectedFileName() const
{
    return RejectedFileIn(QFileInfo(FFileName).absolutePath());
}

QString TImportTerms::RejectedFileIn(const QString &folder) const
{
    return ::RejectedFileIn(FFileName, folder);
}

namespace {

// A value as typed text is stored: cleaned, never null.
QByteArray cleaned(const QString &value)
{
    // The value is first converted to the single-byte text the tables store, then cleaned by the
    // rule for terms.
    return CleanEnteredText(UnicodeToAnsi(value), TTextRule::PrintableAscii);
}

std::string_view view(const QByteArray &bytes)
{
    // The view borrows the array's bytes, so it is valid only while that array lives unchanged.
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

bool isResidentColumn(TImportColumn column)
{
    // Every kind whose value is FirstName or above counts as a resident column and gets the wider
    // Names rule in Plan's letter check.
    return column >= TImportColumn::FirstName;
}

// "Lee, Ann" and "Ann Lee" are Ann and Lee; a single word is a last name.
void splitName(const QByteArray &name, QByteArray &first, QByteArray &last)
{
    // "Lee, Ann" gives last "Lee" and first "Ann"; "Ann Marie Lee" splits at the last blank into
    // first "Ann Marie" and last "Lee"; "Lee" has no blank, so first is "" and last is "Lee".
    if (const qsizetype comma = name.indexOf(','); comma >= 0) {
        last = name.left(comma).trimmed();
        first = name.mid(comma + 1).trimmed();
        return;
    }
    const qsizetype space = name.lastIndexOf(' ');
    first = space < 0 ? QByteArray("") : name.left(space);
    last = name.mid(space + 1);
}

// The Do Not Call column: a mark or yes, or nothing or no.
std::optional<bool> doNotCallMark(const QByteArray &text)
{
    // Values are compared after lowering, so "X" and "Yes" are marks, while "maybe" gives no
    // answer and the row is refused. An empty value is no, and typed gives "" for a missing
    // column, so a file without the column reads as no.
    static const QList<QByteArray> yes = {"yes", "y", "x", "true", "1", "dnc", "do not call"};
    static const QList<QByteArray> no = {"", "no", "n", "false", "0"};
    const QByteArray value = text.toLower();
    if (yes.contains(value))
        return true;
    if (no.contains(value))
        return false;
    return std::nullopt;
}

} // namespace

// Alternate names, Do Not Call and notes alone do not make a file one with residents; a name or
// phone column does.
bool TImportTerms::HasResidentColumns() const
{
    for (TImportColumn c : Columns)
        if (c == TImportColumn::FirstName || c == TImportColumn::LastName || c == TImportColumn::Name
            || c == TImportColumn::Phone)
            return true;
    return false;
}

// A negative count plans every row; otherwise planning stops after count rows, and skipped blank
// rows do not count. The tables are only read here.
QList<TImportRow> TImportTerms::Plan(qsizetype count) const
{
    // The territories by number, and the terms they have.
    QHash<QByteArray, qint64> ids;
    QHash<qint64, QByteArray> numbers;
    {
        TRowReader reader(*FDM.kbmTerritory);
        const int id = FDM.fldTerritoryID->Index(), number = FDM.fldTerritoryNumber->Index();
        reader.ReadAll([&] {
            if (reader.Null(number))
                return;
            const std::string_view n = reader.Text(number);
            ids.insert(QByteArray(n.data(), qsizetype(n.size())), reader.Number(id));
            numbers.insert(reader.Number(id), QByteArray(n.data(), qsizetype(n.size())));
        });
    }
    // Each key is the territory number joined to SearchTermKey by a separator byte, so the same
    // address in two territories is two terms. A term whose territory ID has no numbered territory
    // is skipped.
    QSet<QByteArray> keys;
    {
        TRowReader reader(*FDM.kbmSearchData);
        const int terr = FDM.fldSearchDataTerrID->Index();
        const int house = FDM.fldSearchDataHouseNo->Index(), street = FDM.fldSearchDataStreetName->Index(),
                  city = FDM.fldSearchDataCity->Index(), zip = FDM.fldSearchDataZip->Index();
        reader.ReadAll([&] {
            const auto n = numbers.constFind(reader.Number(terr));
            if (reader.Null(terr) || n == numbers.constEnd())
                return;
            keys.insert(*n + '\x1f' + SearchTermKey(reader.Text(house), reader.Text(street), reader.Text(city), reader.Text(zip)));
        });
    }

    // The first column of each kind, or -1 when there is none; Import refuses a file with a kind
    // named twice before it plans.
    auto columnOf = [this](TImportColumn c) { return qsizetype(Columns.indexOf(c)); };
    const qsizetype cTerritory = columnOf(TImportColumn::Territory), cHouse = columnOf(TImportColumn::HouseNo),
                    cStreet = columnOf(TImportColumn::Street), cAddress = columnOf(TImportColumn::Address),
                    cCity = columnOf(TImportColumn::City), cState = columnOf(TImportColumn::State),
                    cZip = columnOf(TImportColumn::Zip);
    const qsizetype cFirst = columnOf(TImportColumn::FirstName), cLast = columnOf(TImportColumn::LastName),
                    cName = columnOf(TImportColumn::Name), cAltName = columnOf(TImportColumn::AltName),
                    cPhone = columnOf(TImportColumn::Phone), cDoNotCall = columnOf(TImportColumn::DoNotCall),
                    cNotes = columnOf(TImportColumn::Notes);
    // Each value is named as the window names its column.
    struct TTarget
    {
        QByteArray TImportRow::*Member;
        TImportColumn Column;
        const TField *Field;
    };
    // The term values checked against the length of the field each is stored in, named by the
    // column caption.
    const TTarget targets[] = {{&TImportRow::Territory, TImportColumn::Territory, FDM.fldTerritoryNumber},
                               {&TImportRow::HouseNo, TImportColumn::HouseNo, FDM.fldSearchDataHouseNo},
                               {&TImportRow::Street, TImportColumn::Street, FDM.fldSearchDataStreetName},
                               {&TImportRow::City, TImportColumn::City, FDM.fldSearchDataCity},
                               {&TImportRow::State, TImportColumn::State, FDM.fldSearchDataState}};
    // A resident's values, as the resident grid names its columns.
    struct TResidentTarget
    {
        QByteArray TImportRow::*Member;
        QString Caption;
        const TField *Field;
    };
    // The resident values checked against the resident fields, named as the resident grid names
    // them.
    const TResidentTarget residentTargets[] = {
        {&TImportRow::FirstName, QStringLiteral("First Name"), FDM.fldResidentFirstName},
        {&TImportRow::LastName, QStringLiteral("Last Name"), FDM.fldResidentLastName},
        {&TImportRow::AltName, QStringLiteral("Alternate Names"), FDM.fldResidentAltName},
        {&TImportRow::Phone, QStringLiteral("Phone"), FDM.fldResidentPhone},
        {&TImportRow::StreetAddress, QStringLiteral("Street Address"), FDM.fldResidentStreetAddress},
        {&TImportRow::ResidentCity, QStringLiteral("City"), FDM.fldResidentCity},
        {&TImportRow::ResidentZip, QStringLiteral("Zip"), FDM.fldResidentZip}};

    QList<TImportRow> plan;
    for (const TSpreadsheetRow &row : FRows) {
        if (count >= 0 && plan.size() >= count)
            break;
        // A row whose cells are all blanks or whitespace is skipped entirely: it is neither
        // counted nor refused.
        const bool blank = std::all_of(row.Values.begin(), row.Values.end(), [](const QString &v) {
            return std::all_of(v.begin(), v.end(), [](QChar c) { return c.isSpace(); });
        });
        if (blank)
            continue;
        TImportRow r;
        r.Line = row.Line;
        r.Values = row.Values;
        QStringList reasons;
        auto value = [&](qsizetype column) { return column < 0 ? QString() : row.Values.value(column); };
        auto stored = [&](qsizetype column) { return column < 0 ? QByteArray() : cleaned(value(column)); };
        // Each read column is checked for the first character its rule does not keep; every such
        // column adds a reason, so one refusal can name several.
        for (qsizetype c = 0; c < Columns.size(); ++c) {
            if (Columns[c] == TImportColumn::Ignore)
                continue;
            // A resident's name may hold any letter; a term is the address form's.
            const bool resident = isResidentColumn(Columns[c]);
            const QString letter = FirstCharNotKept(value(c), resident ? TTextRule::Names : TTextRule::PrintableAscii);
            if (!letter.isEmpty())
                reasons << QStringLiteral("%1 holds %2 (%3)")
                               .arg(ImportColumnCaption(Columns[c]), letter,
                                    resident ? QStringLiteral("not a letter of Windows-1252 text")
                                             : QStringLiteral("not printable ASCII"));
        }

        // An empty territory cell, or no territory column, takes DefaultTerritory; if that is
        // empty too, the row is refused as having no territory.
        r.Territory = stored(cTerritory);
        if (r.Territory.isEmpty())
            r.Territory = DefaultTerritory;
        // Separate house and street columns are used when there is a street column or no address
        // column; otherwise the address cell is split.
        if (cStreet >= 0 || cAddress < 0) {
            r.HouseNo = stored(cHouse);
            r.Street = stored(cStreet);
        } else {
            QString house, street;
            SplitAddress(QString::fromLatin1(stored(cAddress)), house, street);
            if (street.isEmpty() && house.isEmpty() && FStreetWithoutAddress >= 0 && Columns == FMatched)
                street = QString::fromLatin1(stored(FStreetWithoutAddress));
            r.HouseNo = house.toLatin1();
            r.Street = street.toLatin1();
            // Whatever the conversion gives for an empty house number, the term gets an empty
            // value here, not a null one.
            if (r.HouseNo.isNull())
                r.HouseNo = QByteArray("");
        }
        r.City = stored(cCity);
        r.State = stored(cState);
        // A cleaned ZIP of 2134 becomes 02134, and 21341234 becomes 021341234; only cells the
        // workbook marks as numbers qualify, so a CSV value is never changed.
        r.Zip = stored(cZip);
        // A workbook's number of four (or eight) digits in a ZIP column is a
        // ZIP whose leading zero the spreadsheet cut: 2134 is 02134.
        if (cZip >= 0 && row.KindAt(cZip) == TCellKind::Number && (r.Zip.size() == 4 || r.Zip.size() == 8)
            && std::all_of(r.Zip.begin(), r.Zip.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            r.Zip.prepend('0');
            r.ZipMended = true;
        }
        // "1/2" typed into a cell becomes a date; what it was cannot be told.
        if (cHouse >= 0 && row.KindAt(cHouse) == TCellKind::Date)
            reasons << QStringLiteral("House Number %1 is a date in the spreadsheet: format the column as text and type "
                                      "the house number again")
                           .arg(value(cHouse).trimmed());
        // The form a term typed into the form or the grid has; a column the
        // file does not have stays null.
        auto termForm = [](QByteArray &v, QByteArray (*form)(const QByteArray &)) {
            if (!v.isNull())
                v = form(v);
        };
        termForm(r.HouseNo, TermHouseNo);
        termForm(r.Street, TermStreet);
        termForm(r.City, TermCity);
        termForm(r.State, TermState);

        // The lengths are checked after the term forms are applied, because the stored form is
        // what must fit its field.
        for (const TTarget &t : targets)
            if (const QString refusal = t.Field->TooLongText(r.*t.Member, ImportColumnCaption(t.Column)); !refusal.isEmpty())
                reasons << refusal;
        // TermZip returns the stored form of a valid ZIP, or nothing, and the row is then refused
        // with the raw value shown.
        if (!r.Zip.isNull()) {
            if (const std::optional<QByteArray> zip = TermZip(r.Zip))
                r.Zip = *zip;
            else
                reasons << QStringLiteral("Zip %1 is not a ZIP code (12345 or 12345-6789)").arg(QString::fromLatin1(r.Zip));
        }
        // The resident the row names, as typed; a phone in the grid's form.
        auto typed = [&](qsizetype column) {
            // A missing column gives "" rather than null, so resident values are always present;
            // names are cleaned by the Names rule, not the term rule.
            return column < 0 ? QByteArray("") : CleanEnteredText(UnicodeToAnsi(value(column)), TTextRule::Names);
        };
        r.FirstName = typed(cFirst);
        r.LastName = typed(cLast);
        // The Name column is split only when both first and last name are empty, so separate name
        // columns take precedence.
        if (r.FirstName.isEmpty() && r.LastName.isEmpty())
            splitName(typed(cName), r.FirstName, r.LastName);
        r.Phone = PhoneInGridForm(typed(cPhone));
        // A row has a resident when it has a first name, a last name or a phone; otherwise the
        // resident values stay empty and are not checked.
        r.HasResident = !r.FirstName.isEmpty() || !r.LastName.isEmpty() || !r.Phone.isEmpty();
        if (r.HasResident) {
            r.AltName = typed(cAltName);
            if (cStreet >= 0 || cAddress < 0)
                r.StreetAddress = (typed(cHouse) + ' ' + typed(cStreet)).trimmed();
            else
                r.StreetAddress = typed(cAddress);
            r.ResidentCity = typed(cCity);
            r.ResidentState = r.State.isNull() ? QByteArray("") : r.State;
            // As typed: 12345 or 12345-6789, never the mask's 12345-.
            r.ResidentZip = r.Zip.endsWith('-') ? r.Zip.chopped(1) : (r.Zip.isNull() ? QByteArray("") : r.Zip);
            for (const TResidentTarget &t : residentTargets)
                if (const QString refusal = t.Field->TooLongText(r.*t.Member, t.Caption); !refusal.isEmpty())
                    reasons << refusal;
            // A mark counts only when the row has a phone, so a mark without a number files
            // nothing. An unrecognized mark refuses the row, and is checked only on rows with a
            // resident.
            if (const std::optional<bool> mark = doNotCallMark(typed(cDoNotCall)))
                r.DoNotCall = *mark && !r.Phone.isEmpty();
            else
                reasons << QStringLiteral("Do Not Call %1 is neither yes nor no").arg(value(cDoNotCall).trimmed());
            if (r.DoNotCall) {
                r.Notes = typed(cNotes);
                if (const QString refusal = FDM.fldDoNotCallNotes->TooLongText(r.Notes, ImportColumnCaption(TImportColumn::Notes));
                    !refusal.isEmpty())
                    reasons << refusal;
            }
        }
        // With CreateTerritories set, an unknown territory number passes here and Apply creates
        // the territory.
        if (r.Territory.isEmpty())
            reasons << QStringLiteral("No territory");
        else if (!ids.contains(r.Territory) && !CreateTerritories)
            reasons << QStringLiteral("Territory %1 does not exist").arg(QString::fromLatin1(r.Territory));
        // Also catches a blank address cell with no street column to fall back on.
        if (r.Street.isEmpty())
            reasons << QStringLiteral("No street");

        if (!reasons.isEmpty()) {
            r.Status = TImportRow::Refused;
            r.Reason = reasons.join(QStringLiteral("; "));
        } else {
            // The key is inserted for a new row, so a second identical row in the same file is
            // counted as already there. Refused rows add no key and block nothing.
            const QByteArray key = r.Territory + '\x1f'
                + SearchTermKey(view(r.HouseNo), view(r.Street), view(r.City), view(r.Zip));
            if (keys.contains(key)) {
                r.Status = TImportRow::AlreadyThere;
            } else {
                keys.insert(key);
                r.Status = TImportRow::New;
            }
        }
        plan.append(std::move(r));
    }
    return plan;
}

// Only refused rows are written, each with its values as read and its reason; WriteRejectedRows
// returns the path it wrote to.
QString TImportTerms::WriteRejected(const QList<TImportRow> &rows) const
{
    QList<TRejectedRow> refused;
    for (const TImportRow &r : rows)
        if (r.Status == TImportRow::Refused)
            refused.append({r.Values, r.Reason});
    return WriteRejectedRows(FFileName, FDM.AppFolder(), FDelimiter, FHeader, refused);
}

namespace {

// The search-term table's insert events are those of a term typed into the
// grid (the address dialog, the defaults of a new row): imported rows bring
// every value of their own.
class TInsertEventsOff
{
public:
    // Takes both handlers out of the table for the object's life and puts them back in the
    // destructor, also when an exception leaves the scope.
    explicit TInsertEventsOff(TMemTable &table)
        : FTable(table), FBeforeInsert(std::exchange(table.BeforeInsert, nullptr)),
          FOnNewRecord(std::exchange(table.OnNewRecord, nullptr))
    {
    }
    ~TInsertEventsOff()
    {
        FTable.BeforeInsert = std::move(FBeforeInsert);
        FTable.OnNewRecord = std::move(FOnNewRecord);
    }
    TInsertEventsOff(const TInsertEventsOff &) = delete;
    TInsertEventsOff &operator=(const TInsertEventsOff &) = delete;

private:
    TMemTable &FTable;
    std::function<void(TMemTable &)> FBeforeInsert, FOnNewRecord;
};

} // namespace

// The order matters: a refused file stops before anything runs, pending edits are posted before
// Plan reads the tables, and the refused rows are written before Apply changes anything.
TImportSummary TImportTerms::Import()
{
    if (const QString refusal = Refusal(); !refusal.isEmpty())
        throw EVorrelError(refusal);
    FDM.PostPendingEdits();
    const QList<TImportRow> plan = Plan();
    TImportSummary summary;
    QSet<QByteArray> territories;
    for (const TImportRow &r : plan) {
        switch (r.Status) {
        case TImportRow::New:
            ++summary.Imported;
            territories.insert(r.Territory);
            break;
        case TImportRow::AlreadyThere: ++summary.AlreadyThere; break;
        case TImportRow::Refused: ++summary.Refused; break;
        }
        // Mended ZIPs count for rows that are new or already there, not for refused rows.
        summary.ZipsMended += r.ZipMended && r.Status != TImportRow::Refused;
    }
    summary.Territories = territories.size();
    if (summary.Refused > 0) {
        summary.RejectedFile = WriteRejected(plan);
    } else {
        // The rows an earlier import refused are in now, or were put right in the file.
        const QString earlier = RejectedFileName();
        // Removed only when nothing was refused and the file exists.
        if (QFileInfo(earlier).isFile())
            QFile::remove(earlier);
    }
    summary.WithResidents = HasResidentColumns();
    // Returns without calling Apply, and without touching Modified, when there is no new term and
    // no resident to file. A resident on a row whose term is already there is still filed.
    if (summary.Imported == 0 && std::none_of(plan.begin(), plan.end(), [](const TImportRow &r) {
            return r.HasResident && r.Status != TImportRow::Refused;
        }))
        return summary;
    Apply(plan, summary);
    // Set only after Apply returns; when Apply throws, it puts Modified back as it found it.
    FDM.Modified = true;
    return summary;
}

namespace {

// The residents of the current territory, over all its streets.
qsizetype territoryResidents(TTerritoryTables &t)
{
    // Counts by making each street current in turn and adding the resident count it then shows;
    // the last street stays current afterwards.
    qsizetype count = 0;
    for (int s = 0; s < t.kbmStreet->RecordCount(); ++s) {
        t.kbmStreet->SetCurrentRow(s);
        count += t.kbmResident->RecordCount();
    }
    return count;
}

// The values of a planned term as its row is stored, field by field.
bool storedAs(const TMemTable &table, int row, const QList<QPair<int, const QByteArray *>> &values)
{
    // A null planned value matches an empty stored value, and any other value must be equal field
    // by field.
    for (const auto &[field, v] : values)
        if (table.RowValue(row, field) != (v->isNull() ? TValue() : TValue(*v)))
            return false;
    return true;
}

} // namespace

void TImportTerms::Apply(const QList<TImportRow> &plan, TImportSummary &summary)
{
    TMemTable &territory = *FDM.kbmTerritory;
    // The territory that was current is returned to after the import, and also after a failed one.
    const bool hadCurrent = !territory.IsEmpty();
    const int currentID = hadCurrent ? FDM.fldTerritoryID->AsInteger() : 0;
    // IDs are read again here and grow as territories are made, so later rows find the territory
    // an earlier row created.
    QHash<QByteArray, qint64> ids;
    {
        TRowReader reader(territory);
        const int id = FDM.fldTerritoryID->Index(), number = FDM.fldTerritoryNumber->Index();
        reader.ReadAll([&] {
            if (!reader.Null(number)) {
                const std::string_view n = reader.Text(number);
                ids.insert(QByteArray(n.data(), qsizetype(n.size())), reader.Number(id));
            }
        });
    }
    // A territory made here is named after the city most of its rows name
    // (the first named of those named as often).
    QHash<QByteArray, QList<QPair<QByteArray, int>>> cities;
    for (const TImportRow &r : plan) {
        if (r.Status != TImportRow::New || ids.contains(r.Territory) || r.City.isEmpty())
            continue;
        QList<QPair<QByteArray, int>> &counts = cities[r.Territory];
        const auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == r.City; });
        if (it == counts.end())
            counts.append({r.City, 1});
        else
            ++it->second;
    }

    // What was changed, so that a failure half-way takes it all out again.
    const bool modified = FDM.Modified;
    const qint64 territoryIDs = territory.AutoIncCounter();
    QList<qint64> made;
    QSet<qint64> madeSet;
    QHash<qint64, QList<const TImportRow *>> termsAdded; // to territories that were there
    // Each territory is snapshotted before its first resident is filed, so the catch can restore
    // it whole.
    std::vector<std::pair<qint64, std::unique_ptr<TTerritorySnapshot>>> filed; // territories before their residents
    QList<QPair<qint64, QByteArray>> doNotCallAdded;
    // Locates only when the current territory is a different one, so repeated calls for the same
    // ID do not move the tables.
    auto goTo = [&](qint64 id) {
        if (territory.IsEmpty() || FDM.fldTerritoryID->AsInteger() != id)
            territory.Locate(QStringLiteral("ID"), {TValue(int(id))}, false);
    };
    try {
        TControlsDisabled quiet({&territory, FDM.kbmSearchData, FDM.kbmStreet, FDM.kbmResident, FDM.kbmDoNotCall});
        for (const TImportRow &r : plan) {
            // After the first row adds a number to ids, later rows with that number skip it, so
            // each new territory is appended once.
            if (r.Status != TImportRow::New || ids.contains(r.Territory))
                continue;
            territory.Append();
            FDM.fldTerritoryNumber->SetAsString(r.Territory);
            QByteArray locality;
            int most = 0;
            for (const auto &[city, count] : cities.value(r.Territory))
                if (count > most) {
                    locality = city;
                    most = count;
                }
            if (!locality.isEmpty())
                FDM.fldTerritoryLocality->SetAsString(locality);
            territory.Post();
            // The ID is read after Post, when the table has assigned it.
            ids.insert(r.Territory, FDM.fldTerritoryID->AsInteger());
            made.append(FDM.fldTerritoryID->AsInteger());
            madeSet.insert(made.last());
        }
        {
            // With the insert events off, each term keeps the values from the file; the writer
            // adds the rows in bulk.
            TInsertEventsOff eventsOff(*FDM.kbmSearchData);
            TRowWriter writer(*FDM.kbmSearchData);
            for (const TImportRow &r : plan) {
                if (r.Status != TImportRow::New)
                    continue;
                const qint64 id = ids.value(r.Territory);
                // Terms are tracked only for territories that existed; territories made here are
                // deleted whole on failure.
                if (!madeSet.contains(id))
                    termsAdded[id].append(&r);
                writer.BeginRow(false);
                // The row's fields go in table order: territory ID, house, street, city, state,
                // zip, with null values written as null.
                writer.AddInteger(qint32(id));
                for (const QByteArray *v : {&r.HouseNo, &r.Street, &r.City, &r.State, &r.Zip}) {
                    if (v->isNull())
                        writer.AddNull();
                    else
                        writer.AddText(v->constData(), v->size());
                }
                writer.PostRow();
            }
            writer.Finish();
        }

        // The residents, territory by territory in the order the file names
        // them, filed as a query files what it finds.
        QList<qint64> order;
        QHash<qint64, QList<const TImportRow *>> residents;
        // Residents of new rows and of rows already there are grouped by territory, in the order
        // each territory first appears in the file.
        for (const TImportRow &r : plan) {
            if (!r.HasResident || r.Status == TImportRow::Refused)
                continue;
            const qint64 id = ids.value(r.Territory);
            if (!residents.contains(id))
                order.append(id);
            residents[id].append(&r);
        }
        const bool removeDuplicates = FDM.RemoveDuplicates();
        const TDoNotCallList doNotCall(FDM);
        // Every territory's residents are filed while it is current, because the street and
        // resident tables hold only the current territory's rows.
        for (const qint64 id : order) {
            goTo(id);
            filed.emplace_back(id, std::make_unique<TTerritorySnapshot>(FDM));
            for (const TImportRow *r : residents.value(id)) {
                FindOrAppendStreet(FDM, r->Street, r->City, r->State, r->ResidentZip);
                AppendResident(FDM, {r->FirstName, r->LastName, r->StreetAddress, r->ResidentCity, r->ResidentState,
                                     r->ResidentZip, r->Phone, r->AltName});
                ++summary.Residents;
                // A number on a list already, in any form, stays as it is there.
                if (!r->DoNotCall || doNotCall.Find(r->Phone, id))
                    continue;
                FDM.kbmDoNotCall->Append();
                FDM.fldDoNotCallPhone->SetAsString(r->Phone);
                if (!r->Notes.isEmpty())
                    FDM.fldDoNotCallNotes->SetAsString(r->Notes);
                FDM.kbmDoNotCall->Post();
                doNotCallAdded.append({id, r->Phone});
                ++summary.DoNotCallAdded;
            }
            if (removeDuplicates) {
                // Merged duplicates are counted as the drop in the territory's resident count
                // across ProcessDuplicates.
                const qsizetype before = territoryResidents(FDM);
                ::ProcessDuplicates(FDM, [](const QString &) {});
                summary.DuplicatesMerged += before - territoryResidents(FDM);
            }
            // Puts the current street and resident back at the first row before the next territory
            // is made current.
            FDM.kbmStreet->First();
            FDM.kbmResident->First();
        }
        if (hadCurrent)
            goTo(currentID);
    } catch (...) {
        // Rollback order: cancel open edits, restore the snapshots, delete added Do Not Call
        // numbers, delete terms added to existing territories, delete territories made here, reset
        // the counter, then rethrow the same exception.
        TControlsDisabled quiet({&territory, FDM.kbmSearchData, FDM.kbmStreet, FDM.kbmResident, FDM.kbmDoNotCall});
        for (TMemTable *table : {FDM.kbmDoNotCall, FDM.kbmResident, FDM.kbmStreet, FDM.kbmSearchData, &territory})
            if (table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert)
                table->Cancel();
        // Newest first: each snapshot puts back the street IDs' counter it found.
        for (auto it = filed.rbegin(); it != filed.rend(); ++it) {
            goTo(it->first);
            it->second->Restore();
        }
        // Each added number is found again by its phone within the territory it was added to and
        // deleted.
        for (const auto &[id, phone] : doNotCallAdded) {
            goTo(id);
            if (FDM.kbmDoNotCall->Locate(QStringLiteral("Phone"), {TValue(phone)}, false))
                FDM.kbmDoNotCall->Delete();
        }
        const QList<QPair<int, const QByteArray *>> noValues;
        for (auto it = termsAdded.constBegin(); it != termsAdded.constEnd(); ++it) {
            goTo(it.key());
            TMemTable &terms = *FDM.kbmSearchData;
            QList<const TImportRow *> left = it.value();
            // Scans from the last row, where appended terms lie; each stored row that matches
            // removes one planned row from the list, so each planned term deletes at most one
            // stored row.
            for (int row = terms.RecordCount() - 1; row >= 0 && !left.isEmpty(); --row) {
                for (qsizetype i = 0; i < left.size(); ++i) {
                    const TImportRow &r = *left[i];
                    if (storedAs(terms, row,
                                 {{FDM.fldSearchDataHouseNo->Index(), &r.HouseNo},
                                  {FDM.fldSearchDataStreetName->Index(), &r.Street},
                                  {FDM.fldSearchDataCity->Index(), &r.City},
                                  {FDM.fldSearchDataState->Index(), &r.State},
                                  {FDM.fldSearchDataZip->Index(), &r.Zip}})) {
                        terms.SetCurrentRow(row);
                        terms.Delete();
                        left.removeAt(i);
                        break;
                    }
                }
            }
        }
        // A territory made here goes with all it got.
        for (const qint64 id : made) {
            goTo(id);
            if (!territory.IsEmpty() && FDM.fldTerritoryID->AsInteger() == id)
                territory.Delete();
        }
        // With the counter back, the next territory made gets the ID it would have had without
        // this import.
        territory.SetAutoIncCounter(territoryIDs);
        if (hadCurrent)
            goTo(currentID);
        FDM.Modified = modified;
        throw;
    }
}
