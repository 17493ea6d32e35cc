/*
 * Reads the sheets of an .xlsx or .ods workbook into rows of cell texts, each with its kind and
 * the line it came from. The constructor loads the whole file into memory, opens it as a zip
 * through in-memory minizip callbacks, tells the format from the entry names, and reads the book
 * part for sheet names. For .xlsx it also reads sheet paths, the shared strings and styles parts,
 * and the date system. ReadSheet then parses one sheet, reopening the archive for each part it
 * needs through Entry. Cells come out as a spreadsheet would show them, or dates as YYYY-MM-DD
 * when DatesAsIso is set.
 */
#include "transfer/uWorkbookReader.h"

#include "common/uErrors.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

#include <unzip.h>

#include <cmath>
#include <cstring>

namespace {

// Far beyond any list of addresses; a cell repeated to the sheet's edge
// (as .ods keeps a formatted column) must not become a million values.
constexpr qint64 kMostColumns = 1024;

// Builds the error for a part that exists but cannot be parsed or unpacked; callers throw it, so a
// damaged part ends the read instead of giving partial rows.
EVorrelError damaged(const QString &fileName, const QString &part, const QString &why)
{
    return EVorrelError(QStringLiteral("Cannot read \"%1\": %2 is damaged (%3).")
                            .arg(QDir::toNativeSeparators(fileName), part, why));
}

// ------------------------------------------------------------- number formats

// The text outside quotes, brackets and escapes of a format's first section:
// what decides how a number is shown.
QString formatTokens(const QString &code)
{
    QString tokens;
    bool quoted = false;
    int bracket = 0;
    // Example: for [Red]"kg "0.00;-0.00 the bracketed and quoted text drop out and the loop stops
    // at the semicolon, leaving 0.00.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            // A stray ] is ignored, so a later [ ... ] still hides its contents instead of taking
            // depth only back to zero.
            bracket = std::max(0, bracket - 1);
        } else if (bracket > 0) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown or padded, not a token
        } else if (c == u';') {
            break;
        } else {
            tokens += c;
        }
    }
    return tokens;
}

bool isDateFormat(int id, const QString &code)
{
    // Built-in ids in these ranges are taken as dates without looking at any code.
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    const QString tokens = formatTokens(code).toLower();
    if (tokens.contains(QLatin1String("general")))
        return false;
    // Any y, m, d, h or s outside quotes and brackets marks a date or time: dd/mm/yyyy and h:mm
    // have some, 0.00 has none, and a quoted word such as "days" never reaches this loop.
    for (QChar c : tokens)
        if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's')
            return true;
    return false;
}

// Codes of the built-in ids that formattedNumber can render; any other id gives an empty code,
// which shows as General.
QString builtinFormat(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

// A number as General shows it: whole numbers without a point, others
// without the binary noise of their last digits.
QString generalNumber(double value)
{
    // Example: 42.0 gives 42, and 0.1 + 0.2, stored as 0.30000000000000004, gives 0.3 at 15
    // significant digits. The 1e15 bound keeps the qint64 cast in range.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// Plain digit formats (00000, 0.00, #,##0) as a spreadsheet shows them; any
// other as General.
QString formattedNumber(double value, const QString &code)
{
    const QString tokens = formatTokens(code);
    if (tokens.isEmpty() || tokens.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return generalNumber(value);
    // Zeros before the point set the fewest whole digits, 0 or # after it the count of decimals,
    // and a comma anywhere turns on grouping by thousands. Any other unquoted token, such as %, E
    // or a sign, falls back to General.
    int zeros = 0, decimals = 0;
    bool point = false, grouped = false;
    for (QChar c : tokens) {
        if (c == u'0' || c == u'#') {
            if (point)
                ++decimals;
            else if (c == u'0')
                ++zeros;
        } else if (c == u'.') {
            point = true;
        } else if (c == u',') {
            grouped = true;
        } else {
            return generalNumber(value);
        }
    }
    // Only the magnitude is rounded; the sign goes back on at the end, so zero padding and commas
    // land between it and the digits. Example: -1234.5 under #,##0.00 gives 1234.50, then
    // 1,234.50, then -1,234.50.
    QString text = QString::number(std::fabs(value), 'f', decimals);
    qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        dot = text.size();
    QString whole = text.left(dot);
    // With no zero before the point, a whole part of 0 is dropped: 0.5 under #.00 shows as .50.
    if (whole == QLatin1String("0") && zeros == 0)
        whole.clear();
    // Example: 42 under 00000 has zeros 5 and becomes 00042.
    while (whole.size() < zeros)
        whole.prepend(u'0');
    if (grouped)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, u',');
    text = whole + text.mid(dot);
    return value < 0 ? QStringLiteral("-") + text : text;
}

// A date as its format shows it when the format is one of days, months and
// years (mm/dd/yy, d.m.yyyy, yyyy-mm-dd); otherwise as M/D/YYYY, with the time
// when there is one.
QString shownDate(double serial, bool date1904, const QString &code)
{
    // A serial counts days from this base, and its fraction is the time of day. Example: serial
    // 2.75 in the 1900 system is 1900-01-01; under General the tokens hold g, so the fallback
    // gives 1/1/1900 18:00.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = qint64(std::floor(serial));
    const QDate date = base.addDays(days);
    const QString tokens = formatTokens(code).toLower();
    bool dateOnly = !tokens.isEmpty();
    QString qtFormat;
    // Only y, d, m and the separators / - . and space can go straight to QDate::toString.
    // Separators are quoted so Qt takes them literally, so dd.mm.yyyy becomes dd'.'MM'.'yyyy. Any
    // other token, such as h or a colon, or a format with no year, sends the date to the M/D/YYYY
    // fallback.
    for (QChar c : tokens) {
        if (c == u'y' || c == u'd')
            qtFormat += c;
        else if (c == u'm')
            qtFormat += u'M';
        else if (c == u'/' || c == u'-' || c == u'.' || c == u' ')
            qtFormat += QStringLiteral("'") + c + QStringLiteral("'");
        else
            dateOnly = false;
    }
    if (dateOnly && qtFormat.contains(u'y'))
        return date.toString(qtFormat);
    QString text = QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
    const double fraction = serial - double(days);
    if (fraction > 0) {
        // The time is rounded to whole minutes: 0.75 of a day is 1080 minutes, shown as 18:00.
        const int minutes = int(std::lround(fraction * 24 * 60));
        text += QStringLiteral(" %1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar(u'0'));
    }
    return text;
}

// The day of a date cell as YYYY-MM-DD, its time left out.
QString isoDate(double serial, bool date1904)
{
    // Example: serial 2.75 in the 1900 system gives 1900-01-01; floor drops the time.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    return base.addDays(qint64(std::floor(serial))).toString(Qt::ISODate);
}

// "BC12" is column 54 counted from 0; -1 when the reference has no letters.
int columnOfReference(QStringView reference)
{
    // Letters are read as base-26 digits where A is 1: B=2 and C=3 give 2*26+3 = 55, less one to
    // count from 0 gives 54. The row digits after them end the loop.
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i)
        column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
    return i == 0 ? -1 : column - 1;
}

// The path a relationship points to, from the folder of the part that has it.
QString resolvedTarget(const QString &folder, const QString &target)
{
    // A leading slash means a path from the archive root, and entry names are looked up without
    // it. Other targets are resolved from the folder, so folder xl and ../docProps/app.xml give
    // docProps/app.xml.
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(folder.isEmpty() ? target : folder + u'/' + target);
}

// Relationship ID -> target, and the target of the first of a type.
struct TRelationships
{
    QHash<QString, QString> Targets;
    // Only the first relationship of each type is kept here, while Targets takes every Id.
    QHash<QString, QString> FirstOfType; // by the type's last word: "officeDocument", "sharedStrings"
};

TRelationships readRelationships(const QByteArray &xml, const QString &folder)
{
    TRelationships r;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Relationship")) {
            const auto a = reader.attributes();
            const QString target = resolvedTarget(folder, a.value(QLatin1String("Target")).toString());
            r.Targets.insert(a.value(QLatin1String("Id")).toString(), target);
            // Type is a URI, and its last path segment names the kind. A repeated Id keeps the
            // later target.
            const QString type = a.value(QLatin1String("Type")).toString().section(u'/', -1);
            if (!r.FirstOfType.contains(type))
                r.FirstOfType.insert(type, target);
        }
    }
    return r;
}

// The text of the element the reader stands on, of the named text elements
// inside it; phonetic runs (rPh) are not shown by a spreadsheet.
QString xlsxText(QXmlStreamReader &reader)
{
    QString text;
    // Depth counts open elements from the one the reader stands on, so the loop stops at that
    // element's end tag and leaves the reader there for the caller's own loop.
    int depth = 1;
    bool inText = false;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (reader.name() == QLatin1String("rPh")) {
                // skipCurrentElement also consumes rPh's end tag, so depth is set back here,
                // because no EndElement will come to do it.
                reader.skipCurrentElement();
                --depth;
            } else {
                // Only characters directly inside a t element are kept; the t elements of several
                // rich-text runs join with no separator.
                inText = reader.name() == QLatin1String("t");
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            inText = false;
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                text += reader.text();
            break;
        default: break;
        }
    }
    return text;
}

// The text of an .ods cell: its paragraphs one per line, spaces, tabs and
// line breaks as the marks say; notes (office:annotation) are not the value.
void odsText(QXmlStreamReader &reader, QString &text, bool &firstParagraph)
{
    // Depth works as in xlsxText, counting from the cell element.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            if (name == QLatin1String("annotation")) {
                reader.skipCurrentElement();
            } else if (name == QLatin1String("p") || name == QLatin1String("h")) {
                // firstParagraph belongs to the caller, so only paragraphs after the first begin a
                // new line.
                if (!firstParagraph)
                    text += u'\n';
                firstParagraph = false;
                ++depth;
            } else if (name == QLatin1String("s")) {
                const int count = reader.attributes().value(QLatin1String("text:c")).toInt();
                // text:s stands for c spaces, and one space when c is missing or not a number. The
                // element is skipped without raising depth, so its end tag does not lower it
                // either.
                text += QString(std::max(count, 1), u' ');
                reader.skipCurrentElement();
            } else if (name == QLatin1String("tab")) {
                text += u'\t';
                reader.skipCurrentElement();
            } else if (name == QLatin1String("line-break")) {
                text += u'\n';
                reader.skipCurrentElement();
            } else {
                ++depth;
            }
            break;
        }
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            // Text directly in the cell, outside any paragraph, is left out; text in paragraphs
            // and the spans inside them is kept.
            if (depth > 1)
                text += reader.text();
            break;
        default: break;
        }
    }
}

// Adds a row's cells: empty cells only when a later cell has a value.
struct TRowBuilder
{
    TSpreadsheetRow Row;
    // Empty cells seen since the last value. They are written only when a value follows, so empty
    // cells at the end of a row never lengthen it.
    qsizetype PendingEmpty = 0;
    void Add(const QString &value, TCellKind kind, qint64 times = 1)
    {
        if (value.isEmpty()) {
            PendingEmpty += times;
            return;
        }
        // Both loops stop at kMostColumns. Example: Add("", Text, 3) then Add("x", Text, 2) gives
        // "", "", "", "x", "x".
        for (; PendingEmpty > 0 && Row.Values.size() < kMostColumns; --PendingEmpty) {
            Row.Values.append(QString());
            Row.Kinds.append(TCellKind::Text);
        }
        // Empty cells past the cap are dropped, not carried forward.
        PendingEmpty = 0;
        for (qint64 t = 0; t < times && Row.Values.size() < kMostColumns; ++t) {
            Row.Values.append(value);
            Row.Kinds.append(kind);
        }
    }
    void PlaceAt(int column)
    {
        // Turns the gap up to a 0-based column into pending empty cells. With 2 values written and
        // 1 pending, PlaceAt(5) adds 2, so the next value lands at index 5. A column at or before
        // the current place adds nothing, and the value goes next in line.
        const qsizetype missing = column - Row.Values.size() - PendingEmpty;
        if (missing > 0)
            PendingEmpty += missing;
    }
};

} // namespace

namespace {

// minizip reads the workbook's bytes in memory through these.
struct TMemoryStream
{
    // Points to the caller's array, which must outlive the archive; Position is the offset that
    // read, tell and seek share.
    const QByteArray *Bytes;
    qint64 Position = 0;
};

voidpf memoryOpen(voidpf opaque, const void *, int mode)
{
    // Write modes are refused, so the archive is read-only. The handle returned is the opaque
    // stream itself, and every open rewinds it.
    if (mode & ZLIB_FILEFUNC_MODE_WRITE)
        return nullptr;
    auto *stream = static_cast<TMemoryStream *>(opaque);
    stream->Position = 0;
    return stream;
}

uLong memoryRead(voidpf, voidpf handle, void *buffer, uLong size)
{
    auto *stream = static_cast<TMemoryStream *>(handle);
    const qint64 left = stream->Bytes->size() - stream->Position;
    // Copies at most what is left, and nothing once Position is at or past the end.
    const qint64 count = std::clamp<qint64>(qint64(size), 0, std::max<qint64>(left, 0));
    std::memcpy(buffer, stream->Bytes->constData() + stream->Position, size_t(count));
    stream->Position += count;
    return uLong(count);
}

uLong memoryWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T memoryTell(voidpf, voidpf handle)
{
    return ZPOS64_T(static_cast<TMemoryStream *>(handle)->Position);
}

long memorySeek(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto *stream = static_cast<TMemoryStream *>(handle);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = stream->Position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = stream->Bytes->size(); break;
    default: return -1;
    }
    const qint64 to = base + qint64(offset);
    // A seek outside 0..size fails with -1 and leaves Position where it was, so reads never start
    // beyond the array.
    if (to < 0 || to > stream->Bytes->size())
        return -1;
    stream->Position = to;
    return 0;
}

// Nothing to release or report: the bytes belong to the caller.
int memoryClose(voidpf, voidpf)
{
    return 0;
}

int memoryError(voidpf, voidpf)
{
    return 0;
}

// One open zip archive in memory.
class TZipArchive
{
public:
    // Each archive has its own stream and read position, but only a pointer to the bytes, so it
    // must not outlive them. The name passed to unzOpen2_64 goes only to memoryOpen, which ignores
    // it.
    explicit TZipArchive(const QByteArray &bytes) : FStream{&bytes}
    {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = memoryOpen;
        functions.zread_file = memoryRead;
        functions.zwrite_file = memoryWrite;
        functions.ztell64_file = memoryTell;
        functions.zseek64_file = memorySeek;
        functions.zclose_file = memoryClose;
        functions.zerror_file = memoryError;
        functions.opaque = &FStream;
        FZip = unzOpen2_64("workbook", &functions);
    }
    ~TZipArchive()
    {
        if (FZip)
            unzClose(FZip);
    }
    // functions.opaque points at this object's FStream, so a copy would share the zip handle and
    // close it twice.
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    bool IsOpen() const { return FZip != nullptr; }
    QStringList Names() const
    {
        QStringList names;
        // Entries whose info cannot be read are left out of the list.
        for (int at = unzGoToFirstFile(FZip); at == UNZ_OK; at = unzGoToNextFile(FZip)) {
            char name[1024];
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(FZip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
                names << QString::fromUtf8(name);
        }
        return names;
    }
    // The entry's bytes; a null array when there is no such entry, nullopt
    // when it cannot be unpacked.
    std::optional<QByteArray> Read(const QString &path) const
    {
        // A missing entry is not an error here. The null array lets callers tell an absent part
        // from an empty one, which comes back as "" at the end.
        if (unzLocateFile(FZip, path.toUtf8().constData(), 2 /* letter case aside */) != UNZ_OK)
            return QByteArray();
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return std::nullopt;
        // A part of a workbook this large is a zip bomb, not a list of addresses.
        if (info.uncompressed_size > (ZPOS64_T(1) << 30) || unzOpenCurrentFile(FZip) != UNZ_OK)
            return std::nullopt;
        QByteArray data;
        data.reserve(qsizetype(info.uncompressed_size));
        char chunk[1 << 16];
        int read = 0;
        while ((read = unzReadCurrentFile(FZip, chunk, sizeof chunk)) > 0) {
            data.append(chunk, read);
            // Stops once more bytes arrive than the header promised, so a wrong size cannot grow
            // the array without bound; the size test below then fails.
            if (ZPOS64_T(data.size()) > info.uncompressed_size)
                break;
        }
        // The check sum is tested on closing.
        const int closed = unzCloseCurrentFile(FZip);
        if (read < 0 || closed != UNZ_OK || ZPOS64_T(data.size()) != info.uncompressed_size)
            return std::nullopt;
        // An entry of zero bytes still comes back non-null, so isNull means only that the entry is
        // missing.
        return data.isNull() ? QByteArray("") : data;
    }

private:
    TMemoryStream FStream;
    unzFile FZip = nullptr;
};

} // namespace

bool TWorkbookReader::IsZip(const QByteArray &head)
{
    // Checks only for a zip local file header at the start of the bytes.
    return head.startsWith("PK\x03\x04");
}

QByteArray TWorkbookReader::ZipEntry(const QByteArray &zip, const QString &path)
{
    // A missing entry and one that cannot be unpacked both come back as a null array here, while
    // Entry throws for the second.
    const TZipArchive archive(zip);
    return archive.IsOpen() ? archive.Read(path).value_or(QByteArray()) : QByteArray();
}

namespace {

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorrelError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // The whole file is kept in FBytes, and every later read of the zip works from these bytes,
    // not from the file.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVorrelError(QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return bytes;
}

} // namespace

TWorkbookReader::TWorkbookReader(const QString &fileName) : TWorkbookReader(fileBytes(fileName), fileName) {}

TWorkbookReader::TWorkbookReader(const QByteArray &bytes, const QString &fileName) : FBytes(bytes), FFileName(fileName)
{
    // The archive is opened here only to list the entries; Entry opens it again for each part read
    // later.
    QStringList entries;
    if (IsZip(FBytes)) {
        const TZipArchive zip(FBytes);
        if (zip.IsOpen())
            entries = zip.Names();
    }
    if (entries.isEmpty())
        throw EVorrelError(QStringLiteral("Cannot read \"%1\": it is not an .xlsx or .ods workbook.")
                               .arg(QDir::toNativeSeparators(fileName)));
    // content.xml marks an .ods, and the package relationships or the usual workbook part mark an
    // .xlsx. The .ods test comes first, so a zip with both is read as .ods.
    if (entries.contains(QLatin1String("content.xml"))) {
        FFormat = TFormat::Ods;
        ReadOdsBook();
    } else if (entries.contains(QLatin1String("_rels/.rels")) || entries.contains(QLatin1String("xl/workbook.xml"))) {
        FFormat = TFormat::Xlsx;
        ReadXlsxBook();
    } else {
        throw EVorrelError(QStringLiteral("Cannot read \"%1\": it is a zip file, but not an .xlsx or .ods workbook.")
                               .arg(QDir::toNativeSeparators(fileName)));
    }
    // A book with no sheet elements, or an .ods with no tables, is refused here, which lets
    // ReadSheet take index 0 for an empty name.
    if (FSheets.isEmpty())
        throw EVorrelError(QStringLiteral("Cannot read \"%1\": the workbook has no sheet.").arg(QDir::toNativeSeparators(fileName)));
}

QByteArray TWorkbookReader::Entry(const QString &path) const
{
    // A missing part comes back as a null array, not an exception, so each caller decides whether
    // its absence matters.
    const TZipArchive zip(FBytes);
    if (!zip.IsOpen())
        throw damaged(FFileName, path, QStringLiteral("the zip cannot be opened"));
    const std::optional<QByteArray> data = zip.Read(path);
    if (!data)
        throw damaged(FFileName, path, QStringLiteral("it cannot be unpacked"));
    return *data;
}

void TWorkbookReader::ReadXlsxBook()
{
    // The package relationships name the workbook part, and the usual path is assumed when there
    // is no officeDocument entry. readRelationships never checks for parse errors, so a missing
    // .rels just gives no relationships.
    QString book = readRelationships(Entry(QStringLiteral("_rels/.rels")), QString())
                       .FirstOfType.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    const QString folder = book.section(u'/', 0, -2);
    // Example: book xl/workbook.xml gives folder xl and the relationships part
    // xl/_rels/workbook.xml.rels, whose targets resolve from xl.
    const QString relsPath = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
        + book.section(u'/', -1) + QStringLiteral(".rels");
    const TRelationships rels = readRelationships(Entry(relsPath), folder);
    const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
    FSharedStringsPath = rels.FirstOfType.value(QStringLiteral("sharedStrings"), prefix + QStringLiteral("sharedStrings.xml"));
    FStylesPath = rels.FirstOfType.value(QStringLiteral("styles"), prefix + QStringLiteral("styles.xml"));
    QXmlStreamReader reader(Entry(book));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = reader.attributes();
        if (reader.name() == QLatin1String("workbookPr")) {
            const QStringView d = a.value(QLatin1String("date1904"));
            FDate1904 = d == QLatin1String("1") || d == QLatin1String("true");
        } else if (reader.name() == QLatin1String("sheet")) {
            QString id;
            // The sheet's relationship id is matched by local name alone, so any prefix on r:id
            // works.
            for (const QXmlStreamAttribute &attribute : a)
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            FSheets.append(a.value(QLatin1String("name")).toString());
            // FSheets and FSheetPaths stay parallel by index. An id with no relationship gives an
            // empty path, and that sheet then fails as missing when it is read.
            FSheetPaths.append(rels.Targets.value(id));
        }
    }
    if (reader.hasError())
        throw damaged(FFileName, book, reader.errorString());
}

void TWorkbookReader::ReadOdsBook()
{
    QXmlStreamReader reader(Entry(QStringLiteral("content.xml")));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A table is recognised by its local name and namespace URI. Skipping its content keeps
        // the scan short and leaves any table inside a cell uncounted.
        if (reader.name() == QLatin1String("table") && reader.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
            FSheets.append(reader.attributes().value(QLatin1String("table:name")).toString());
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        throw damaged(FFileName, QStringLiteral("content.xml"), reader.errorString());
}

QList<TSpreadsheetRow> TWorkbookReader::ReadSheet(const QString &name) const
{
    // An empty name picks the first sheet, and an unknown one lists the sheets in the error. The
    // index means the same in FSheets, FSheetPaths and the order of .ods tables.
    const int index = name.isEmpty() ? 0 : int(FSheets.indexOf(name));
    if (index < 0)
        throw EVorrelError(QStringLiteral("\"%1\" has no sheet \"%2\"; its sheets are: %3.")
                               .arg(QDir::toNativeSeparators(FFileName), name, FSheets.join(QStringLiteral(", "))));
    return FFormat == TFormat::Ods ? ReadOdsSheet(index) : ReadXlsxSheet(index);
}

QList<TSpreadsheetRow> TWorkbookReader::ReadXlsxSheet(int index) const
{
    const QString sheetPath = FSheetPaths.value(index);
    QStringList shared;
    {
        const QString &path = FSharedStringsPath;
        const QByteArray xml = Entry(path); // none when no cell holds text
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("si"))
                shared.append(xlsxText(reader));
        }
        // A missing shared strings part gives empty bytes, and their parse error is not damage,
        // hence the isEmpty test.
        if (!xml.isEmpty() && reader.hasError())
            throw damaged(FFileName, path, reader.errorString());
    }
    // Each cell style's number format: whether it shows a date, and its code.
    struct TStyle
    {
        bool Date = false;
        QString Code;
    };
    QList<TStyle> styles;
    {
        const QString &path = FStylesPath;
        const QByteArray xml = Entry(path);
        QXmlStreamReader reader(xml);
        QHash<int, QString> codes;
        bool inCellXfs = false;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto a = reader.attributes();
            if (reader.name() == QLatin1String("numFmt")) {
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            } else if (reader.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && reader.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                // A custom code from numFmt takes precedence over the built-in one. Only the
                // custom code goes to isDateFormat, and built-in dates are caught by their id
                // ranges.
                const QString code = codes.value(id, builtinFormat(id));
                // styles is indexed by the order of xf in cellXfs, which is what a cell's s
                // attribute counts; an xf outside cellXfs is not taken because inCellXfs is false
                // there.
                styles.append({isDateFormat(id, codes.value(id)), code});
                reader.skipCurrentElement();
            }
        }
        if (!xml.isEmpty() && reader.hasError())
            throw damaged(FFileName, path, reader.errorString());
    }

    const QByteArray xml = Entry(sheetPath);
    // Unlike shared strings and styles, the sheet itself must exist.
    if (xml.isNull())
        throw damaged(FFileName, sheetPath, QStringLiteral("the sheet is missing"));
    QList<TSpreadsheetRow> rows;
    QXmlStreamReader reader(xml);
    qint64 rowNumber = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("row"))
            continue;
        const QStringView r = reader.attributes().value(QLatin1String("r"));
        // r is the row's 1-based number, and without it the row follows the last one. Rows with no
        // value are dropped, but later rows keep their true numbers.
        rowNumber = r.isEmpty() ? rowNumber + 1 : r.toLongLong();
        TRowBuilder row;
        int nextColumn = 0;
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("c")) {
                reader.skipCurrentElement();
                continue;
            }
            const auto a = reader.attributes();
            // A cell without r follows the previous cell. A reference with no letters gives -1,
            // and that cell is dropped below.
            const int column = a.hasAttribute(QLatin1String("r")) ? columnOfReference(a.value(QLatin1String("r"))) : nextColumn;
            nextColumn = column + 1;
            // Views into the reader's attributes: no copy per cell.
            const QStringView type = a.value(QLatin1String("t"));
            // A missing or bad s reads as 0, the first style; an index outside styles falls back
            // to an empty General style.
            const qsizetype styleIndex = a.value(QLatin1String("s")).toInt();
            static const TStyle general;
            const TStyle &style = styleIndex >= 0 && styleIndex < styles.size() ? styles[styleIndex] : general;
            QString raw, inlineText;
            bool hasInline = false;
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("v")) {
                    raw = reader.readElementText();
                } else if (reader.name() == QLatin1String("is")) {
                    inlineText = xlsxText(reader);
                    hasInline = true;
                } else {
                    reader.skipCurrentElement(); // a formula: its result is in <v>
                }
            }
            QString value;
            TCellKind kind = TCellKind::Text;
            // Example: t="s" with v of 3 takes the fourth shared string. An index out of range
            // gives an empty value and so an empty cell.
            if (type == QLatin1String("s")) {
                value = shared.value(raw.toInt());
            } else if (type == QLatin1String("inlineStr") || hasInline) {
                value = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                value = raw;
            } else if (type == QLatin1String("b")) {
                value = raw == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                kind = TCellKind::Boolean;
            } else if (type == QLatin1String("d")) {
                value = DatesAsIso ? raw.left(10) : raw; // an ISO 8601 date, maybe with a time
                kind = raw.isEmpty() ? TCellKind::Text : TCellKind::Date;
            } else if (!raw.isEmpty()) {
                bool ok = false;
                const double number = raw.toDouble(&ok);
                if (!ok) {
                    value = raw;
                } else if (style.Date) {
                    value = DatesAsIso ? isoDate(number, FDate1904) : shownDate(number, FDate1904, style.Code);
                    kind = TCellKind::Date;
                } else {
                    value = style.Code == QLatin1String("@") ? generalNumber(number) : formattedNumber(number, style.Code);
                    kind = TCellKind::Number;
                }
            }
            // The cell has been read through before this test, so the reader stands at the next
            // cell even when this value is dropped.
            if (column < 0 || column >= kMostColumns)
                continue;
            row.PlaceAt(column);
            row.Add(value, kind);
        }
        // Line is set only on kept rows.
        if (!row.Row.Values.isEmpty()) {
            row.Row.Line = rowNumber;
            rows.append(std::move(row.Row));
        }
    }
    if (reader.hasError())
        throw damaged(FFileName, sheetPath, reader.errorString());
    return rows;
}

QList<TSpreadsheetRow> TWorkbookReader::ReadOdsSheet(int index) const
{
    QList<TSpreadsheetRow> rows;
    QXmlStreamReader reader(Entry(QStringLiteral("content.xml")));
    int table = -1;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() != QLatin1String("table") || !reader.namespaceUri().endsWith(QLatin1String(":table:1.0")))
            continue;
        // Tables before the wanted one are skipped whole, counted the same way ReadOdsBook counted
        // them.
        if (++table != index) {
            reader.skipCurrentElement();
            continue;
        }
        qint64 rowNumber = 0;
        // Rows are in the table, or in its row groups and header rows.
        int depth = 1;
        while (depth > 0 && !reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() != QLatin1String("table-row")) {
                // Column definitions, shapes and named expressions hold no rows and are skipped.
                // Any other element, such as a row group or header rows, is entered and raises
                // depth.
                if (reader.name() == QLatin1String("table-columns") || reader.name() == QLatin1String("table-column")
                    || reader.name() == QLatin1String("shapes") || reader.name() == QLatin1String("named-expressions"))
                    reader.skipCurrentElement();
                else
                    ++depth;
                continue;
            }
            // number-rows-repeated packs identical rows into one element; a missing, bad or zero
            // value counts as 1.
            const qint64 repeated =
                std::max<qint64>(1, reader.attributes().value(QLatin1String("table:number-rows-repeated")).toLongLong());
            TRowBuilder row;
            while (reader.readNextStartElement()) {
                const auto a = reader.attributes();
                const qint64 times =
                    std::max<qint64>(1, a.value(QLatin1String("table:number-columns-repeated")).toLongLong());
                const QStringView type = a.value(QLatin1String("office:value-type"));
                TCellKind kind = TCellKind::Text;
                if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency"))
                    kind = TCellKind::Number;
                else if (type == QLatin1String("date") || type == QLatin1String("time"))
                    kind = TCellKind::Date;
                else if (type == QLatin1String("boolean"))
                    kind = TCellKind::Boolean;
                QString text;
                bool first = true;
                // Read before the cell's text moves the reader on.
                const QString dateValue = DatesAsIso && type == QLatin1String("date")
                    ? a.value(QLatin1String("office:date-value")).left(10).toString()
                    : QString();
                odsText(reader, text, first);
                // With DatesAsIso, the cell's date-value attribute, cut to the day, replaces the
                // shown text.
                if (!dateValue.isEmpty())
                    text = dateValue;
                row.Add(text, kind, times);
            }
            // Empty rows still move rowNumber on by their repeat count, so later Line values match
            // the sheet.
            if (row.Row.Values.isEmpty()) {
                rowNumber += repeated;
                continue;
            }
            // A row of values repeated is that many rows; never more than a sheet holds.
            for (qint64 t = 0; t < repeated && rowNumber < 1048576; ++t) {
                TSpreadsheetRow copy = row.Row;
                copy.Line = ++rowNumber;
                rows.append(std::move(copy));
            }
        }
        // Only the wanted table is read, and the outer loop ends after it.
        break;
    }
    if (reader.hasError())
        throw damaged(FFileName, QStringLiteral("content.xml"), reader.errorString());
    return rows;
}
