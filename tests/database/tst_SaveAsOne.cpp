#include "TestHelpers.h"
#include "TestMain.h"

#include "database/uTableFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

namespace {

const QStringList kAllFiles = {"TerritoryTable.csv", "SearchDataTable.csv", "StreetTable.csv", "ResidentTable.csv",
                               "DoNotCallTable.csv", "NameFilterTable.csv", "AssignmentTable.csv"};

QMap<QString, QByteArray> readAll(const TFixture &f)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : kAllFiles)
        files.insert(name, f.read(name));
    return files;
}

// Files a save leaves behind that are no table file.
QStringList leftovers(const TFixture &f)
{
    return QDir(f.dir.path()).entryList({"*.saving", "Vorrel.commit*"}, QDir::Files);
}

// A folder saved once with one territory of everything, then changed in every
// table (not yet saved): the old files and what a save would write.
struct TSavedTwice
{
    TFixture f;
    QMap<QString, QByteArray> before, after;

    TSavedTwice()
    {
        f.create();
        f.fillOneTerritory("1");
        f.dm->kbmNameFilter->Append();
        f.dm->fldNameFilterName->SetAsString("SMITH");
        f.dm->kbmNameFilter->Post();
        f.dm->kbmAssignment->Append();
        f.dm->fldAssignmentPublisher->SetAsString("Ann");
        f.dm->kbmAssignment->Post();
        f.dm->SaveTables();
        before = readAll(f);
        change();
    }

    void change()
    {
        f.dm->kbmAssignment->Edit(); // territory 1's
        f.dm->fldAssignmentNotes->SetAsString("changed");
        f.dm->kbmAssignment->Post();
        f.fillOneTerritory("2");
        f.dm->kbmNameFilter->Append();
        f.dm->fldNameFilterName->SetAsString("JONES");
        f.dm->kbmNameFilter->Post();
    }

    // What the changed tables save as, found by saving a copy elsewhere.
    QMap<QString, QByteArray> wouldWrite()
    {
        QTemporaryDir other;
        for (const QString &name : kAllFiles)
            QFile::copy(f.path(name), other.filePath(name));
        TTableFiles copy(other.path(), f.dm->AllTableFiles());
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(other.path());
        copy.SaveAll(kAllFiles);
        QMap<QString, QByteArray> files;
        for (const QString &name : kAllFiles)
            files.insert(name, ReadFileText(other.filePath(name)));
        QDir::setCurrent(cwd);
        return files;
    }
};

} // namespace

class SaveAsOneTest : public QObject
{
    Q_OBJECT

private slots:
    // Whichever file cannot be written, no file changes and nothing is left.
    void saveFailingAtAnyFile_changesNoFile_data()
    {
        QTest::addColumn<QString>("failing");
        for (const QString &name : kAllFiles)
            QTest::newRow(qPrintable(name)) << name;
    }
    void saveFailingAtAnyFile_changesNoFile()
    {
        QFETCH(QString, failing);
        TSavedTwice s;
        // The file's pending copy cannot be created: a folder holds its name.
        QVERIFY(QDir(s.f.dir.path()).mkdir(failing + ".saving"));
        const QString failure = failureOf([&] { s.f.dm->SaveTables(); });
        QVERIFY2(failure.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(failing)), qPrintable(failure));
        QVERIFY(s.f.dm->Modified);
        QCOMPARE(readAll(s.f), s.before);
        QCOMPARE(leftovers(s.f), QStringList());
        // Once the way is free the same tables save in full.
        QVERIFY(QDir(s.f.dir.path()).rmdir(failing + ".saving"));
        s.f.dm->SaveTables();
        QVERIFY(!s.f.dm->Modified);
        for (const QString &name : kAllFiles)
            QVERIFY2(s.f.read(name) != s.before[name], qPrintable(name));
    }

    // A save stopped at any moment (a crash, a kill, a power cut) is undone
    // by the next load when it had not recorded its files, and completed
    // when it had, however many files it had put in place.
    void stoppedSave_isUndoneOrCompletedByTheNextLoad_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("inPlace"); // files renamed before the stop
        QTest::newRow("files written, no record") << false << 0;
        QTest::newRow("record written, nothing in place") << true << 0;
        QTest::newRow("record written, three in place") << true << 3;
        QTest::newRow("record written, all in place") << true << 7;
    }
    void stoppedSave_isUndoneOrCompletedByTheNextLoad()
    {
        QFETCH(bool, recorded);
        QFETCH(int, inPlace);
        TSavedTwice s;
        const QMap<QString, QByteArray> after = s.wouldWrite();
        QByteArray record = "Vorrel save\r\n";
        for (int i = 0; i < kAllFiles.size(); ++i) {
            const QString &name = kAllFiles[i];
            record += "file\t" + name.toLatin1() + "\t\r\n";
            if (i < inPlace)
                s.f.write(name, after[name]);
            else
                s.f.write(name + ".saving", after[name]);
        }
        if (recorded)
            s.f.write("Vorrel.commit", record + "end\r\n");

        TRecordingNotifier notifier;
        TdmMain dm(s.f.dir.path(), &notifier);
        dm.Settings().KeepFileUnwritten();
        QCOMPARE(failureOf([&] { dm.LoadTables(); }), QString());
        QCOMPARE(notifier.Warnings, QStringList());
        QCOMPARE(readAll(s.f), recorded ? after : s.before);
        QCOMPARE(leftovers(s.f), QStringList());
    }

    // A record cut short was never acted on: what it names is undone.
    void unfinishedRecord_isUndone()
    {
        TSavedTwice s;
        const QMap<QString, QByteArray> after = s.wouldWrite();
        s.f.write("ResidentTable.csv.saving", after["ResidentTable.csv"]);
        s.f.write("Vorrel.commit", "Vorrel save\r\nfile\tResidentTable.csv\t\r\n");
        TdmMain dm(s.f.dir.path());
        dm.Settings().KeepFileUnwritten();
        dm.LoadTables();
        QCOMPARE(readAll(s.f), s.before);
        QCOMPARE(leftovers(s.f), QStringList());
    }

    // A file not loaded in full still moves to .bak before its new contents
    // take its place, also when the next load completes the save.
    void keptFile_movesToBakWithinTheSave()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->SaveTables();
        const QByteArray residents = f.read("ResidentTable.csv") + "\"1\",\"unclosed\r\n";
        f.write("ResidentTable.csv", residents);
        f.create(); // the residents' file does not load in full
        f.fillOneTerritory("2");
        f.dm->SaveTables();
        QCOMPARE(f.read("ResidentTable.csv.bak"), residents);
        QVERIFY(f.read("ResidentTable.csv") != residents);
        QCOMPARE(leftovers(f), QStringList());
    }

    // A reader without the lock never reads in the middle of a save: it
    // waits for the writer to finish, then reads what it wrote.
    void readerWithoutLock_waitsForASaveInProgress()
    {
        TSavedTwice s;
        const QMap<QString, QByteArray> after = s.wouldWrite();
        for (const QString &name : kAllFiles)
            s.f.write(name + ".saving", after[name]);
        QByteArray record = "Vorrel save\r\n";
        for (const QString &name : kAllFiles)
            record += "file\t" + name.toLatin1() + "\t\r\n";
        s.f.write("Vorrel.commit", record + "end\r\n");
        // The writer finishes its save a moment later.
        QThread *writer = QThread::create([&] {
            QThread::msleep(300);
            for (const QString &name : kAllFiles)
                std::rename(QFile::encodeName(s.f.path(name + ".saving")).constData(), QFile::encodeName(s.f.path(name)).constData());
            QFile::remove(s.f.path("Vorrel.commit"));
        });
        writer->start();
        TdmMain reader(s.f.dir.path());
        reader.Settings().KeepFileUnwritten();
        TLoadOptions options;
        options.HoldsLock = false;
        const QString failure = failureOf([&] { reader.LoadTables(options); });
        writer->wait();
        delete writer;
        QCOMPARE(failure, QString());
        QCOMPARE(reader.kbmTerritory->TotalRowCount(), 2);
        QCOMPARE(reader.kbmResident->TotalRowCount(), 4);
    }

    // A save that never finishes stops the reader with a message, not a
    // read of half one save and half another.
    void readerWithoutLock_givesUpOnASaveThatNeverEnds()
    {
        TSavedTwice s;
        s.f.write("Vorrel.commit", "Vorrel save\r\nend\r\n");
        TdmMain reader(s.f.dir.path());
        reader.Settings().KeepFileUnwritten();
        TLoadOptions options;
        options.HoldsLock = false;
        const QString failure = failureOf([&] { reader.LoadTables(options); });
        QVERIFY2(failure.startsWith("Another Vorrel is saving the table files of "), qPrintable(failure));
        QVERIFY(QFile::exists(s.f.path("Vorrel.commit"))); // the writer's to finish
    }

    // A reader racing a writer that saves again and again always reads the
    // tables of one save: every table carries the same save's mark.
    void readerRacingSaves_readsOneSaveAtATime()
    {
        QTemporaryDir dir;
        QProcess gen;
        gen.start(QStringLiteral(SAVE_CHILD), {"gen", dir.path(), "20000"});
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        QProcess writer;
        writer.start(QStringLiteral(SAVE_CHILD), {"saveloop", dir.path(), "40"});
        QVERIFY(writer.waitForReadyRead(60000));
        int reads = 0;
        while (!writer.waitForFinished(0)) {
            TRecordingNotifier notifier;
            TdmMain reader(dir.path(), &notifier);
            reader.Settings().KeepFileUnwritten();
            TLoadOptions options;
            options.HoldsLock = false;
            options.RenameOldFiles = false;
            QCOMPARE(failureOf([&] { reader.LoadTables(options); }), QString());
            QCOMPARE(notifier.Warnings, QStringList());
            QSet<QByteArray> marks;
            const QList<std::pair<TMemTable *, TField *>> marked = {
                {reader.kbmTerritory, reader.fldTerritoryNotes}, {reader.kbmSearchData, reader.fldSearchDataCity},
                {reader.kbmStreet, reader.fldStreetCity},        {reader.kbmResident, reader.fldResidentFirstName},
                {reader.kbmDoNotCall, reader.fldDoNotCallNotes}};
            for (const auto &[table, field] : marked) {
                table->First();
                marks.insert(field->AsString());
            }
            QVERIFY2(marks.size() == 1, qPrintable(QStringList(QList<QString>(marks.begin(), marks.end())).join(", ")));
            ++reads;
        }
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY(reads > 1);
    }
};

VORREL_TEST_CLASS(SaveAsOneTest)
#include "tst_SaveAsOne.moc"
