/*
 * Converts Windows-1252 byte strings to and from QString, one UTF-16 unit per byte, and finds the
 * characters that would not survive the conversion back. Every test for loss goes through
 * fromUnicode. A '?' result counts as loss unless the unit was '?' itself. NonAnsiChars and
 * FirstNonAnsiChar both use that rule. CheckAnsiText turns the list from NonAnsiChars into one
 * EVorrelError message.
 */
#include "common/uAnsiCodec.h"

#include "common/uErrors.h"

#include <array>

namespace {

// Bytes 0x80-0x9F; every other byte is the Latin-1 code point of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The direct range covers ASCII and 0xA0-0xFF. Any other unit is found by a linear search of the
// 32-entry table and becomes 0x80 plus its index, so a unit at index 5 gives byte 0x85. A unit
// missing from the table becomes '?'.
char fromUnicode(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

char16_t AnsiCharToUnicode(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
}

QString AnsiToUnicode(const QByteArray &text)
{
    // Each byte yields exactly one UTF-16 unit, so the result is sized up front. Leaving it
    // uninitialized is harmless because the loop writes every position.
    QString result(text.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[i] = QChar(AnsiCharToUnicode(static_cast<unsigned char>(text[i])));
    }
    return result;
}

QByteArray UnicodeToAnsi(const QString &text)
{
    // The conversion is one byte per UTF-16 unit, so a surrogate pair becomes two '?' bytes and
    // the result keeps the QString's length.
    QByteArray result(text.size(), Qt::Uninitialized);
    char *out = result.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = fromUnicode(text[i].unicode());
    return result;
}

const char *const SInvalidInputValue = "Invalid input value.  Use escape key to abandon changes";

QStringList NonAnsiChars(const QString &text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A '?' result means loss only when the input unit was not a '?' itself; a typed '?' fits.
        if (fromUnicode(c) != '?' || c == u'?')
            continue;
        // A high surrogate followed by a low one is reported as one two-unit character, and the
        // loop then skips its second half. An unpaired surrogate is reported alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString one = text.mid(i, n);
        // The linear check keeps the first-seen order and lists each character once.
        if (!found.contains(one))
            found.append(one);
        i += n - 1;
    }
    return found;
}

QString FirstNonAnsiChar(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (fromUnicode(c) != '?' || c == u'?')
            continue;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return text.mid(i, 2);
        return text.mid(i, 1);
    }
    return {};
}

namespace {
// A character that shows nothing is named by its code.
QString charName(const QString &c)
{
    // A pair is decoded to its full code point, so isPrint and isSpace test the real character.
    const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : char32_t(c[0].unicode());
    // Spaces and unprintable characters would look empty inside quotes, so they are named by hex
    // code with at least four digits, upper-cased; for example, code 0x2028 gives "U+2028".
    const bool visible = QChar::isPrint(code) && !QChar::isSpace(code);
    return visible ? QLatin1Char('\'') + c + QLatin1Char('\'')
                   : QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
}
} // namespace

void CheckAnsiText(const QString &text)
{
    QStringList names = NonAnsiChars(text);
    if (names.isEmpty())
        return;
    for (QString &c : names)
        c = charName(c);
    // The last name is joined with "and" and the rest with commas, so 'a', 'b', 'c' give "'a', 'b'
    // and 'c'". A single name stands alone.
    const QString last = names.takeLast();
    const QString named = names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    throw EVorrelError(QString::fromLatin1(SInvalidInputValue) + QStringLiteral("\r\n") + named
                       + QStringLiteral(" cannot be stored in the table files"));
}
