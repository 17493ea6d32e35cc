#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Data texts are Windows-1252 byte strings. These two functions are the only
// bridge to QString; all 256 bytes survive a round trip (the five bytes that
// Windows-1252 leaves undefined map to the C1 control of the same value).
QString AnsiToUnicode(const QByteArray &text);

// The Unicode character of one Windows-1252 byte.
char16_t AnsiCharToUnicode(unsigned char b);

// Characters that Windows-1252 cannot hold become '?'.
QByteArray UnicodeToAnsi(const QString &text);

// The first character of text that Windows-1252 cannot hold (a surrogate
// pair counts as one character), or an empty text when every character fits.
QString FirstNonAnsiChar(const QString &text);
// Every character of text that Windows-1252 cannot hold, each once, in order.
QStringList NonAnsiChars(const QString &text);

// The refusal of a value typed or pasted into a field.
extern const char *const SInvalidInputValue; // "Invalid input value.  Use escape key to abandon changes"

// Refuses text that Windows-1252 cannot hold, so that nothing typed or pasted
// is ever stored as "?": fails with the refusal of a typed value and a second
// line naming each such character ("'Ł' and 'ź' cannot be stored in the table files").
void CheckAnsiText(const QString &text);
