// Reader of the ZIP package that holds a DOCX document.
//
// The whole file is read into memory once; the central directory is indexed by member name, and
// any member is then handed out as bytes, inflated and checked against its CRC-32. One disk,
// stored or deflated members, no encryption, no Zip64. Nothing is written here; TZipWriter
// (zip_writer.h) makes a new package from this one's members as they are stored.
//
// Member names are kept as the package spells them but with "/" turned into "\"
// ("word\document.xml"); look-up ignores letter case, and with duplicate names the first entry
// of the directory wins.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace norvelk::word {

class TDeflateDecoder;

class TMyDeZip {
  public:
    // Longest member name accepted in the directory; a longer one makes the whole directory
    // unreadable. Package part names are short paths, and 600 bytes leaves room for deep folders.
    static constexpr int kMaxNameLength = 600;
    // Largest file accepted: without Zip64 every offset is 32-bit, so a readable package cannot
    // extend past 4 GiB plus its end record (22 bytes) and the longest comment (65535 bytes).
    static constexpr qint64 kMaxFileSize = (qint64(1) << 32) + 22 + 65535;
    // Deflate produces at most 258 bytes for two bits (RFC 1951: a length code of 258 and a
    // distance code, each one bit long), so no member can expand more than 1032 times.
    static constexpr std::uint64_t kMaxDeflateRatio = 1032;

    TMyDeZip();
    ~TMyDeZip();
    TMyDeZip(const TMyDeZip&) = delete;
    TMyDeZip& operator=(const TMyDeZip&) = delete;

    // Reads the file and its directory; false if it cannot be read or is not a readable package.
    bool open(const QString& path);
    // The same for a package already in memory.
    bool openBuffer(QByteArray bytes);

    // Puts the member's uncompressed bytes into `stream` (replacing what it held). False, with
    // `stream` empty, when the member is missing or cannot be decoded or checked. `spare` bytes of
    // capacity are kept past the data, so that a caller appending a small tail (the XML reader's
    // zero padding) does not copy a part of several megabytes once more. A member whose recorded
    // size exceeds `maxSize` fails before a byte of it is inflated.
    bool extract(const QString& name, QByteArray& stream, qsizetype spare = 0,
                 std::uint64_t maxSize = std::numeric_limits<std::uint32_t>::max());

    // The uncompressed size recorded in the member's local header (for a member written with a
    // data descriptor, which leaves zeros there, the central header's), or -1 when the name is
    // missing or the local header is not there. A recorded size beyond the int32 range reads as
    // INT32_MAX, so it still exceeds any limit.
    std::int32_t memberSize(const QString& name) const;

    // A member as it is stored: its directory record and its compressed bytes, for a copy that
    // is not inflated and deflated again. The views point into the package's bytes and stay
    // valid until the next open, clear or destruction.
    struct TRawMember {
        QByteArrayView name;       // as the directory spells it, "/" and all
        QByteArrayView central;    // the fixed part of the central directory header
        QByteArrayView extra;      // the central header's extra field
        QByteArrayView localExtra; // the local header's extra field
        QByteArrayView comment;    // the member's comment
        QByteArrayView data;       // the compressed bytes
    };
    // False when the member's records or data do not lie inside the file, or when the member is
    // one a copy cannot carry as it is (encrypted, or with Zip64 sizes or offsets).
    bool rawMember(qsizetype index, TRawMember& member) const;

    // Forgets the directory (the file's bytes stay until the next open or destruction).
    void clear();

    // The directory in its own order.
    qsizetype count() const { return static_cast<qsizetype>(entries.size()); }
    const QString& name(qsizetype index) const { return entries[static_cast<std::size_t>(index)].name; }

    qint64 fileSize = 0;
    qint64 endRecord = -1;

  private:
    struct TEntry {
        QString name;
        std::array<std::uint8_t, 46> header; // the fixed part of the central directory header
        qint64 at = 0;                       // where that header begins in the file
    };

    bool findEndRecord();
    bool readDirectory();
    const TEntry* find(const QString& name) const;
    qint64 localHeader(const TEntry& entry) const;

    QByteArray buffer;
    std::vector<TEntry> entries;
    QHash<QString, std::size_t> index; // case-folded name -> first entry with it
    std::unique_ptr<TDeflateDecoder> decoder;
};

} // namespace norvelk::word
