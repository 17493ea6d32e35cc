/*
 * Tests TIniFileStorage. It loads an INI file when constructed, answers reads from memory using
 * keys written as section\name, and on Flush merges the keys its setters changed into the file as
 * it then stands on disk. Lookups ignore case and surrounding spaces, lines before any section are
 * ignored, and comments do not survive a rewrite. A value that does not convert reads as the
 * default and is passed once per key to the callback set with SetBadValueReporter. A read-only
 * file is loaded but never written, and Flush returns false when it writes nothing or the write
 * fails.
 */
#include "TestMain.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class IniFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readingRules_trimSkipAndIgnoreCase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Vorrel.ini");
        // Lines end in either CRLF or a bare LF, and the section header has spaces both inside and
        // outside its brackets.
        WriteFileText(path, "stray=before any section\r\n"
                            "  [ frmMain ]  \r\n"
                            "; a comment\r\n"
                            "\r\n"
                            "  FilterByName =  yes  \r\n"
                            "ReportPhoneFilter=\n"
                            "Unknown=kept\r\n"
                            "[SearchEngines]\r\n"
                            "WhitePages.com (Beta)=0\r\n");
        TIniFileStorage ini(path);
        QVERIFY(!ini.ReadOnly());
        // Section and key match regardless of case, and the value is trimmed before it is read as
        // a boolean.
        QVERIFY(ini.ReadBool("FRMMAIN\\filterbyname", false));
        QCOMPARE(ini.ReadInteger("frmMain\\ReportPhoneFilter", 7), 0); // empty reads as 0
        QCOMPARE(ini.ReadInteger("frmMain\\Absent", 7), 7);
        // Key names with dots, spaces and parentheses are kept as they stand, and the value 0
        // reads as false.
        QVERIFY(!ini.ReadBool("SearchEngines\\WhitePages.com (Beta)", true));
        // The stray line came before any section, so it is not found even under an empty section
        // name.
        QVERIFY(!ini.ValueExists("\\stray"));
        QVERIFY(!ini.ValueExists("frmMain\\Absent")); // reading adds nothing
    }

    void booleans_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        // Any nonzero whole number, negative ones included, reads as true, as do TRUE, yes and Y
        // in any case.
        for (const char *t : {"TRUE", "yes", "Y", "1", "-3", "true"})
            QTest::newRow(t) << QString(t) << true;
        for (const char *f : {"FALSE", "no", "n", "0", ""})
            QTest::newRow(*f ? f : "empty") << QString(f) << false;
    }
    void booleans()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vorrel.ini");
        WriteFileText(path, "[s]\r\nk=" + value.toLatin1() + "\r\n");
        TIniFileStorage ini(path);
        // The default passed is the opposite of the expected result, so falling back to it would
        // fail the check.
        QCOMPARE(ini.ReadBool("s\\k", !expected), expected);
    }

    // A value that does not convert reads as the default and is reported
    // once per key, naming the key, the value and the file; an empty value
    // still reads as 0/false.
    void badValues_readAsDefaultAndReportedOnce_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<QString>("expected"); // the value read, then what the report says of it
        // Each expected string is the value read, a colon, then the words the report puts after
        // "which is"; nothing after the colon means no report.
        QTest::newRow("bool") << QByteArray("maybe") << true << "1:neither TRUE, FALSE nor a whole number; the default TRUE";
        QTest::newRow("integer with letters") << QByteArray("2x") << false << "7:not a whole number; the default 7";
        QTest::newRow("integer as a word") << QByteArray("four") << false << "7:not a whole number; the default 7";
        // A number beyond the int range also counts as not a whole number.
        QTest::newRow("integer out of range") << QByteArray("99999999999") << false << "7:not a whole number; the default 7";
        // Spaces around a number are trimmed, so it reads without a report.
        QTest::newRow("integer, spaces around") << QByteArray(" 12 ") << false << "12:";
        QTest::newRow("empty integer") << QByteArray("") << false << "0:";
        // A boolean read accepts whole numbers, so 0 is false without a report.
        QTest::newRow("bool as a number") << QByteArray("0") << true << "0:";
    }
    void badValues_readAsDefaultAndReportedOnce()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, asBool);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vorrel.ini");
        // Two keys hold the same value, showing the once-only rule is kept per key and not per
        // value.
        WriteFileText(path, "[s]\r\nk=" + value + "\r\nother=" + value + "\r\n");
        TIniFileStorage ini(path);
        QStringList reports;
        ini.SetBadValueReporter([&](const QString &text) { reports.append(text); });
        auto read = [&](const QString &key) {
            // ReadBool's result is turned into 0 or 1 so both kinds of read compare as numbers.
            return asBool ? int(ini.ReadBool(key, true)) : ini.ReadInteger(key, 7);
        };
        const QString readValue = expected.section(':', 0, 0);
        const QString said = expected.section(':', 1);
        QCOMPARE(QString::number(read("s\\k")), readValue);
        QCOMPARE(QString::number(read("S\\K")), readValue); // the same key: not told again
        if (said.isEmpty()) {
            QCOMPARE(reports, QStringList());
            return;
        }
        // The report gives the path with native separators and the value trimmed.
        const QString report = QStringLiteral("k in [s] of %1 is '%2', which is %3 is used.")
                                   .arg(QDir::toNativeSeparators(path), QString::fromLatin1(value.trimmed()), said);
        QCOMPARE(reports, QStringList{report});
        (void)read("s\\other");
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports[1].startsWith("other in [s] of "));
    }

    void flush_keepsOrderAndUnknownKeysAndDropsComments()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/Vorrel.ini");
        QDir().mkpath(dir.filePath("sub"));
        WriteFileText(path, "[frmMain]\r\n; note\r\nFilterByName=TRUE\r\nOther=x\r\n[Mine]\r\na=1\r\n");
        TIniFileStorage ini(path);
        // A write through a differently cased key changes the existing line and keeps the file's
        // spelling of the name.
        ini.WriteBool("frmMain\\filterbyname", false);
        // A new key goes after the last key of its section, a new section goes at the end, and
        // every section is followed by a blank line.
        ini.WriteInteger("frmMain\\ReportPhoneFilter", 2);
        ini.WriteBool("SearchEngines\\Addresses.com", true);
        QVERIFY(ini.Flush());
        QCOMPARE(ReadFileText(path), QByteArray("[frmMain]\r\nFilterByName=FALSE\r\nOther=x\r\nReportPhoneFilter=2\r\n\r\n"
                                                "[Mine]\r\na=1\r\n\r\n"
                                                "[SearchEngines]\r\nAddresses.com=TRUE\r\n\r\n"));
    }

    // A flush writes the keys this run changed into the file as it is on
    // disk then: keys edited outside meanwhile stay; with nothing changed
    // (a setter given the value it had) nothing is written at all.
    void flush_writesOnlyChangedKeysIntoTheFileAsItIsNow_data()
    {
        QTest::addColumn<bool>("changeHere");
        QTest::newRow("a key changed here") << true;
        QTest::newRow("nothing changed here") << false;
    }
    void flush_writesOnlyChangedKeysIntoTheFileAsItIsNow()
    {
        QFETCH(bool, changeHere);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vorrel.ini");
        WriteFileText(path, "[frmMain]\r\nFilterByName=FALSE\r\nNormPos=1,2,3,4\r\n\r\n"
                            "[Services]\r\nWhitePagesHost=a.test\r\n\r\n");
        TIniFileStorage ini(path);
        const QByteArray outside = "[frmMain]\r\nFilterByName=FALSE\r\nNormPos=1,2,3,4\r\nRemoveDuplicates=FALSE\r\n\r\n"
                                   "[Services]\r\nWhitePagesHost=b.test:8080\r\n\r\n[Mine]\r\nx=1\r\n\r\n";
        // The file is changed outside the store after the store loaded it.
        WriteFileText(path, outside);
        ini.WriteBool("frmMain\\FilterByName", false); // what it was: no change
        // Setting NormPos to the value it already holds is no change either.
        ini.WriteString("frmMain\\NormPos", "1,2,3,4");
        if (changeHere) {
            ini.WriteBool("frmMain\\FilterByName", true);
            ini.WriteInteger("frmMain\\ReportPhoneFilter", 1);
        }
        // Flush returns whether it wrote anything.
        QCOMPARE(ini.Flush(), changeHere);
        if (!changeHere) {
            QCOMPARE(ReadFileText(path), outside);
            return;
        }
        // Only FilterByName and ReportPhoneFilter come from this store; RemoveDuplicates, the new
        // host and [Mine] survive from the outside edit.
        QCOMPARE(ReadFileText(path), QByteArray("[frmMain]\r\nFilterByName=TRUE\r\nNormPos=1,2,3,4\r\nRemoveDuplicates=FALSE\r\n"
                                                "ReportPhoneFilter=1\r\n\r\n"
                                                "[Services]\r\nWhitePagesHost=b.test:8080\r\n\r\n[Mine]\r\nx=1\r\n\r\n"));
        // the store now reads what the file holds
        QCOMPARE(ini.ReadString("Services\\WhitePagesHost"), QStringLiteral("b.test:8080"));
        QVERIFY(!ini.Flush()); // written once: nothing left to write
    }

    void flush_createsMissingFolderAndFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new/folder/Vorrel.ini");
        TIniFileStorage ini(path);
        ini.WriteString("a\\b", "c");
        // Flush creates the missing folders as well as the file.
        QVERIFY(ini.Flush());
        QCOMPARE(ReadFileText(path), QByteArray("[a]\r\nb=c\r\n\r\n"));
    }

    void readOnlyFile_isReadButNeverChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Vorrel.ini");
        WriteFileText(path, "[s]\r\nk=1\r\n");
        // Only read bits remain, so the store opens the file as read-only.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        TIniFileStorage ini(path);
        QVERIFY(ini.ReadOnly());
        QCOMPARE(ini.ReadInteger("s\\k", 0), 1);
        // A write to a read-only store is dropped, so the next read still gives the file's value.
        ini.WriteInteger("s\\k", 2);
        QCOMPARE(ini.ReadInteger("s\\k", 0), 1);
        QVERIFY(!ini.Flush());
        QCOMPARE(ReadFileText(path), QByteArray("[s]\r\nk=1\r\n"));
    }

    void writeFailure_isIgnored()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Vorrel.ini")); // a folder in the file's place
        TIniFileStorage ini(dir.filePath("Vorrel.ini"));
        ini.WriteString("a\\b", "c");
        // The failed write throws nothing; Flush just returns false.
        QVERIFY(!ini.Flush());
    }
};

VORREL_TEST_CLASS(IniFileTest)
#include "tst_IniFile.moc"
