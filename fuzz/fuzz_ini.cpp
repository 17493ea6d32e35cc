// Any bytes as Vorrel.ini: read every setting, write, flush, read again.
#include "FuzzMain.h"
#include "common/uErrors.h"
#include "common/uIniFile.h"

#include <QFile>
#include <QTemporaryDir>

// The input becomes Vorrel.ini. Each key is read as a boolean, an integer and a string, and errors
// from the boolean and integer reads are swallowed. A value is then written and flushed, and a
// second storage object reads the rewritten file back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInit();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorrel.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TIniFileStorage ini(path);
    // The last key is in a section that is not among the others.
    for (const char *key : {"frmMain\\RemoveDuplicates", "frmMain\\FilterByName", "frmMain\\ReportPhoneFilter",
                            "frmMain\\NormPos", "Services\\WhitePagesHost", "a\\b"}) {
        try {
            ini.ReadBool(QString::fromLatin1(key), true);
        } catch (const EVorrelError &) {
        }
        try {
            ini.ReadInteger(QString::fromLatin1(key), 0);
        } catch (const EVorrelError &) {
        }
        ini.ReadString(QString::fromLatin1(key));
    }
    ini.WriteString(QStringLiteral("frmMain\\FormVersion"), QStringLiteral("0"));
    ini.Flush();
    TIniFileStorage again(path);
    again.ReadString(QStringLiteral("frmMain\\FormVersion"));
    return 0;
}
