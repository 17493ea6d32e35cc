// Helper of the save crash test:
//   save_child gen DIR RESIDENTS   writes a database of that size as table files
//   save_child save DIR            loads DIR, changes a row of every table,
//                                  prints "saving", saves, prints "saved"
//   save_child saveloop DIR N      loads DIR, then N times marks
//                                  the first row of five tables alike and saves, with a pause;
//                                  prints "saving" after the first save
#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QThread>

#include <cstdio>

namespace {

// Failing to open the file, or writing fewer bytes than given, ends the process with exit code 3,
// which differs from the usage error code 2 that main returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::exit(3);
}

// Writes six table files in the CSV layout the module reads: a quoted header, quoted fields each
// followed by a comma, and CRLF line ends. Only the resident count varies; territories are fixed
// at 1000 and streets at 10000.
void generate(const QString &dir, int residents)
{
    const int territories = 1000, streets = 10000;
    QByteArray t = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n";
    QByteArray d = "\"TerrID\",\"HouseNo\",\"StreetName\",\"City\",\"State\",\"Zip\",\r\n";
    QByteArray c = "\"TerrID\",\"Phone\",\"Date\",\"Notes\",\r\n";
    for (int i = 0; i < territories; ++i) {
        const QByteArray n = QByteArray::number(i);
        t += "\"" + n + "\",\"" + QByteArray::number(100000 + i) + "\",,\"Town " + n + "\",\"05/03/2010 7:41:02 PM\",,\r\n";
        d += "\"" + n + "\",\"1\",\"Elm St " + n + "\",\"Town\",\"IL\",\"60601-\",\r\n";
        // The phone's middle part cycles through 100 to 999 and its last part grows with i, so
        // territory 0 gets 555-100-1000.
        c += "\"" + n + "\",\"555-" + QByteArray::number(100 + i % 900) + "-" + QByteArray::number(1000 + i) + "\",\"05/03/2010\",,\r\n";
    }
    QByteArray s = "\"ID\",\"TerrID\",\"Street Name\",\"City\",\"State\",\"Zip\",\r\n";
    // Street i belongs to territory i mod 1000, which gives each territory ten streets.
    for (int i = 0; i < streets; ++i)
        s += "\"" + QByteArray::number(i) + "\",\"" + QByteArray::number(i % territories) + "\",\"Street " + QByteArray::number(i)
            + "\",\"Town\",\"IL\",\"60601\",\r\n";
    QByteArray r = "\"StreetID\",\"FirstName\",\"LastName\",\"Phone\",\"Alternate Name(s)\",\"Street Address\",\"City\",\"State\",\"Zip\",\r\n";
    // A resident line stays well under 100 bytes, so reserving that much per resident lets the
    // loop append without regrowing.
    r.reserve(qsizetype(residents) * 100);
    // Resident i lives on street i mod 10000, and the house number cycles below 500.
    for (int i = 0; i < residents; ++i)
        r += "\"" + QByteArray::number(i % streets) + "\",\"Ann\",\"Baker " + QByteArray::number(i) + "\",\"702-555-"
            + QByteArray::number(1000 + i % 9000) + "\",,\"" + QByteArray::number(i % 500) + " Main St\",\"Town\",\"IL\",\"60601\",\r\n";
    writeFile(dir + "/TerritoryTable.csv", t);
    writeFile(dir + "/SearchDataTable.csv", d);
    writeFile(dir + "/DoNotCallTable.csv", c);
    writeFile(dir + "/StreetTable.csv", s);
    writeFile(dir + "/ResidentTable.csv", r);
    writeFile(dir + "/NameFilterTable.csv", "\"Name\",\r\n\"BAKER\",\r\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Fixes the default locale, so the run does not depend on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList args = app.arguments();
    // The argument list includes the program name, so 'gen DIR N' makes four entries.
    if (args.size() == 4 && args[1] == "gen") {
        generate(args[2], args[3].toInt());
        return 0;
    }
    if (args.size() == 4 && args[1] == "saveloop") {
        TdmMain dm(args[2]);
        dm.Settings().KeepFileUnwritten();
        dm.LoadTables();
        // One field of the first row in five tables; the name filter table is left out here,
        // unlike in the single save below.
        const QList<std::pair<TMemTable *, TField *>> marked = {
            {dm.kbmTerritory, dm.fldTerritoryNotes}, {dm.kbmSearchData, dm.fldSearchDataCity},
            {dm.kbmStreet, dm.fldStreetCity},        {dm.kbmResident, dm.fldResidentFirstName},
            {dm.kbmDoNotCall, dm.fldDoNotCallNotes}};
        for (int i = 0; i < args[3].toInt(); ++i) {
            for (const auto &[table, field] : marked) {
                table->First();
                table->Edit();
                // The value changes with i, so every pass edits the rows and each save has
                // something new to write.
                field->SetAsString("M" + QByteArray::number(i));
                table->Post();
            }
            dm.SaveTables();
            if (i == 0) { // from here every save is marked
                std::printf("saving\n");
                std::fflush(stdout);
            }
            QThread::msleep(100); // a person saves now and then, not without pause
        }
        return 0;
    }
    // Anything other than 'save DIR' is a usage error with exit code 2.
    if (args.size() != 3 || args[1] != "save")
        return 2;
    TdmMain dm(args[2]);
    dm.Settings().KeepFileUnwritten();
    dm.LoadTables();
    const QList<std::pair<TMemTable *, TField *>> changes = {
        {dm.kbmTerritory, dm.fldTerritoryNotes},  {dm.kbmSearchData, dm.fldSearchDataCity},
        {dm.kbmStreet, dm.fldStreetCity},         {dm.kbmResident, dm.fldResidentFirstName},
        {dm.kbmDoNotCall, dm.fldDoNotCallNotes},  {dm.kbmNameFilter, dm.fldNameFilterName}};
    for (const auto &[table, field] : changes) {
        table->First();
        table->Edit();
        field->SetAsString("CHANGED");
        table->Post();
    }
    // Flushed before SaveTables starts, so a reader of the output sees 'saving' while the save is
    // under way rather than when the process ends; 'saved' appears only if the save returns.
    std::printf("saving\n");
    std::fflush(stdout);
    dm.SaveTables();
    std::printf("saved\n");
    return 0;
}
