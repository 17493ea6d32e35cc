#pragma once

// Helpers for tests of the table engine: row dumps, field assignment, failures.

#include "common/uErrors.h"
#include "tableengine/uMemTable.h"

#include <QString>
#include <QStringList>
#include <functional>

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

