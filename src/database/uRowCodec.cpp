/*
 * Packs field values into a row's byte string and reads them back. TRowBuilder appends one value
 * per field, in field order. SkipValue steps from one value to the next, and CellAt turns the
 * value at a position into a TCell without copying. A reader must therefore know each field's type
 * and go through the values in the order they were added. CellOfValue and ValueOfCell convert
 * between TCell and TValue, using the same number forms as the packed bytes.
 */
#include "database/uRowCodec.h"

#include <cstring>

namespace {
// Null is the single byte 0xFF, and a short text's first byte is its length, so lengths 0xFE and
// 0xFF are kept free for these two marks.
constexpr unsigned char kNullTag = 0xFF;
constexpr unsigned char kLongText = 0xFE;
} // namespace

const char *SkipValue(const char *p, TFieldType type)
{
    const auto tag = static_cast<unsigned char>(*p);
    if (tag == kNullTag)
        return p + 1;
    switch (type) {
    case TFieldType::ftString:
        // A long text: the four bytes after the mark hold its length in the machine's byte order,
        // so a 300-byte text takes 305 bytes.
        if (tag == kLongText) {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            return p + 5 + n;
        }
        // A short text such as ABC is the byte 3 followed by its three letters, so the next value
        // starts four bytes on.
        return p + 1 + tag;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
        return p + 5;
    case TFieldType::ftDateTime:
        // One tag byte, then the julian day and the milliseconds, four bytes each.
        return p + 9;
    }
    return p + 1;
}

TCell CellAt(const char *p, TFieldType type)
{
    TCell cell;
    const auto tag = static_cast<unsigned char>(*p);
    if (tag == kNullTag)
        return cell;
    cell.Null = false;
    switch (type) {
    case TFieldType::ftString:
        if (tag == kLongText) {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            cell.Text = p + 5;
            cell.Length = n;
        } else {
            cell.Text = p + 1;
            cell.Length = tag;
        }
        break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate: {
        qint32 v;
        std::memcpy(&v, p + 1, 4);
        cell.Number = v;
        break;
    }
    case TFieldType::ftDateTime: {
        qint32 day, ms;
        std::memcpy(&day, p + 1, 4);
        std::memcpy(&ms, p + 5, 4);
        // Day and time fold into one number so that date-times compare as one; day 2460000 with
        // 1000 ms gives 212544000001000, which ValueOfCell splits again with / and %.
        cell.Number = qint64(day) * MsecsPerDay + ms;
        break;
    }
    }
    return cell;
}

TCell CellOfValue(const TValue &value)
{
    TCell cell;
    if (IsNullValue(value))
        return cell;
    cell.Null = false;
    if (const QByteArray *s = std::get_if<QByteArray>(&value)) {
        cell.Text = s->constData();
        cell.Length = s->size();
    } else if (const int *i = std::get_if<int>(&value)) {
        cell.Number = *i;
    } else if (const QDate *d = std::get_if<QDate>(&value)) {
        cell.Number = d->toJulianDay();
    } else if (const QDateTime *dt = std::get_if<QDateTime>(&value)) {
        cell.Number = dt->date().toJulianDay() * MsecsPerDay + dt->time().msecsSinceStartOfDay();
    }
    return cell;
}

TValue ValueOfCell(const TCell &cell, TFieldType type)
{
    if (cell.Null)
        return {};
    switch (type) {
    case TFieldType::ftString:
        return QByteArray(cell.Text, cell.Length);
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return int(cell.Number);
    case TFieldType::ftDate:
        return QDate::fromJulianDay(cell.Number);
    case TFieldType::ftDateTime:
        return QDateTime(QDate::fromJulianDay(cell.Number / MsecsPerDay),
                         QTime::fromMSecsSinceStartOfDay(int(cell.Number % MsecsPerDay)));
    }
    return {};
}

void TRowBuilder::AddString(const char *text, qsizetype length)
{
    // Lengths up to 0xFD fit the first byte; longer ones take the mark and four length bytes.
    if (length < kLongText) {
        FData.push_back(char(length));
    } else {
        FData.push_back(char(kLongText));
        const auto n = quint32(length);
        AddRaw(&n, 4);
    }
    FData.append(text, size_t(length));
}

void TRowBuilder::AddInteger(qint32 value)
{
    FData.push_back('\0');
    AddRaw(&value, 4);
}

void TRowBuilder::AddDate(qint32 julianDay)
{
    FData.push_back('\0');
    AddRaw(&julianDay, 4);
}

void TRowBuilder::AddDateTime(qint32 julianDay, qint32 msecs)
{
    FData.push_back('\0');
    AddRaw(&julianDay, 4);
    AddRaw(&msecs, 4);
}

void TRowBuilder::AddValue(const TField &field, const TValue &value)
{
    if (IsNullValue(value)) {
        AddNull();
        return;
    }
    switch (field.DataType) {
    case TFieldType::ftString: {
        const QByteArray &text = std::get<QByteArray>(value);
        AddString(text.constData(), field.Size > 0 ? std::min<qsizetype>(text.size(), field.Size) : text.size());
        break;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        AddInteger(std::get<int>(value));
        break;
    case TFieldType::ftDate:
        AddDate(qint32(std::get<QDate>(value).toJulianDay()));
        break;
    case TFieldType::ftDateTime: {
        const QDateTime &dt = std::get<QDateTime>(value);
        AddDateTime(qint32(dt.date().toJulianDay()), dt.time().msecsSinceStartOfDay());
        break;
    }
    }
}
