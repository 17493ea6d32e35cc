#pragma once

// An .xlsx workbook of one sheet for spreadsheet programs, written with
// libxlsxwriter. Every value is a text cell: nothing a web page put into a
// name can run as a formula, and a ZIP or a phone keeps its leading zeros.
// The first row is a bold header, frozen, with an autofilter; the columns are
// as wide as their longest value (within reason).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

class TXlsxWriter
{
public:
    // The most data rows a sheet holds below its header.
    static constexpr qint64 kMaxDataRows = 1048575;

    // The sheet's name is made fit for a sheet tab (no []:*?/\, 31
    // characters at most). Fails when the workbook cannot be started.
    TXlsxWriter(QIODevice &device, const QString &sheetName, const QStringList &header);
    ~TXlsxWriter();
    TXlsxWriter(const TXlsxWriter &) = delete;
    TXlsxWriter &operator=(const TXlsxWriter &) = delete;

    // A Windows-1252 text, as the tables hold it; an empty one leaves the cell empty.
    void AddAnsi(std::string_view value);
    void AddValue(const QString &value);
    // Fails when the sheet is full.
    void EndRow();
    // Closes the workbook and writes it to the device; fails when the workbook
    // cannot be made or a write falls short. Without it nothing is written.
    void Finish();

    // What a sheet tab can show of a name.
    static QString SheetName(const QString &name);

private:
    void AddUtf8(const char *text, qsizetype length, qsizetype characters);

    struct TWorkbook;
    std::unique_ptr<TWorkbook> FBook;
    QIODevice &FDevice;
    std::vector<qsizetype> FWidths; // the longest value of each column, in characters
    std::string FUtf8;             // reused for every value
    qint64 FRow = 1;               // the row being written, 0 the header
    int FColumn = 0;
    int FColumns = 0;
};
