/*
 * Reads the settings file into an in-memory list of sections with ordered key/value pairs and
 * answers typed reads from that list. Writes update the list and record their paths, and Flush
 * re-parses the file on disk and applies only those recorded paths. Parse, SectionIn, SetIn and
 * SplitPath are the static pieces shared by loading and flushing. Find is the single lookup behind
 * every read and behind WriteString's unchanged-value test. Values that fail to convert are
 * reported once per path through an optional callback. A successful Flush replaces the in-memory
 * list with the merged one.
 */
#include "common/uIniFile.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Strips every leading and trailing unit whose code is at or below space, so tabs and other
// control characters go as well.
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
    // The text is trimmed first, so " 42 " reads as 42. toInt also fails outside the int range,
    // which raises the same error.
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
    // Only the owner's write bit decides read-only.
    FReadOnly = !(QFileInfo(fileName).permissions() & QFileDevice::WriteOwner);
    FSections = Parse(file.readAll());
}

std::vector<TIniFileStorage::TSection> TIniFileStorage::Parse(const QByteArray &bytes)
{
    std::vector<TSection> sections;
    // All three line-end forms are split on, so a file with mixed line ends parses fine.
    const QStringList lines = AnsiToUnicode(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    TSection *section = nullptr;
    for (const QString &raw : lines) {
        const QString line = trimmed(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated section header continues the earlier section of the same name, compared
            // without case, instead of starting a new one.
            section = &SectionIn(sections, trimmed(line.mid(1, line.size() - 2)));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Key lines before the first header and lines without '=' are dropped. The split is at the
        // first '=', so a value may itself contain '='.
        if (!section || eq < 0)
            continue;
        // Duplicate keys are all kept in file order; Find and SetIn act on the first.
        section->Keys.emplace_back(trimmed(line.left(eq)), trimmed(line.mid(eq + 1)));
    }
    return sections;
}

TIniFileStorage::TSection &TIniFileStorage::SectionIn(std::vector<TSection> &sections, const QString &name)
{
    for (TSection &s : sections)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    sections.push_back({name, {}});
    return sections.back();
}

void TIniFileStorage::SetIn(std::vector<TSection> &sections, const QString &path, const QString &value)
{
    const auto [sectionName, key] = SplitPath(path);
    TSection &section = SectionIn(sections, sectionName);
    for (auto &kv : section.Keys)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            kv.second = value;
            return;
        }
    section.Keys.emplace_back(key, value);
}

std::pair<QString, QString> TIniFileStorage::SplitPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    // "Window\Left" gives section "Window" and key "Left". "A\B\C" gives section "A\B" and key
    // "C". Without a backslash, lastIndexOf returns -1, so the section is empty and the key is the
    // whole path.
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
    // An empty value reads as false rather than as the default.
    if (value->isEmpty())
        return false;
    bool ok = false;
    // "2" reads as true and "0" as false; "maybe" is reported and gives the default.
    const int number = trimmed(*value).toInt(&ok, 10);
    if (!ok) {
        ReportBadValue(path, *value, QStringLiteral("neither TRUE, FALSE nor a whole number"),
                       defaultValue ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return defaultValue;
    }
    return number != 0;
}

int TIniFileStorage::ReadInteger(const QString &path, int defaultValue) const
{
    const QString *value = Find(path);
    if (!value)
        return defaultValue;
    // An empty value reads as 0, not as the default.
    if (value->isEmpty())
        return 0;
    bool ok = false;
    const int number = trimmed(*value).toInt(&ok, 10);
    if (!ok) {
        ReportBadValue(path, *value, QStringLiteral("not a whole number"), QString::number(defaultValue));
        return defaultValue;
    }
    return number;
}

void TIniFileStorage::ReportBadValue(const QString &path, const QString &value, const QString &expected,
                                     const QString &used) const
{
    // A path is marked as reported before the callback is checked. A value seen while no reporter
    // is set is therefore never reported later.
    if (FReportedBadKeys.contains(path, Qt::CaseInsensitive))
        return;
    FReportedBadKeys.append(path);
    if (!FReportBadValue)
        return;
    const auto [section, key] = SplitPath(path);
    FReportBadValue(QStringLiteral("%1 in [%2] of %3 is '%4', which is %5; the default %6 is used.")
                        .arg(key, section, QDir::toNativeSeparators(FFileName), value, expected, used));
}

void TIniFileStorage::WriteString(const QString &path, const QString &value)
{
    // On a read-only file, writes are dropped from memory too, so reads keep returning the file's
    // values.
    if (FReadOnly)
        return;
    const QString *old = Find(path);
    if (old && *old == value)
        return; // unchanged: a flush leaves what the file holds for it
    SetIn(FSections, path, value);
    // Each path is listed once, compared without case, in the order of its first change.
    if (!FChanged.contains(path, Qt::CaseInsensitive))
        FChanged.append(path);
}

bool TIniFileStorage::Flush()
{
    if (FReadOnly || FKeepFileUnwritten || FChanged.isEmpty())
        return false;
    // The file as it is now, with the keys this run changed: what was edited
    // outside meanwhile stays.
    std::vector<TSection> sections;
    QFile current(FFileName);
    // If the file cannot be opened now, the merge starts from nothing and the file is rebuilt from
    // the changed keys alone.
    if (current.open(QIODevice::ReadOnly)) {
        // A file made read-only since loading is left untouched. FChanged is kept, so a later
        // Flush tries again.
        if (!(QFileInfo(FFileName).permissions() & QFileDevice::WriteOwner))
            return false;
        sections = Parse(current.readAll());
        current.close();
    }
    for (const QString &path : std::as_const(FChanged))
        SetIn(sections, path, *Find(path));
    QString text;
    // Each section is written as its header, its keys and an empty line, all with CR LF. A section
    // with no keys still gets its header.
    for (const TSection &s : sections) {
        text += QLatin1Char('[') + s.Name + QLatin1String("]\r\n");
        for (const auto &kv : s.Keys)
            text += kv.first + QLatin1Char('=') + kv.second + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    // The folder is created first, so a first save into a new data folder works.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit. Any failure
    // before commit leaves the old file in place.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Characters outside Windows-1252 become '?' in the bytes written.
    const QByteArray bytes = UnicodeToAnsi(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The merged list becomes the in-memory state, so later reads also see the edits made outside.
    // Clearing FChanged means the next Flush writes nothing until another change.
    FSections = std::move(sections);
    FChanged.clear();
    return true;
}
