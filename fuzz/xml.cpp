// Walks every tag of an arbitrary part, reading attributes, text and skipping elements the
// way the package walkers do, so that every path of the parser sees hostile bytes; then hands the
// same bytes to each package-part reader, which must end in success or failure, never a crash.
#include "word/model/numbering.h"
#include "word/model/word_document.h"
#include "word/package/xml_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

void walk(const QByteArray& buffer) {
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
}

void parts(const QByteArray& buffer) {
    using namespace norvelk::word;
    TWordDocument doc;
    doc.readRelationships(buffer);
    doc.readTheme(buffer);
    doc.readSettings(buffer);
    doc.readStyles(&buffer);
    FOOTER_DATA footer;
    footer.type = "footer";
    doc.analyseHeaderFooter(buffer, footer);
    if (doc.readNumbering(buffer)) {
        doc.linkNumberingCopies();
        for (const NUMBERING_ATTR& n : doc.numbering.nums)
            for (int level = 0; level < 3; ++level)
                doc.numberingLabel(n.numId, level);
    }
    resetThemeColors();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loaders append zero bytes after a part; the parser relies on the first of them.
    QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    buffer.append(4, '\0');
    walk(buffer);
    parts(buffer);
    return 0;
}
