// Any bytes as a report template and its values: filling the bands piece by
// piece must give exactly what replacing each placeholder in turn gives.
#include "FuzzMain.h"
#include "reports/uTerritoryReport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInit();
    // The input is the template, then values, separated by bytes 0x1E.
    const QByteArrayList parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\x1e');
    QByteArray page = parts.value(0);
    QByteArray street = CutBand(page, "{%StreetBand%}", "{%/StreetBand%}");
    const QByteArray contact = CutBand(street, "{%ContactBand%}", "{%/ContactBand%}");
    // One value for each placeholder of the band with the most.
    constexpr int kValues = 16;
    QByteArrayList values;
    for (int i = 0; i < kValues; ++i)
        values << parts.value(1 + i);
    const QByteArray *v[kValues];
    for (int i = 0; i < kValues; ++i)
        v[i] = &values[i];
    for (const auto &[band, placeholders] :
         {std::pair{contact, ContactPlaceholders()}, std::pair{street, StreetPlaceholders()}, std::pair{page, PagePlaceholders()}}) {
        if (placeholders.size() > kValues)
            std::abort();
        QByteArray fast, slow;
        FillBand(CompileBand(band, placeholders, true), v, fast);
        FillBand(CompileBand(band, placeholders, false), v, slow);
        if (fast != slow)
            std::abort();
    }
    return 0;
}
