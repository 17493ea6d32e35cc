// Table files read on several threads in pieces against the same files read
// line by line on one thread: the same rows in the same order, the same error
// with its line, the same warnings, the same auto-increment counter and the
// same saved bytes.
#include "TableTestHelpers.h"
#include "TestMain.h"
#include "common/uErrors.h"
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uMemTable.h"
#include "tableengine/uRowCodec.h"

#include <QBuffer>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <iterator>

namespace {

const QByteArray kTerritoryHeader = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n";
const QByteArray kResidentHeader =
    "\"StreetID\",\"FirstName\",\"LastName\",\"Phone\",\"Alternate Name(s)\",\"Street Address\",\"City\",\"State\",\"Zip\",\r\n";

// The resident table: rows kept in the order of a current index over text.
std::unique_ptr<TMemTable> residents()
{
    auto t = std::make_unique<TMemTable>("kbmResident");
    t->AddField("StreetID", TFieldType::ftInteger);
    t->AddField("FirstName", TFieldType::ftString, 40);
    t->AddField("LastName", TFieldType::ftString, 40);
    t->AddField("Phone", TFieldType::ftString, 25);
    t->AddField("AltName", TFieldType::ftString, 100).DisplayLabel = "Alternate Name(s)";
    t->AddField("StreetAddress", TFieldType::ftString, 50).DisplayLabel = "Street Address";
    t->AddField("City", TFieldType::ftString, 30);
    t->AddField("State", TFieldType::ftString, 2);
    t->AddField("Zip", TFieldType::ftString, 13);
    t->AddIndex("idxStreetID", "StreetID;StreetAddress;LastName;FirstName");
    t->SetIndexName("idxStreetID");
    t->Open();
    return t;
}

// Territory lines of every kind the reader meets: plain, escaped, doubled and
// stray quotes, unquoted values, short and long lines, over-long values,
// date-times, bad numbers, blank lines and every kind of line end.
QByteArray randomTerritoryFile(quint32 seed, int lines, bool errors)
{
    QRandomGenerator rng(seed);
    const char alphabet[] = "ab Z,%%\"\"n0c";
    auto text = [&](int length) {
        QByteArray t;
        for (int i = 0; i < length; ++i)
            t += alphabet[rng.bounded(int(sizeof alphabet) - 1)];
        return t;
    };
    const char *const ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r", "\0"};
    QByteArray file = kTerritoryHeader;
    for (int line = 0; line < lines; ++line) {
        const int fields = rng.bounded(10) == 0 ? int(rng.bounded(2, 8)) : 6;
        for (int f = 0; f < fields; ++f) {
            const int form = int(rng.bounded(8));
            if (f <= 1) { // the key stays unique
                file += '"' + QByteArray::number(f == 0 ? line * 3 % 1000 : line) + '"';
            } else if (form == 0) {
                // null
            } else if (f == 2) {
                file += form == 1 ? QByteArray("\"\"") : '"' + QByteArray::number(int(rng.bounded(100000)) - 50000) + '"';
            } else if (f == 4) {
                file += form == 1 ? QByteArray("\"05/03/2010\"") : QByteArray("\"05/03/2010 7:41:02 PM\"");
            } else if (form == 1) {
                file += text(int(rng.bounded(12))).replace(',', 'x').replace('"', 'q'); // unquoted
            } else {
                QByteArray t = text(form == 2 ? int(rng.bounded(40, 400)) : int(rng.bounded(20)));
                if (rng.bounded(4))
                    t.replace('"', "\"\"");
                file += '"' + t + '"';
            }
            file += ',';
        }
        if (errors && line == lines / 2)
            file += "\"x\",";
        const char *end = ends[rng.bounded(int(std::size(ends)))];
        file.append(end, *end ? qsizetype(qstrlen(end)) : 1);
    }
    return file;
}

// Resident lines, in the order of the index or not; with odd, now and then
// one that the pieces' parser leaves to the reader.
QByteArray randomResidentFile(quint32 seed, int lines, bool sorted, bool odd = true)
{
    QRandomGenerator rng(seed);
    const char *const first[] = {"Ann", "Bob", "\xc9mile", "Zoe", "al", "Al"};
    const char *const last[] = {"Smith", "O\"\"Brien", "lee", "Lee", "%%Pct", "\xd6zt\xfcrk"};
    QByteArray file = kResidentHeader;
    for (int line = 0; line < lines; ++line) {
        const int street = sorted ? line / 20 : int(rng.bounded(40));
        const int house = sorted ? line % 20 * 3 : int(rng.bounded(100));
        QByteArray row = '"' + QByteArray::number(street) + "\",\"" + first[rng.bounded(6)] + "\",\"" + (odd ? last[rng.bounded(6)] : last[rng.bounded(2, 6)])
            + "\",\"702-555-" + QByteArray::number(1000 + line % 9000) + "\",";
        row += rng.bounded(3) ? QByteArray(",") : QByteArray("\"\",");
        row += '"' + QByteArray::number(100 + house) + " Main St\",\"Springfield\",\"IL\",\"62701\",";
        switch (odd ? rng.bounded(40) : 40) {
        case 0:
            row.chop(1); // no trailing comma
            break;
        case 1:
            row += "\"extra\","; // a value beyond the header
            break;
        case 2:
            row.replace("\"Springfield\"", "\"" + QByteArray(35, 'c') + "\""); // longer than the city's 30
            break;
        case 3:
            row.replace("\"IL\"", "IL"); // unquoted
            break;
        default:
            break;
        }
        file += row + (line % 5 ? "\r\n" : "\n");
    }
    return file;
}

} // namespace

class ParallelLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void inPieces_sameAsOneThread_data()
    {
        QTest::addColumn<bool>("residentTable");
        QTest::addColumn<QByteArray>("file");
        const QByteArray h = kTerritoryHeader;
        const QByteArray rows = "\"0\",\"101\",,\"North\",\"05/03/2010 7:41:02 PM\",,\r\n"
                                "\"1\",\"102\",\"-7\",\"Lake\",,\"Corner 5%%, \"\"blue\"\" %n%c%0 house\",\r\n"
                                "\"5\",\"103\",,\"\",\"05/03/2010\",\"x\",\r\n";
        QTest::newRow("rows of every value") << false << QByteArray(h + rows);
        QTest::newRow("quoted line end ends the line")
            << false << QByteArray(h + "\"1\",\"a\",,\"two\r\nlines\",,,\r\n\"2\",\"b\",,,,,\r\n");
        QTest::newRow("quoted LF splits a number")
            << false << QByteArray(h + "\"1\",\"a\",,,,,\r\n\"2\n3\",\"b\",,,,,\r\n\"4\",\"c\",,,,,\r\n");
        QTest::newRow("error at the first row") << false << QByteArray(h + "\"x\",\"a\",,,,,\r\n" + rows);
        QTest::newRow("error at the last row") << false << QByteArray(h + rows + "\"7\",\"z\",\"1.5\",,,,\r\n");
        QTest::newRow("bad date-time in the middle")
            << false << QByteArray(h + rows + "\"8\",\"q\",,,\"31/02/2010\",,\r\n" + "\"9\",\"r\",,,,,\r\n");
        QTest::newRow("half a row at the end") << false << QByteArray(h + rows + "\"9\",\"10");
        QTest::newRow("half a row with a bad number at the end") << false << QByteArray(h + rows + "\"9");
        QTest::newRow("one row") << false << QByteArray(h + "\"3\",\"1\",,\"Only\",,,\r\n");
        QTest::newRow("one row without a line end") << false << QByteArray(h + "\"3\",\"1\",,\"Only\",,,");
        QTest::newRow("empty file") << false << QByteArray();
        QTest::newRow("header only") << false << h;
        QTest::newRow("header without a line end") << false << h.left(h.size() - 2);
        QTest::newRow("blank lines and every line end")
            << false << QByteArray("\r\n\n" + h + "\n\r\n\r\"1\",\"a\",,,,,\r\r\n\n\"2\",\"b\",,,,,\0\"3\",\"c\",,,,,\n\r", 97);
        QTest::newRow("duplicate key in the last row")
            << false << QByteArray(h + rows + "\"6\",\"x\",,,,,\r\n\n\r\n\"7\",\"102\",,,,,\r\n");
        QTest::newRow("long and over-long values")
            << false << QByteArray(h + "\"1\",\"12345678901\",,\"" + QByteArray(300, 'L') + "\",,\"" + QByteArray(101, 'n') + "\",\r\n"
                                   + "\"2\",\"b\",,\"" + QByteArray(48, 'l') + "\",,,\r\n");
        QTest::newRow("unclosed and stray quotes")
            << false << QByteArray(h + rows + "\"6\",\"s\",,\"Lake \"Blue\" side\",,,\r\n\"7\",\"t\",,\"open,,,\r\n\"8\",\"u\",,,,,\r\n");
        QTest::newRow("definition section before the header")
            << false << QByteArray("@@FILE VERSION@@,250\r\n@@TABLEDEF START@@\r\nID=Integer,0\r\n@@TABLEDEF END@@\r\n" + h + rows);
        QTest::newRow("columns in another order")
            << false << QByteArray("\"Notes\",\"ID\",\"Number\",\r\n\"n1\",\"4\",\"a\",\r\n\"n2\",\"2\",\"b\",\r\n");
        QTest::newRow("random lines") << false << randomTerritoryFile(7, 600, false);
        QTest::newRow("random lines with an error") << false << randomTerritoryFile(8, 600, true);
        QTest::newRow("residents in order") << true << randomResidentFile(3, 800, true);
        QTest::newRow("residents out of order") << true << randomResidentFile(4, 800, false);
        QTest::newRow("residents out of order, every line plain") << true << randomResidentFile(4, 800, false, false);
        QByteArray oneOut = randomResidentFile(6, 400, true, false);
        oneOut.insert(oneOut.indexOf("\"0\",", 200), "\"30\",\"B\",\"L\",,,\"1 A St\",,,,\r\n");
        QTest::newRow("residents in order but one") << true << oneOut;
        QTest::newRow("residents with a bad street at the end")
            << true << QByteArray(randomResidentFile(5, 300, true) + "\"s\",\"A\",,,,,,,,\r\n");
        QTest::newRow("residents all null") << true << QByteArray(kResidentHeader + ",,,,,,,,,\r\n,,,,,,,,,\r\n");
    }
    void inPieces_sameAsOneThread()
    {
        QFETCH(bool, residentTable);
        QFETCH(QByteArray, file);
        auto make = [&] { return residentTable ? residents() : territories(); };
        const auto one = make();
        const TLoaded expected = load(*one, file, {1, 1 << 20});
        // the damaged lines must warn at all for the comparison to mean anything
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "long and over-long values" || tag == "unclosed and stray quotes")
            QVERIFY(!expected.Warnings.isEmpty());
        for (const int threads : {2, 3})
            for (const qsizetype piece : {1, 7, 100, 4096}) {
                const auto many = make();
                const TLoaded loaded = load(*many, file, {threads, piece});
                const QByteArray where = QByteArrayLiteral("threads ") + QByteArray::number(threads) + " piece "
                    + QByteArray::number(piece);
                QVERIFY2(loaded.Error == expected.Error,
                         where + ": " + loaded.Error.toLatin1() + " instead of " + expected.Error.toLatin1());
                QVERIFY2(loaded.Warnings == expected.Warnings,
                         where + ": " + loaded.Warnings.join('\n').toLatin1() + " instead of "
                             + expected.Warnings.join('\n').toLatin1());
                QVERIFY2(loaded.Rows == expected.Rows, where);
                QVERIFY2(loaded.Counter == expected.Counter, where);
                QVERIFY2(loaded.Saved == expected.Saved, where);
                QCOMPARE(many->State(), TDataSetState::dsBrowse);
            }
    }

    // A load that keeps some rows only: every line is read and checked as
    // before, the kept rows all come in their order, and the rows it refused
    // are left out unless they were read line by line. A table with a unique
    // key keeps them all, as a repeated key must still fail.
    void inPieces_keepsTheRowsAsked_data() { inPieces_sameAsOneThread_data(); }
    void inPieces_keepsTheRowsAsked()
    {
        QFETCH(bool, residentTable);
        QFETCH(QByteArray, file);
        const bool unique = QByteArray(QTest::currentDataTag()) == "duplicate key in the last row";
        auto make = [&] { return residentTable ? residents() : territories(unique); };
        const auto one = make();
        const TLoaded all = load(*one, file, {1, 1 << 20});
        if (unique)
            QVERIFY(!all.Error.isEmpty());
        // Both tables begin with a number: rows with an even one are kept.
        auto even = [](const QString &row) {
            bool number = false;
            return row.section('|', 0, 0).toInt(&number) % 2 == 0 && number;
        };
        auto kept = [&](const QStringList &rows) {
            QStringList result;
            std::copy_if(rows.begin(), rows.end(), std::back_inserter(result), even);
            return result;
        };
        TCSVLoadOptions options{2, 64};
        options.Keep = [](const char *row) {
            const TCell c = CellAt(row, TFieldType::ftInteger);
            return !c.Null && c.Number % 2 == 0;
        };
        const auto some = make();
        const TLoaded loaded = load(*some, file, options);
        QCOMPARE(loaded.Error, all.Error);
        QCOMPARE(loaded.Warnings, all.Warnings);
        QCOMPARE(loaded.Counter, all.Counter);
        QCOMPARE(kept(loaded.Rows), kept(all.Rows));
        // The rest are rows of the full load, in its order.
        qsizetype at = 0;
        for (const QString &row : loaded.Rows) {
            while (at < all.Rows.size() && all.Rows[at] != row)
                ++at;
            QVERIFY2(at < all.Rows.size(), qPrintable(row));
            ++at;
        }
        // Lines that the pieces' parser reads alone are all left out.
        if (QByteArray(QTest::currentDataTag()) == "residents out of order, every line plain") {
            QVERIFY(kept(all.Rows).size() < all.Rows.size());
            QCOMPARE(loaded.Rows, kept(all.Rows));
        }
    }

    // A field that sorts descending: rows that stand in rising order within
    // each piece, with the pieces meeting in order, are still out of order.
    void inPieces_descendingFieldKeepsItsOrder()
    {
        auto make = [] {
            auto t = residents();
            t->AddIndex("idxNewestFirst", "StreetID;StreetAddress", false, "StreetAddress");
            t->SetIndexName("idxNewestFirst");
            return t;
        };
        QByteArray file = kResidentHeader;
        auto add = [&](int street, int house) {
            file += '"' + QByteArray::number(street) + "\",\"A\",\"B\",,,\"" + QByteArray::number(house)
                + " Main St\",,,,\r\n";
        };
        for (int house = 100; house < 140; ++house)
            add(1, house);
        const qsizetype second = file.size();
        for (int house = 100; house < 110; ++house)
            add(2, house);
        const auto one = make();
        const TLoaded expected = load(*one, file, {1, 1 << 20});
        QCOMPARE(expected.Rows.value(0).section('|', 5, 5), QStringLiteral("139 Main St"));
        // The first piece ends where street 2 begins, the second is the rest.
        const auto many = make();
        const TLoaded loaded = load(*many, file, {2, second + 1});
        QCOMPARE(loaded.Error, expected.Error);
        QCOMPARE(loaded.Rows, expected.Rows);
        QCOMPARE(loaded.Saved, expected.Saved);
    }

    // The order built while the rows came must be the one a sort gives: a
    // row moved or added afterwards lands where a sorted table puts it.
    void inPieces_orderStaysUsable()
    {
        const QByteArray file = randomResidentFile(11, 500, true);
        const auto one = residents();
        const auto many = residents();
        load(*one, file, {1, 1 << 20});
        load(*many, file, {2, 64});
        for (TMemTable *t : {one.get(), many.get()}) {
            t->Append();
            t->FieldByName("StreetID").SetAsInteger(7);
            t->FieldByName("StreetAddress").SetAsString("100 Main St");
            t->FieldByName("LastName").SetAsString("Aaron");
            t->Post();
            t->Last();
            t->Delete();
        }
        QCOMPARE(many->CurrentRow(), one->CurrentRow());
        QCOMPARE(dump(*many), dump(*one));
    }
};

VORREL_TEST_CLASS(ParallelLoadTest)
#include "tst_ParallelLoad.moc"
