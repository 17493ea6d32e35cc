/*
 * Implements the reader's out-of-line parts: damage messages, undoing quotes and percent escapes,
 * splitting a line, and reading day/month/year dates with an optional time. SplitLine walks the
 * line with TLineReader, keeps the first damage, and copies only values flagged Doubled into
 * scratch, quotes undone; the others still point into the line.
 */
#include "tableengine/uCSVLineReader.h"

#include "common/uLocaleFormats.h"

#include <QByteArray>

namespace CSVLine {

QString DamageText(TDamage damage)
{
    switch (damage) {
    case TDamage::StrayQuote: return QStringLiteral("a quote inside a quoted value is not doubled");
    case TDamage::NoClosingQuote: return QStringLiteral("a quoted value has no closing quote");
    case TDamage::None: break;
    }
    return {};
}

char *UndoQuotes(const char *begin, const char *end, char *out)
{
    for (const char *i = begin; i < end; ++i) {
        *out++ = *i;
        // Each quote is written, and a second one right behind it is skipped, so a""b gives a"b
        // while a lone stray quote stays as itself.
        if (*i == '"' && i + 1 < end && i[1] == '"')
            ++i;
    }
    return out;
}

char *UndoEscapes(const char *begin, const char *end, char *out)
{
    for (const char *i = begin; i < end; ++i) {
        if (*i != '%') {
            *out++ = *i;
            continue;
        }
        if (i + 1 >= end)
            break;
        switch (*++i) {
        case '%': *out++ = '%'; break;
        case '0': *out++ = '\0'; break;
        case 'c': *out++ = '\r'; break;
        case 'n': *out++ = '\n'; break;
        default: *out++ = *i; break; // never written by the program: keep the character
        }
    }
    return out;
}

TDamage SplitLine(const char *line, qsizetype length, std::vector<TFileValue> &values, std::string &scratch,
                  int &damagedValue)
{
    values.clear();
    scratch.clear();
    // Never reallocated below, so the values copied into it stay where they are.
    scratch.resize(size_t(length));
    char *copy = scratch.data();
    TDamage damage = TDamage::None;
    damagedValue = -1;
    TLineReader reader(line);
    TFileValue v;
    while (reader.Next(v)) {
        // Only the first damaged value is named; later damage is still read.
        if (damage == TDamage::None && v.Damage != TDamage::None) {
            damage = v.Damage;
            damagedValue = int(values.size());
        }
        // Quoted values lie inside the line and UndoQuotes never lengthens one, so all the copies
        // fit in the line's length of scratch.
        if (v.Doubled) {
            char *const end = UndoQuotes(v.Text, v.Text + v.Length, copy);
            v.Text = copy;
            v.Length = end - copy;
            v.Doubled = false;
            copy = end;
        }
        values.push_back(v);
    }
    return damage;
}

bool ParseDate(const char *p, const char *end, QDate &result)
{
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (; p < end; ++p) {
        if (*p == '/') {
            if (++k > 2)
                return false;
        } else if (*p >= '0' && *p <= '9' && digits[k] < 4) {
            parts[k] = parts[k] * 10 + (*p - '0');
            ++digits[k];
        } else {
            return false;
        }
    }
    // Exactly three nonempty parts, day first: 5/3/2024 gives 5 March 2024, 5/3 and 5//2024 fail,
    // and 31/2/2024 fails as an invalid date.
    if (k != 2 || !digits[0] || !digits[1] || !digits[2])
        return false;
    const int year = digits[2] <= 2 ? ExpandTwoDigitYear(parts[2]) : parts[2];
    result = QDate(year, parts[1], parts[0]);
    return result.isValid();
}

bool ParseDateTime(const char *p, const char *end, QDate &date, QTime &time)
{
    while (p < end && *p == ' ')
        ++p;
    // The first space after the leading ones ends the date; the trimmed rest is the time, and none
    // means midnight.
    const char *space = static_cast<const char *>(std::memchr(p, ' ', size_t(end - p)));
    if (!ParseDate(p, space ? space : end, date))
        return false;
    time = QTime(0, 0);
    if (space) {
        const QByteArray rest = QByteArray(space, end - space).trimmed();
        if (!rest.isEmpty()) {
            time = ParseTimeOfDay(QString::fromLatin1(rest));
            if (!time.isValid())
                return false;
        }
    }
    return true;
}

} // namespace CSVLine
