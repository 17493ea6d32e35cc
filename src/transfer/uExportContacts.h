#pragma once

// Exporting territories' contact data for spreadsheet programs: one line per
// resident, as CSV (UTF-8 with a byte-order mark and CR LF line ends) or as an
// .xlsx workbook of text cells. ZIPs as they were typed (12345, not 12345-).

#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
class TdmMain;
class TContactSink;

enum class TExportFormat { Csv, Xlsx };

class TExportContacts
{
public:
    explicit TExportContacts(TdmMain &dm);

    // Territory, Locality, Street, First Name, ... Do Not Call.
    static QStringList Columns();
    // .xlsx for a name that ends so, CSV for any other.
    static TExportFormat FormatOf(const QString &fileName);

    // Writes the residents of one territory (by its ID) or of all, territories
    // in Number order, streets and residents in the grids' order; returns how
    // many residents it wrote. Fails when a write falls short.
    qsizetype Write(QIODevice &device, std::optional<qint64> territoryID = std::nullopt,
                    TExportFormat format = TExportFormat::Csv);
    // The same into a file that is replaced only once it is complete.
    qsizetype WriteFile(const QString &fileName, std::optional<qint64> territoryID = std::nullopt,
                        TExportFormat format = TExportFormat::Csv);
    // The workbook's sheet: "Territory 12" for one territory, "Contact Data" for all.
    QString SheetName(std::optional<qint64> territoryID) const;

private:
    qsizetype WriteRows(TContactSink &sink, std::optional<qint64> territoryID);

    TdmMain &FDM;
};
