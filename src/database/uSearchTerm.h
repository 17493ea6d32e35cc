#pragma once

// One search term's stored form, whichever way it comes in (the address
// entry form, the grid, import), and the one rule of when two terms are the
// same. Terms an earlier version stored in another form load as they are;
// the same-term rule sees them as the terms they name.

#include <QByteArray>

#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// The address entry form's rules: upper case, single blanks, none at the
// ends. A street keeps letters, digits and blanks ("'", "&" and "-" are
// dropped, "O'Neil" is ONEIL; any other mark stands for a blank); a city
// keeps letters, digits and blanks only; a house number and a state keep
// their printable characters.
QByteArray TermHouseNo(const QByteArray &text);
QByteArray TermStreet(const QByteArray &text);
QByteArray TermCity(const QByteArray &text);
QByteArray TermState(const QByteArray &text);
// The ZIP as the grid's mask stores it: empty, 12345- or 12345-6789; none
// when the text is no ZIP code.
std::optional<QByteArray> TermZip(const QByteArray &text);

// What decides that two terms of one territory are the same: the parts in
// their stored form (so letter case, runs of blanks and a ZIP's trailing
// hyphen do not count); the state is no part of it.
QByteArray SearchTermKey(std::string_view houseNo, std::string_view street, std::string_view city, std::string_view zip);

class TTerritoryTables;
class TMemTable;
// Before a search term is posted: when its territory holds the same term
// already (another row), confirm is asked with a question naming it; No
// refuses the post silently (EVorrelAbort). Without confirm nothing is asked.
void CheckSameSearchTerm(const TTerritoryTables &tables, TMemTable &table,
                         const std::function<bool(const QString &question)> &confirm);
