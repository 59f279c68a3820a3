// Packages made by the tests, the benchmarks and the fuzz targets: raw Deflate through zlib and one
// ZIP writer (members in order, stored or deflated, no Zip64), whose records a test can bend one
// field at a time. zlib computes the CRCs, so that the reader under test is checked against an
// independent one.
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

struct Member {
    QByteArray name; // as stored in the package
    QByteArray data; // uncompressed content
    bool deflate = true;
    bool utf8Flag = false;
    bool dataDescriptor = false; // zeros in the local header, real values in the central one
    std::int64_t crcDelta = 0;   // added to the recorded CRC
    std::int64_t sizeDelta = 0;  // added to the recorded uncompressed size
    QByteArray rawData{};        // when set, written instead of the compressed data
};

inline void set32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A one-disk package; offsets of the records are returned for tests that bend them afterwards.
struct Package {
    QByteArray bytes;
    std::vector<qsizetype> localOffsets;
    std::vector<qsizetype> centralOffsets;
    qsizetype endOffset = 0;
};

inline Package makeZip(const std::vector<Member>& members, const QByteArray& comment = {}) {
    Package p;
    QByteArray central;
    for (const Member& m : members) {
        const QByteArray payload = !m.rawData.isNull() ? m.rawData : m.deflate ? deflateRaw(m.data) : m.data;
        const std::uint32_t crc = static_cast<std::uint32_t>(zlibCrc(m.data) + m.crcDelta);
        const std::uint32_t size = static_cast<std::uint32_t>(m.data.size() + m.sizeDelta);
        const std::uint16_t flags =
            static_cast<std::uint16_t>((m.utf8Flag ? 0x800 : 0) | (m.dataDescriptor ? 8 : 0));
        const std::uint16_t method = m.deflate ? 8 : 0;
        p.localOffsets.push_back(p.bytes.size());
        QByteArray& b = p.bytes;
        put32(b, 0x04034B50);
        put16(b, 20);
        put16(b, flags);
        put16(b, method);
        put32(b, 0); // time, date
        put32(b, m.dataDescriptor ? 0 : crc);
        put32(b, m.dataDescriptor ? 0 : static_cast<std::uint32_t>(payload.size()));
        put32(b, m.dataDescriptor ? 0 : size);
        put16(b, static_cast<std::uint32_t>(m.name.size()));
        put16(b, 0);
        b += m.name;
        b += payload;
        if (m.dataDescriptor) {
            put32(b, 0x08074B50);
            put32(b, crc);
            put32(b, static_cast<std::uint32_t>(payload.size()));
            put32(b, size);
        }
        p.centralOffsets.push_back(central.size());
        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(payload.size()));
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, static_cast<std::uint32_t>(p.localOffsets.back()));
        central += m.name;
    }
    const qsizetype centralStart = p.bytes.size();
    for (auto& o : p.centralOffsets)
        o += centralStart;
    p.bytes += central;
    p.endOffset = p.bytes.size();
    put32(p.bytes, 0x06054B50);
    put32(p.bytes, 0);
    put16(p.bytes, static_cast<std::uint32_t>(members.size()));
    put16(p.bytes, static_cast<std::uint32_t>(members.size()));
    put32(p.bytes, static_cast<std::uint32_t>(central.size()));
    put32(p.bytes, static_cast<std::uint32_t>(centralStart));
    put16(p.bytes, static_cast<std::uint32_t>(comment.size()));
    p.bytes += comment;
    return p;
}

using ZipMembers = std::vector<std::pair<std::string, QByteArray>>;

// The members in order, each deflated or stored.
inline QByteArray zipPackage(const ZipMembers& members, bool deflated) {
    std::vector<Member> list;
    list.reserve(members.size());
    for (const auto& [name, data] : members)
        list.push_back({QByteArray::fromStdString(name), data, deflated});
    return makeZip(list).bytes;
}

} // namespace norvelk::testsupport
