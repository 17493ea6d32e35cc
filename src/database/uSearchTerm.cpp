/*
 * Brings the parts of a search term into the form the address entry form stores, and tests a term
 * against the others of its territory. Each Term function cleans one part, and SearchTermKey joins
 * the cleaned parts into one key. CheckSameSearchTerm compares that key with the key of every row
 * of the same territory and, on a match, asks confirm with the term spelled out.
 */
#include "database/uSearchTerm.h"

#include "common/uTextUtils.h"
#include "database/uTextEntry.h"
#include "database/uTerritoryTables.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "tableengine/uRowReader.h"

namespace {

const char *const kLettersAndDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Runs of blanks one, none at the ends.
QByteArray singleBlanks(const QByteArray &text)
{
    return CleanEnteredText(text, TTextRule::PrintableAscii);
}

QByteArray removed(QByteArray text, const char *characters)
{
    // Each listed character is dropped wherever it stands: with "&'-", O'Neil-Smith becomes
    // ONeilSmith.
    for (const char *c = characters; *c; ++c)
        text.replace(*c, QByteArray());
    return text;
}

} // namespace

QByteArray TermHouseNo(const QByteArray &text)
{
    return singleBlanks(text).toUpper();
}

QByteArray TermStreet(const QByteArray &text)
{
    // As the form reads a stored street: other marks become blanks, then
    // the characters its street box does not take are dropped.
    static const TCharSet read = CharSetOf(QByteArray(kLettersAndDigits) + " &'-");
    const QByteArray kept = CleanText(text, read);
    return singleBlanks(removed(kept, "&'-")).toUpper();
}

QByteArray TermCity(const QByteArray &text)
{
    QByteArray kept;
    static const TCharSet set = CharSetOf(QByteArray(kLettersAndDigits) + ' ');
    // Only listed characters are kept, so "St. Louis" becomes "St Louis" and then ST LOUIS.
    for (const char c : text)
        if (set.test(static_cast<unsigned char>(c)))
            kept += c;
    return singleBlanks(kept).toUpper();
}

QByteArray TermState(const QByteArray &text)
{
    return singleBlanks(text).toUpper();
}

std::optional<QByteArray> TermZip(const QByteArray &text)
{
    const QByteArray zip = singleBlanks(text);
    if (zip.isEmpty() || zip == "-")
        return QByteArray("");
    QByteArray digits = zip;
    // 12345-6789 loses its hyphen to give nine digits, which come back as 12345-6789; the five
    // digits 12345 give 12345-, since mid(5) is empty. Four or ten digits, or a letter, are no
    // ZIP.
    if (digits.size() > 5 && digits[5] == '-')
        digits.remove(5, 1);
    if (digits.size() < 5 || digits.size() > 9)
        return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    return digits.left(5) + '-' + digits.mid(5);
}

QByteArray SearchTermKey(std::string_view houseNo, std::string_view street, std::string_view city, std::string_view zip)
{
    auto bytes = [](std::string_view v) { return QByteArray(v.data(), qsizetype(v.size())); };
    // A ZIP that is none is compared as written, without case or blanks.
    const QByteArray zipText = bytes(zip);
    const QByteArray zipKey = TermZip(zipText).value_or(singleBlanks(zipText).toUpper());
    // The 0x1F byte keeps the parts apart, so house 1 with street 2 MAIN and house 12 with street
    // MAIN give different keys.
    return TermHouseNo(bytes(houseNo)) + '\x1f' + TermStreet(bytes(street)) + '\x1f' + TermCity(bytes(city)) + '\x1f' + zipKey;
}

void CheckSameSearchTerm(const TTerritoryTables &t, TMemTable &table, const std::function<bool(const QString &)> &confirm)
{
    if (!confirm || t.fldSearchDataTerrID->IsNull())
        return;
    const qint64 territory = t.fldSearchDataTerrID->AsInteger();
    const QByteArray house = t.fldSearchDataHouseNo->AsString(), street = t.fldSearchDataStreetName->AsString(),
                     city = t.fldSearchDataCity->AsString(), zip = t.fldSearchDataZip->AsString();
    auto view = [](const QByteArray &b) { return std::string_view(b.constData(), size_t(b.size())); };
    const QByteArray key = SearchTermKey(view(house), view(street), view(city), view(zip));
    const TRow *self = nullptr;
    // When the row is being edited, its own stored row is noted, so the scan does not find the
    // term in its old self.
    if (table.State() == TDataSetState::dsEdit) {
        TRowReader current(table);
        current.ReadCurrent();
        self = current.Row();
    }
    const int fTerr = t.fldSearchDataTerrID->Index(), fHouse = t.fldSearchDataHouseNo->Index(),
              fStreet = t.fldSearchDataStreetName->Index(), fCity = t.fldSearchDataCity->Index(),
              fZip = t.fldSearchDataZip->Index();
    bool same = false;
    TRowReader reader(table);
    // ReadAll visits every row; once a match is found, the remaining rows return at once.
    reader.ReadAll([&] {
        if (same || reader.Row() == self || reader.Null(fTerr) || reader.Number(fTerr) != territory)
            return;
        same = SearchTermKey(reader.Text(fHouse), reader.Text(fStreet), reader.Text(fCity), reader.Text(fZip)) == key;
    });
    if (!same)
        return;
    QByteArray term = TermHouseNo(house);
    term += (term.isEmpty() ? "" : " ") + TermStreet(street);
    // The question shows the parts joined by commas, with empty ones left out; a stored ZIP 12345-
    // shows as 12345, and a text that is no ZIP shows as written.
    for (const QByteArray &part : {TermCity(city), TermState(t.fldSearchDataState->AsString()), TermZip(zip).value_or(zip)})
        if (!part.isEmpty())
            term += ", " + (part.endsWith('-') ? part.chopped(1) : part);
    QString territoryName;
    // The territory's number is named only while that table is browsing a row; otherwise it is
    // left blank.
    if (t.kbmTerritory->State() == TDataSetState::dsBrowse && !t.kbmTerritory->IsEmpty())
        territoryName = AnsiToUnicode(t.fldTerritoryNumber->AsString());
    const QString question = QStringLiteral("Territory %1 already has the search term %2.\r\nAdd it again?")
                                 .arg(territoryName, AnsiToUnicode(term));
    if (!confirm(question))
        throw EVorrelAbort();
}
