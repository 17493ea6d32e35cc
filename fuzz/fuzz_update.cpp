// Any bytes as the download page of the update check.
#include "FuzzMain.h"
#include "common/uErrors.h"
#include "update/uUpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInit();
    try {
        LatestSiteRelease(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const EVorrelError &) {
    }
    return 0;
}
