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

// Fewer digits than this are no full number.
constexpr qsizetype kShortestNumber = 7;

// A short text keeps its own form behind a byte that no digit key starts with.
constexpr char kWholeText = '=';

} // namespace

bool TPhoneNumbers::SeparatorAt(size_t pos, size_t &length) const
{
    const char c = FField[pos];
    if (c == '/' || c == ',' || c == ';') {
        length = 1;
        return true;
    }
    if (c == ' ' && pos + 3 < FField.size() && (FField[pos + 1] | 0x20) == 'o' && (FField[pos + 2] | 0x20) == 'r'
        && FField[pos + 3] == ' ') {
        length = 4;
        return true;
    }
    return false;
}

bool TPhoneNumbers::Next(QByteArray &key)
{
    // A number has at most eleven digits; more are its extension.
    char digits[11];
    while (FPos < FField.size()) {
        qsizetype count = 0;
        bool extension = false;
        size_t separator = 0;
        for (; FPos < FField.size(); ++FPos) {
            const char c = FField[FPos];
            if (extension) {
                if (SeparatorAt(FPos, separator))
                    break;
                continue;
            }
            if (isDigit(c)) {
                if (count == 11 || (count == 10 && digits[0] != '1'))
                    extension = true; // "702-555-0113-2"
                else
                    digits[count++] = c;
                continue;
            }
            // A word before the number ("Tel: ") is no part of it, nor a
            // separator before any digit.
            if (count == 0)
                continue;
            if (SeparatorAt(FPos, separator)) {
                // Within a short run a slash is punctuation ("702/556/0113").
                if (c != '/' || count >= kShortestNumber)
                    break;
                separator = 0;
                continue;
            }
            // A word or a dialling mark after the digits starts the extension.
            if (isLetter(c) || c == '#')
                extension = true;
        }
        FPos += separator;
        if (count >= kShortestNumber) {
            const qsizetype countryCode = count == 11 && digits[0] == '1' ? 1 : 0;
            key.resize(0);
            key.append(digits + countryCode, count - countryCode);
            FFoundNumber = true;
            return true;
        }
    }
    if (FFoundNumber || FDone || FField.empty())
        return false;
    FDone = true;
    key.resize(0);
    key.append(kWholeText);
    key.append(FField.data(), qsizetype(FField.size()));
    return true;
}

QByteArray PhoneNumberKey(std::string_view phone)
{
    QByteArray key;
    PhoneNumberKey(phone, key);
    return key;
}

void PhoneNumberKey(std::string_view phone, QByteArray &key)
{
    TPhoneNumbers numbers(phone);
    if (!numbers.Next(key))
        key.resize(0);
}

bool SamePhoneNumber(std::string_view a, std::string_view b)
{
    QByteArray keyA, keyB;
    for (TPhoneNumbers numbersA(a); numbersA.Next(keyA);)
        for (TPhoneNumbers numbersB(b); numbersB.Next(keyB);)
            if (keyA == keyB)
                return true;
    return false;
}

QByteArray PhoneInGridForm(const QByteArray &typed)
{
    QByteArray digits;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (isDigit(c))
            digits += c;
        else if (c == '+' ? !digits.isEmpty() : QByteArrayView(" .-()").indexOf(c) < 0)
            return typed;
    }
    if (digits.size() == 11 && digits[0] == '1')
        digits.remove(0, 1);
    if (digits.size() != 10)
        return typed;
    return digits.left(3) + '-' + digits.mid(3, 3) + '-' + digits.mid(6);
}
