// Opens any bytes as a package and extracts every member it lists.
#include "word/package/zip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    norvelk::word::TMyDeZip zip;
    if (!zip.openBuffer(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))))
        return 0;
    for (qsizetype i = 0; i < zip.count(); ++i) {
        QByteArray member;
        zip.extract(zip.name(i), member);
        zip.memberSize(zip.name(i));
    }
    return 0;
}
