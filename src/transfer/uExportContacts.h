#pragma once

// Exporting territories' contact data for spreadsheet programs: one line per
// resident, UTF-8 with a byte-order mark and CR LF line ends.

#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
class TdmMain;

class TExportContacts
{
public:
    explicit TExportContacts(TdmMain &dm);

    // Territory, Locality, Street, First Name, ... Do Not Call.
    static QStringList Columns();

    // Writes the residents of one territory (by its ID) or of all, territories
    // in Number order, streets and residents in the grids' order; returns how
    // many residents it wrote. Fails when a write falls short.
    qsizetype Write(QIODevice &device, std::optional<qint64> territoryID = std::nullopt);
    // The same into a file that is replaced only once it is complete.
    qsizetype WriteFile(const QString &fileName, std::optional<qint64> territoryID = std::nullopt);

private:
    TdmMain &FDM;
};
