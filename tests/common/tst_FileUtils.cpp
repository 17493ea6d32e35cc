/*
 * Tests file and program-location helpers. WriteFileText, ReadFileText and AppendFileText move raw
 * bytes and raise EVorrelError naming the file when it cannot be opened or created. AppFolder, the
 * version and build-date formatters, BuildTimeStamp and DigitsToInt are checked against the values
 * stamped into the build. DataFolderFor chooses between the program folder and the user folder.
 * Each slot makes its own files in a QTemporaryDir that is removed when the slot returns.
 */
#include "TestMain.h"
#include "common/ExeStamp.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class FileUtilsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so the short month name in the caption date
    // comes out in English whatever the machine's locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void readWrite_keepsAllBytes()
    {
        QTemporaryDir dir;
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString path = dir.filePath(QStringLiteral("bytes.bin"));
        WriteFileText(path, all);
        QCOMPARE(ReadFileText(path), all);
        QFile file(path);
        // The size on disk is checked as well, so no line-ending or encoding conversion may add
        // bytes.
        QCOMPARE(file.size(), qint64(256));
    }

    void writeFileText_replacesLongerFileAndWritesEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.txt"));
        WriteFileText(path, QByteArray(1000, 'x'));
        // The shorter write must truncate the file; overwriting in place would leave the tail of
        // the 1000 x's behind.
        WriteFileText(path, "short");
        QCOMPARE(ReadFileText(path), QByteArray("short"));
        WriteFileText(path, QByteArray());
        QCOMPARE(ReadFileText(path), QByteArray());
        // Writing an empty array leaves an empty file rather than removing it.
        QVERIFY(QFile::exists(path));
    }

    void appendFileText_appendsBehindText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.txt"));
        WriteFileText(path, "tail");
        QByteArray text("head-");
        // AppendFileText appends the file's contents to the array passed in; the file itself is
        // not changed.
        AppendFileText(path, text);
        QCOMPARE(text, QByteArray("head-tail"));
    }

    void unreadableFile_raisesErrorNamingFileAndLeavesTextAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing.html"));
        QByteArray text("kept");
        try {
            AppendFileText(path, text);
            QFAIL("no error raised");
        } catch (const EVorrelError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(path)), qPrintable(e.message()));
            // Requiring more than 22 characters beyond the path means text must follow the fixed
            // prefix, where the system's reason goes.
            QVERIFY2(e.message().size() > path.size() + 22, "the system's reason is missing");
        }
        // On failure the array passed in is left as it was.
        QCOMPARE(text, QByteArray("kept"));
    }

    void uncreatableFile_raisesErrorNamingFile()
    {
        QTemporaryDir dir;
        // The folders on this path do not exist, and WriteFileText must fail rather than create
        // them.
        const QString path = dir.filePath(QStringLiteral("no/such/folder/f.txt"));
        try {
            WriteFileText(path, "x");
            QFAIL("no error raised");
        } catch (const EVorrelError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)), qPrintable(e.message()));
        }
    }

    void appFolder_isExecutableFolderWithoutTrailingSeparator()
    {
        const QString folder = AppFolder();
        QVERIFY(!folder.endsWith(QLatin1Char('/')));
        // AppFolder joined with '/' and the executable's file name must name an existing file, so
        // the folder is the one holding the running program.
        QVERIFY(QFile::exists(folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    }

    void versionTexts_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        // FormatExeVersion fills printf-style %d slots with the program's version parts in order;
        // a pattern with three slots uses only the first three parts.
        QTest::newRow("caption version") << FormatExeVersion(QStringLiteral("v%d.%d.%d")) << QStringLiteral("v0.8.8");
        QTest::newRow("full version") << FormatExeVersion(QStringLiteral("%d.%d.%d.%d")) << QStringLiteral("0.8.8.0");
        // FormatVersion takes the parts explicitly, and %% gives a single percent sign.
        QTest::newRow("percent escape") << FormatVersion(QStringLiteral("%d%%"), {5, 0, 0, 0}) << QStringLiteral("5%");
        // In these patterns mm is the month number, mmm its short name, and nn the minutes.
        QTest::newRow("caption date") << FormatBuildDate(QStringLiteral(" (yyyy-mmm-dd) ")) << QStringLiteral(" (2012-Nov-23) ");
        QTest::newRow("update-check date") << FormatBuildDate(QStringLiteral("yyyy-mm-dd")) << QStringLiteral("2012-11-23");
        QTest::newRow("time of day") << FormatBuildDate(QStringLiteral("hh:nn:ss")) << QStringLiteral("12:10:20");
        // Text in single quotes is copied as it stands, so the quoted mmm is not replaced, while
        // the bare m gives the month without a leading zero.
        QTest::newRow("quoted literal")
            << FormatDateTimePattern(QStringLiteral("d 'mmm' m"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)))
            << QStringLiteral("5 mmm 3");
    }
    void versionTexts()
    {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QCOMPARE(result, expected);
    }

    void buildTimeStamp_hasDosLayout()
    {
        const quint32 stamp = BuildTimeStamp();
        // The DOS layout keeps years since 1980 in the top 7 bits, then 4 bits of month and 5 bits
        // of day, with the time in the low 16 bits.
        QCOMPARE(stamp >> 25, quint32(2012 - 1980));
        QCOMPARE(stamp >> 21 & 0xF, quint32(11));
        QCOMPARE(stamp >> 16 & 0x1F, quint32(23));
        // Decoding the whole stamp must give the same date and time that FormatBuildDate shows.
        QCOMPARE(DosDateTimeToDateTime(stamp), QDateTime(QDate(2012, 11, 23), QTime(12, 10, 20)));
    }

    void digitsToInt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        // DigitsToInt reads only the digits and skips every other character, giving 0 when there
        // are none.
        QTest::newRow("no digits") << QByteArray("abc") << 0;
        QTest::newRow("dotted version") << QByteArray("1.2.3") << 123;
        QTest::newRow("build date") << FormatBuildDate(QStringLiteral("yyyy-mm-dd")).toLatin1() << 20121123;
        QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
        // Leading zeros do not count toward overflow, so these fifteen characters still read as
        // 42.
        QTest::newRow("leading zeros") << QByteArray("000000000000042") << 42;
    }
    void digitsToInt()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        QCOMPARE(DigitsToInt(text), expected);
    }

    void digitsToInt_overflowRaisesConversionError()
    {
        try {
            // The leading letter is dropped and the digits are one past the int maximum, so the
            // error quotes only the digits.
            DigitsToInt("v2147483648");
            QFAIL("no error raised");
        } catch (const EVorrelError &e) {
            QCOMPARE(e.message(), QStringLiteral("'2147483648' is not a valid integer value"));
        }
    }

    // The data stays beside the program where the user may write, never in
    // the folder it is installed into; everything else goes to the user's folder.
    void dataFolder_data()
    {
        QTest::addColumn<QString>("install");    // "app": the program's folder, "link": a link to it
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");   // "app" or "user"
        QTest::newRow("writable, installed elsewhere") << "other" << false << "app";
        QTest::newRow("writable, no install folder") << "" << false << "app";
        QTest::newRow("read-only") << "other" << true << "user";
        QTest::newRow("the install folder") << "app" << false << "user";
        QTest::newRow("the install folder through a link") << "link" << false << "user";
    }
    void dataFolder()
    {
        QFETCH(QString, install);
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        if (readOnly && ::geteuid() == 0)
            QSKIP("root writes into any folder; tst_cli runs the read-only case as another user");
        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("bin"));
        const QString user = dir.filePath(QStringLiteral("home/.local/share/Vorrel"));
        QVERIFY(QDir().mkpath(app));
        // The link points at the program folder, so DataFolderFor has to resolve links before
        // comparing it with the install folder.
        QVERIFY(QFile::link(app, dir.filePath(QStringLiteral("link"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
        if (readOnly)
            QVERIFY(QFile::setPermissions(app, QFile::ReadOwner | QFile::ExeOwner));
        const QString installFolder = install == "app" ? app : install.isEmpty() ? QString() : dir.filePath(install);
        const QString result = DataFolderFor(app, installFolder, user);
        // Write permission is restored before the comparison, so a failing QCOMPARE, which returns
        // at once, still leaves the folder as it was made.
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result, expected == "app" ? app : user);
    }
};

VORREL_TEST_CLASS(FileUtilsTest)
#include "tst_FileUtils.moc"
