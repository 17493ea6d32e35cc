/*
 * Builds a one-sheet .xlsx with libxlsxwriter in a temporary folder and copies it to the device at
 * the end. The constructor starts the workbook in constant-memory mode and writes the bold header
 * as row 0. AddAnsi and AddValue convert each value to UTF-8 and pass it to AddUtf8, which writes
 * a text cell at FRow and FColumn and tracks the widest value of each column; EndRow moves to the
 * next row. Finish must come last: it sets widths, filter and the frozen header, closes the
 * workbook and copies the file to the device.
 */
#include "transfer/uSpreadsheetXlsx.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>

namespace {

// The UTF-8 bytes of each Windows-1252 byte of 0x80 and above.
const std::array<std::string, 128> &highUtf8()
{
    // Index b - 0x80 holds the UTF-8 of byte b; bytes below 0x80 need no table and are copied as
    // they are.
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t;
        for (int b = 0x80; b < 0x100; ++b)
            t[size_t(b - 0x80)] = QString(QChar(AnsiCharToUnicode(static_cast<unsigned char>(b)))).toUtf8().toStdString();
        return t;
    }();
    return table;
}

EVorrelError failure(const QString &what, lxw_error error)
{
    // Adds libxlsxwriter's text for the error code to the message.
    return EVorrelError(QStringLiteral("%1: %2").arg(what, QString::fromLatin1(lxw_strerror(error))));
}

// Wider than this a column hides its neighbours; the whole value is still in the cell.
constexpr qsizetype kWidestColumn = 60;

} // namespace

struct TXlsxWriter::TWorkbook
{
    // Removed with its contents when the struct is destroyed, after the destructor body has freed
    // Book.
    QTemporaryDir Folder; // the workbook's file and libxlsxwriter's own temporary files
    // The paths as bytes in the file system's encoding; options.tmpdir points into TempDir, so it
    // has to live as long as the workbook.
    QByteArray FileName, TempDir;
    lxw_workbook *Book = nullptr;
    lxw_worksheet *Sheet = nullptr;
    lxw_format *Header = nullptr, *Text = nullptr;
    ~TWorkbook()
    {
        // Book is null after Finish because closing already freed it, so it is freed here only
        // when Finish never ran, as when an export stops with an exception.
        if (Book)
            lxw_workbook_free(Book);
    }
};

QString TXlsxWriter::SheetName(const QString &name)
{
    QString sheet;
    for (QChar c : name)
        sheet += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? QChar(u'_') : c;
    sheet = sheet.left(31).trimmed();
    // A leading or trailing apostrophe is refused by the spreadsheet programs.
    while (sheet.startsWith(u'\''))
        sheet.remove(0, 1);
    while (sheet.endsWith(u'\''))
        sheet.chop(1);
    // A name with nothing left, such as an empty one or one of apostrophes only, becomes Sheet1.
    return sheet.isEmpty() ? QStringLiteral("Sheet1") : sheet;
}

TXlsxWriter::TXlsxWriter(QIODevice &device, const QString &sheetName, const QStringList &header)
    : FBook(std::make_unique<TWorkbook>()), FDevice(device), FColumns(int(header.size()))
{
    TWorkbook &w = *FBook;
    if (!w.Folder.isValid())
        throw EVorrelError(QStringLiteral("Cannot make a temporary folder for the workbook. %1").arg(w.Folder.errorString()));
    w.FileName = QFile::encodeName(w.Folder.filePath(QStringLiteral("export.xlsx")));
    w.TempDir = QFile::encodeName(w.Folder.path());
    // Zero-initialised, so every option not set here keeps libxlsxwriter's default.
    lxw_workbook_options options{};
    // Row by row to a temporary file: a million residents in little memory.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = w.TempDir.data();
    w.Book = workbook_new_opt(w.FileName.constData(), &options);
    if (!w.Book)
        throw EVorrelError(QStringLiteral("Cannot start the workbook."));
    const QByteArray name = SheetName(sheetName).toUtf8();
    w.Sheet = workbook_add_worksheet(w.Book, name.constData());
    if (!w.Sheet)
        throw EVorrelError(QStringLiteral("Cannot add the sheet \"%1\" to the workbook.").arg(sheetName));
    // Text format: what the user types into a cell later stays text too.
    w.Text = workbook_add_format(w.Book);
    format_set_num_format(w.Text, "@");
    w.Header = workbook_add_format(w.Book);
    format_set_num_format(w.Header, "@");
    format_set_bold(w.Header);

    // Widths start from the header text: a title of 4 characters gives 4 + 3 = 7.
    FWidths.assign(size_t(FColumns), 0);
    for (int c = 0; c < FColumns; ++c) {
        const QByteArray utf8 = header[c].toUtf8();
        if (const lxw_error e = worksheet_write_string(w.Sheet, 0, lxw_col_t(c), utf8.constData(), w.Header))
            throw failure(QStringLiteral("Cannot write the header"), e);
        // Room for the filter's button beside the name.
        FWidths[size_t(c)] = header[c].size() + 3;
    }
}

TXlsxWriter::~TXlsxWriter() = default;

void TXlsxWriter::AddUtf8(const char *text, qsizetype length, qsizetype characters)
{
    // The column advances even for an empty value, which leaves its cell empty and keeps the next
    // value in its own column.
    const int column = FColumn++;
    if (length == 0)
        return;
    // FRow counts data rows from 1 below the header, so rows 1 to 1048575 can hold values.
    if (FRow > kMaxDataRows)
        throw EVorrelError(QStringLiteral("An .xlsx sheet holds at most %1 rows below its header; export the rest as CSV.")
                               .arg(kMaxDataRows));
    if (const lxw_error e = worksheet_write_string(FBook->Sheet, lxw_row_t(FRow), lxw_col_t(column), text, FBook->Text))
        throw failure(QStringLiteral("Cannot write row %1").arg(FRow + 1), e);
    // Values beyond the header's columns are written but widen no column.
    if (size_t(column) < FWidths.size())
        FWidths[size_t(column)] = std::max(FWidths[size_t(column)], characters);
}

void TXlsxWriter::AddAnsi(std::string_view value)
{
    FUtf8.clear();
    const auto &high = highUtf8();
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            FUtf8.push_back(c);
        else
            FUtf8.append(high[b - 0x80]);
    }
    // Each Windows-1252 byte is one character, so the byte count of value is its width.
    AddUtf8(FUtf8.c_str(), qsizetype(FUtf8.size()), qsizetype(value.size()));
}

void TXlsxWriter::AddValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // The width here counts the UTF-16 units of the QString.
    AddUtf8(utf8.constData(), utf8.size(), value.size());
}

void TXlsxWriter::EndRow()
{
    ++FRow;
    FColumn = 0;
}

void TXlsxWriter::Finish()
{
    TWorkbook &w = *FBook;
    for (int c = 0; c < FColumns; ++c)
        worksheet_set_column(w.Sheet, lxw_col_t(c), lxw_col_t(c),
                             double(std::min(FWidths[size_t(c)], kWidestColumn) + 1), w.Text);
    // The filter spans the header and every data row: after 3 data rows FRow is 4 and last is 3;
    // with none it covers the header alone.
    const lxw_row_t last = lxw_row_t(std::max<qint64>(FRow - 1, 0));
    if (FColumns > 0)
        worksheet_autofilter(w.Sheet, 0, 0, last, lxw_col_t(FColumns - 1));
    worksheet_freeze_panes(w.Sheet, 1, 0);
    // Digits in text cells are meant as text: no warning triangle on every ZIP.
    worksheet_ignore_errors(w.Sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, "A1:XFD1048576");
    const lxw_error closed = workbook_close(w.Book);
    w.Book = nullptr; // closing frees it, also when it fails
    if (closed)
        throw failure(QStringLiteral("Cannot make the workbook"), closed);

    QFile made(QFile::decodeName(w.FileName));
    if (!made.open(QIODevice::ReadOnly))
        throw EVorrelError(QStringLiteral("Cannot read the workbook made. %1").arg(made.errorString()));
    QByteArray chunk;
    // Copied in pieces of 1 MiB; read returns empty both at the end and on a failure, so the error
    // is checked after the loop.
    while (!(chunk = made.read(1 << 20)).isEmpty()) {
        if (FDevice.write(chunk) != chunk.size())
            throw EVorrelError(QStringLiteral("Cannot write the file: %1").arg(FDevice.errorString()));
    }
    if (made.error() != QFileDevice::NoError)
        throw EVorrelError(QStringLiteral("Cannot read the workbook made. %1").arg(made.errorString()));
}
