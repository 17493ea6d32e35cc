#pragma once

// Text that a user types or a file hands in, on its way into a field: cleaned
// by the rule of the field, refused when it does not fit, never cut. The
// grids, the check-out, vorrel-cli and import all come through here, so a
// value gets the same treatment whichever way it came in.

#include <QByteArray>
#include <QString>

class TField;

enum class TTextRule {
    // Stored as it comes (territory numbers, residents, the do-not-call list).
    AsTyped,
    // Every byte outside printable ASCII a blank, runs of blanks one, none at
    // the ends; what cleans to nothing is an empty text, never null.
    PrintableAscii,
    // The same, but every letter Windows-1252 holds is kept (a publisher's
    // name, an assignment's notes); a no-break space is a blank.
    Names,
};

QByteArray CleanEnteredText(const QByteArray &text, TTextRule rule);
// The first character of a text that the rule would not keep, as a person
// reads it ("'é'", "U+000A", "a non-breaking space"); empty when none.
QString FirstCharNotKept(const QString &text, TTextRule rule);
// Cleans the text, refuses it when it is longer than the field holds (naming
// the field and its size), and stores it.
void EnterText(TField &field, const QByteArray &text, TTextRule rule);
