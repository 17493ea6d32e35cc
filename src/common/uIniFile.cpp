#include "common/uIniFile.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString trimmed(const QString &s)
{
    qsizetype first = 0, last = s.size();
    while (first < last && s[first].unicode() <= ' ')
        ++first;
    while (last > first && s[last - 1].unicode() <= ' ')
        --last;
    return s.mid(first, last - first);
}

} // namespace

int StrToInt(const QString &text)
{
    bool ok = false;
    const int value = trimmed(text).toInt(&ok, 10);
    if (!ok)
        throw EVorrelError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

TIniFileStorage::TIniFileStorage(const QString &fileName) : FFileName(fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return; // a missing or unreadable file reads as empty
    FReadOnly = !(QFileInfo(fileName).permissions() & QFileDevice::WriteOwner);
    const QStringList lines = AnsiToUnicode(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    TSection *section = nullptr;
    for (const QString &raw : lines) {
        const QString line = trimmed(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = &Section(trimmed(line.mid(1, line.size() - 2)));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!section || eq < 0)
            continue;
        section->Keys.emplace_back(trimmed(line.left(eq)), trimmed(line.mid(eq + 1)));
    }
}

TIniFileStorage::TSection &TIniFileStorage::Section(const QString &name)
{
    for (TSection &s : FSections)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    FSections.push_back({name, {}});
    return FSections.back();
}

std::pair<QString, QString> TIniFileStorage::SplitPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    return {path.left(std::max<qsizetype>(slash, 0)), path.mid(slash + 1)};
}

const QString *TIniFileStorage::Find(const QString &path) const
{
    const auto [sectionName, key] = SplitPath(path);
    for (const TSection &s : FSections)
        if (s.Name.compare(sectionName, Qt::CaseInsensitive) == 0)
            for (const auto &kv : s.Keys)
                if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                    return &kv.second;
    return nullptr;
}

bool TIniFileStorage::ValueExists(const QString &path) const
{
    return Find(path) != nullptr;
}

QString TIniFileStorage::ReadString(const QString &path, const QString &defaultValue) const
{
    const QString *value = Find(path);
    return value ? *value : defaultValue;
}

bool TIniFileStorage::ReadBool(const QString &path, bool defaultValue) const
{
    const QString *value = Find(path);
    if (!value)
        return defaultValue;
    for (const char *t : {"TRUE", "YES", "Y"})
        if (value->compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    for (const char *f : {"FALSE", "NO", "N"})
        if (value->compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return false;
    return !value->isEmpty() && StrToInt(*value) != 0;
}

int TIniFileStorage::ReadInteger(const QString &path, int defaultValue) const
{
    const QString *value = Find(path);
    if (!value)
        return defaultValue;
    return value->isEmpty() ? 0 : StrToInt(*value);
}

void TIniFileStorage::WriteString(const QString &path, const QString &value)
{
    if (FReadOnly)
        return;
    const auto [sectionName, key] = SplitPath(path);
    TSection *section = &Section(sectionName);
    for (auto &kv : section->Keys)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            kv.second = value;
            return;
        }
    section->Keys.emplace_back(key, value);
}

bool TIniFileStorage::Flush()
{
    if (FReadOnly)
        return false;
    QString text;
    for (const TSection &s : FSections) {
        text += QLatin1Char('[') + s.Name + QLatin1String("]\r\n");
        for (const auto &kv : s.Keys)
            text += kv.first + QLatin1Char('=') + kv.second + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = UnicodeToAnsi(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
