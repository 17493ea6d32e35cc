#include "transfer/uExportContacts.h"

#include "common/uErrors.h"
#include "common/uFilesChanging.h"
#include "database/uMainDM.h"
#include "database/uPhoneNumber.h"
#include "tableengine/uRowReader.h"
#include "transfer/uSpreadsheetCSV.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>

TExportContacts::TExportContacts(TdmMain &dm) : FDM(dm) {}

QStringList TExportContacts::Columns()
{
    return {QStringLiteral("Territory"),       QStringLiteral("Locality"),   QStringLiteral("Street"),
            QStringLiteral("First Name"),      QStringLiteral("Last Name"),  QStringLiteral("Phone"),
            QStringLiteral("Alternate Names"), QStringLiteral("Street Address"), QStringLiteral("City"),
            QStringLiteral("State"),           QStringLiteral("Zip"),        QStringLiteral("Do Not Call")};
}

namespace {

// The groups of a detail table by its link, in the order of the named index.
struct TGrouped
{
    TGrouped(TMemTable &table, const QString &index, int linkField)
        : Switch(table.IndexName() == index ? nullptr : std::make_unique<TIndexSwitch>(table, index)),
          Reader(table), Groups(Reader.Groups(linkField))
    {
    }
    const TRowReader::TGroup *Find(qint64 key) const
    {
        const auto it = std::lower_bound(Groups.begin(), Groups.end(), key,
                                         [](const TRowReader::TGroup &g, qint64 k) { return g.Key < k; });
        return it != Groups.end() && it->Key == key ? &*it : nullptr;
    }
    std::unique_ptr<TIndexSwitch> Switch;
    TRowReader Reader;
    std::vector<TRowReader::TGroup> Groups;
};

} // namespace

qsizetype TExportContacts::Write(QIODevice &device, std::optional<qint64> territoryID)
{
    FDM.PostPendingEdits();
    // Every territory's list, by the one same-number rule.
    QSet<QByteArray> doNotCall;
    {
        TRowReader reader(*FDM.kbmDoNotCall);
        const int phone = FDM.fldDoNotCallPhone->Index();
        reader.ReadAll([&] {
            // An entry of several numbers lists each of them.
            QByteArray key;
            for (TPhoneNumbers numbers(reader.Text(phone)); numbers.Next(key);)
                doNotCall.insert(key);
        });
    }

    TGrouped streets(*FDM.kbmStreet, QStringLiteral("idxTerrID"), FDM.fldStreetTerrID->Index());
    TGrouped residents(*FDM.kbmResident, QStringLiteral("idxStreetID"), FDM.fldResidentStreetID->Index());
    const int sID = FDM.fldStreetID->Index(), sName = FDM.fldStreetName->Index();
    const int rFields[] = {FDM.fldResidentFirstName->Index(), FDM.fldResidentLastName->Index(),
                           FDM.fldResidentPhone->Index(),     FDM.fldResidentAltName->Index(),
                           FDM.fldResidentStreetAddress->Index(), FDM.fldResidentCity->Index(),
                           FDM.fldResidentState->Index(),     FDM.fldResidentZip->Index()};
    const int rPhone = FDM.fldResidentPhone->Index();

    QByteArray key; // reused for every resident's number
    TSpreadsheetWriter writer(device);
    writer.WriteRow(Columns());
    qsizetype count = 0;
    TRowReader territories(*FDM.kbmTerritory);
    const int tID = FDM.fldTerritoryID->Index(), tNumber = FDM.fldTerritoryNumber->Index(),
              tLocality = FDM.fldTerritoryLocality->Index();
    territories.ReadAllBy(QStringLiteral("idxNumber"), [&] {
        const qint64 id = territories.Number(tID);
        if (territoryID && *territoryID != id)
            return;
        const TRowReader::TGroup *streetGroup = streets.Find(id);
        if (!streetGroup)
            return;
        // The same on every line of the territory and the street: encoded once.
        const QByteArray number = writer.Encoded(territories.Text(tNumber));
        const QByteArray locality = writer.Encoded(territories.Text(tLocality));
        streets.Reader.ForEachIn(*streetGroup, [&](const TRow *streetRow) {
            streets.Reader.Read(streetRow);
            const TRowReader::TGroup *residentGroup = residents.Find(streets.Reader.Number(sID));
            if (!residentGroup)
                return;
            const QByteArray street = writer.Encoded(streets.Reader.Text(sName));
            residents.Reader.ForEachIn(*residentGroup, [&](const TRow *residentRow) {
                residents.Reader.Read(residentRow);
                writer.AddEncoded(number);
                writer.AddEncoded(locality);
                writer.AddEncoded(street);
                for (int f : rFields)
                    writer.AddAnsi(residents.Reader.Text(f));
                const std::string_view phone = residents.Reader.Text(rPhone);
                bool listed = false;
                if (!phone.empty() && !doNotCall.isEmpty())
                    for (TPhoneNumbers numbers(phone); !listed && numbers.Next(key);)
                        listed = doNotCall.contains(key);
                writer.AddAnsi(listed ? "yes" : "");
                writer.EndRow();
                ++count;
            });
        });
    });
    writer.Flush();
    return count;
}

qsizetype TExportContacts::WriteFile(const QString &fileName, std::optional<qint64> territoryID)
{
    const TFilesChanging changing;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EVorrelError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    qsizetype count = 0;
    try {
        count = Write(file, territoryID);
    } catch (const EVorrelError &) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EVorrelError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
    }
    if (!file.commit())
        throw EVorrelError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    return count;
}
