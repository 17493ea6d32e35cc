#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <bitset>

// Text operations on Windows-1252 byte strings. Positions are 1-based, 0 means
// "not found" or "nothing more to scan". A negative start compares the ASCII
// letters without regard to case; a '?' in a pattern matches any one byte.

using TCharSet = std::bitset<256>;

// Bytes 32 to 126.
TCharSet PrintableAsciiSet();
TCharSet CharSetOf(const QByteArray &members);

qsizetype FindFrom(const QByteArray &text, const QByteArray &pattern, qsizetype start);
qsizetype FindBackFrom(const QByteArray &text, const QByteArray &pattern, qsizetype end);
QByteArray ExtractBetween(const QByteArray &text, const QByteArray &startMarker,
                          const QByteArray &endMarker, qsizetype &pos);
QByteArray CopyUntil(const QByteArray &text, const QByteArray &delimiter, qsizetype start);

QByteArray NextToken(const QByteArray &text, const QByteArray &separators, qsizetype &pos);
QByteArray NextTerm(const QByteArray &text, const QByteArray &separators, qsizetype &pos);
bool ContainsAnyTerm(const QByteArray &text, const QByteArray &terms, qsizetype start);
QByteArrayList SplitText(const QByteArray &text, const QByteArray &separator, bool trim);

QByteArray ReplaceAll(const QByteArray &text, const QByteArray &search,
                      const QByteArray &replacement, int *count = nullptr);
QByteArray ReplaceChar(const QByteArray &text, char oldChar, char newChar);
QByteArray ReplaceChars(const QByteArray &text, const QByteArray &chars, char newChar);
QByteArray KeepChars(const QByteArray &text, const QByteArray &chars);
QByteArray KeepDigits(const QByteArray &text);
QByteArray CollapseRuns(const QByteArray &text, char b);
// Every byte of 32 or below counts as blank, not only the C whitespace set.
QByteArray TrimBlanks(const QByteArray &text);
QByteArray TrimChar(const QByteArray &text, char b);
QByteArray TrimCharRight(const QByteArray &text, char b);
QByteArray BlankCharsNotIn(const QByteArray &text, const TCharSet &set);
QByteArray CleanText(const QByteArray &text, const TCharSet &set);
QByteArray CleanFileName(const QByteArray &text, char replacement);

// The buffer's length is its capacity and count the bytes in use; capacity
// doubles, so appends cost amortised constant time. Cut the buffer to count
// when done.
void AppendToBuffer(const QByteArray &piece, QByteArray &buffer, qsizetype &count);
