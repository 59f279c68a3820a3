// Walks every tag of an arbitrary part, reading attributes, text and skipping elements the
// way the package walkers do, so that every path of the parser sees hostile bytes.
#include "word/xml_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loaders append zero bytes after a part; the parser relies on the first of them.
    QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    buffer.append(4, '\0');
    norvelk::word::TXMLParcer p(buffer);
    QByteArray value;
    QString text;
    int tags = 0;
    while (p.next()) {
        ++tags;
        for (const char* attr : {"w:val", "r:id", "val", "a", "xml:space"})
            p.getAttribute(attr, value);
        p.readText(text);
        // Skip every fifth start tag so that skipElement's depth tracking is exercised too.
        if (p.isStart() && !p.isEnd() && tags % 5 == 0)
            p.skipElement();
    }
    volatile int open = p.openCount();
    (void)open;
    return 0;
}
