// Any bytes as any of the six table files (the first byte picks the table).
#include "FuzzMain.h"
#include "common/uErrors.h"
#include "tableengine/uCSVStreamFormat.h"
#include "database/uMainDM.h"

#include <QBuffer>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInit();
    static QTemporaryDir dir;
    static TdmMain dm(dir.path());
    if (size == 0)
        return 0;
    const QList<TdmMain::TTableFile> tables = dm.OriginalTableFiles();
    TMemTable &table = *tables[data[0] % tables.size()].Table;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    buffer.open(QIODevice::ReadOnly);
    table.Open();
    table.EmptyTable();
    try {
        TCSVStreamFormat::LoadFromDevice(table, buffer, QStringLiteral("fuzz.csv"));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TCSVStreamFormat::SaveToDevice(table, out); // what loaded can be written
    } catch (const EVorrelError &) {
    }
    return 0;
}
