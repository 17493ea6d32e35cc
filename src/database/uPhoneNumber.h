#pragma once

// Whether two phone numbers are the same number. The one rule behind the
// report's do-not-call mark, the resident grid's mark and the do-not-call
// list's uniqueness.

#include <QByteArray>

#include <string_view>

// The number a phone text stands for: its digits, without punctuation,
// blanks, a leading country code 1 ("1-702-...", "+1 702 ...") or an
// extension ("x9", "ext. 9", "#9"). A text with fewer than seven digits is
// no full number: its key is the whole text as written, which equals only
// itself. An empty text gives an empty key, the key of no number.
QByteArray PhoneNumberKey(std::string_view phone);
// The same into key, whose memory is reused.
void PhoneNumberKey(std::string_view phone, QByteArray &key);

// Two texts that stand for one number; an empty text is never a number.
bool SamePhoneNumber(std::string_view a, std::string_view b);

inline QByteArray PhoneNumberKey(const QByteArray &phone)
{
    return PhoneNumberKey(std::string_view(phone.constData(), size_t(phone.size())));
}
inline bool SamePhoneNumber(const QByteArray &a, const QByteArray &b)
{
    return SamePhoneNumber(std::string_view(a.constData(), size_t(a.size())), std::string_view(b.constData(), size_t(b.size())));
}
