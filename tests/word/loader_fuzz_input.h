// How the Word load fuzzer turns its input into a package, shared with the test that replays the
// inputs it found. The first byte chooses what the rest is: the whole package, or one part
// (document.xml, styles, numbering, a footer, settings) placed in an otherwise valid package, so
// that the fuzzer reaches the walkers instead of stopping at the ZIP reader.
#pragma once

#include "support/zip_writer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace norvelk::word::fuzzing {

inline QByteArray packageFromFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const int mode = data[0] % 6;
    if (mode == 0)
        return rest;
    const QByteArray w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    QByteArray document = "<w:document " + w +
                          "><w:body><w:p><w:r><w:t>Введение</w:t></w:r></w:p><w:sectPr>"
                          "<w:footerReference w:type=\"default\" r:id=\"rId4\"/><w:pgSz w:w=\"11906\" "
                          "w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    QByteArray styles = "<w:styles " + w + "><w:docDefaults/></w:styles>";
    QByteArray numbering = "<w:numbering " + w + "/>";
    QByteArray footer = "<w:ftr " + w + "><w:p/></w:ftr>";
    QByteArray settings = "<w:settings " + w + "/>";
    QByteArray* fuzzed[] = {nullptr, &document, &styles, &numbering, &footer, &settings};
    *fuzzed[mode] = rest;
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId4\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "footer\" Target=\"footer1.xml\"/></Relationships>";
    return testsupport::zipPackage({{"word/document.xml", document},
                                    {"word/_rels/document.xml.rels", rels},
                                    {"word/styles.xml", styles},
                                    {"word/numbering.xml", numbering},
                                    {"word/footer1.xml", footer},
                                    {"word/settings.xml", settings}},
                                   false);
}

} // namespace norvelk::word::fuzzing
