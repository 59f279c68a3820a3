/*
 * Builds a one-disk ZIP archive in memory. copyMember carries an existing member across with its
 * stored bytes and header fields, addMember deflates new contents, and finish appends the central
 * directory and the end record. Each member's local header and data go straight into out_, while
 * its central header collects in directory_ until finish moves it after all data. room checks the
 * combined size and the member count before anything is written, and fail latches failed_, so
 * every later call also returns false. Added members take their time stamp from the first member
 * copied before them, or keep the defaults if none was.
 */
#include "word/package/zip_writer.h"

#include "word/package/crc32.h"

#include <zlib.h>

#include <limits>

namespace norvelk::word {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint16_t kMethodDeflate = 8;
// Version 2.0: Deflate and folders, what every reader of packages understands.
constexpr std::uint16_t kVersionDeflate = 20;

// Little-endian reads, as ZIP stores every header field; the bytes are read unsigned so a high
// byte does not sign-extend into the upper bits.
std::uint16_t u16(const char* p) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
std::uint32_t u32(const char* p) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}
// Little-endian writes; put32 emits the low half first, so 0x04034B50 goes out as the bytes 50 4B
// 03 04.
void put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Raw Deflate (no zlib wrapper), as ZIP stores it; false when zlib fails.
bool deflateRaw(QByteArrayView data, QByteArray& out) {
    z_stream z{};
    // Negative window bits select raw Deflate with no zlib header or checksum; level 9 trades
    // speed for size.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound bounds the output of a single Z_FINISH call, so one deflate call is enough, and
    // the buffer is then trimmed to total_out.
    const uLong bound = deflateBound(&z, static_cast<uLong>(data.size()));
    out.resize(static_cast<qsizetype>(bound));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return r == Z_STREAM_END;
}

// Field values shared by the local and central headers; the defaults suit a freshly deflated
// member: version 2.0, Deflate, no flags, zero time.
struct Record {
    std::uint16_t versionMade = kVersionDeflate;
    std::uint16_t versionNeeded = kVersionDeflate;
    std::uint16_t flags = 0;
    std::uint16_t method = kMethodDeflate;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
};

// The fixed fields from the method on, the same in the local and the central header.
void putCommonFields(QByteArray& b, const Record& r, QByteArrayView name, qsizetype extraLength) {
    put16(b, r.flags);
    put16(b, r.method);
    put16(b, r.time);
    put16(b, r.date);
    put32(b, r.crc);
    put32(b, r.compressedSize);
    put32(b, r.size);
    put16(b, static_cast<std::uint32_t>(name.size()));
    put16(b, static_cast<std::uint32_t>(extraLength));
}

} // namespace

// Returning false lets every caller write `return fail();`.
bool TZipWriter::fail() {
    failed_ = true;
    return false;
}

// The directory is counted as well because finish appends it to out_, so both the member offsets
// and the directory's end stay within 32 bits; members_ below kMaxMembers keeps the count within
// 16 bits.
bool TZipWriter::room(qint64 more) const {
    return qint64(out_.size()) + qint64(directory_.size()) + more <= kMaxOffset && members_ < kMaxMembers;
}

namespace {

// One member: its local header and data go to `out`, its central header to `directory`.
void putMember(QByteArray& out, QByteArray& directory, const Record& r, QByteArrayView name,
               QByteArrayView localExtra, QByteArrayView extra, QByteArrayView comment, QByteArrayView data) {
    // Recorded before the local header is written, so the central header points at its signature.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, kLocalSignature);
    put16(out, r.versionNeeded);
    putCommonFields(out, r, name, localExtra.size());
    out.append(name.data(), name.size());
    out.append(localExtra.data(), localExtra.size());
    out.append(data.data(), data.size());

    put32(directory, kCentralSignature);
    put16(directory, r.versionMade);
    put16(directory, r.versionNeeded);
    putCommonFields(directory, r, name, extra.size());
    put16(directory, static_cast<std::uint32_t>(comment.size()));
    put16(directory, 0); // disk number
    put16(directory, r.internalAttributes);
    put32(directory, r.externalAttributes);
    put32(directory, offset);
    directory.append(name.data(), name.size());
    directory.append(extra.data(), extra.size());
    directory.append(comment.data(), comment.size());
}

} // namespace

bool TZipWriter::copyMember(const TMyDeZip& source, qsizetype index) {
    TMyDeZip::TRawMember m;
    if (failed_ || !source.rawMember(index, m))
        return fail();
    // The fixed central header is 46 bytes and the local one is 30, so 2 * 46 plus the name twice
    // covers both headers; a 10-byte name reserves 112 bytes plus extras, comment and data.
    if (!room(2 * (46 + m.name.size()) + m.localExtra.size() + m.extra.size() + m.comment.size() +
              m.data.size()))
        return fail();
    const char* h = m.central.data();
    Record r;
    r.versionMade = u16(h + 4);
    r.versionNeeded = u16(h + 6);
    // The sizes and CRC go into the local header, so no data descriptor follows the data.
    r.flags = u16(h + 8) & ~kFlagDataDescriptor;
    r.method = u16(h + 10);
    r.time = u16(h + 12);
    r.date = u16(h + 14);
    r.crc = u32(h + 16);
    r.compressedSize = u32(h + 20);
    r.size = u32(h + 24);
    r.internalAttributes = u16(h + 36);
    r.externalAttributes = u32(h + 38);
    // Only the first copied member sets the stamp that later added members reuse.
    if (!stamped_) {
        dosTime_ = r.time;
        dosDate_ = r.date;
        stamped_ = true;
    }
    putMember(out_, directory_, r, m.name, m.localExtra, m.extra, m.comment, m.data);
    ++members_;
    return true;
}

bool TZipWriter::addMember(QByteArrayView name, QByteArrayView contents) {
    // An empty name or one over the reader's limit is refused, and the size must fit the 32-bit
    // size field.
    if (failed_ || name.isEmpty() || name.size() > TMyDeZip::kMaxNameLength ||
        contents.size() > std::numeric_limits<std::uint32_t>::max())
        return fail();
    QByteArray data;
    if (!deflateRaw(contents, data) || !room(2 * (46 + name.size()) + data.size()))
        return fail();
    Record r;
    // Any byte of 0x80 or above sets bit 11, which marks the name as UTF-8.
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            r.flags = kFlagUtf8;
    r.time = dosTime_;
    r.date = dosDate_;
    r.crc = word::crc32(contents.data(), static_cast<std::size_t>(contents.size()));
    r.compressedSize = static_cast<std::uint32_t>(data.size());
    r.size = static_cast<std::uint32_t>(contents.size());
    // A new member has no extra fields in either header and no comment.
    putMember(out_, directory_, r, name, {}, {}, {}, data);
    ++members_;
    return true;
}

bool TZipWriter::finish() {
    // 22 bytes is the end record with an empty comment.
    if (failed_ || !room(22))
        return fail();
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(out_.size());
    out_.append(directory_);
    put32(out_, kEndSignature);
    put16(out_, 0); // this disk
    put16(out_, 0); // the disk where the directory starts
    // The member count on this disk and the total are the same on a single disk.
    put16(out_, static_cast<std::uint32_t>(members_));
    put16(out_, static_cast<std::uint32_t>(members_));
    put32(out_, static_cast<std::uint32_t>(directory_.size()));
    put32(out_, directoryAt);
    put16(out_, 0); // no comment
    directory_.clear();
    return true;
}

} // namespace norvelk::word
