/*
 * Writes one line per resident to a CSV file or an .xlsx workbook through a TContactSink, for one
 * territory or for all of them. Write picks the sink from the format, and WriteRows walks
 * territories in idxNumber order, then each territory's group of streets, then each street's group
 * of residents. It adds the twelve values in the order Columns gives. Territory, locality and
 * street values are prepared once per group and reused on each of their lines. The do-not-call
 * flag comes from a set of normalized numbers built before any row is written. WriteFile wraps
 * Write in a QSaveFile, so the target file is replaced only when commit succeeds.
 */
#include "transfer/uExportContacts.h"

#include "common/uErrors.h"
#include "common/uFilesChanging.h"
#include "database/uMainDM.h"
#include "database/uPhoneNumber.h"
#include "tableengine/uRowReader.h"
#include "transfer/uSpreadsheetCSV.h"
#include "transfer/uSpreadsheetXlsx.h"
#include "common/uAnsiCodec.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>

// Keeps a reference, so dm must outlive this object.
TExportContacts::TExportContacts(TdmMain &dm) : FDM(dm) {}

QStringList TExportContacts::Columns()
{
    // The order must match the order in which WriteRows adds values: three prepared values, the
    // seven rFields, Zip, then the do-not-call flag, twelve in all.
    return {QStringLiteral("Territory"),       QStringLiteral("Locality"),   QStringLiteral("Street"),
            QStringLiteral("First Name"),      QStringLiteral("Last Name"),  QStringLiteral("Phone"),
            QStringLiteral("Alternate Names"), QStringLiteral("Street Address"), QStringLiteral("City"),
            QStringLiteral("State"),           QStringLiteral("Zip"),        QStringLiteral("Do Not Call")};
}

namespace {

// The groups of a detail table by its link, in the order of the named index.
struct TGrouped
{
    // Switches the table to the named index only when it is not already current.
    TGrouped(TMemTable &table, const QString &index, int linkField)
        : Switch(table.IndexName() == index ? nullptr : std::make_unique<TIndexSwitch>(table, index)),
          Reader(table), Groups(Reader.Groups(linkField))
    {
    }
    const TRowReader::TGroup *Find(qint64 key) const
    {
        // Groups must be in ascending Key order for lower_bound; a key with no group gives null.
        const auto it = std::lower_bound(Groups.begin(), Groups.end(), key,
                                         [](const TRowReader::TGroup &g, qint64 k) { return g.Key < k; });
        return it != Groups.end() && it->Key == key ? &*it : nullptr;
    }
    // Members are initialised in declaration order, so the index is switched before Reader is
    // built and Groups is read.
    std::unique_ptr<TIndexSwitch> Switch;
    TRowReader Reader;
    std::vector<TRowReader::TGroup> Groups;
};

} // namespace

namespace {

// A ZIP as it was typed: the grid's mask stores 12345 as "12345-".
std::string_view zipAsTyped(std::string_view zip)
{
    // Only "12345-" loses its dash, becoming "12345", and a lone "-" becomes empty; "12345-6789"
    // stays as it is.
    if ((zip.size() == 6 || zip.size() == 1) && zip.back() == '-')
        zip.remove_suffix(1);
    return zip;
}

} // namespace

// The rows go to a CSV file or to a workbook; the territory's and the street's
// values are the same on each of their lines, so a sink may prepare them once.
class TContactSink
{
public:
    virtual ~TContactSink() = default;
    // Prepared converts a value once into whatever AddPrepared takes back, so repeated values are
    // not converted again.
    virtual QByteArray Prepared(std::string_view value) = 0;
    virtual void AddPrepared(const QByteArray &value) = 0;
    virtual void Add(std::string_view value) = 0;
    virtual void EndRow() = 0;
    virtual void Finish() = 0;
};

namespace {

class TCsvSink : public TContactSink
{
public:
    // The header row is written in the constructor, so it always comes before the data rows.
    explicit TCsvSink(QIODevice &device) : FWriter(device) { FWriter.WriteRow(TExportContacts::Columns()); }
    // CSV prepares the encoded bytes, and AddPrepared adds them without encoding them again.
    QByteArray Prepared(std::string_view value) override { return FWriter.Encoded(value); }
    void AddPrepared(const QByteArray &value) override { FWriter.AddEncoded(value); }
    void Add(std::string_view value) override { FWriter.AddAnsi(value); }
    void EndRow() override { FWriter.EndRow(); }
    void Finish() override { FWriter.Flush(); }

private:
    TSpreadsheetWriter FWriter;
};

class TXlsxSink : public TContactSink
{
public:
    TXlsxSink(QIODevice &device, const QString &sheetName) : FWriter(device, sheetName, TExportContacts::Columns()) {}
    // The workbook keeps the raw bytes, and AddPrepared passes them through AddAnsi like any other
    // value.
    QByteArray Prepared(std::string_view value) override { return QByteArray(value.data(), qsizetype(value.size())); }
    void AddPrepared(const QByteArray &value) override { FWriter.AddAnsi(std::string_view(value.constData(), size_t(value.size()))); }
    void Add(std::string_view value) override { FWriter.AddAnsi(value); }
    void EndRow() override { FWriter.EndRow(); }
    void Finish() override { FWriter.Finish(); }

private:
    TXlsxWriter FWriter;
};

} // namespace

TExportFormat TExportContacts::FormatOf(const QString &fileName)
{
    // "list.XLSX" gives Xlsx, while "list.xls" or a name with no extension gives Csv.
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? TExportFormat::Xlsx : TExportFormat::Csv;
}

QString TExportContacts::SheetName(std::optional<qint64> territoryID) const
{
    if (territoryID) {
        TRowReader reader(*FDM.kbmTerritory);
        const int id = FDM.fldTerritoryID->Index(), number = FDM.fldTerritoryNumber->Index();
        QString name;
        // Every territory row is read; if several match the ID, the last one names the sheet.
        reader.ReadAll([&] {
            if (reader.Number(id) == *territoryID) {
                const std::string_view n = reader.Text(number);
                name = QStringLiteral("Territory ") + AnsiToUnicode(QByteArray(n.data(), qsizetype(n.size())));
            }
        });
        // The fixed name is used when no territory matches or when no ID is given.
        if (!name.isEmpty())
            return TXlsxWriter::SheetName(name);
    }
    return QStringLiteral("Contact Data");
}

qsizetype TExportContacts::Write(QIODevice &device, std::optional<qint64> territoryID, TExportFormat format)
{
    // Pending edits are posted first, so the tables read below include them.
    FDM.PostPendingEdits();
    std::unique_ptr<TContactSink> sink;
    if (format == TExportFormat::Xlsx)
        sink = std::make_unique<TXlsxSink>(device, SheetName(territoryID));
    else
        sink = std::make_unique<TCsvSink>(device);
    const qsizetype count = WriteRows(*sink, territoryID);
    // The sink is finished only after every row has been added.
    sink->Finish();
    return count;
}

qsizetype TExportContacts::WriteRows(TContactSink &sink, std::optional<qint64> territoryID)
{
    // Every territory's list, by the one same-number rule.
    QSet<QByteArray> doNotCall;
    {
        TRowReader reader(*FDM.kbmDoNotCall);
        const int phone = FDM.fldDoNotCallPhone->Index();
        // Each number of each entry is stored as the key TPhoneNumbers produces, so residents'
        // numbers are compared in the same form.
        reader.ReadAll([&] {
            // An entry of several numbers lists each of them.
            QByteArray key;
            for (TPhoneNumbers numbers(reader.Text(phone)); numbers.Next(key);)
                doNotCall.insert(key);
        });
    }

    // Streets are grouped by territory ID and residents by street ID.
    TGrouped streets(*FDM.kbmStreet, QStringLiteral("idxTerrID"), FDM.fldStreetTerrID->Index());
    TGrouped residents(*FDM.kbmResident, QStringLiteral("idxStreetID"), FDM.fldResidentStreetID->Index());
    const int sID = FDM.fldStreetID->Index(), sName = FDM.fldStreetName->Index();
    const int rFields[] = {FDM.fldResidentFirstName->Index(), FDM.fldResidentLastName->Index(),
                           FDM.fldResidentPhone->Index(),     FDM.fldResidentAltName->Index(),
                           FDM.fldResidentStreetAddress->Index(), FDM.fldResidentCity->Index(),
                           FDM.fldResidentState->Index()};
    const int rPhone = FDM.fldResidentPhone->Index(), rZip = FDM.fldResidentZip->Index();

    QByteArray key; // reused for every resident's number
    qsizetype count = 0;
    TRowReader territories(*FDM.kbmTerritory);
    const int tID = FDM.fldTerritoryID->Index(), tNumber = FDM.fldTerritoryNumber->Index(),
              tLocality = FDM.fldTerritoryLocality->Index();
    // Territories are read in idxNumber order; the filter below skips all but the requested one.
    territories.ReadAllBy(QStringLiteral("idxNumber"), [&] {
        const qint64 id = territories.Number(tID);
        if (territoryID && *territoryID != id)
            return;
        const TRowReader::TGroup *streetGroup = streets.Find(id);
        // A territory without streets writes nothing and is not prepared.
        if (!streetGroup)
            return;
        const QByteArray number = sink.Prepared(territories.Text(tNumber));
        const QByteArray locality = sink.Prepared(territories.Text(tLocality));
        streets.Reader.ForEachIn(*streetGroup, [&](const TRow *streetRow) {
            streets.Reader.Read(streetRow);
            const TRowReader::TGroup *residentGroup = residents.Find(streets.Reader.Number(sID));
            // A street without residents is skipped before its name is prepared.
            if (!residentGroup)
                return;
            const QByteArray street = sink.Prepared(streets.Reader.Text(sName));
            residents.Reader.ForEachIn(*residentGroup, [&](const TRow *residentRow) {
                // Read loads the row, so the Text calls below refer to this resident.
                residents.Reader.Read(residentRow);
                sink.AddPrepared(number);
                sink.AddPrepared(locality);
                sink.AddPrepared(street);
                for (int f : rFields)
                    sink.Add(residents.Reader.Text(f));
                sink.Add(zipAsTyped(residents.Reader.Text(rZip)));
                const std::string_view phone = residents.Reader.Text(rPhone);
                bool listed = false;
                // The lookup is skipped for an empty phone or an empty list, and it stops at the
                // first listed number.
                if (!phone.empty() && !doNotCall.isEmpty())
                    for (TPhoneNumbers numbers(phone); !listed && numbers.Next(key);)
                        listed = doNotCall.contains(key);
                sink.Add(listed ? "yes" : "");
                sink.EndRow();
                ++count;
            });
        });
    });
    return count;
}

qsizetype TExportContacts::WriteFile(const QString &fileName, std::optional<qint64> territoryID, TExportFormat format)
{
    const TFilesChanging changing;
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EVorrelError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    qsizetype count = 0;
    try {
        count = Write(file, territoryID, format);
    } catch (const EVorrelError &e) {
        // A full sheet is no fault of the file's.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : e.message();
        // The partial output is discarded, so the target keeps its old content.
        file.cancelWriting();
        throw EVorrelError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
    }
    if (!file.commit())
        throw EVorrelError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    return count;
}
