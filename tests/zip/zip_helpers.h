// Builders for the ZIP and Deflate tests: raw Deflate through zlib, hand-made bit streams for the
// malformed cases, and a small ZIP writer whose records can be bent one field at a time.
#pragma once

#include "support/zip_writer.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ziptest {

using norvelk::testsupport::deflateRaw;
using norvelk::testsupport::put16;
using norvelk::testsupport::put32;
using norvelk::testsupport::zlibCrc;

// WordprocessingML-like text with Russian words, deterministic for a seed.
inline QByteArray sampleDocumentXml(std::size_t approxBytes, unsigned seed = 1) {
    static const char* const words[] = {
        "исследование", "работы",  "методика", "результаты", "анализ",
        "система",      "в",       "и",        "на",         "для",
        "разработка",   "модели",  "данных",   "выпускной",  "квалификационной",
        "2024",         "таблица", "рисунок",  "глава",      "ГОСТ"};
    // std::mt19937 is fully specified by the standard, so a given seed yields the same text on
    // every platform.
    std::mt19937 rng(seed);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document><w:body>";
    // The size is checked only between paragraphs, so the result overshoots approxBytes by up to
    // one paragraph. The count is in bytes, and each Cyrillic letter takes two.
    while (s.size() < approxBytes) {
        s += "<w:p w:rsidR=\"00A1";
        s += std::to_string(rng() % 10000);
        s += "\"><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"28\"/></w:rPr><w:t "
             "xml:space=\"preserve\">";
        // Each paragraph gets between 5 and 34 words.
        const unsigned n = 5 + rng() % 30;
        for (unsigned i = 0; i < n; ++i) {
            s += words[rng() % (sizeof words / sizeof *words)];
            s += ' ';
        }
        s += "</w:t></w:r></w:p>";
    }
    s += "</w:body></w:document>";
    return QByteArray::fromStdString(s);
}

// Each byte is the low eight bits of one generator draw, so the output is repeatable for a seed.
inline QByteArray randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    QByteArray b(static_cast<qsizetype>(n), '\0');
    for (auto& c : b)
        c = static_cast<char>(rng());
    return b;
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
class BitWriter {
  public:
    // Writes value least significant bit first, the order Deflate uses for header fields and extra
    // bits.
    BitWriter& bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            bit((value >> i) & 1);
        return *this;
    }
    // Writes value most significant bit first; for example code(0b110, 3) emits 1, 1, 0.
    BitWriter& code(std::uint32_t value, unsigned length) {
        for (unsigned i = length; i-- > 0;)
            bit((value >> i) & 1);
        return *this;
    }
    // A symbol of the fixed literal/length code (RFC 1951, 3.2.6).
    BitWriter& fixedLit(unsigned sym) {
        // Symbols 0..143 get eight-bit codes from 0x30, so 'A' (65) becomes 0x71. Symbols 144..255
        // get nine bits from 0x190, 256..279 get seven bits from 0, so end of block is seven zero
        // bits, and 280..287 get eight bits from 0xC0.
        if (sym < 144)
            return code(0x30 + sym, 8);
        if (sym < 256)
            return code(0x190 + sym - 144, 9);
        if (sym < 280)
            return code(sym - 256, 7);
        return code(0xC0 + sym - 280, 8);
    }
    BitWriter& fixedDist(unsigned sym) { return code(sym, 5); }
    // Pads the current byte with zero bits, as a stored block needs before its length fields. It
    // does nothing when already on a byte boundary.
    BitWriter& align() {
        while (used_ != 0)
            bit(0);
        return *this;
    }
    BitWriter& byte(std::uint8_t b) { return bits(b, 8); }
    // A partly filled last byte is included, with its unused high bits zero.
    QByteArray bytes() const {
        return QByteArray(reinterpret_cast<const char*>(data_.data()), static_cast<qsizetype>(data_.size()));
    }

  private:
    // A new byte is started whenever used_ has wrapped to zero, and bits fill each byte from bit 0
    // upward.
    void bit(unsigned b) {
        if (used_ == 0)
            data_.push_back(0);
        data_.back() = static_cast<std::uint8_t>(data_.back() | (b << used_));
        used_ = (used_ + 1) & 7;
    }
    std::vector<std::uint8_t> data_;
    unsigned used_ = 0;
};

struct Member {
    QByteArray name; // as stored in the package
    QByteArray data; // uncompressed content
    // Selects method 8 with zlib's raw Deflate; false stores the data unchanged as method 0.
    bool deflate = true;
    bool utf8Flag = false;
    bool dataDescriptor = false; // zeros in the local header, real values in the central one
    std::int64_t crcDelta = 0;   // added to the recorded CRC
    std::int64_t sizeDelta = 0;  // added to the recorded uncompressed size
    QByteArray rawData;          // when set, written instead of the compressed data
};

// Overwrites four bytes already in the array, little-endian; it does not grow the array.
inline void set32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A one-disk package; offsets of the records are returned for tests that bend them afterwards.
struct Package {
    QByteArray bytes;
    // Start of each member's local header, in member order.
    std::vector<qsizetype> localOffsets;
    // Absolute positions of the central records, in member order.
    std::vector<qsizetype> centralOffsets;
    qsizetype endOffset = 0;
};

inline Package makeZip(const std::vector<Member>& members, const QByteArray& comment = {}) {
    Package p;
    QByteArray central;
    for (const Member& m : members) {
        // rawData wins whenever it is non-null, even if it is empty; a default-constructed
        // QByteArray is null and falls through to the deflated or stored data.
        const QByteArray payload = !m.rawData.isNull() ? m.rawData : m.deflate ? deflateRaw(m.data) : m.data;
        // The delta is added modulo 2^32; for example, a delta of -1 on a CRC of 0 records
        // 0xFFFFFFFF.
        const std::uint32_t crc = static_cast<std::uint32_t>(zlibCrc(m.data) + m.crcDelta);
        const std::uint32_t size = static_cast<std::uint32_t>(m.data.size() + m.sizeDelta);
        const std::uint16_t flags =
            static_cast<std::uint16_t>((m.utf8Flag ? 0x800 : 0) | (m.dataDescriptor ? 8 : 0));
        // The method follows deflate even when rawData replaces the payload, so rawData is read as
        // Deflate data unless deflate is false.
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
            // The descriptor carries its signature, then the CRC, compressed size and uncompressed
            // size that the local header left as zeros.
            put32(b, 0x08074B50);
            put32(b, crc);
            put32(b, static_cast<std::uint32_t>(payload.size()));
            put32(b, size);
        }
        // This is first relative to the central buffer; it is made absolute once the local
        // records' total length is known.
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
        // The offset of this member's local header, just pushed above.
        put32(central, static_cast<std::uint32_t>(p.localOffsets.back()));
        central += m.name;
    }
    const qsizetype centralStart = p.bytes.size();
    for (auto& o : p.centralOffsets)
        o += centralStart;
    p.bytes += central;
    p.endOffset = p.bytes.size();
    put32(p.bytes, 0x06054B50);
    // One 32-bit zero covers both sixteen-bit disk numbers.
    put32(p.bytes, 0);
    put16(p.bytes, static_cast<std::uint32_t>(members.size()));
    put16(p.bytes, static_cast<std::uint32_t>(members.size()));
    put32(p.bytes, static_cast<std::uint32_t>(central.size()));
    put32(p.bytes, static_cast<std::uint32_t>(centralStart));
    // The comment length, with the comment bytes appended right after it as the last bytes of the
    // package.
    put16(p.bytes, static_cast<std::uint32_t>(comment.size()));
    p.bytes += comment;
    return p;
}

} // namespace ziptest
