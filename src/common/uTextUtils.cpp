/*
 * FindFrom and FindBackFrom do all the wildcard and case-folding matching; ExtractBetween,
 * CopyUntil and ContainsAnyTerm build on FindFrom, while SplitText and ReplaceAll use plain
 * QByteArray::indexOf. NextToken and NextTerm advance an in/out position that drops to 0 when the
 * text is used up, so callers loop while it is above 0. CleanText and CleanFileName chain the
 * blanking, run-collapsing and trimming steps.
 */
#include "common/uTextUtils.h"

#include <cstring>

namespace {

inline unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

inline bool byteMatches(char p, char t, bool ignoreCase)
{
    // Only a '?' in the pattern is a wildcard; a '?' in the text matches only a '?' in the
    // pattern.
    if (p == '?' || p == t)
        return true;
    return ignoreCase && asciiLower(p) == asciiLower(t);
}

inline bool matchesAt(const char *t, const QByteArray &pattern, bool ignoreCase)
{
    const char *p = pattern.constData();
    for (qsizetype i = 0, n = pattern.size(); i < n; ++i)
        if (!byteMatches(p[i], t[i], ignoreCase))
            return false;
    return true;
}

} // namespace

TCharSet PrintableAsciiSet()
{
    TCharSet set;
    for (int c = 32; c <= 126; ++c)
        set.set(c);
    return set;
}

TCharSet CharSetOf(const QByteArray &members)
{
    TCharSet set;
    for (char c : members)
        set.set(static_cast<unsigned char>(c));
    return set;
}

qsizetype FindFrom(const QByteArray &text, const QByteArray &pattern, qsizetype start)
{
    const qsizetype n = text.size(), m = pattern.size();
    const qsizetype from = start < 0 ? -start : start;
    // The match must fit from position from onward: text "abc", pattern "bc", start 3 leaves one
    // byte and gives 0.
    if (n == 0 || m == 0 || start == 0 || from > n || n - from + 1 < m)
        return 0;
    const bool ignoreCase = start < 0;
    // Without case folding or wildcards, QByteArray::indexOf does the search; its 0-based hit is
    // shifted to 1-based, and -1 becomes 0.
    if (!ignoreCase && !pattern.contains('?')) {
        const qsizetype at = text.indexOf(pattern, from - 1);
        return at < 0 ? 0 : at + 1;
    }
    const char *t = text.constData();
    const char first = pattern[0];
    const bool anyFirst = first == '?';
    const unsigned char lowFirst = asciiLower(static_cast<unsigned char>(first));
    // Trace: "abcabc", pattern "CA", start -2 scans i from 1 to 4; at i 2 the first byte folds
    // equal, matchesAt accepts "ca", and 3 is returned.
    for (qsizetype i = from - 1, last = n - m; i <= last; ++i) {
        if (!anyFirst && t[i] != first
            && !(ignoreCase && asciiLower(static_cast<unsigned char>(t[i])) == lowFirst))
            continue;
        if (matchesAt(t + i, pattern, ignoreCase))
            return i + 1;
    }
    return 0;
}

qsizetype FindBackFrom(const QByteArray &text, const QByteArray &pattern, qsizetype end)
{
    const qsizetype n = text.size(), m = pattern.size();
    if (n == 0 || m == 0)
        return 0;
    // The match must end within the first limit bytes; a limit of 0 or one past the text means the
    // whole text.
    qsizetype limit = end < 0 ? -end : end;
    if (limit == 0 || limit > n)
        limit = n;
    if (limit < m)
        return 0;
    const bool ignoreCase = end < 0;
    // Scanning right to left makes the latest start win: "abab", "ab", end 3 rejects i 1 ("ba")
    // and returns 1.
    for (qsizetype i = limit - m; i >= 0; --i)
        if (matchesAt(text.constData() + i, pattern, ignoreCase))
            return i + 1;
    return 0;
}

QByteArray ExtractBetween(const QByteArray &text, const QByteArray &startMarker,
                          const QByteArray &endMarker, qsizetype &pos)
{
    if (pos < 1 || pos >= text.size() || startMarker.isEmpty() || endMarker.isEmpty()) {
        pos = 0;
        return {};
    }
    const qsizetype s = FindFrom(text, startMarker, pos);
    if (s == 0) {
        pos = 0;
        return {};
    }
    // Trace: "x[ab]y" with "[" and "]" from pos 1 gives s 2, a 3 and b 5; pos becomes 6 and "ab"
    // is returned.
    const qsizetype a = s + startMarker.size();
    const qsizetype b = FindFrom(text, endMarker, a);
    if (b == 0) {
        pos = 0;
        return {};
    }
    pos = b + endMarker.size();
    return text.mid(a - 1, b - a);
}

QByteArray CopyUntil(const QByteArray &text, const QByteArray &delimiter, qsizetype start)
{
    if (start == 0)
        return {};
    const qsizetype from = start < 0 ? -start : start;
    // The signed start is passed on, so a negative one folds case; an empty delimiter copies to
    // the end.
    const qsizetype e = delimiter.isEmpty() ? 0 : FindFrom(text, delimiter, start);
    if (e > 0)
        return text.mid(from - 1, e - from);
    return from > text.size() ? QByteArray() : text.mid(from - 1);
}

QByteArray NextToken(const QByteArray &text, const QByteArray &separators, qsizetype &pos)
{
    if (pos < 1 || pos > text.size() || separators.isEmpty()) {
        pos = 0;
        return {};
    }
    bool inQuotes = false;
    for (qsizetype i = pos - 1; i < text.size(); ++i) {
        const char c = text[i];
        // Each double quote toggles quoting, so separators inside quotes don't split; the quote
        // bytes stay in the token.
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && separators.contains(c)) {
            // Trace: the text a,"b,c",d with "," yields a with pos 3, then "b,c" with its quotes
            // and pos 9, then d with pos 0.
            QByteArray token = text.mid(pos - 1, i - (pos - 1));
            pos = i + 2;
            return token;
        }
    }
    // Adjacent separators yield empty tokens; the last token takes the rest and sets pos to 0.
    QByteArray token = text.mid(pos - 1);
    pos = 0;
    return token;
}

QByteArray NextTerm(const QByteArray &text, const QByteArray &separators, qsizetype &pos)
{
    // Leading separators are skipped, so unlike with NextToken, runs of separators yield no empty
    // terms; a pos below 1 reaches NextToken, which returns empty.
    if (pos >= 1)
        while (pos <= text.size() && separators.contains(text[pos - 1]))
            ++pos;
    if (pos > text.size()) {
        pos = 0;
        return {};
    }
    return NextToken(text, separators, pos);
}

bool ContainsAnyTerm(const QByteArray &text, const QByteArray &terms, qsizetype start)
{
    if (text.isEmpty())
        return false;
    qsizetype pos = 1;
    while (pos > 0 && pos <= terms.size()) {
        // Terms between '&' are searched in turn: "foo&bar" in "xbar" misses foo and finds bar.
        const QByteArray term = NextTerm(terms, "&", pos);
        if (!term.isEmpty() && FindFrom(text, term, start) > 0)
            return true;
    }
    return false;
}

QByteArrayList SplitText(const QByteArray &text, const QByteArray &separator, bool trim)
{
    QByteArrayList parts;
    if (text.isEmpty() || separator.isEmpty())
        return parts;
    auto add = [&](QByteArray part) {
        if (trim)
            part = TrimBlanks(part);
        // Empty parts are dropped even without trim: "a,,b" split on "," gives a and b.
        if (!part.isEmpty())
            parts.append(part);
    };
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(separator, from)) >= 0; from = at + separator.size())
        add(text.mid(from, at - from));
    add(text.mid(from));
    return parts;
}

QByteArray ReplaceAll(const QByteArray &text, const QByteArray &search,
                      const QByteArray &replacement, int *count)
{
    int found = 0;
    QByteArray result;
    if (!search.isEmpty()) {
        qsizetype from = 0;
        for (qsizetype at; (at = text.indexOf(search, from)) >= 0; from = at + search.size()) {
            // The result is built only once a match exists; with none, the input itself is
            // returned.
            if (found++ == 0)
                result.reserve(text.size());
            result.append(text.constData() + from, at - from);
            result.append(replacement);
        }
        if (found)
            result.append(text.constData() + from, text.size() - from);
    }
    if (count)
        *count = found;
    return found ? result : text;
}

QByteArray ReplaceChar(const QByteArray &text, char oldChar, char newChar)
{
    QByteArray result = text;
    if (oldChar != newChar)
        result.replace(oldChar, newChar);
    return result;
}

QByteArray ReplaceChars(const QByteArray &text, const QByteArray &chars, char newChar)
{
    const TCharSet set = CharSetOf(chars);
    QByteArray result = text;
    for (char &c : result)
        if (set.test(static_cast<unsigned char>(c)))
            c = newChar;
    return result;
}

QByteArray KeepChars(const QByteArray &text, const QByteArray &chars)
{
    const TCharSet set = CharSetOf(chars);
    QByteArray result;
    for (char c : text)
        if (set.test(static_cast<unsigned char>(c)))
            result.append(c);
    return result;
}

QByteArray KeepDigits(const QByteArray &text)
{
    return KeepChars(text, "0123456789");
}

QByteArray CollapseRuns(const QByteArray &text, char b)
{
    QByteArray result;
    result.reserve(text.size());
    // A b is kept only if the input byte before it isn't b: "a   b" with ' ' gives "a b".
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i] == b && i > 0 && text[i - 1] == b))
            result.append(text[i]);
    return result;
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.mid(first, last - first);
}

QByteArray TrimChar(const QByteArray &text, char b)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == b)
        ++first;
    while (last > first && text[last - 1] == b)
        --last;
    return text.mid(first, last - first);
}

QByteArray TrimCharRight(const QByteArray &text, char b)
{
    qsizetype last = text.size();
    while (last > 0 && text[last - 1] == b)
        --last;
    return text.left(last);
}

QByteArray BlankCharsNotIn(const QByteArray &text, const TCharSet &set)
{
    QByteArray result = text;
    for (char &c : result) {
        // The first zero byte ends the pass; it and every later byte are left as they are.
        if (c == '\0')
            break;
        if (!set.test(static_cast<unsigned char>(c)))
            c = ' ';
    }
    return result;
}

QByteArray CleanText(const QByteArray &text, const TCharSet &set)
{
    // Trace with printable ASCII: "\tab  c " becomes " ab  c ", then " ab c ", then "ab c".
    return TrimChar(CollapseRuns(BlankCharsNotIn(text, set), ' '), ' ');
}

QByteArray CleanFileName(const QByteArray &text, char replacement)
{
    return TrimCharRight(CollapseRuns(ReplaceChars(text, "\\/:*?\"<>|", replacement), ' '), ' ');
}

void AppendToBuffer(const QByteArray &piece, QByteArray &buffer, qsizetype &count)
{
    if (buffer.size() < count)
        count = buffer.size();
    // Twice the larger of piece and old length always fits, since count is at most the old length:
    // length 8, count 6 and piece 5 grow to 16, and count becomes 11.
    if (count + piece.size() > buffer.size())
        buffer.resize(2 * std::max(piece.size(), buffer.size()));
    std::memcpy(buffer.data() + count, piece.constData(), size_t(piece.size()));
    count += piece.size();
}
