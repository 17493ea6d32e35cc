#include "database/uPhoneNumber.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A short text keeps its own form behind a byte that no digit key starts with.
constexpr char kWholeText = '=';

} // namespace

QByteArray PhoneNumberKey(std::string_view phone)
{
    QByteArray key;
    PhoneNumberKey(phone, key);
    return key;
}

void PhoneNumberKey(std::string_view phone, QByteArray &digits)
{
    digits.resize(0);
    if (phone.empty())
        return;
    for (const char c : phone) {
        if (isDigit(c)) {
            digits += c;
            continue;
        }
        // A word or a dialling mark after the number starts its extension;
        // a word before it ("Tel: ") is no part of it.
        if ((isLetter(c) || c == '#' || c == ',' || c == ';') && !digits.isEmpty())
            break;
    }
    if (digits.size() == 11 && digits.startsWith('1'))
        digits.remove(0, 1);
    if (digits.size() < 7) {
        digits.resize(0);
        digits.append(kWholeText);
        digits.append(phone.data(), qsizetype(phone.size()));
    }
}

bool SamePhoneNumber(std::string_view a, std::string_view b)
{
    const QByteArray key = PhoneNumberKey(a);
    return !key.isEmpty() && key == PhoneNumberKey(b);
}
