/*
 * Reads spreadsheet CSV in several steps and writes it back. DetectCharset guesses the encoding
 * from the bytes and Decode turns them into text. Unreadable refuses UTF-32 or text holding NUL.
 * DetectDelimiter picks the separator from the first line, and Parse splits the text into rows;
 * both go through the one scan routine. TSpreadsheetWriter gathers UTF-8 bytes in a buffer that
 * starts with a byte-order mark, and Separate puts the delimiter between values. The buffer goes
 * to the device at an EndRow once it holds 64 KiB, and at Flush, which a caller must call last or
 * the final rows are never written.
 */
#include "transfer/uSpreadsheetCSV.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"

#include <QDir>
#include <QIODevice>
#include <QStringDecoder>

#include <array>
#include <string>

// ------------------------------------------------------------------- reading

namespace {

// How often NUL stands at even and at odd byte positions.
struct TNulCount
{
    qsizetype Pairs = 0, Even = 0, Odd = 0;
};

TNulCount countNuls(const QByteArray &bytes)
{
    TNulCount n;
    // An odd last byte belongs to no pair and is never looked at: 5 bytes give 2 pairs, covering
    // positions 0 to 3.
    n.Pairs = bytes.size() / 2;
    for (qsizetype i = 0; i < n.Pairs * 2; i += 2) {
        n.Even += bytes[i] == '\0';
        n.Odd += bytes[i + 1] == '\0';
    }
    return n;
}

// Text of spreadsheets is mostly ASCII, whose UTF-16 form has NUL as every
// upper byte; a character with NUL as its lower byte (U+0100, U+4E00) is rare.
bool looksUtf16(qsizetype nulsWhereUpper, qsizetype nulsWhereLower, qsizetype pairs)
{
    // With 100 pairs, at least 50 NULs must stand where the upper bytes are and at most 6 where
    // the lower ones are (6 × 16 = 96 ≤ 100, 7 × 16 = 112 > 100). No pairs, as in an empty or
    // one-byte file, is never UTF-16.
    return pairs > 0 && nulsWhereUpper * 2 >= pairs && nulsWhereLower * 16 <= pairs;
}

// Every four bytes one character below U+10000: two NUL bytes on the upper side.
bool looksUtf32(const QByteArray &bytes, bool bigEndian)
{
    if (bytes.isEmpty() || bytes.size() % 4 != 0)
        return false;
    // In little-endian order the upper two bytes of a character are its last two (offset 2), in
    // big-endian its first two (offset 0); 2 - upper is then the offset of the lower two.
    const qsizetype upper = bigEndian ? 0 : 2;
    qsizetype empty = 0; // characters that are NUL themselves
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        if (bytes[i + upper] != '\0' || bytes[i + upper + 1] != '\0')
            return false;
        empty += bytes[i + 2 - upper] == '\0' && bytes[i + 3 - upper] == '\0';
    }
    // Fewer than half the characters may be NUL, so a file of NUL bytes alone is neither UTF-32
    // nor UTF-16; it decodes as valid UTF-8, and Unreadable then refuses it for its NUL.
    return empty * 2 < bytes.size() / 4;
}

bool utf16BigEndian(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFE\xFF"))
        return true;
    if (bytes.startsWith("\xFF\xFE"))
        return false;
    const TNulCount n = countNuls(bytes);
    // Without a mark, NUL more often at even positions means the upper byte comes first, which is
    // big-endian; a tie reads as little-endian.
    return n.Even > n.Odd;
}

} // namespace

QString TSpreadsheetReader::DetectCharset(const QByteArray &bytes)
{
    // The UTF-32 marks are tested before the UTF-16 ones because FF FE also begins the
    // little-endian UTF-32 mark.
    if (bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4)) || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return Utf32;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return Utf16;
    if (looksUtf32(bytes, false) || looksUtf32(bytes, true))
        return Utf32;
    const TNulCount n = countNuls(bytes);
    if (looksUtf16(n.Odd, n.Even, n.Pairs) || looksUtf16(n.Even, n.Odd, n.Pairs))
        return Utf16;
    // Any invalid sequence sends the file to Windows-1252, where every byte is one character; an
    // empty array decodes without error and is named UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? Windows1252 : Utf8;
}

QString TSpreadsheetReader::Decode(const QByteArray &bytes, const QString &charset)
{
    if (charset == Windows1252)
        return AnsiToUnicode(bytes);
    if (charset == Utf32)
        return QString();
    if (charset == Utf16) {
        QStringDecoder decoder(utf16BigEndian(bytes) ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                               QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        // Whatever the decoder leaves of a byte-order mark as U+FEFF at the start is removed, so
        // the first header name does not begin with it.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // The same for UTF-8: a leading U+FEFF from a byte-order mark is dropped before the text is
    // split.
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

namespace {

// Calls value(from, to, quoted) for each value and lineEnd() after each line.
// Returns where parsing stopped: the end, or after the first line when
// firstLineOnly.
template <class Value, class LineEnd>
qsizetype scan(QStringView text, QChar delimiter, bool firstLineOnly, Value value, LineEnd lineEnd)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // An empty text calls neither value nor lineEnd, and a line break at the very end starts no
    // further line.
    while (i < n) {
        // one line
        bool lineDone = false;
        while (!lineDone) {
            // quotedText holds the value with its quotes taken off and doubled quotes made single;
            // it is passed to value for unquoted values too, where it stays empty.
            QString quotedText;
            bool quoted = false;
            qsizetype from = i;
            if (i < n && text[i] == u'"') {
                quoted = true;
                ++i;
                for (;;) {
                    // Each pass copies up to the next quote; a second quote straight after it is
                    // an escaped quote, and the search goes on. Example: "a""b",c gives a"b, and i
                    // stops at the comma.
                    const qsizetype q = text.indexOf(u'"', i);
                    if (q < 0) { // no closing quote: the rest of the text
                        quotedText += text.mid(i);
                        i = n;
                        break;
                    }
                    quotedText += text.mid(i, q - i);
                    i = q + 1;
                    if (i < n && text[i] == u'"') {
                        quotedText += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
                // Text after the closing quote belongs to the value.
                from = i;
            }
            // An unquoted value, or the rest of a quoted one, ends at the delimiter or a line
            // break; inside the quotes neither ends it.
            while (i < n && text[i] != delimiter && text[i] != u'\r' && text[i] != u'\n')
                ++i;
            if (quoted)
                quotedText += text.mid(from, i - from);
            value(text, from, i, quoted, quotedText);
            // After a delimiter the loop goes on with the next value of the same line; a line
            // break or the end of the text ends the line.
            if (i < n && text[i] == delimiter) {
                ++i;
                if (i >= n) { // a delimiter at the very end: one more empty value
                    value(text, i, i, false, quotedText);
                    lineDone = true;
                }
                continue;
            }
            lineDone = true;
        }
        // lineEnd is called before the line break is skipped; CR LF, a lone LF or a lone CR each
        // end exactly one line.
        lineEnd();
        if (i < n && text[i] == u'\r')
            ++i;
        if (i < n && text[i] == u'\n')
            ++i;
        // DetectDelimiter needs only the first line, which may still run over several file lines
        // inside quotes.
        if (firstLineOnly)
            break;
    }
    return i;
}

} // namespace

namespace {

// The line of a text on which a position stands, 1 the first.
qint64 lineAt(QStringView text, qsizetype position)
{
    qint64 line = 1;
    // A CR counts only when no LF follows it, so CR LF is one line end. Example: "a\r\nb\rc" with
    // the position at c gives 3.
    for (qsizetype i = 0; i < position; ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    return line;
}

} // namespace

QString TSpreadsheetReader::Unreadable(const QString &fileName, const QString &charset, QStringView text)
{
    const QString file = QDir::toNativeSeparators(fileName);
    if (charset == Utf32)
        return QStringLiteral("Cannot read \"%1\": it is UTF-32 text, and only UTF-8, UTF-16 and Windows-1252 are "
                              "read. Save it as CSV (UTF-8) and import it again.")
            .arg(file);
    // Never handed on: it would go as NUL bytes into the file of refused rows.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        return QStringLiteral("Cannot read \"%1\" as %2: line %3 holds a NUL character, so the file is not %2 "
                              "text. Save it as CSV (UTF-8) and import it again.")
            .arg(file, charset, QString::number(lineAt(text, nul)));
    return {};
}

QChar TSpreadsheetReader::DetectDelimiter(QStringView text)
{
    QChar best = u',';
    // Starting at 1, a delimiter must split the first line into at least two values to be chosen,
    // and on a tie the earlier of comma, semicolon and tab stays. Example: a;b;c counts 1, 3 and
    // 1, so semicolon wins.
    int bestCount = 1;
    for (QChar d : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
        int count = 0;
        scan(text, d, true, [&](QStringView, qsizetype, qsizetype, bool, const QString &) { ++count; }, [] {});
        if (count > bestCount) {
            best = d;
            bestCount = count;
        }
    }
    return best;
}

QList<TSpreadsheetRow> TSpreadsheetReader::Parse(QStringView text, QChar delimiter)
{
    QList<TSpreadsheetRow> rows;
    TSpreadsheetRow row;
    // line is the file line scan has reached and rowLine the line where the current row began;
    // they differ when a quoted value holds line breaks.
    qint64 line = 1;
    qint64 rowLine = 1;
    auto countLines = [&](QStringView piece) {
        for (qsizetype k = 0; k < piece.size(); ++k)
            if (piece[k] == u'\n' || (piece[k] == u'\r' && (k + 1 >= piece.size() || piece[k + 1] != u'\n')))
                ++line;
    };
    // A line giving one unquoted empty value is empty and left out; a quoted empty value, or a
    // second value even if empty (a lone delimiter), keeps the row.
    bool emptyLine = true;
    scan(
        text, delimiter, false,
        [&](QStringView all, qsizetype from, qsizetype to, bool quoted, const QString &quotedText) {
            if (quoted) {
                row.Values.append(quotedText);
                countLines(quotedText);
                emptyLine = false;
            } else {
                row.Values.append(all.mid(from, to - from).toString());
                if (to > from || row.Values.size() > 1)
                    emptyLine = false;
            }
        },
        [&] {
            if (!emptyLine) {
                row.Line = rowLine;
                rows.append(std::move(row));
            }
            row = TSpreadsheetRow();
            emptyLine = true;
            ++line;
            rowLine = line;
        });
    return rows;
}

// ------------------------------------------------------------------- writing

namespace {

// The UTF-8 bytes of each Windows-1252 byte.
const std::array<QByteArray, 256> &utf8Table()
{
    // Built once on first use from AnsiCharToUnicode, so converting a byte is a lookup.
    static const std::array<QByteArray, 256> table = [] {
        std::array<QByteArray, 256> t;
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = QString(QChar(AnsiCharToUnicode(static_cast<unsigned char>(b)))).toUtf8();
        return t;
    }();
    return table;
}

} // namespace

TSpreadsheetWriter::TSpreadsheetWriter(QIODevice &device, QChar delimiter, TFormulas formulas)
    : FDevice(device), FDelimiter(char(delimiter.unicode())), FFormulas(formulas)
{
    // The buffer starts with the UTF-8 byte-order mark, so that is the first thing the device
    // receives at the first flush.
    FBuffer.reserve(1 << 16);
    FBuffer.append("\xEF\xBB\xBF");
}

TSpreadsheetWriter::~TSpreadsheetWriter() = default;

// Every Add method calls it first: the delimiter goes before each value but the first of a row,
// and EndRow clears FRowStarted.
void TSpreadsheetWriter::Separate()
{
    if (FRowStarted)
        FBuffer.append(FDelimiter);
    FRowStarted = true;
}

// Only the AsText mode marks formulas; all these characters are ASCII, so AppendAnsi can pass a
// Windows-1252 first byte as it is.
bool TSpreadsheetWriter::StartsFormula(char16_t first) const
{
    if (FFormulas != TFormulas::AsText)
        return false;
    switch (first) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r':
        return true;
    default:
        return false;
    }
}

void TSpreadsheetWriter::AddValue(const QString &value)
{
    Separate();
    QByteArray utf8 = value.toUtf8();
    // The apostrophe is added before quoting is decided, so it lands inside the quotes:
    // =SUM(A1;B1) with a semicolon delimiter is written as "'=SUM(A1;B1)".
    if (!value.isEmpty() && StartsFormula(value.front().unicode()))
        utf8.prepend('\'');
    const bool quote = utf8.contains(FDelimiter) || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    if (!quote) {
        FBuffer.append(utf8);
        return;
    }
    FBuffer.append('"');
    // Inside quotes each quote is doubled: say "hi" becomes "say ""hi""".
    for (char c : utf8) {
        if (c == '"')
            FBuffer.append('"');
        FBuffer.append(c);
    }
    FBuffer.append('"');
}

void TSpreadsheetWriter::AppendAnsi(QByteArray &to, std::string_view value) const
{
    // An empty value has no first character to test and is written as nothing.
    if (value.empty() || !StartsFormula(static_cast<unsigned char>(value.front()))) {
        AppendPlainAnsi(to, value);
        return;
    }
    std::string text;
    text.reserve(value.size() + 1);
    text.push_back('\'');
    text.append(value.data(), value.size());
    AppendPlainAnsi(to, text);
}

void TSpreadsheetWriter::AppendPlainAnsi(QByteArray &to, std::string_view value) const
{
    // One pass decides both: quote when a delimiter, quote or line break occurs, and plain when
    // every byte is ASCII.
    bool quote = false, plain = true;
    for (char c : value) {
        if (c == FDelimiter || c == '"' || c == '\r' || c == '\n')
            quote = true;
        else if (static_cast<unsigned char>(c) >= 0x80)
            plain = false;
    }
    if (!quote && plain) { // most values: copied as they are
        to.append(value.data(), qsizetype(value.size()));
        return;
    }
    if (quote)
        to.append('"');
    const auto &table = utf8Table();
    // Bytes below 0x80 are the same in Windows-1252 and UTF-8; any other becomes the UTF-8 bytes
    // of its character, so the whole file stays UTF-8.
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            if (c == '"')
                to.append('"');
            to.append(c);
        } else {
            to.append(table[b]);
        }
    }
    if (quote)
        to.append('"');
}

void TSpreadsheetWriter::AddAnsi(std::string_view value)
{
    Separate();
    AppendAnsi(FBuffer, value);
}

// Formats a recurring value once; AddEncoded then only appends, so the bytes must come from a
// writer with the same delimiter and formula mode.
QByteArray TSpreadsheetWriter::Encoded(std::string_view value) const
{
    QByteArray encoded;
    AppendAnsi(encoded, value);
    return encoded;
}

void TSpreadsheetWriter::AddEncoded(const QByteArray &encoded)
{
    Separate();
    FBuffer.append(encoded);
}

void TSpreadsheetWriter::EndRow()
{
    FBuffer.append("\r\n");
    FRowStarted = false;
    // The buffer is flushed at 64 KiB, the size reserved, which keeps memory bounded on long
    // exports; EndRow never splits a row between writes.
    if (FBuffer.size() >= (1 << 16))
        Flush();
}

void TSpreadsheetWriter::WriteRow(const QStringList &values)
{
    for (const QString &v : values)
        AddValue(v);
    EndRow();
}

void TSpreadsheetWriter::Flush()
{
    if (FBuffer.isEmpty())
        return;
    // On a short write the exception leaves the buffer as it was; only a full write empties it for
    // the next rows.
    const qint64 written = FDevice.write(FBuffer);
    if (written != FBuffer.size())
        throw EVorrelError(QStringLiteral("Cannot write the file: %1").arg(FDevice.errorString()));
    FBuffer.clear();
}
