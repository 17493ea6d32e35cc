#pragma once

// Reading the sheets of an .xlsx or .ods workbook (a zip of XML files, opened
// with minizip and read with QXmlStreamReader): each row's cells as the
// spreadsheet shows them, with what kind of value each cell holds, so that an
// import can tell a ZIP that became a number or a house number that became a
// date from what the user typed.

#include "transfer/uSpreadsheetCSV.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TWorkbookReader
{
public:
    enum class TFormat { Xlsx, Ods };

    // Reads the workbook's list of sheets; fails naming the file when it
    // cannot be opened or is no .xlsx or .ods workbook.
    explicit TWorkbookReader(const QString &fileName);
    // The same for a workbook's bytes; fileName names it in a failure.
    TWorkbookReader(const QByteArray &bytes, const QString &fileName);

    // Whether bytes are a zip file, as every workbook is.
    static bool IsZip(const QByteArray &head);
    // The bytes of one part of a zip (letter case aside); empty when there is
    // no such part or it cannot be unpacked.
    static QByteArray ZipEntry(const QByteArray &zip, const QString &path);

    TFormat Format() const { return FFormat; }
    // In the order of the workbook's tabs.
    const QStringList &SheetNames() const { return FSheets; }
    // The rows of a sheet (the first when name is empty), empty rows left out,
    // each with its sheet row number as its Line; trailing empty cells left
    // out. Fails when the sheet does not exist or its XML is damaged.
    QList<TSpreadsheetRow> ReadSheet(const QString &name = QString()) const;
    // A date cell as YYYY-MM-DD (its time left out) instead of as shown: a
    // shown 3/5/2026 does not say whether it is March or May.
    bool DatesAsIso = false;

private:
    QByteArray Entry(const QString &path) const;
    void ReadXlsxBook();
    void ReadOdsBook();
    QList<TSpreadsheetRow> ReadXlsxSheet(int index) const;
    QList<TSpreadsheetRow> ReadOdsSheet(int index) const;

    QByteArray FBytes;
    QString FFileName;
    TFormat FFormat = TFormat::Xlsx;
    QStringList FSheets;
    QStringList FSheetPaths; // of .xlsx: each sheet's XML in the zip
    QString FSharedStringsPath, FStylesPath;
    bool FDate1904 = false;
};
