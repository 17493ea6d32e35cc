#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The settings file: sections of key=value lines, CR LF, Windows-1252. The file
// is read once; changes stay in memory until Flush, which writes the keys this
// run changed into the file as it is on disk then (keys edited outside
// meanwhile kept, comments and empty lines dropped); nothing changed, nothing
// written.
// Values are addressed by "Section\Key"; names compare without regard to case.
class TIniFileStorage
{
public:
    explicit TIniFileStorage(const QString &fileName);

    const QString &FileName() const { return FFileName; }
    // A file without write permission is read but never changed or written.
    bool ReadOnly() const { return FReadOnly; }
    // A tool that only reads the folder leaves the file as it is: changes
    // still hold in memory, but Flush writes nothing.
    void KeepFileUnwritten() { FKeepFileUnwritten = true; }

    bool ValueExists(const QString &path) const;
    QString ReadString(const QString &path, const QString &defaultValue = {}) const;
    // TRUE/YES/Y and FALSE/NO/N in any case, else a decimal integer (non-zero is
    // true, empty is false). Anything else is reported and reads as the default.
    bool ReadBool(const QString &path, bool defaultValue) const;
    // Decimal; empty reads as 0. Anything else is reported and reads as the default.
    int ReadInteger(const QString &path, int defaultValue) const;
    // Told once per key of a value that does not convert, naming the key, the
    // value, the file and the default used instead: one bad value in a
    // hand-edited file must not stop what reads it.
    void SetBadValueReporter(std::function<void(const QString &)> reporter) { FReportBadValue = std::move(reporter); }

    void WriteString(const QString &path, const QString &value);
    void WriteBool(const QString &path, bool value) { WriteString(path, value ? "TRUE" : "FALSE"); }
    void WriteInteger(const QString &path, int value) { WriteString(path, QString::number(value)); }

    // Writes the changed keys; a failure is ignored (the settings of the run
    // are then lost). Returns whether the file was written.
    bool Flush();

private:
    struct TSection
    {
        QString Name;
        std::vector<std::pair<QString, QString>> Keys;
    };
    static std::pair<QString, QString> SplitPath(const QString &path);
    static std::vector<TSection> Parse(const QByteArray &bytes);
    // The section of that name, added at the end when there is none.
    static TSection &SectionIn(std::vector<TSection> &sections, const QString &name);
    static void SetIn(std::vector<TSection> &sections, const QString &path, const QString &value);
    const QString *Find(const QString &path) const;
    void ReportBadValue(const QString &path, const QString &value, const QString &expected, const QString &used) const;

    QString FFileName;
    bool FReadOnly = false;
    bool FKeepFileUnwritten = false;
    std::vector<TSection> FSections;
    // The paths this run gave a new value, in the order of their first change.
    QStringList FChanged;
    std::function<void(const QString &)> FReportBadValue;
    mutable QStringList FReportedBadKeys;
};

// Decimal integer text as the settings file and the grids read it.
int StrToInt(const QString &text);
