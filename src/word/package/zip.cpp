#include "word/package/zip.h"

#include "word/package/crc32.h"
#include "word/package/deflate.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace norvelk::word {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// Data starting with this tag is a strong-encryption decryption header (ZIP application note,
// 7.2.4): such a member cannot be read here.
constexpr std::uint16_t kEncryptionHeaderTag = 0x0017;

std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Code page 866 (DOS Cyrillic), the name encoding of archivers that predate the UTF-8 flag.
constexpr char16_t kCp866High[128] = {
    u'А', u'Б', u'В', u'Г', u'Д', u'Е', u'Ж', u'З', u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О', u'П',
    u'Р', u'С', u'Т', u'У', u'Ф', u'Х', u'Ц', u'Ч', u'Ш', u'Щ', u'Ъ', u'Ы', u'Ь', u'Э', u'Ю', u'Я',
    u'а', u'б', u'в', u'г', u'д', u'е', u'ж', u'з', u'и', u'й', u'к', u'л', u'м', u'н', u'о', u'п',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'р', u'с', u'т', u'у', u'ф', u'х', u'ц', u'ч', u'ш', u'щ', u'ъ', u'ы', u'ь', u'э', u'ю', u'я',
    u'Ё', u'ё', u'Є', u'є', u'Ї', u'ї', u'Ў', u'ў', u'°', u'∙', u'·', u'√', u'№', u'¤', u'■', u'\u00A0'};

QString decodeName(const std::uint8_t* p, qsizetype length, bool utf8) {
    if (utf8)
        return QString::fromUtf8(reinterpret_cast<const char*>(p), length);
    QString s(length, Qt::Uninitialized);
    QChar* d = s.data();
    for (qsizetype i = 0; i < length; ++i)
        d[i] = p[i] < 0x80 ? QChar(p[i]) : QChar(kCp866High[p[i] - 0x80]);
    return s;
}

} // namespace

TMyDeZip::TMyDeZip() = default;
TMyDeZip::~TMyDeZip() = default;

bool TMyDeZip::open(const QString& path) {
    buffer.clear();
    fileSize = 0;
    endRecord = -1;
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    if (length < 0 || length > kMaxFileSize)
        return false;
    QByteArray bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    qint64 got = 0;
    while (got < length) {
        const qint64 n = file.read(bytes.data() + got, length - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return openBuffer(std::move(bytes));
}

bool TMyDeZip::openBuffer(QByteArray bytes) {
    clear();
    buffer = std::move(bytes);
    fileSize = buffer.size();
    endRecord = -1;
    if (findEndRecord() && readDirectory())
        return true;
    clear();
    return false;
}

void TMyDeZip::clear() {
    entries.clear();
    index.clear();
}

// The last signature wins, searched backwards from the latest place a whole record fits. Position
// 0 is never examined: a package cannot consist of its end record alone.
bool TMyDeZip::findEndRecord() {
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.constData());
    for (qint64 pos = fileSize - kEndRecordSize; pos >= 1; --pos) {
        if (data[pos] == 0x50 && u32(data + pos) == kEndSignature) {
            endRecord = pos;
            return true;
        }
    }
    return false;
}

bool TMyDeZip::readDirectory() {
    clear();
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.constData());
    const std::uint8_t* end = data + endRecord;
    const unsigned count = u16(end + 8);
    qint64 pos = u32(end + 16);
    entries.reserve(std::min<std::size_t>(count, static_cast<std::size_t>(fileSize / kCentralHeaderSize)));
    for (unsigned i = 0; i < count; ++i) {
        if (pos > fileSize - kCentralHeaderSize)
            return false;
        const std::uint8_t* h = data + pos;
        const qint64 nameLength = u16(h + 28);
        if (u32(h) != kCentralSignature || nameLength > kMaxNameLength)
            return false;
        if (nameLength > fileSize - pos - kCentralHeaderSize)
            return false;
        TEntry entry;
        entry.name = decodeName(h + kCentralHeaderSize, nameLength, (u16(h + 8) & kFlagUtf8) != 0);
        entry.name.replace(QLatin1Char('/'), QLatin1Char('\\'));
        std::copy(h, h + kCentralHeaderSize, entry.header.begin());
        entry.at = pos;
        entries.push_back(std::move(entry));
        pos += kCentralHeaderSize + nameLength + u16(h + 30) + u16(h + 32);
        if (pos >= fileSize)
            return false;
    }
    // The first of equal names wins, as a search of the directory from its start would find.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const QString key = entries[i].name.toCaseFolded(); !index.contains(key))
            index.insert(key, i);
    return true;
}

const TMyDeZip::TEntry* TMyDeZip::find(const QString& name) const {
    const auto it = index.constFind(name.toCaseFolded());
    return it == index.cend() ? nullptr : &entries[it.value()];
}

// Position of the member's local header, or -1 when it is not inside the file or not signed.
qint64 TMyDeZip::localHeader(const TEntry& entry) const {
    const qint64 pos = u32(entry.header.data() + 42);
    if (pos > fileSize - kLocalHeaderSize)
        return -1;
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.constData());
    return u32(data + pos) == kLocalSignature ? pos : -1;
}

std::int32_t TMyDeZip::memberSize(const QString& name) const {
    const TEntry* entry = find(name);
    if (!entry)
        return -1;
    const qint64 pos = localHeader(*entry);
    if (pos < 0)
        return -1;
    const std::uint8_t* local = reinterpret_cast<const std::uint8_t*>(buffer.constData()) + pos;
    std::uint32_t size = u32(local + 22);
    // A member written with a data descriptor has zeros here; its real size is in the central
    // header, as extract takes it, so that a size limit of the callers still holds for it.
    if (size == 0 && u32(local + 14) == 0 && u32(local + 18) == 0)
        size = u32(entry->header.data() + 24);
    return static_cast<std::int32_t>(std::min<std::uint32_t>(size, std::numeric_limits<std::int32_t>::max()));
}

bool TMyDeZip::rawMember(qsizetype index, TRawMember& member) const {
    if (index < 0 || index >= count())
        return false;
    const TEntry& entry = entries[static_cast<std::size_t>(index)];
    const std::uint8_t* h = entry.header.data();
    // Bit 0: encrypted. 0xFFFFFFFF in a size or the offset: the real value is in a Zip64 extra
    // field, which this reader does not read, so the member cannot be placed or measured.
    constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;
    if ((u16(h + 8) & 1) != 0 || u32(h + 20) == kZip64Marker || u32(h + 24) == kZip64Marker ||
        u32(h + 42) == kZip64Marker)
        return false;
    const qint64 pos = localHeader(entry);
    if (pos < 0)
        return false;
    const char* data = buffer.constData();
    const auto* local = reinterpret_cast<const std::uint8_t*>(data) + pos;
    const qint64 localExtra = pos + kLocalHeaderSize + u16(local + 26);
    const qint64 start = localExtra + u16(local + 28);
    const qint64 compressedSize = u32(h + 20);
    if (start > fileSize || compressedSize > fileSize - start)
        return false;
    const qint64 nameLength = u16(h + 28), extraLength = u16(h + 30), commentLength = u16(h + 32);
    const qint64 name = entry.at + kCentralHeaderSize;
    if (name + nameLength + extraLength + commentLength > fileSize)
        return false;
    member.name = QByteArrayView(data + name, nameLength);
    member.central = QByteArrayView(data + entry.at, kCentralHeaderSize);
    member.extra = QByteArrayView(data + name + nameLength, extraLength);
    member.comment = QByteArrayView(data + name + nameLength + extraLength, commentLength);
    member.localExtra = QByteArrayView(data + localExtra, start - localExtra);
    member.data = QByteArrayView(data + start, compressedSize);
    return true;
}

bool TMyDeZip::extract(const QString& name, QByteArray& stream, qsizetype spare, std::uint64_t maxSize) {
    stream.clear();
    const TEntry* entry = find(name);
    if (!entry)
        return false;
    const qint64 pos = localHeader(*entry);
    if (pos < 0)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.constData());
    const std::uint8_t* local = data + pos;
    const qint64 start = pos + kLocalHeaderSize + u16(local + 26) + u16(local + 28);
    if (start > fileSize)
        return false;
    const qint64 available = fileSize - start;
    const std::uint8_t* memberData = data + start;
    if (available >= 2 && u16(memberData) == kEncryptionHeaderTag)
        return false;

    std::uint32_t crc = u32(local + 14);
    std::uint32_t compressedSize = u32(local + 18);
    std::uint32_t size = u32(local + 22);
    if (crc == 0 && compressedSize == 0 && size == 0) {
        // Written with a data descriptor: the central header has the real values.
        crc = u32(entry->header.data() + 16);
        compressedSize = u32(entry->header.data() + 20);
        size = u32(entry->header.data() + 24);
    }
    if (size > maxSize)
        return false;

    bool good = false;
    try {
        if (u16(local + 8) == 0) {
            // Stored. The CRC is checked here too: without it a damaged stored member would pass
            // as good data.
            if (size <= available) {
                stream.clear();
                stream.reserve(static_cast<qsizetype>(size) + spare);
                stream.append(reinterpret_cast<const char*>(memberData), static_cast<qsizetype>(size));
                good = word::crc32(memberData, size) == crc;
            }
        } else if (compressedSize <= available) {
            // Every other method is taken for Deflate; anything else fails to decode or to match
            // its CRC.
            if (!decoder)
                decoder = std::make_unique<TDeflateDecoder>();
            // One byte past the recorded size is enough to tell a longer member from a good one,
            // and the bound keeps a lying header from driving the output to the decoder's
            // general limit.
            const std::uint64_t limit =
                std::min<std::uint64_t>(std::uint64_t(size) + 1, TDeflateDecoder::kAnnouncedOutSize);
            const std::uint64_t room =
                std::min<std::uint64_t>(limit, std::uint64_t(compressedSize) * kMaxDeflateRatio + 1);
            // Decoded in place into the caller's array; the CRC then runs over the finished bytes
            // in one pass, which lets it take its widest steps.
            const TResult r = decoder->decodeInto(memberData, compressedSize, stream, limit, room, spare);
            good = r == kResultOk && std::uint64_t(stream.size()) == size &&
                   word::crc32(stream.constData(), size) == crc;
        }
    } catch (...) {
        good = false;
    }
    if (!good)
        stream.clear();
    return good;
}

} // namespace norvelk::word
