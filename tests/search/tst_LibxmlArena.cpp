// libxml2's allocations carved from an arena while a page is read: every
// block is freed where it came from, grows without losing its bytes, and
// nothing of a closed arena is touched again, on any thread.

#include "TestMain.h"
#include "search/uLibxmlArena.h"
#include "search/uServiceFile.h"

#include <QTest>

#include <libxml/HTMLparser.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlstring.h>

#include <thread>

namespace {

const TSearchData kTerm {"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"};

std::shared_ptr<const TServiceDefinition> peopleService()
{
    QList<TServiceProblem> problems;
    return ReadServiceText(QStringLiteral("t.json"),
                           "{ \"name\": \"T\", \"key\": \"T\", \"host\": \"https://t.example\",\n"
                           "  \"search\": { \"path\": \"/s?h={house}\" },\n"
                           "  \"listing\": \"//div[@class='p']\",\n"
                           "  \"fields\": { \"name\": \"b\", \"addressLine\": \"i\" },\n"
                           "  \"next\": { \"link\": \"//a[@rel='next']/@href\" } }",
                           problems);
}

// Unclosed and misnested tags, a stray end tag: the parser complains all the
// way through; many listings make the tree fill several of the arena's blocks.
QByteArray brokenPage(int listings)
{
    QByteArray page = "<html><body><table><tr><td>menu</b></font>";
    for (int i = 0; i < listings; ++i)
        page += "<div class='p'><b>ANN LEE" + QByteArray::number(i) + "</b><i>LAS VEGAS, NV 8911" + QByteArray::number(i % 10)
            + "</div><p><span>&nbsp;x" + QByteArray(i % 50, 'y') + "</p></span>";
    return page + "<a rel='next' href='/s?p=2'>next</a></td></table>";
}

QByteArrayList rows(const TServicePage &page)
{
    QByteArrayList out;
    for (const TSearchResult &r : page.Listings)
        out << r.FirstName + '|' + r.LastName + '|' + r.City + '|' + r.State + '|' + r.Zip;
    return out << page.NextLink;
}

} // namespace

class LibxmlArenaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Reading a page installs the hooks, as the program's first page does.
        QVERIFY(peopleService());
        QCOMPARE(ReadServicePage(*peopleService(), brokenPage(1), kTerm).Listings.size(), size_t(1));
        QVERIFY(TLibxmlArena().Holds());
    }

    // Blocks of the heap and of the arena side by side: each keeps its bytes
    // through growing, and each is freed where it came from.
    void blocksKeepTheirBytesAndGoBackWhereTheyCameFrom_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("small pieces, growing in place") << 2000 << 7;
        QTest::newRow("pieces past the first block") << 300 << 4000;
        QTest::newRow("one piece larger than any block") << 3 << (40 << 20) / 3;
    }
    void blocksKeepTheirBytesAndGoBackWhereTheyCameFrom()
    {
        QFETCH(int, pieces);
        QFETCH(int, pieceSize);
        xmlChar *fromHeap = xmlStrdup(BAD_CAST "made before the arena");
        xmlChar *fromHeapGrown = xmlStrdup(BAD_CAST "grown inside");
        xmlChar *madeAfter = nullptr;
        QByteArray expected;
        {
            TLibxmlArena arena;
            xmlChar *grown = xmlStrdup(BAD_CAST "");
            xmlChar *between = nullptr;
            for (int i = 0; i < pieces; ++i) {
                const QByteArray piece(pieceSize, char('a' + i % 26));
                grown = xmlStrcat(grown, BAD_CAST piece.constData());
                expected += piece;
                // Another block after it: the next growth must move it.
                if (i % 3 == 0) {
                    xmlFree(between);
                    between = xmlStrdup(BAD_CAST "between");
                }
            }
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(grown)), expected);
            QVERIFY(arena.BytesUsed() >= size_t(expected.size()));
            fromHeapGrown = xmlStrcat(fromHeapGrown, BAD_CAST " the arena");
            xmlFree(fromHeap); // the heap's block, freed by the heap
            arena.StopAllocating();
            madeAfter = xmlStrdup(BAD_CAST "made after the arena stopped");
            xmlFree(grown); // a no-op: the arena takes it
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(between)), QByteArray("between"));
        }
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(fromHeapGrown)), QByteArray("grown inside the arena"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(madeAfter)), QByteArray("made after the arena stopped"));
        xmlFree(fromHeapGrown);
        xmlFree(madeAfter);
    }

    // libxml2 keeps the parse's last complaint after the parse; the next
    // complaint frees it. Had it stayed in a closed arena, that free would
    // hand the heap a block it never gave.
    void complaintsOfAPageOutliveNoArena()
    {
        const auto s = peopleService();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ReadServicePage(*s, brokenPage(200), kTerm).Listings.size(), size_t(200));
        QList<TServiceProblem> problems;
        QVERIFY(!ReadServiceText(QStringLiteral("bad.json"),
                                 "{ \"name\": \"T\", \"key\": \"T\", \"host\": \"https://t.example\",\n"
                                 "  \"search\": { \"path\": \"/s\" },\n"
                                 "  \"listing\": \"//div[\", \"fields\": { \"name\": \"b\" } }",
                                 problems));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].Text.contains(QStringLiteral("does not compile")), qPrintable(problems[0].Text));
        htmlDocPtr doc = htmlReadMemory("<b>x</i>", 8, nullptr, "UTF-8", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        QVERIFY(doc);
        xmlFreeDoc(doc);
    }

    // Workers read pages at the same time, each in its own arena: every one
    // reads what a page read alone gives.
    void pagesReadOnSeveralThreadsAtOnce()
    {
        const auto s = peopleService();
        const QByteArray page = brokenPage(300);
        const QByteArrayList alone = rows(ReadServicePage(*s, page, kTerm));
        QCOMPARE(alone.size(), 301);
        QCOMPARE(alone.value(7), QByteArray("ANN|LEE7|LAS VEGAS|NV|89117"));
        QCOMPARE(alone.last(), QByteArray("/s?p=2"));
        std::vector<QByteArrayList> read(4);
        std::vector<std::thread> workers;
        for (size_t w = 0; w < read.size(); ++w)
            workers.emplace_back([&, w] {
                for (int i = 0; i < 5; ++i)
                    read[w] = rows(ReadServicePage(*s, page, kTerm));
            });
        for (std::thread &t : workers)
            t.join();
        for (const QByteArrayList &r : read)
            QCOMPARE(r, alone);
    }
};

VORREL_TEST_CLASS(LibxmlArenaTest)
#include "tst_LibxmlArena.moc"
