#pragma once

#include <QByteArray>
#include <QString>

// Data texts are Windows-1252 byte strings. These two functions are the only
// bridge to QString; all 256 bytes survive a round trip (the five bytes that
// Windows-1252 leaves undefined map to the C1 control of the same value).
QString AnsiToUnicode(const QByteArray &text);

// The Unicode character of one Windows-1252 byte.
char16_t AnsiCharToUnicode(unsigned char b);

// Characters that Windows-1252 cannot hold become '?'.
QByteArray UnicodeToAnsi(const QString &text);
