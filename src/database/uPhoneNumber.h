#pragma once

// Whether two phone numbers are the same number. The one rule behind the
// report's do-not-call mark, the resident grid's mark, the export's column
// and the do-not-call list's uniqueness.

#include <QByteArray>

#include <string_view>

// The numbers a phone field holds, one key each. A field may hold several
// numbers, with "/", ",", ";" or " or " between them. A number's key is its
// digits, without punctuation, blanks or a leading country code 1
// ("1-702-...", "+1 702 ..."); its first ten digits (eleven with a leading
// 1) are the number, and what follows them up to the next number is an
// extension ("x9", "ext. 9", "#9", "-2"), as is what follows a word or a
// dialling mark after the digits. A piece with fewer than seven digits is no
// full number; a field without any full number has one key, the whole text
// as written behind a mark, which equals only itself. An empty field has
// no key.
class TPhoneNumbers
{
public:
    explicit TPhoneNumbers(std::string_view field) : FField(field) {}

    // The next number's key into key, whose memory is reused; false when
    // the field holds no more.
    bool Next(QByteArray &key);

private:
    bool SeparatorAt(size_t pos, size_t &length) const;

    std::string_view FField;
    size_t FPos = 0;
    bool FFoundNumber = false, FDone = false;
};

// The key of the first number a phone text holds (see TPhoneNumbers); an
// empty text gives an empty key, the key of no number.
QByteArray PhoneNumberKey(std::string_view phone);
// The same into key, whose memory is reused.
void PhoneNumberKey(std::string_view phone, QByteArray &key);

// Two texts that hold one number (any of their numbers); an empty text is
// never a number.
bool SamePhoneNumber(std::string_view a, std::string_view b);

inline QByteArray PhoneNumberKey(const QByteArray &phone)
{
    return PhoneNumberKey(std::string_view(phone.constData(), size_t(phone.size())));
}
inline bool SamePhoneNumber(const QByteArray &a, const QByteArray &b)
{
    return SamePhoneNumber(std::string_view(a.constData(), size_t(a.size())), std::string_view(b.constData(), size_t(b.size())));
}

// A typed number in the form the grid's mask gives it, 000-000-0000, when it
// is ten digits (eleven with a leading 1) with nothing but blanks, dots,
// hyphens, brackets and a leading "+" around them; any other text as typed
// (an extension, two numbers, a short number keep what was written).
QByteArray PhoneInGridForm(const QByteArray &typed);
