/*
 * Converts between values and cells, and packs values into a row's bytes in the layout that
 * SkipValue and CellAt read back. CellOfValue and ValueOfCell carry numbers through TCell, while
 * TRowBuilder writes each field as a tag byte followed by its payload.
 */
#include "tableengine/uRowCodec.h"

#include <cstring>

namespace {
constexpr unsigned char kLongText = RowCodec::kLongText;
} // namespace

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
        // Date-times become milliseconds since julian day 0: day 2 at one second past midnight
        // gives 2 * 86400000 + 1000 = 172801000.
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
        // Division and remainder split that number back: 172801000 gives day 2 and 1000 ms.
        return QDateTime(QDate::fromJulianDay(cell.Number / MsecsPerDay),
                         QTime::fromMSecsSinceStartOfDay(int(cell.Number % MsecsPerDay)));
    }
    return {};
}

void TRowBuilder::AddString(const char *text, qsizetype length)
{
    // A length below 0xFE fits in the tag byte itself, which leaves 0xFF free for null. A 300-byte
    // text gets the tag 0xFE, then 300 as four bytes.
    if (length < kLongText) {
        *Room(1) = char(length);
    } else {
        *Room(1) = char(kLongText);
        const auto n = quint32(length);
        AddRaw(&n, 4);
    }
    AddRaw(text, size_t(length));
}

void TRowBuilder::AddInteger(qint32 value)
{
    *Room(1) = '\0';
    AddRaw(&value, 4);
}

void TRowBuilder::AddDate(qint32 julianDay)
{
    *Room(1) = '\0';
    AddRaw(&julianDay, 4);
}

void TRowBuilder::AddDateTime(qint32 julianDay, qint32 msecs)
{
    *Room(1) = '\0';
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
        // A positive Size caps the bytes written: with Size 10, a 15-byte text stores its first
        // 10. Size 0 keeps the whole text.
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
