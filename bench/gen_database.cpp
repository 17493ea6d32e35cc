// Writes a generated territory database into a folder: the six table files as
// the program saves them. Usage: gen_database DIR [territories streets residents]
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uBulkLoad.h"
#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Fixed lists that names, surnames and streets are picked from at random.
const char *const kFirst[] = {"James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
                              "David", "Elizabeth", "William", "Barbara", "Richard", "Susan", "Joseph", "Jessica"};
const char *const kLast[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis",
                             "Rodriguez", "Martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "O'Brien"};
const char *const kStreet[] = {"Elm St", "Oak Ave", "Maple Dr", "Cedar Ln", "Pine St", "Lake Shore Dr", "Main St",
                               "Washington Blvd", "Park Pl", "Sunset Ct"};

// N comes from the array's type, so the index is always within the list.
template <size_t N>
QByteArray pick(const char *const (&list)[N], QRandomGenerator &rng)
{
    return QByteArray(list[rng.bounded(int(N))]);
}

// bounded(lowest, highest) excludes highest, so the groups are 200 to 998, 100 to 998 and 1000 to
// 9998.
QByteArray phone(QRandomGenerator &rng)
{
    return QByteArray::number(rng.bounded(200, 999)) + '-' + QByteArray::number(rng.bounded(100, 999)) + '-'
        + QByteArray::number(rng.bounded(1000, 9999));
}

// Appends one row through the loading path, so that no index is kept up row by row.
template <typename Fill>
void addRow(TMemTable &table, TRowWriter &rows, Fill fill)
{
    // The values are sized to the table's field count; fields the filler leaves alone keep a
    // default TValue.
    rows.BeginRow();
    std::vector<TValue> values(size_t(table.FieldCount()));
    fill(values);
    for (const TValue &v : values)
        rows.AddValue(v);
    rows.PostRow();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_database DIR [territories streets residents]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // atoi gives 0 for an argument that is not a number, which means no rows of that kind.
    const int territories = argc > 2 ? atoi(argv[2]) : 1000;
    const int streets = argc > 3 ? atoi(argv[3]) : 10000;
    const int residents = argc > 4 ? atoi(argv[4]) : 1000000;
    QDir().mkpath(dir);

    // With a fixed seed, the same arguments always produce the same database.
    QRandomGenerator rng(20121123);
    TdmMain dm(dir);
    TRowWriter territoryRows(*dm.kbmTerritory), searchDataRows(*dm.kbmSearchData), streetRows(*dm.kbmStreet),
        residentRows(*dm.kbmResident), doNotCallRows(*dm.kbmDoNotCall), nameFilterRows(*dm.kbmNameFilter);
    const QDateTime queried(QDate(2012, 11, 23), QTime(19, 41, 2));
    for (int t = 0; t < territories; ++t) {
        addRow(*dm.kbmTerritory, territoryRows, [&](std::vector<TValue> &v) {
            // Id t and number t + 1, with the locality cycling through 97 names. Only territories
            // whose index is not a multiple of 3 get a queried time, each one hour later than the
            // one before. Only every fifth territory gets notes, a text with quotes and a percent
            // sign.
            v[0] = t;
            v[1] = QByteArray::number(t + 1);
            v[3] = "Locality " + QByteArray::number(t % 97);
            if (t % 3)
                v[4] = queried.addSecs(t * 3600);
            v[5] = t % 5 ? TValue() : TValue(QByteArray("Notes with \"quotes\" and 5%"));
        });
        // Five search terms per territory, with a random street.
        for (int s = 0; s < 5; ++s)
            addRow(*dm.kbmSearchData, searchDataRows, [&](std::vector<TValue> &v) {
                v = {t, QByteArray::number(100 + s * 10), pick(kStreet, rng), QByteArray("Springfield"), QByteArray("IL"),
                     QByteArray("62701-")};
            });
        for (int d = 0; d < 10; ++d)
            addRow(*dm.kbmDoNotCall, doNotCallRows, [&](std::vector<TValue> &v) {
                // The phone is built from the territory and row numbers, zero-padded: t = 7 and d
                // = 3 give 555-007-0003. Only rows with an odd d get a reason.
                v = {t, QByteArray("555-") + QByteArray::number(t).rightJustified(3, '0') + '-'
                            + QByteArray::number(d).rightJustified(4, '0'),
                     QDate(2012, 1 + d, 1 + t % 28), d % 2 ? TValue(QByteArray("asked")) : TValue()};
            });
    }
    // Integer division drops the rest. 1,000,000 residents on 10,000 streets give 100 per street,
    // and 1,000,050 would give 100 per street as well.
    const int residentsPerStreet = residents / std::max(streets, 1);
    for (int s = 0; s < streets; ++s) {
        // The street's number is s / 10, so ten streets in a row share the same number.
        const QByteArray street = QByteArray::number(s / 10) + " " + pick(kStreet, rng);
        addRow(*dm.kbmStreet, streetRows, [&](std::vector<TValue> &v) {
            // Street s belongs to territory s * territories / streets, which spreads the streets
            // evenly. 10,000 streets over 1,000 territories gives 10 per territory.
            v = {s, s * territories / std::max(streets, 1), street, QByteArray("Springfield"), QByteArray("IL"),
                 QByteArray("62701")};
        });
        for (int r = 0; r < residentsPerStreet; ++r)
            addRow(*dm.kbmResident, residentRows, [&](std::vector<TValue> &v) {
                // Residents with r divisible by 7 get an empty phone, and those with r divisible
                // by 4 get a second name. The address is a random house number plus the street
                // name without its leading number.
                v = {s, pick(kFirst, rng), pick(kLast, rng), r % 7 ? TValue(phone(rng)) : TValue(QByteArray("")),
                     r % 4 ? TValue() : TValue(pick(kFirst, rng) + ' ' + pick(kLast, rng)),
                     QByteArray::number(rng.bounded(1, 9999)) + ' ' + street.mid(street.indexOf(' ') + 1),
                     QByteArray("Springfield"), QByteArray("IL"), QByteArray("62701-1234")};
            });
    }
    for (int n = 0; n < 50; ++n)
        addRow(*dm.kbmNameFilter, nameFilterRows, [&](std::vector<TValue> &v) { v[0] = pick(kLast, rng) + QByteArray::number(n); });
    // Every writer is finished before the index is set and the tables are saved.
    for (TRowWriter *rows : {&territoryRows, &searchDataRows, &streetRows, &residentRows, &doNotCallRows, &nameFilterRows})
        rows->Finish();
    // The territory table is indexed on Number before it is saved.
    dm.kbmTerritory->SetIndexFieldNames("Number");
    dm.SaveTables();
    std::printf("wrote %d territories, %d streets, %lld residents to %s\n", territories, streets,
                qlonglong(dm.kbmResident->TotalRowCount()), qPrintable(dir));
    return 0;
}
