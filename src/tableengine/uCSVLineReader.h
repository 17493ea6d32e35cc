#pragma once

// The one reader of a table file's lines: how values are quoted, escaped and
// delimited, what a damaged line is, how line ends count, and how a value's
// text becomes an integer, a date or a date and time. Every way of loading a
// table file reads its lines through it, so they all read a line the same way.

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include "tableengine/uField.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CSVLine {

// Lines are read where they lie in a buffer, and every line stands before a
// line end byte: a CR, an LF or a zero. Behind it at least kPadding bytes can
// be read, so a scan may look at 16 bytes at a time without bounds.
constexpr qsizetype kPadding = 32;

// Values this long or longer are never read straight into a packed row.
constexpr qsizetype kLongValue = 254;

inline bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// The line end that ends the line at p.
inline const char *FindLineEnd(const char *p)
{
    for (;;) { // bytes above CR are never a line end, and nearly every byte is one of them
        while (static_cast<unsigned char>(*p) > '\r')
            ++p;
        if (IsLineEnd(*p))
            return p;
        ++p;
    }
}

// Steps over the line ends from p (not beyond end) and counts the lines they
// end as an editor shows them: CR LF, a lone LF and a lone CR each end one
// line; a zero ends a line without counting.
inline const char *SkipLineEnds(const char *p, const char *end, qint64 &lineNo)
{
    bool afterCR = false;
    for (; p < end && IsLineEnd(*p); ++p) {
        if (*p == '\r' || (*p == '\n' && !afterCR))
            ++lineNo;
        afterCR = *p == '\r';
    }
    return p;
}

// The first double quote, percent sign or line end at or behind p.
inline const char *FindQuotedValueStop(const char *p)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), percent = _mm_set1_epi8('%'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    for (;; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, percent)),
                                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                                      _mm_cmpeq_epi8(x, zero)));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + qCountTrailingZeroBits(quint32(mask));
    }
#else
    while (*p != '"' && *p != '%' && !IsLineEnd(*p))
        ++p;
    return p;
#endif
}

// What no line the program writes holds.
enum class TDamage : unsigned char {
    None,
    StrayQuote, // a quote inside a quoted value that is not doubled: kept as part of the value
    NoClosingQuote // the value runs to the end of the line
};

QString DamageText(TDamage damage);

// One value of a line as it stands there.
struct TFileValue
{
    const char *Text = nullptr;
    qsizetype Length = 0;
    bool Null = true; // nothing between two delimiters
    bool Quoted = false;
    bool Doubled = false; // holds quotes to undo: doubled ones, or stray ones
    bool Escaped = false; // holds a percent sign
    TDamage Damage = TDamage::None;
};

// Reads the values of one line in turn. A quoted value ends at a quote that
// a delimiter or the line end follows; each value is followed by its comma,
// the last one too ("the trailing comma"), which no value stands behind.
class TLineReader
{
public:
    explicit TLineReader(const char *line) : FAt(line) { }

    // The next value; false at the end of the line.
    bool Next(TFileValue &v)
    {
        const char *p = FAt;
        if (IsLineEnd(*p))
            return false;
        v = TFileValue();
        if (*p == ',') {
            FAt = p + 1;
            return true;
        }
        v.Null = false;
        if (*p != '"') {
            v.Text = p;
            while (*p != ',' && !IsLineEnd(*p))
                v.Escaped |= *p++ == '%';
            v.Length = p - v.Text;
            FAt = *p == ',' ? p + 1 : p;
            return true;
        }
        v.Quoted = true;
        v.Text = ++p;
        for (;;) {
            p = FindQuotedValueStop(p);
            if (*p == '%') {
                v.Escaped = true;
                ++p;
            } else if (*p != '"') {
                v.Damage = v.Damage == TDamage::None ? TDamage::NoClosingQuote : v.Damage;
                v.Length = p - v.Text;
                FAt = p;
                return true;
            } else if (p[1] == '"') {
                v.Doubled = true;
                p += 2;
            } else if (p[1] == ',' || IsLineEnd(p[1])) {
                v.Length = p - v.Text;
                FAt = p[1] == ',' ? p + 2 : p + 1;
                return true;
            } else {
                v.Doubled = true;
                v.Damage = TDamage::StrayQuote;
                ++p;
            }
        }
    }

    // Where the next value starts, or the line end.
    const char *At() const { return FAt; }
    bool AtLineEnd() const { return IsLineEnd(*FAt); }

private:
    const char *FAt;
};

// The value's bytes with its quotes undone (a doubled quote stands for one,
// a stray one for itself), written at out; returns the end. Writes at most
// end - begin bytes.
char *UndoQuotes(const char *begin, const char *end, char *out);

// Undoes the escapes of the bytes from begin to end, written at out (which
// may be begin); returns the new end. "%%", "%c", "%n", "%0" are a percent
// sign, CR, LF and a zero; a percent sign before any other byte stands for
// that byte, and one at the very end is dropped.
char *UndoEscapes(const char *begin, const char *end, char *out);

// The text a text value gives its field: quotes, then escapes undone.
inline char *DecodeText(const TFileValue &v, char *out)
{
    char *end;
    if (v.Doubled) {
        end = UndoQuotes(v.Text, v.Text + v.Length, out);
        return v.Escaped ? UndoEscapes(out, end, out) : end;
    }
    if (v.Escaped)
        return UndoEscapes(v.Text, v.Text + v.Length, out);
    std::memcpy(out, v.Text, size_t(v.Length));
    return out + v.Length;
}

// Splits a line into its values, their quotes undone (escapes are left for
// the field to undo): quoted values that hold quotes are copied into scratch,
// the others point into the line. Returns the first damage and the value it
// is in (-1 when none).
TDamage SplitLine(const char *line, qsizetype length, std::vector<TFileValue> &values, std::string &scratch,
                  int &damagedValue);

// Reads a line whose values stand in field order, each quoted and short, or
// null, into sink value by value, with the line's end right behind the last
// field's value; false as soon as the line is not such a line or the sink
// refuses a value. Such a line goes the general way (SplitLine), which names
// any damage on it, also beyond the fields. A number holding a quote is read
// the general way too: from the value with its quotes undone.
template <class TSink> bool ReadInFieldOrder(TLineReader &reader, const std::vector<TFieldType> &types, TSink &sink)
{
    TFileValue v;
    for (size_t f = 0; f < types.size(); ++f) {
        if (!reader.Next(v))
            return false; // a short line: the missing values take defaults
        if (v.Null) {
            sink.Null();
            continue;
        }
        if (!v.Quoted || v.Damage != TDamage::None || v.Length >= kLongValue)
            return false;
        if (types[f] == TFieldType::ftString ? !sink.Text(f, v) : v.Doubled || !sink.Number(f, types[f], v))
            return false;
    }
    return reader.AtLineEnd();
}

// Whether a text of length bytes is cut to its field's size; a field of
// size 0 takes any text.
inline bool IsCut(qsizetype length, int size)
{
    return size > 0 && length > size;
}

// An integer, with spaces around it and a sign allowed.
inline bool ParseInteger(const char *p, const char *end, qint32 &result)
{
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p == end)
        return false;
    qint64 n = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + (*p - '0');
        if (n > qint64(INT_MAX) + 1)
            return false;
    }
    n = negative ? -n : n;
    if (n > INT_MAX || n < INT_MIN)
        return false;
    result = qint32(n);
    return true;
}

// Day, month and year separated by slashes; a year of one or two digits falls
// into the 50-year window around the current year.
bool ParseDate(const char *p, const char *end, QDate &result);

// A date, then a time of day in any form a locale once wrote, or none.
bool ParseDateTime(const char *p, const char *end, QDate &date, QTime &time);

} // namespace CSVLine
