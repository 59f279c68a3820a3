// Builds small DOCX-like packages in memory: stored (uncompressed) ZIP members, so that tests
// can write the XML of each part as text and still go through the real package reader.
#pragma once

#include "word/crc32.h"

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

namespace norvelk::word::testing {

// Members are only collected by add and only written by build, so the same builder can be built
// more than once. Each build recomputes the whole package: all local records with their data
// first, then the central directory, then the end record.
class PackageBuilder {
  public:
    // name as stored in the ZIP ("word/styles.xml").
    PackageBuilder& add(std::string name, QByteArray data, bool corruptCrc = false) {
        members_.push_back({std::move(name), std::move(data), corruptCrc});
        return *this;
    }

    QByteArray build() const {
        QByteArray out, central;
        for (const Member& m : members_) {
            // With corruptCrc the lowest bit is flipped, so the recorded CRC is off from the real
            // one by exactly one. The local and central headers carry that same wrong value.
            const std::uint32_t crc =
                crc32(m.data.constData(), static_cast<std::size_t>(m.data.size())) ^ (m.corruptCrc ? 1u : 0u);
            // Only local records are in out so far, so its size is where this member's local
            // header starts; the central record needs that offset.
            const auto offset = static_cast<std::uint32_t>(out.size());
            put32(out, 0x04034b50);
            // Version needed 20, then flags, method (0 means stored), time and date, all zero.
            // Because the data is stored, the compressed and uncompressed sizes below are both the
            // data size.
            put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
            put32(out, crc), put32(out, m.data.size()), put32(out, m.data.size());
            put16(out, m.name.size()), put16(out, 0);
            out.append(m.name.data(), static_cast<qsizetype>(m.name.size()));
            out.append(m.data);

            put32(central, 0x02014b50);
            // Version made by and version needed, then flags, method, time and date. The next
            // lines hold name length, extra and comment lengths, disk start, internal and external
            // attributes, and finally the local header offset.
            put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0);
            put16(central, 0), put16(central, 0);
            put32(central, crc), put32(central, m.data.size()), put32(central, m.data.size());
            put16(central, m.name.size()), put16(central, 0), put16(central, 0);
            put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
            central.append(m.name.data(), static_cast<qsizetype>(m.name.size()));
        }
        // The central directory follows the last local record directly; the end record points back
        // to it by this offset.
        const auto cdOffset = static_cast<std::uint32_t>(out.size());
        out.append(central);
        put32(out, 0x06054b50);
        // Both disk numbers are zero, then the entry count on this disk and the total count, which
        // are the same here.
        put16(out, 0), put16(out, 0), put16(out, members_.size()), put16(out, members_.size());
        put32(out, central.size()), put32(out, cdOffset), put16(out, 0);
        return out;
    }

  private:
    struct Member {
        std::string name;
        QByteArray data;
        bool corruptCrc;
    };
    // Little-endian and limited to the low 16 bits; for example 0x1234 is written as 0x34, then
    // 0x12.
    static void put16(QByteArray& b, std::size_t v) {
        b.append(char(v & 0xFF)), b.append(char((v >> 8) & 0xFF));
    }
    static void put32(QByteArray& b, std::size_t v) { put16(b, v & 0xFFFF), put16(b, (v >> 16) & 0xFFFF); }
    std::vector<Member> members_;
};

// Wraps body XML in the WordprocessingML root of `root` ("w:styles", "w:hdr", ...).
inline QByteArray wordPart(const char* root, const QByteArray& body) {
    // wordPart("w:styles", body) gives the XML declaration, then <w:styles xmlns:w="...">, then
    // body, then </w:styles>.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<") + root +
           " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + body + "</" + root +
           ">";
}

} // namespace norvelk::word::testing
