/*
 * Keeps a table's rows in memory as packed byte strings and gives them a dataset-style cursor with
 * edit, insert, post and delete. Each row packs its fields in field order, each behind a tag byte.
 * TRowBuilder writes that form, skipValue and cellAt read it, and TCell lets indexes compare
 * packed values without decoding them. Every index is a vector of row pointers sorted by its key,
 * with the row's sequence number as the last tiebreak; the current index, or else the sequence
 * index, orders the cursor. A detail table linked to a master shows only the rows whose first
 * index field equals the master's field, and NotifyDetails re-ranges it when the master moves or
 * changes. Loading runs BeginLoad, then LoadAppend and LoadPost per row, then EndLoad, which sorts
 * once and checks the unique indexes.
 */
#include "database/uMemTable.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uLocaleFormats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Raised by Post through CheckUnique, and by EndLoad when a unique index holds a key twice.
const char *const SDuplicateIndexValue = "Duplicate index value. Operation aborted.";

namespace {

// Tag byte of a null value: the whole value is this one byte, whatever the field type.
constexpr unsigned char kNullTag = 0xFF;
// Tag byte of a string of 254 bytes or more, followed by a 4-byte length in host byte order and
// then the text; shorter strings use their length itself as the tag.
constexpr unsigned char kLongText = 0xFE;

// Skips one packed value of the given type; returns the position behind it.
inline const char *skipValue(const char *p, TFieldType type)
{
    // A string's tag is its length or kLongText; the other types use tag 0 followed by a fixed
    // payload. So "abc" packs as 4 bytes, an integer or date as 5, a date-time as 9.
    const auto tag = static_cast<unsigned char>(*p);
    if (tag == kNullTag)
        return p + 1;
    switch (type) {
    case TFieldType::ftString:
        if (tag == kLongText) {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            return p + 5 + n;
        }
        return p + 1 + tag;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
        return p + 5;
    case TFieldType::ftDateTime:
        return p + 9;
    }
    return p + 1;
}

// A date-time packs as a day and milliseconds, but it compares as day * kMsecsPerDay + msecs.
constexpr qint64 kMsecsPerDay = 86400000;

QByteArray cutToSize(const QByteArray &text, int size)
{
    // A size of 0 or less means no limit. With size 5, "Berlin" is cut to "Berli" and "Bonn" stays
    // as it is.
    return size > 0 && text.size() > size ? text.left(size) : text;
}

bool ansiEqualIgnoringCase(const QByteArray &a, const QByteArray &b)
{
    // Equal byte sizes are checked first as a quick reject; both texts then go through
    // AnsiToUnicode and are compared case-insensitively.
    return a.size() == b.size()
        && QString::compare(AnsiToUnicode(a), AnsiToUnicode(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- TRowBuilder

void TRowBuilder::AddString(const char *text, qsizetype length)
{
    // Lengths up to 253 fit in the tag byte itself; 254 and more take the kLongText tag plus a
    // 4-byte length, so a 300-byte text packs as 1 + 4 + 300 = 305 bytes.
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
    // The 0 tag marks a present value; the four value bytes follow in host byte order.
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
    // The day and the milliseconds since midnight are stored as two separate 4-byte values; cellAt
    // joins them for comparing.
    AddRaw(&julianDay, 4);
    AddRaw(&msecs, 4);
}

void TRowBuilder::AddValue(const TField &field, const TValue &value)
{
    // A null value packs as the single null tag for any field type.
    if (IsNullValue(value)) {
        AddNull();
        return;
    }
    switch (field.DataType) {
    case TFieldType::ftString: {
        // Text longer than the field's Size is cut here as well, so a packed row never holds more
        // than the field allows.
        const QByteArray text = cutToSize(std::get<QByteArray>(value), field.Size);
        AddString(text.constData(), text.size());
        break;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        // std::get throws when the variant does not hold the alternative the field type expects;
        // SetValue converts values to that alternative before they reach the buffer.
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

// ---------------------------------------------------------------------- TField

TField::TField(TMemTable &table, int index, QString name, TFieldType type, int size)
    : FieldName(std::move(name)), DataType(type), Size(size), FTable(table), FIndex(index)
{
}

TValue TField::Value() const
{
    // During edit or insert the pending buffer is returned, so readers see values that are not yet
    // posted.
    if (FTable.FState == TDataSetState::dsEdit || FTable.FState == TDataSetState::dsInsert)
        return FTable.FBuffer[size_t(FIndex)];
    const TRow *row = FTable.CurrentRowPtr();
    // Without a current row (an empty range or a closed table) the value is null.
    return row ? FTable.DecodeValue(row, FIndex) : TValue();
}

QByteArray TField::AsString() const
{
    return ValueToText(Value());
}

int TField::AsInteger() const
{
    // Text is read with QByteArray::toInt, which gives 0 for text that is not a number; null,
    // dates and date-times give 0 as well.
    const TValue v = Value();
    if (const int *i = std::get_if<int>(&v))
        return *i;
    if (const QByteArray *s = std::get_if<QByteArray>(&v))
        return s->toInt();
    return 0;
}

QDate TField::AsDate() const
{
    const TValue v = Value();
    if (const QDate *d = std::get_if<QDate>(&v))
        return *d;
    // A date-time yields its date part; any other value yields an invalid QDate.
    if (const QDateTime *dt = std::get_if<QDateTime>(&v))
        return dt->date();
    return {};
}

QDateTime TField::AsDateTime() const
{
    const TValue v = Value();
    if (const QDateTime *dt = std::get_if<QDateTime>(&v))
        return *dt;
    // A date becomes that day at midnight.
    if (const QDate *d = std::get_if<QDate>(&v))
        return QDateTime(*d, QTime(0, 0));
    return {};
}

void TField::SetValue(const TValue &value)
{
    // Throws unless the table is in edit or insert state.
    FTable.RequireEditing();
    TValue stored;
    // The value is converted to the field's type before it is buffered, so EncodeBuffer finds the
    // alternative AddValue expects; a null stays null.
    if (!IsNullValue(value)) {
        switch (DataType) {
        case TFieldType::ftString:
            // Non-text values are first formatted as text; either way the result is cut to Size.
            if (const QByteArray *s = std::get_if<QByteArray>(&value))
                stored = cutToSize(*s, Size);
            else
                stored = cutToSize(ValueToText(value), Size);
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            // Text goes through TextToValue, which throws on text that is not an integer and gives
            // null for blank text.
            stored = std::holds_alternative<int>(value) ? value : TextToValue(std::get<QByteArray>(value));
            break;
        case TFieldType::ftDate:
            if (const QDateTime *dt = std::get_if<QDateTime>(&value))
                stored = dt->date();
            else
                stored = std::holds_alternative<QDate>(value) ? value : TextToValue(ValueToText(value));
            break;
        case TFieldType::ftDateTime:
            if (const QDate *d = std::get_if<QDate>(&value))
                stored = QDateTime(*d, QTime(0, 0));
            else if (std::holds_alternative<QDateTime>(value))
                stored = value;
            else
                stored = TextToValue(ValueToText(value));
            break;
        }
    }
    // FBufferModified makes CheckBrowseMode post rather than cancel when the cursor moves on.
    FTable.FBuffer[size_t(FIndex)] = stored;
    FTable.FBufferModified = true;
    // The signal names the row being edited: the pending insert position or the current record.
    if (FTable.FDisableCount == 0)
        emit FTable.RowChanged(FTable.FState == TDataSetState::dsInsert ? FTable.FInsertRow : FTable.FRecNo);
}

void TField::SetAsString(const QByteArray &text)
{
    // A string field takes the text unchanged, though SetValue still cuts it to Size; other types
    // parse it, and blank text gives null.
    SetValue(DataType == TFieldType::ftString ? TValue(text) : TextToValue(text));
}

QByteArray TField::DisplayText(const TValue &value) const
{
    // When OnGetText is set, it replaces the default formatting.
    return OnGetText ? OnGetText(*this, value) : ValueToText(value);
}

void TField::SetText(const QByteArray &text)
{
    // When OnSetText is set, it alone decides how the text is stored.
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

QString TField::DisplayString(const TValue &value) const
{
    // Dates and date-times are formatted as Unicode directly; values with a hook, and values of
    // other types, go through the ANSI text.
    if (!OnGetText) {
        if (const QDate *d = std::get_if<QDate>(&value))
            return FormatShortDate(*d);
        if (const QDateTime *dt = std::get_if<QDateTime>(&value))
            return FormatDateTimeText(*dt);
    }
    return AnsiToUnicode(DisplayText(value));
}

void TField::SetDisplayString(const QString &text)
{
    const bool dateType = DataType == TFieldType::ftDate || DataType == TFieldType::ftDateTime;
    // Non-date fields, and any field with a hook, take the text through the ANSI path.
    if (OnSetText || !dateType) {
        SetText(UnicodeToAnsi(text));
        return;
    }
    const QString trimmed = text.trimmed();
    // Blank text clears the field instead of failing to parse.
    if (trimmed.isEmpty()) {
        Clear();
    } else if (DataType == TFieldType::ftDate) {
        const QDate d = ParseShortDate(trimmed);
        // The message quotes the text as given, before trimming.
        if (!d.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date").arg(text));
        SetValue(d);
    } else {
        const QDateTime dt = ParseDateTimeText(trimmed);
        if (!dt.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        SetValue(dt);
    }
}

QByteArray TField::ValueToText(const TValue &value) const
{
    if (const QByteArray *s = std::get_if<QByteArray>(&value))
        return *s;
    if (const int *i = std::get_if<int>(&value))
        return QByteArray::number(*i);
    if (const QDate *d = std::get_if<QDate>(&value))
        return UnicodeToAnsi(FormatShortDate(*d));
    if (const QDateTime *dt = std::get_if<QDateTime>(&value))
        return UnicodeToAnsi(FormatDateTimeText(*dt));
    // A null value yields empty text.
    return {};
}

TValue TField::TextToValue(const QByteArray &text) const
{
    // String fields keep the text as it is, spaces included; other types trim it first. For an
    // integer field, " 42 " becomes 42, "4x" throws, and "  " gives null.
    if (DataType == TFieldType::ftString)
        return text;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    switch (DataType) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
        bool ok = false;
        const int v = trimmed.toInt(&ok);
        if (!ok)
            throw EVorrelError(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToUnicode(text)));
        return v;
    }
    case TFieldType::ftDate: {
        const QDate d = ParseShortDate(AnsiToUnicode(trimmed));
        if (!d.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date").arg(AnsiToUnicode(text)));
        return d;
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = ParseDateTimeText(AnsiToUnicode(trimmed));
        if (!dt.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date and time").arg(AnsiToUnicode(text)));
        return dt;
    }
    case TFieldType::ftString:
        break;
    }
    return text;
}

// ------------------------------------------------------------------- TMemTable

TMemTable::TMemTable(const QString &name, QObject *parent) : QObject(parent), FSeqIndex(std::make_unique<TIndex>())
{
    // The object name is the table name that error messages show.
    setObjectName(name);
    // Collation is case-sensitive, so keys that differ only in case stay distinct.
    FCollator.setCaseSensitivity(Qt::CaseSensitive);
    // The sequence index has no key fields, so its rows sort by sequence number alone; an empty
    // table is already in that order.
    FSeqIndex->Built = true;
}

TMemTable::~TMemTable()
{
    // Free slots hold null Data, which std::free ignores.
    for (TRow &row : FRowPool)
        std::free(row.Data);
    // Unlinks this table from its master and from each detail, so neither side keeps a pointer to
    // it.
    if (FMaster) {
        auto &d = FMaster->FDetails;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (TMemTable *detail : FDetails)
        detail->FMaster = nullptr;
}

TField &TMemTable::AddField(const QString &name, TFieldType type, int size)
{
    // The new field's index is its position, which is the field count before it is added.
    FFields.push_back(std::make_unique<TField>(*this, FieldCount(), name, type, size));
    return *FFields.back();
}

TField *TMemTable::FindField(const QString &name) const
{
    // Names match case-insensitively, and the first match wins.
    for (const auto &f : FFields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField &TMemTable::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    throw EVorrelError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

QList<int> TMemTable::FieldIndexes(const QString &fieldNames) const
{
    QList<int> result;
    // Names are split at ';' and trimmed, empty entries are skipped, and an unknown name throws.
    // "Street; Number;" yields the indexes of Street and Number.
    for (const QString &name : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result.append(FieldByName(name.trimmed()).Index());
    return result;
}

void TMemTable::AddIndex(const QString &name, const QString &fieldNames, bool unique)
{
    auto index = std::make_unique<TIndex>();
    index->Name = name;
    index->Fields = FieldIndexes(fieldNames);
    index->Unique = unique;
    // No rows are sorted here.
    FIndexes.push_back(std::move(index));
}

TMemTable::TIndex *TMemTable::FindIndex(const QString &name) const
{
    for (const auto &i : FIndexes)
        if (!i->AdHoc && i->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i.get();
    return nullptr;
}

bool TMemTable::HasIndex(const QString &name) const
{
    return FindIndex(name) != nullptr;
}

void TMemTable::SetIndexName(const QString &name)
{
    TIndex *index = nullptr;
    // An empty name selects the sequence index, which is insertion order.
    if (!name.isEmpty()) {
        index = FindIndex(name);
        if (!index)
            throw EVorrelError(QStringLiteral("%1: Index '%2' not found").arg(objectName(), name));
    }
    // The lookup and the same-index check run before CheckBrowseMode, so an unknown name throws
    // while a pending edit is still open.
    if (index == FCurIndex)
        return;
    // A pending edit is posted, or cancelled when unmodified, before the order changes.
    CheckBrowseMode();
    // The current row is remembered, so the cursor stays on it in the new order while it is still
    // in range and goes to the first row otherwise.
    const TRow *current = CurrentRowPtr();
    FCurIndex = index;
    // While loading, sorting is left to EndLoad.
    if (Active() && !FLoading) {
        BuildIndex(OrderIndex());
        UpdateRange();
        PlaceCursor(current, 0);
        NotifyReset();
    }
}

QString TMemTable::IndexName() const
{
    return FCurIndex && !FCurIndex->AdHoc ? FCurIndex->Name : QString();
}

void TMemTable::SetIndexFieldNames(const QString &fieldNames)
{
    const QList<int> fields = FieldIndexes(fieldNames);
    // An empty field list returns to insertion order.
    if (fields.isEmpty()) {
        SetIndexName(QString());
        return;
    }
    TIndex *match = nullptr;
    // A named index with the same fields is preferred over an ad hoc one; among named ones the
    // first wins.
    for (const auto &i : FIndexes)
        if (i->Fields == fields && (!match || match->AdHoc))
            match = i.get();
    if (!match) {
        // When no index fits, an ad hoc index named by the field list is kept in FIndexes, so
        // later inserts maintain it once it is built.
        auto index = std::make_unique<TIndex>();
        index->Name = fieldNames;
        index->Fields = fields;
        index->AdHoc = true;
        match = index.get();
        FIndexes.push_back(std::move(index));
    }
    if (match == FCurIndex)
        return;
    CheckBrowseMode();
    const TRow *current = CurrentRowPtr();
    FCurIndex = match;
    if (Active() && !FLoading) {
        BuildIndex(*match);
        UpdateRange();
        PlaceCursor(current, 0);
        NotifyReset();
    }
}

QString TMemTable::IndexFieldNames() const
{
    if (!FCurIndex)
        return {};
    QStringList names;
    // Names are joined with ';', the form FieldIndexes reads back.
    for (int f : FCurIndex->Fields)
        names.append(Field(f).FieldName);
    return names.join(QLatin1Char(';'));
}

void TMemTable::SetMasterSource(TMemTable *master, const QString &masterField)
{
    // The table leaves the old master's detail list before joining the new one, so it is never
    // registered with two masters.
    if (FMaster) {
        auto &d = FMaster->FDetails;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    FMaster = master;
    // Without a master, LinkField gives -1 and the table shows all its rows.
    FMasterField = master ? master->FieldByName(masterField).Index() : -1;
    if (master)
        master->FDetails.push_back(this);
    // An open table is re-ranged at once; force skips the check that the link value is unchanged.
    if (Active())
        MasterChanged(true);
}

void TMemTable::Open()
{
    if (Active())
        return;
    FState = TDataSetState::dsBrowse;
    // The edit buffer gets one slot per field.
    FBuffer.assign(FFields.size(), TValue());
    // The order index is sorted, the range is taken from the master when linked, and the cursor is
    // placed on the first row.
    BuildIndex(OrderIndex());
    UpdateRange();
    SetCursor(0);
    NotifyReset();
    emit StateChanged();
}

void TMemTable::Close()
{
    if (!Active())
        return;
    // Rows are kept; only the state, range and cursor are reset, so RecordCount is 0 until Open.
    FState = TDataSetState::dsInactive;
    FRangeLo = FRangeHi = 0;
    FRecNo = -1;
    NotifyReset();
    emit StateChanged();
}

// ---------------------------------------------------------------- comparing

namespace {
// The value that starts at p, of a field of that type.
TMemTable::TCell cellAt(const char *p, TFieldType type)
{
    TMemTable::TCell cell;
    const auto tag = static_cast<unsigned char>(*p);
    // For null the default TCell is returned; every present value clears Null below.
    if (tag == kNullTag)
        return cell;
    cell.Null = false;
    switch (type) {
    case TFieldType::ftString:
        if (tag == kLongText) {
            quint32 n;
            std::memcpy(&n, p + 1, 4);
            // Text points into the row itself, so the cell is valid only while the row's data is.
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
        // Day 2460000 at 01:00 (3600000 ms) gives 2460000 * 86400000 + 3600000, so date-times
        // compare as one number.
        cell.Number = qint64(day) * kMsecsPerDay + ms;
        break;
    }
    }
    return cell;
}
} // namespace

TMemTable::TCell TMemTable::Cell(const TRow *row, int field) const
{
    const char *p = row->Data;
    // Fields are reached by skipping the ones before them, so the cost grows with the field's
    // position.
    for (int i = 0; i < field; ++i)
        p = skipValue(p, FFields[size_t(i)]->DataType);
    return cellAt(p, FFields[size_t(field)]->DataType);
}

// All fields are decoded in one walk over the row, instead of one walk per field as with Cell;
// cells must have room for FieldCount entries.
void TMemTable::CurrentCells(TCell *cells) const
{
    const TRow *row = CurrentRowPtr();
    if (!row) {
        // Without a current row, every cell is null.
        std::fill(cells, cells + FieldCount(), TCell());
        return;
    }
    const char *p = row->Data;
    for (int f = 0; f < FieldCount(); ++f) {
        const TFieldType type = FFields[size_t(f)]->DataType;
        cells[f] = cellAt(p, type);
        p = skipValue(p, type);
    }
}

// Encodes a TValue the way cellAt reads packed data, so a search key compares directly with row
// cells; a text cell points into value, which must outlive it.
TMemTable::TCell TMemTable::CellOf(const TValue &value)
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
        cell.Number = dt->date().toJulianDay() * kMsecsPerDay + dt->time().msecsSinceStartOfDay();
    }
    return cell;
}

int TMemTable::CompareCells(const TCell &a, const TCell &b, TFieldType type) const
{
    // Null sorts before every value, and two nulls are equal.
    if (a.Null || b.Null)
        return a.Null == b.Null ? 0 : (a.Null ? -1 : 1);
    // Integers, dates and date-times compare by their Number.
    if (type != TFieldType::ftString)
        return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
    // Byte-equal texts are equal without collation.
    if (a.Length == b.Length && std::memcmp(a.Text, b.Text, size_t(a.Length)) == 0)
        return 0;
    // Collation works on UTF-16; field texts are short, so convert on the stack.
    char16_t bufA[256], bufB[256];
    // Texts over 256 bytes are converted on the heap instead.
    if (a.Length <= 256 && b.Length <= 256) {
        for (qsizetype i = 0; i < a.Length; ++i)
            bufA[i] = AnsiCharToUnicode(static_cast<unsigned char>(a.Text[i]));
        for (qsizetype i = 0; i < b.Length; ++i)
            bufB[i] = AnsiCharToUnicode(static_cast<unsigned char>(b.Text[i]));
        return FCollator.compare(QStringView(bufA, a.Length), QStringView(bufB, b.Length));
    }
    return FCollator.compare(AnsiToUnicode(QByteArray::fromRawData(a.Text, a.Length)),
                             AnsiToUnicode(QByteArray::fromRawData(b.Text, b.Length)));
}

int TMemTable::CompareKeys(const TRow *a, const TRow *b, const TIndex &index) const
{
    // Fields compare in index order, and the first difference decides.
    for (int f : index.Fields) {
        const int c = CompareCells(Cell(a, f), Cell(b, f), FFields[size_t(f)]->DataType);
        if (c != 0)
            return c;
    }
    return 0;
}

bool TMemTable::RowLess(const TRow *a, const TRow *b, const TIndex &index) const
{
    const int c = CompareKeys(a, b, index);
    // Equal keys fall back to the sequence number, so every row has one exact position that binary
    // searches can find, and rows with equal keys keep their creation order.
    return c != 0 ? c < 0 : a->Seq < b->Seq;
}

// ------------------------------------------------------------------ indexes

TMemTable::TIndex &TMemTable::OrderIndex() const
{
    // Without a current index, rows follow the sequence index.
    return FCurIndex ? *FCurIndex : *FSeqIndex;
}

void TMemTable::BuildIndex(TIndex &index) const
{
    // Indexes kept up to date by IndexInsert and IndexRemove stay built; only an index marked
    // unbuilt is sorted again.
    if (index.Built)
        return;
    auto less = [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); };
    // Another built index that starts with the same field already groups the
    // rows by it; sorting each group alone saves most of the comparisons.
    const TIndex *grouped = nullptr;
    // When several indexes match, the last one in FIndexes is used.
    for (const auto &other : FIndexes)
        if (other.get() != &index && other->Built && !other->Fields.isEmpty() && !index.Fields.isEmpty()
            && other->Fields.first() == index.Fields.first())
            grouped = other.get();
    if (grouped) {
        index.Rows = grouped->Rows;
        const int first = index.Fields.first();
        const TFieldType type = FFields[size_t(first)]->DataType;
        // Each run of rows with an equal first field is sorted on its own; the runs keep the other
        // index's order, which already sorts them by that field.
        for (auto run = index.Rows.begin(); run != index.Rows.end();) {
            const TCell key = Cell(*run, first);
            auto end = std::find_if(run + 1, index.Rows.end(),
                                    [&](const TRow *r) { return CompareCells(Cell(r, first), key, type) != 0; });
            std::sort(run, end, less);
            run = end;
        }
        index.Built = true;
        return;
    }
    // Slots with null Data are free and are skipped.
    index.Rows.clear();
    index.Rows.reserve(size_t(TotalRowCount()));
    for (const TRow &row : FRowPool)
        if (row.Data)
            index.Rows.push_back(const_cast<TRow *>(&row));
    // Files are written in index order, so a freshly loaded table is usually sorted already.
    if (!std::is_sorted(index.Rows.begin(), index.Rows.end(), less))
        std::sort(index.Rows.begin(), index.Rows.end(), less);
    index.Built = true;
}

void TMemTable::IndexInsert(TRow *row)
{
    // Unbuilt indexes are skipped; they are sorted in full when next built.
    auto insertInto = [&](TIndex &index) {
        if (!index.Built)
            return;
        // upper_bound places the row after every row that orders before it; because Seq breaks
        // ties, the spot is unique.
        auto at = std::upper_bound(index.Rows.begin(), index.Rows.end(), row,
                                   [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); });
        index.Rows.insert(at, row);
    };
    insertInto(*FSeqIndex);
    for (auto &i : FIndexes)
        insertInto(*i);
}

// Must run while the row still holds the data it was inserted with, because the search uses its
// key; Post removes the row before it replaces the data.
void TMemTable::IndexRemove(TRow *row)
{
    auto removeFrom = [&](TIndex &index) {
        if (!index.Built)
            return;
        auto at = std::lower_bound(index.Rows.begin(), index.Rows.end(), row,
                                   [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); });
        if (at != index.Rows.end() && *at == row)
            index.Rows.erase(at);
        else
            index.Built = false; // cannot happen with a consistent order; rebuild to be safe
    };
    removeFrom(*FSeqIndex);
    for (auto &i : FIndexes)
        removeFrom(*i);
}

// Gives the position in the whole order index, not in the range, and -1 when the row is not there.
qsizetype TMemTable::PositionOf(const TRow *row) const
{
    const TIndex &index = OrderIndex();
    auto at = std::lower_bound(index.Rows.begin(), index.Rows.end(), row,
                               [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); });
    return at != index.Rows.end() && *at == row ? at - index.Rows.begin() : -1;
}

int TMemTable::LinkField() const
{
    // A detail links through the first field of its current index; without a master or a current
    // index there is no link.
    return FMaster && FCurIndex && !FCurIndex->Fields.isEmpty() ? FCurIndex->Fields.first() : -1;
}

TValue TMemTable::LinkValue() const
{
    // A missing or closed master gives a null link value, so the range is the rows whose link
    // field is null.
    if (!FMaster || !FMaster->Active())
        return {};
    return FMaster->Field(FMasterField).Value();
}

void TMemTable::UpdateRange()
{
    const TIndex &index = OrderIndex();
    const int link = LinkField();
    // Without a link, the range is the whole index.
    if (link < 0) {
        FRangeLo = 0;
        FRangeHi = qsizetype(index.Rows.size());
        return;
    }
    const TValue key = LinkValue();
    // Remembered so that MasterChanged can skip re-ranging when the master's value has not
    // changed.
    FLastLink = key;
    FLinkKnown = true;
    const TCell keyCell = CellOf(key);
    const TFieldType type = FFields[size_t(link)]->DataType;
    // These binary searches use the link field alone, which works because the index is sorted by
    // that field first. Keys 1,2,2,2,5 with link value 2 give the range [1, 4).
    auto lo = std::lower_bound(index.Rows.begin(), index.Rows.end(), 0, [&](const TRow *r, int) {
        return CompareCells(Cell(r, link), keyCell, type) < 0;
    });
    auto hi = std::upper_bound(lo, index.Rows.end(), 0, [&](int, const TRow *r) {
        return CompareCells(keyCell, Cell(r, link), type) < 0;
    });
    FRangeLo = lo - index.Rows.begin();
    FRangeHi = hi - index.Rows.begin();
}

int TMemTable::RecordCount() const
{
    // A closed table counts 0 rows; an open one counts its range.
    return Active() ? int(FRangeHi - FRangeLo) : 0;
}

const TRow *TMemTable::CurrentRowPtr() const
{
    // FRecNo is relative to the start of the range.
    if (FRecNo < 0 || FRecNo >= RecordCount())
        return nullptr;
    return OrderIndex().Rows[size_t(FRangeLo + FRecNo)];
}

void TMemTable::SetCursor(int recNo)
{
    const int count = RecordCount();
    // The record number is clamped into the range; an empty range gives -1 and sets both BOF and
    // EOF.
    FRecNo = count == 0 ? -1 : std::clamp(recNo, 0, count - 1);
    FBof = FEof = count == 0;
}

void TMemTable::PlaceCursor(const TRow *preferred, int fallbackRecNo)
{
    if (preferred) {
        const qsizetype pos = PositionOf(preferred);
        // The preferred row is used only while it lies in the range; otherwise the fallback number
        // is used, clamped.
        if (pos >= FRangeLo && pos < FRangeHi) {
            SetCursor(int(pos - FRangeLo));
            return;
        }
    }
    SetCursor(fallbackRecNo);
}

TValue TMemTable::DecodeValue(const TRow *row, int field) const
{
    const TCell cell = Cell(row, field);
    if (cell.Null)
        return {};
    switch (FFields[size_t(field)]->DataType) {
    case TFieldType::ftString:
        return QByteArray(cell.Text, cell.Length);
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return int(cell.Number);
    case TFieldType::ftDate:
        return QDate::fromJulianDay(cell.Number);
    case TFieldType::ftDateTime:
        // 2460000 * 86400000 + 3600000 splits back into day 2460000 and 3600000 ms, which is
        // 01:00.
        return QDateTime(QDate::fromJulianDay(cell.Number / kMsecsPerDay),
                         QTime::fromMSecsSinceStartOfDay(int(cell.Number % kMsecsPerDay)));
    }
    return {};
}

QByteArray TMemTable::CurrentRowData() const
{
    const TRow *row = CurrentRowPtr();
    if (!row)
        return {};
    // Rows do not store their length, so every field is skipped to find the end.
    const char *end = row->Data;
    for (int f = 0; f < FieldCount(); ++f)
        end = skipValue(end, FFields[size_t(f)]->DataType);
    return QByteArray(row->Data, end - row->Data);
}

TValue TMemTable::RowValue(int row, int field) const
{
    // row is relative to the range; a row outside it gives null.
    if (row < 0 || row >= RecordCount())
        return {};
    return DecodeValue(OrderIndex().Rows[size_t(FRangeLo + row)], field);
}

const std::vector<TRow *> &TMemTable::OrderedRows() const
{
    // The whole order index is returned, ignoring any master range.
    TIndex &index = OrderIndex();
    BuildIndex(index);
    return index.Rows;
}

// ------------------------------------------------------------------- rows

TRow *TMemTable::NewRow(const std::string &data)
{
    TRow *row;
    // Freed slots are reused before the pool grows.
    if (!FFreeRows.empty()) {
        row = FFreeRows.back();
        FFreeRows.pop_back();
    } else {
        row = &FRowPool.emplace_back();
    }
    // Sequence numbers only grow until EmptyTable resets them, so a new row sorts after older rows
    // with equal keys.
    row->Seq = FNextSeq++;
    row->Data = static_cast<char *>(std::malloc(data.size()));
    if (!row->Data)
        throw std::bad_alloc();
    std::memcpy(row->Data, data.data(), data.size());
    // FAutoIncMax follows the largest auto-increment value stored, and the next insert continues
    // from it.
    for (int f = 0; f < FieldCount(); ++f) {
        if (FFields[size_t(f)]->DataType == TFieldType::ftAutoInc) {
            const TCell c = Cell(row, f);
            if (!c.Null && c.Number > FAutoIncMax)
                FAutoIncMax = c.Number;
        }
    }
    return row;
}

void TMemTable::FreeRow(TRow *row)
{
    std::free(row->Data);
    // Null Data marks the slot as free for BuildIndex and NewRow.
    row->Data = nullptr;
    FFreeRows.push_back(row);
}

std::string TMemTable::EncodeBuffer() const
{
    TRowBuilder b;
    for (int f = 0; f < FieldCount(); ++f)
        b.AddValue(*FFields[size_t(f)], FBuffer[size_t(f)]);
    return b.Data();
}

// Checks packed data against each unique index before anything changes, so a duplicate leaves the
// table as it was; self is the row being edited, which may keep its own key.
void TMemTable::CheckUnique(const std::string &data, const TRow *self)
{
    // A temporary row over data serves as the search key; only CompareKeys is used on it, so its
    // Seq is never read.
    TRow probe;
    probe.Data = const_cast<char *>(data.data());
    for (auto &i : FIndexes) {
        if (!i->Unique)
            continue;
        TIndex &index = *i;
        BuildIndex(index);
        // lower_bound on the key alone finds the first row with that key; the loop then skips self
        // among the equal rows.
        auto at = std::lower_bound(index.Rows.begin(), index.Rows.end(), &probe,
                                   [&](const TRow *a, const TRow *b) { return CompareKeys(a, b, index) < 0; });
        for (; at != index.Rows.end() && CompareKeys(*at, &probe, index) == 0; ++at) {
            if (*at != self) {
                QString message = QString::fromLatin1(SDuplicateIndexValue);
                // OnPostError is called with the message before the exception is thrown.
                if (OnPostError)
                    OnPostError(*this, message);
                throw EVorrelError(message);
            }
        }
    }
}

void TMemTable::RequireEditing() const
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EVorrelError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
}

// ----------------------------------------------------------------- navigation

void TMemTable::SetCurrentRow(int row)
{
    // Moving posts or cancels a pending edit first.
    CheckBrowseMode();
    const TRow *before = CurrentRowPtr();
    SetCursor(row);
    FBof = FEof = RecordCount() == 0;
    // Signals go out and details follow only when the row actually changed.
    if (CurrentRowPtr() != before) {
        if (FDisableCount == 0)
            emit CursorMoved(FRecNo);
        NotifyDetails();
    }
}

void TMemTable::MoveToRow(int row)
{
    // The target row is taken before CheckBrowseMode, since posting may reorder rows, and its
    // position is then looked up again. If the target is at 3 and a posted edit moves a row in
    // front of it, it lands on 4.
    const TRow *target = row >= 0 && row < RecordCount() ? OrderIndex().Rows[size_t(FRangeLo + row)] : nullptr;
    CheckBrowseMode();
    if (target) {
        const qsizetype pos = PositionOf(target);
        if (pos >= FRangeLo && pos < FRangeHi)
            row = int(pos - FRangeLo);
    }
    SetCurrentRow(row);
}

void TMemTable::First()
{
    SetCurrentRow(0);
    // BOF is set after the move, because SetCurrentRow clears it for a non-empty range.
    FBof = true;
}

void TMemTable::Last()
{
    SetCurrentRow(RecordCount() - 1);
    FEof = true;
}

void TMemTable::Next()
{
    CheckBrowseMode();
    // At the last row, Next only sets EOF and stays where it is.
    if (FRecNo + 1 >= RecordCount()) {
        FEof = true;
        return;
    }
    SetCurrentRow(FRecNo + 1);
}

void TMemTable::Prior()
{
    CheckBrowseMode();
    if (FRecNo <= 0) {
        FBof = true;
        return;
    }
    SetCurrentRow(FRecNo - 1);
}

// ------------------------------------------------------------------ editing

void TMemTable::CheckBrowseMode()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        // A modified buffer is posted, which may throw on a duplicate key; an unmodified one is
        // cancelled.
        if (FBufferModified)
            Post();
        else
            Cancel();
    }
}

void TMemTable::BeginInsertAppend(bool append)
{
    if (!Active())
        throw EVorrelError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(*this);
    // The buffer starts null, auto-increment fields start one past the largest value stored, and
    // the link field takes the master's value, so the new row falls into the master's range.
    FBuffer.assign(FFields.size(), TValue());
    for (int f = 0; f < FieldCount(); ++f)
        if (FFields[size_t(f)]->DataType == TFieldType::ftAutoInc)
            FBuffer[size_t(f)] = int(FAutoIncMax + 1);
    const int link = LinkField();
    if (link >= 0)
        FBuffer[size_t(link)] = LinkValue();
    // The pending row is shown at the end when appending or when nothing is current; otherwise it
    // is shown at the current record.
    FInsertRow = append || FRecNo < 0 ? RecordCount() : FRecNo;
    FState = TDataSetState::dsInsert;
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        // A failing OnNewRecord returns the table to browse state and rethrows.
        FState = TDataSetState::dsBrowse;
        FInsertRow = -1;
        throw;
    }
    // Values set by OnNewRecord do not count as a change, so leaving an untouched new record
    // cancels it.
    FBufferModified = false;
    // While loading, no signals are sent.
    if (!FLoading) {
        if (FDisableCount == 0)
            emit RowInserted(FInsertRow);
        emit StateChanged();
        NotifyDetails();
    }
}

void TMemTable::Append()
{
    BeginInsertAppend(true);
}

void TMemTable::Insert()
{
    BeginInsertAppend(false);
}

void TMemTable::Edit()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (!Active())
        throw EVorrelError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    const TRow *row = CurrentRowPtr();
    // Editing an empty range starts an append instead.
    if (!row) {
        Append();
        return;
    }
    for (int f = 0; f < FieldCount(); ++f)
        FBuffer[size_t(f)] = DecodeValue(row, f);
    FState = TDataSetState::dsEdit;
    FBufferModified = false;
    emit StateChanged();
}

void TMemTable::Post()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    // The buffer is packed once, and the uniqueness check and the stored row use the same bytes.
    const std::string data = EncodeBuffer();
    TRow *row;
    if (FState == TDataSetState::dsInsert) {
        // A new row must match no existing key.
        CheckUnique(data, nullptr);
        row = NewRow(data);
        IndexInsert(row);
    } else {
        row = const_cast<TRow *>(CurrentRowPtr());
        CheckUnique(data, row);
        // The row leaves the indexes under its old key before its data is replaced, then goes back
        // in under the new key; it keeps its slot and its Seq.
        IndexRemove(row);
        char *fresh = static_cast<char *>(std::malloc(data.size()));
        if (!fresh)
            throw std::bad_alloc();
        std::memcpy(fresh, data.data(), data.size());
        std::free(row->Data);
        row->Data = fresh;
        IndexInsert(row);
        // An edited auto-increment value may raise FAutoIncMax.
        for (int f = 0; f < FieldCount(); ++f) {
            const TCell c = FFields[size_t(f)]->DataType == TFieldType::ftAutoInc ? Cell(row, f) : TCell();
            if (!c.Null && c.Number > FAutoIncMax)
                FAutoIncMax = c.Number;
        }
    }
    // This is the row's position before the post: the pending insert position or the current
    // record.
    const int from = FState == TDataSetState::dsInsert ? FInsertRow : FRecNo;
    FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    FBufferModified = false;
    // The range is recomputed, because a changed link field can move the row into or out of it.
    UpdateRange();
    PlaceCursor(row, from);
    if (FDisableCount == 0) {
        const qsizetype pos = PositionOf(row);
        if (pos < FRangeLo || pos >= FRangeHi) {
            emit RowRemoved(from); // posted out of the master's range
        } else {
            // A row posted from position 2 that now sorts at 5 emits RowMoved(2, 5) and then
            // RowChanged(5).
            const int to = int(pos - FRangeLo);
            if (to != from)
                emit RowMoved(from, to);
            emit RowChanged(to);
        }
        emit CursorMoved(FRecNo);
    }
    emit StateChanged();
    NotifyDetails();
    if (AfterPost)
        AfterPost(*this);
}

void TMemTable::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    // Cancel stores nothing; the buffer is simply abandoned.
    const bool inserting = FState == TDataSetState::dsInsert;
    const int insertRow = FInsertRow;
    FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    FBufferModified = false;
    if (FDisableCount == 0) {
        if (inserting)
            emit RowRemoved(insertRow);
        else
            emit RowChanged(FRecNo);
        emit CursorMoved(FRecNo);
    }
    emit StateChanged();
    // Details are told only after an insert, when the cursor leaves the pending row.
    if (inserting)
        NotifyDetails();
}

void TMemTable::Delete()
{
    // Deleting a pending insert only cancels it.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    // An edit is cancelled, not posted, before the row is removed.
    if (FState == TDataSetState::dsEdit)
        Cancel();
    if (!CurrentRowPtr())
        throw EVorrelError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    if (BeforeDelete)
        BeforeDelete(*this);
    // The before-delete handler may have moved the cursor through the details only;
    // the row to delete is still the current one.
    TRow *row = const_cast<TRow *>(CurrentRowPtr());
    // A handler that leaves no current row ends the delete without an error.
    if (!row)
        return;
    // The cursor keeps its number, so it lands on the following row, or on the new last row when
    // the last was deleted: deleting record 4 of 5 leaves the cursor on 3.
    const int at = FRecNo;
    IndexRemove(row);
    FreeRow(row);
    UpdateRange();
    SetCursor(at);
    FBof = FEof = RecordCount() == 0;
    if (FDisableCount == 0) {
        emit RowRemoved(at);
        emit CursorMoved(FRecNo);
    }
    NotifyDetails();
    if (AfterDelete)
        AfterDelete(*this);
}

bool TMemTable::Locate(const QString &fieldNames, const QList<TValue> &values, bool caseInsensitive)
{
    CheckBrowseMode();
    const QList<int> fields = FieldIndexes(fieldNames);
    // Mismatched counts find nothing.
    if (fields.size() != values.size())
        return false;
    const TIndex &index = OrderIndex();
    // A linear scan over the range only, in the current order; the first match becomes current.
    for (qsizetype r = FRangeLo; r < FRangeHi; ++r) {
        const TRow *row = index.Rows[size_t(r)];
        bool all = true;
        for (qsizetype k = 0; k < fields.size() && all; ++k) {
            const TValue v = DecodeValue(row, fields[k]);
            const TValue &want = values[k];
            const QByteArray *a = std::get_if<QByteArray>(&v);
            const QByteArray *b = std::get_if<QByteArray>(&want);
            // Case is ignored only when both values are text; otherwise the values must be equal
            // as variants.
            if (a && b && caseInsensitive)
                all = ansiEqualIgnoringCase(*a, *b);
            else
                all = v == want;
        }
        if (all) {
            SetCurrentRow(int(r - FRangeLo));
            return true;
        }
    }
    return false;
}

void TMemTable::EmptyTable()
{
    // A pending edit is discarded, not posted.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Cancel();
    for (TRow &row : FRowPool)
        std::free(row.Data);
    FRowPool.clear();
    FFreeRows.clear();
    // Sequence numbers restart; the indexes are empty and so count as built.
    FNextSeq = 0;
    FSeqIndex->Rows.clear();
    FSeqIndex->Built = true;
    for (auto &i : FIndexes) {
        i->Rows.clear();
        i->Built = true;
    }
    FRangeLo = FRangeHi = 0;
    SetCursor(0);
    NotifyReset();
    NotifyDetails();
}

void TMemTable::DisableControls()
{
    ++FDisableCount;
}

void TMemTable::EnableControls()
{
    // Calls nest; only the call that brings the count back to 0 sends a reset and a state change,
    // and a call at 0 does nothing.
    if (FDisableCount > 0 && --FDisableCount == 0) {
        NotifyReset();
        emit StateChanged();
    }
}

void TMemTable::LoadFromDataSet(TMemTable &source)
{
    // The source's pending edit is posted or cancelled, so its rows are final.
    source.CheckBrowseMode();
    if (Active())
        Close();
    EmptyTable();
    // This table's indexes and fields are dropped and no source index is copied, so the copied
    // rows follow insertion order.
    FIndexes.clear();
    FCurIndex = nullptr;
    FFields.clear();
    for (int f = 0; f < source.FieldCount(); ++f) {
        const TField &from = source.Field(f);
        // Only the name, type, size and display settings are copied; the hooks are not.
        TField &to = AddField(from.FieldName, from.DataType, from.Size);
        to.DisplayLabel = from.DisplayLabel;
        to.DisplayWidth = from.DisplayWidth;
        to.Visible = from.Visible;
    }
    Open();
    const TIndex &order = source.OrderIndex();
    // Only the source's range is copied, in its current order, which becomes this table's sequence
    // order.
    for (qsizetype r = source.FRangeLo; r < source.FRangeHi; ++r) {
        const TRow *from = order.Rows[size_t(r)];
        // Both tables share the field layout, so the packed row copies as it stands.
        const char *end = from->Data;
        for (int f = 0; f < source.FieldCount(); ++f)
            end = skipValue(end, source.Field(f).DataType);
        IndexInsert(NewRow(std::string(from->Data, size_t(end - from->Data))));
    }
    UpdateRange();
    SetCursor(0);
    NotifyReset();
}

// ------------------------------------------------------------------ loading

void TMemTable::BeginLoad()
{
    // Loading adds to the rows already present; a table that is not open is opened first.
    if (!Active())
        Open();
    CheckBrowseMode();
    FLoading = true;
    // Marks where this load's rows begin, for FDuplicateLoadRow.
    FLoadFirstSeq = FNextSeq;
    FDuplicateLoadRow = -1;
    ResetAutoInc();
    // All indexes are marked unbuilt, so they are sorted once in EndLoad instead of being kept up
    // to date row by row.
    FSeqIndex->Built = false;
    for (auto &i : FIndexes)
        i->Built = false;
}

void TMemTable::LoadAppend()
{
    // Prepares the edit buffer as Append does, OnNewRecord included, but sends no signals while
    // loading.
    BeginInsertAppend(true);
}

void TMemTable::LoadPost(const TRowBuilder &row)
{
    // The packed row is stored as the caller built it, with no uniqueness check and no index work;
    // EndLoad does both.
    NewRow(row.Data());
    FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    FBufferModified = false;
}

void TMemTable::EndLoad()
{
    FLoading = false;
    if (FState != TDataSetState::dsBrowse && Active())
        FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    // Built in full even when a unique key fails, so that the table stays usable.
    BuildIndex(OrderIndex());
    bool duplicate = false;
    for (auto &i : FIndexes) {
        if (!i->Unique)
            continue;
        BuildIndex(*i);
        // Adjacent rows with equal keys are duplicates, and the search stops at the first one.
        // With FLoadFirstSeq 10, a duplicate on the row with Seq 13 gives FDuplicateLoadRow 3, its
        // zero-based place among the loaded rows.
        for (size_t r = 1; r < i->Rows.size() && !duplicate; ++r) {
            duplicate = CompareKeys(i->Rows[r - 1], i->Rows[r], *i) == 0;
            if (duplicate) // equal keys keep their load order: the later row is the second one
                FDuplicateLoadRow = qint64(i->Rows[r]->Seq) - qint64(FLoadFirstSeq);
        }
    }
    UpdateRange();
    SetCursor(0);
    NotifyReset();
    emit StateChanged();
    NotifyDetails();
    // The exception comes last, after the range, the cursor and the signals are in place.
    if (duplicate)
        throw EVorrelError(QString::fromLatin1(SDuplicateIndexValue));
}

// ------------------------------------------------------------ notification

void TMemTable::NotifyReset()
{
    // No reset is sent while controls are disabled; EnableControls sends one when the count
    // returns to 0.
    if (FDisableCount == 0)
        emit DataReset();
}

void TMemTable::NotifyDetails()
{
    // Each detail decides for itself whether to re-range.
    for (TMemTable *detail : FDetails)
        detail->MasterChanged();
}

void TMemTable::MasterChanged(bool force)
{
    // Closed or loading details are left alone; EndLoad sets their range.
    if (!Active() || FLoading)
        return;
    // A master post that keeps its key leaves the detail where it was.
    if (!force && FLinkKnown && LinkValue() == FLastLink)
        return;
    // A pending edit in the detail is posted or cancelled before its rows change.
    CheckBrowseMode();
    UpdateRange();
    SetCursor(0);
    NotifyReset();
    // Re-ranging moves the cursor, so this detail's own details follow.
    NotifyDetails();
}
