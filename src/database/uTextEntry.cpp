/*
 * Cleans text on its way into a field by one of three rules, names the first character a rule
 * would drop, and stores the cleaned text once the field has checked that it fits. `keptBy`
 * supplies the Windows-1252 byte set for a rule, and both `CleanEnteredText` and
 * `FirstCharNotKept` judge text against it.
 */
#include "database/uTextEntry.h"

#include "common/uAnsiCodec.h"
#include "common/uTextUtils.h"
#include "tableengine/uField.h"

namespace {

// Both sets are built on the first call and shared afterwards; any rule other than `Names`,
// including `AsTyped`, gets the printable ASCII set.
const TCharSet &keptBy(TTextRule rule)
{
    static const TCharSet printable = PrintableAsciiSet();
    static const TCharSet names = [] {
        TCharSet set = PrintableAsciiSet();
        for (int b = 128; b < 256; ++b)
            set.set(size_t(b));
        // With 0xA0 left out, a no-break space falls outside the kept set, so cleaning treats it
        // as it treats any other dropped byte.
        set.reset(0xA0);
        return set;
    }();
    return rule == TTextRule::Names ? names : printable;
}

} // namespace

QByteArray CleanEnteredText(const QByteArray &text, TTextRule rule)
{
    if (rule == TTextRule::AsTyped)
        return text;
    const QByteArray cleaned = CleanText(text, keptBy(rule));
    // A null result from `CleanText` becomes an empty text.
    return cleaned.isNull() ? QByteArray("") : cleaned;
}

QString FirstCharNotKept(const QString &text, TTextRule rule)
{
    if (rule == TTextRule::AsTyped)
        return {};
    const TCharSet &kept = keptBy(rule);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // ASCII is its own Windows-1252 byte: no conversion for the common case.
        if (c < 0x80 && kept.test(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size())
            return QStringLiteral("'%1'").arg(text.mid(i, 2));
        const QByteArray byte = UnicodeToAnsi(QString(QChar(c)));
        // A character counts as kept only when its Windows-1252 byte maps back to the same
        // character and that byte is in the set; a character with no such byte fails the round
        // trip.
        if (AnsiCharToUnicode(static_cast<unsigned char>(byte[0])) == c && kept.test(static_cast<unsigned char>(byte[0])))
            continue;
        // Control characters are shown by code, so a line feed reads "U+000A".
        if (c < 32 || (c >= 0x7F && c < 0xA0))
            return QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QString());
        if (c == 0xA0)
            return QStringLiteral("a non-breaking space");
        return QStringLiteral("'%1'").arg(QChar(c));
    }
    return {};
}

void EnterText(TField &field, const QByteArray &text, TTextRule rule)
{
    const QByteArray cleaned = CleanEnteredText(text, rule);
    // The fit is checked on the cleaned text, so blanks that cleaning removes do not count against
    // the field's size.
    field.CheckFits(cleaned);
    field.SetAsString(cleaned);
}
