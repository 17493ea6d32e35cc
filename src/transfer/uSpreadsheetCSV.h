#pragma once

// The CSV dialect of spreadsheet programs, which is not the table files' own:
// comma, semicolon or tab between values, quotes only where needed, line breaks
// inside quoted values, UTF-8 with or without a byte-order mark or an 8-bit
// code page. Import reads it; the contact export, the Territory Overview and
// the rejected rows of an import write it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>

class QIODevice;

// What a workbook's cell holds as the spreadsheet keeps it; a CSV file's
// values are all text.
enum class TCellKind : quint8 { Text, Number, Date, Boolean };

struct TSpreadsheetRow
{
    qint64 Line = 0; // the file line where the row starts, 1 the first
    QStringList Values;
    QList<TCellKind> Kinds; // one per value; empty when all are text
    TCellKind KindAt(qsizetype column) const { return column < Kinds.size() ? Kinds[column] : TCellKind::Text; }
};

class TSpreadsheetReader
{
public:
    static inline const QString Utf8 = QStringLiteral("UTF-8");
    static inline const QString Utf16 = QStringLiteral("UTF-16");
    static inline const QString Windows1252 = QStringLiteral("Windows-1252");
    // Recognised only to be named when it is refused: it is not read.
    static inline const QString Utf32 = QStringLiteral("UTF-32");

    // The character set of a file's bytes: UTF-32 or UTF-16 by its byte-order
    // mark; without one, UTF-32 when every character is four bytes of which
    // the upper two are NUL, UTF-16 when NUL is in most of its odd (little
    // endian) or even (big endian) bytes and hardly in the others; UTF-8 when
    // the bytes are valid UTF-8 (a byte-order mark or not); Windows-1252
    // otherwise.
    static QString DetectCharset(const QByteArray &bytes);
    // The bytes as text in a character set, without a byte-order mark; UTF-16
    // without one in the byte order its NUL bytes show. A character set that is
    // not read (UTF-32) gives no text.
    static QString Decode(const QByteArray &bytes, const QString &charset);
    // Of comma, semicolon and tab, the one that splits the first line into the
    // most values; comma when none splits it.
    static QChar DetectDelimiter(QStringView text);
    // Why the text a file's bytes gave in a character set cannot be imported:
    // the character set is not read (UTF-32), or a NUL character shows that
    // the bytes are not text in it; empty when it can.
    static QString Unreadable(const QString &fileName, const QString &charset, QStringView text);
    // Every line as its values, empty lines left out. A quoted value may hold
    // the delimiter, line breaks and doubled quotes; lines end with CR LF, LF or CR.
    static QList<TSpreadsheetRow> Parse(QStringView text, QChar delimiter);
};

// Writes UTF-8 with a byte-order mark and CR LF line ends; a value is quoted
// when it holds the delimiter, a quote or a line break. Fails with the
// device's error when a write falls short.
class TSpreadsheetWriter
{
public:
    // Names and addresses come from web pages, and a spreadsheet must never
    // run what a page put there: a value that would start a formula (=, +, -,
    // @, a tab or a CR first) gets a leading apostrophe, which makes it text.
    // Rows handed back as they were read (an import's refused rows) keep them.
    enum class TFormulas { AsText, AsRead };

    explicit TSpreadsheetWriter(QIODevice &device, QChar delimiter = u',', TFormulas formulas = TFormulas::AsText);
    ~TSpreadsheetWriter();
    TSpreadsheetWriter(const TSpreadsheetWriter &) = delete;
    TSpreadsheetWriter &operator=(const TSpreadsheetWriter &) = delete;

    void AddValue(const QString &value);
    // A Windows-1252 text, as the tables hold it.
    void AddAnsi(std::string_view value);
    // A value as AddAnsi writes it, to be written again with AddEncoded.
    QByteArray Encoded(std::string_view value) const;
    void AddEncoded(const QByteArray &encoded);
    void EndRow();
    void WriteRow(const QStringList &values);
    // Writes what is buffered; the destructor does not.
    void Flush();

private:
    void Separate();
    void AppendAnsi(QByteArray &to, std::string_view value) const;
    void AppendPlainAnsi(QByteArray &to, std::string_view value) const;
    bool StartsFormula(char16_t first) const;

    QIODevice &FDevice;
    char FDelimiter;
    TFormulas FFormulas;
    QByteArray FBuffer;
    bool FRowStarted = false;
};
