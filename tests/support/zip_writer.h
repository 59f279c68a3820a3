// Packages made by the tests, the benchmarks and the fuzz targets: raw Deflate through zlib and a
// plain ZIP container (stored or deflated members in order, no data descriptors, no Zip64). zlib
// computes the CRCs, so that the reader under test is checked against an independent one.
#pragma once

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace norvelk::testsupport {

inline void put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Raw Deflate (no zlib or gzip wrapper); empty when zlib fails.
inline QByteArray deflateRaw(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION,
                             int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return r == Z_STREAM_END ? out : QByteArray();
}

inline std::uint32_t zlibCrc(const QByteArray& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

using ZipMembers = std::vector<std::pair<std::string, QByteArray>>;

// The members in order, each deflated or stored.
inline QByteArray zipPackage(const ZipMembers& members, bool deflated) {
    QByteArray out, central;
    for (const auto& [name, data] : members) {
        const QByteArray packed = deflated ? deflateRaw(data) : data;
        const std::uint32_t method = deflated ? 8 : 0;
        const std::uint32_t crc = zlibCrc(data);
        const auto offset = static_cast<std::uint32_t>(out.size());
        for (QByteArray* b : {&out, &central}) {
            const bool inDirectory = b == &central;
            put32(*b, inDirectory ? 0x02014b50 : 0x04034b50);
            if (inDirectory)
                put16(*b, 20); // version made by
            put16(*b, 20), put16(*b, 0), put16(*b, method), put16(*b, 0), put16(*b, 0x21);
            put32(*b, crc), put32(*b, static_cast<std::uint32_t>(packed.size()));
            put32(*b, static_cast<std::uint32_t>(data.size()));
            put16(*b, static_cast<std::uint32_t>(name.size())), put16(*b, 0);
            if (inDirectory) // comment, disk, attributes, local header offset
                put16(*b, 0), put16(*b, 0), put16(*b, 0), put32(*b, 0), put32(*b, offset);
            b->append(name.data(), static_cast<qsizetype>(name.size()));
        }
        out.append(packed);
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size())),
        put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(central.size())), put32(out, directoryOffset), put16(out, 0);
    return out;
}

} // namespace norvelk::testsupport
