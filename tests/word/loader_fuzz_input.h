// How the Word load fuzzer turns its input into a package, shared with the test that replays the
// inputs it found. The first byte chooses what the rest is: the whole package, or one part
// (document.xml, styles, numbering, a footer, settings) placed in an otherwise valid package, so
// that the fuzzer reaches the walkers instead of stopping at the ZIP reader.
#pragma once

#include "word/crc32.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace norvelk::word::fuzzing {

inline void put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Stored members only: the fuzzed bytes reach the part readers unchanged.
inline QByteArray storedZip(const std::vector<std::pair<std::string, QByteArray>>& members) {
    QByteArray out, dir;
    for (const auto& [name, data] : members) {
        const std::uint32_t crc = crc32(data.constData(), static_cast<std::size_t>(data.size()));
        const auto offset = static_cast<std::uint32_t>(out.size());
        for (QByteArray* b : {&out, &dir}) {
            const bool central = b == &dir;
            put32(*b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(*b, 20);
            put16(*b, 20), put16(*b, 0), put16(*b, 0), put16(*b, 0), put16(*b, 0x21);
            put32(*b, crc), put32(*b, static_cast<std::uint32_t>(data.size()));
            put32(*b, static_cast<std::uint32_t>(data.size()));
            put16(*b, static_cast<std::uint32_t>(name.size())), put16(*b, 0);
            if (central)
                put16(*b, 0), put16(*b, 0), put16(*b, 0), put32(*b, 0), put32(*b, offset);
            b->append(name.data(), static_cast<qsizetype>(name.size()));
        }
        out.append(data);
    }
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    out.append(dir);
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size())),
        put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(dir.size())), put32(out, dirOffset), put16(out, 0);
    return out;
}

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
    return storedZip({{"word/document.xml", document},
                      {"word/_rels/document.xml.rels", rels},
                      {"word/styles.xml", styles},
                      {"word/numbering.xml", numbering},
                      {"word/footer1.xml", footer},
                      {"word/settings.xml", settings}});
}

} // namespace norvelk::word::fuzzing
