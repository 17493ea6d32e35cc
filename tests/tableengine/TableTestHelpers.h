#pragma once

// Helpers for tests of the table engine: row dumps, field assignment, failures,
// a table of every value type and what loading a file into it left.

#include "common/uErrors.h"
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uMemTable.h"

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Every visible row as "v1|v2|...", null shown as "~".
inline QStringList dump(TMemTable &table)
{
    QStringList rows;
    for (int r = 0; r < table.RecordCount(); ++r) {
        QStringList values;
        for (int f = 0; f < table.FieldCount(); ++f) {
            const TValue v = table.RowValue(r, f);
            values << (IsNullValue(v) ? QStringLiteral("~") : QString::fromLatin1(table.Field(f).ValueToText(v)));
        }
        rows << values.join('|');
    }
    return rows;
}

// Assigns "a|b|c" to the fields in order (the table is being edited); missing parts are empty texts.
inline void setFields(std::initializer_list<TField *> fields, const QString &values)
{
    const QStringList parts = values.split('|');
    int i = 0;
    for (TField *field : fields)
        field->SetAsString(parts.value(i++).toLatin1());
}

// The message of the error an action raises, or an empty text when it raises none.
inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EVorrelError &e) {
        return e.message();
    }
    return {};
}

// The territory table: every value type, a unique key, rows in the order they came.
inline std::unique_ptr<TMemTable> territories(bool uniqueNumber = true)
{
    auto t = std::make_unique<TMemTable>("kbmTerritory");
    t->AddField("ID", TFieldType::ftAutoInc);
    t->AddField("Number", TFieldType::ftString, 10);
    t->AddField("Type", TFieldType::ftInteger);
    t->AddField("Locality", TFieldType::ftString, 48);
    t->AddField("QueryTime", TFieldType::ftDateTime).DisplayLabel = "Last Query Time";
    t->AddField("Notes", TFieldType::ftString, 100);
    t->AddIndex("idxNumber", "Number", uniqueNumber);
    t->Open();
    return t;
}

// What a load left: its error, its warnings, the rows, the counter, the bytes saved again.
struct TLoaded
{
    QString Error;
    QStringList Warnings;
    QStringList Rows;
    qint64 Counter = 0;
    QByteArray Saved;
};

inline TLoaded load(TMemTable &table, const QByteArray &bytes, const TCSVLoadOptions &options)
{
    TLoaded loaded;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    table.EmptyTable();
    try {
        TCSVStreamFormat::LoadFromDevice(table, buffer, QStringLiteral("T.csv"), &loaded.Warnings, options);
    } catch (const EVorrelError &e) {
        loaded.Error = e.message();
    }
    loaded.Rows = dump(table);
    loaded.Counter = table.AutoIncCounter();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TCSVStreamFormat::SaveToDevice(table, out);
    loaded.Saved = out.data();
    return loaded;
}
