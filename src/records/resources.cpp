#include "records/resources.h"

#include <QResource>
#include <zlib.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

// The generated resource bundle registers itself by static initialisation,
// which a static library may drop; referencing its init function keeps it.
static void initTestData() { Q_INIT_RESOURCE(testdata); }

namespace norvelk {

namespace {

// Without a known size the output starts at this many times the input (text
// and stem records shrink four to ten times) and doubles when it fills.
constexpr qsizetype kInflateRatioGuess = 4;
constexpr qsizetype kInflateMinBuffer = 64 * 1024;

#ifdef __linux__
// Outputs from this size on (the 9 MB of stem records) ask for 2 MB pages: the
// first touch of each 4 KB page costs the kernel a fault, and on the machines
// measured those faults took a third of the time of inflating the records.
constexpr qsizetype kHugePageOutput = 4 * 1024 * 1024;
constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
#endif

// Advises the kernel to back the whole 2 MB pages inside a large output buffer
// with huge pages; only a hint, so any failure is ignored.
void adviseHugePages(QByteArray& buffer) {
#ifdef __linux__
    if (buffer.size() < kHugePageOutput)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + static_cast<uintptr_t>(buffer.size())) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
#endif
}

} // namespace

bool inflateZlib(const QByteArray& packed, QByteArray& out, qsizetype expectedSize)
{
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    // zlib counts in 32 bits; a larger input is fed in pieces.
    constexpr qsizetype kMaxPiece = std::numeric_limits<uInt>::max();
    const char* in = packed.constData();
    qsizetype inLeft = packed.size();
    // One byte more than expected, so that a stream that is exactly as long
    // as expected ends without a second buffer.
    qsizetype capacity = expectedSize > 0 ? expectedSize + 1
                                          : std::max(kInflateMinBuffer, packed.size() * kInflateRatioGuess);
    out.resize(capacity);
    adviseHugePages(out);
    qsizetype written = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (written == capacity) {
            capacity *= 2;
            out.resize(capacity);
            adviseHugePages(out);
        }
        if (zs.avail_in == 0 && inLeft > 0) {
            const qsizetype piece = std::min(inLeft, kMaxPiece);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
            zs.avail_in = static_cast<uInt>(piece);
            in += piece;
            inLeft -= piece;
        }
        const qsizetype room = std::min(capacity - written, kMaxPiece);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        written += room - static_cast<qsizetype>(zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_out > 0)
            break; // no input left before the stream's end: truncated
        if (rc == Z_BUF_ERROR)
            rc = Z_OK; // the buffer was full; it grows above
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    out.resize(written);
    return true;
}

namespace {

// The zlib wrapper: a two-byte header in front of the Deflate data and the
// Adler-32 of the content, most significant byte first, behind it.
constexpr qsizetype kZlibHeader = 2;
constexpr qsizetype kZlibTrailer = 4;

bool validZlibHeader(const QByteArray& packed) {
    if (packed.size() < kZlibHeader + kZlibTrailer)
        return false;
    const auto cmf = static_cast<unsigned char>(packed[0]);
    const auto flg = static_cast<unsigned char>(packed[1]);
    // Deflate with a window of at most 32 KB, no preset dictionary, and the
    // header's own check.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

// Inflates the raw Deflate data [from, to) of `packed` into exactly `length`
// bytes at `into`; the last piece must end the Deflate data, the others must
// not. `adler` receives the Adler-32 of what was written.
bool inflatePiece(const QByteArray& packed, qsizetype from, qsizetype to, char* into, qsizetype length, bool last,
                  uLong& adler) {
    // zlib counts in 32 bits: pieces of the program's resources are far smaller.
    if (to - from >= std::numeric_limits<uInt>::max() || length >= std::numeric_limits<uInt>::max())
        return false;
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData() + from));
    zs.avail_in = static_cast<uInt>(to - from);
    zs.next_out = reinterpret_cast<Bytef*>(into);
    zs.avail_out = static_cast<uInt>(length);
    int rc = inflate(&zs, Z_SYNC_FLUSH);
    bool overlong = false;
    if (zs.avail_out == 0 && (rc == Z_OK || rc == Z_BUF_ERROR)) {
        // The place is full: one byte more must not come (the next piece's
        // place is not this piece's to write), only the end of the data may.
        char extra = 0;
        zs.next_out = reinterpret_cast<Bytef*>(&extra);
        zs.avail_out = 1;
        rc = inflate(&zs, Z_SYNC_FLUSH);
        overlong = zs.avail_out == 0;
    }
    const bool whole = !overlong && zs.avail_in == 0 && static_cast<qsizetype>(zs.total_out) == length;
    inflateEnd(&zs);
    if (!whole || (last ? rc != Z_STREAM_END : rc != Z_OK && rc != Z_BUF_ERROR))
        return false;
    adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(into), static_cast<uInt>(length));
    return true;
}

} // namespace

bool inflateZlibPieces(const QByteArray& packed, const std::vector<ZlibCut>& cuts, qsizetype size,
                       QByteArray& out) {
    out.clear();
    // The pieces as [packed from, packed to) and [inflated from, inflated to).
    std::vector<ZlibCut> bounds{{kZlibHeader, 0}};
    for (const ZlibCut& c : cuts) {
        if (c.packedOffset <= bounds.back().packedOffset || c.inflatedOffset <= bounds.back().inflatedOffset)
            return false;
        bounds.push_back(c);
    }
    bounds.push_back({packed.size() - kZlibTrailer, size});
    if (!validZlibHeader(packed) || bounds.back().packedOffset <= bounds[bounds.size() - 2].packedOffset ||
        bounds.back().inflatedOffset < bounds[bounds.size() - 2].inflatedOffset)
        return false;
    const size_t pieces = bounds.size() - 1;
    out.resize(size);
    adviseHugePages(out);
    char* const base = out.data(); // taken once: the threads only write through it
    std::vector<uLong> adlers(pieces, 0);
    std::vector<char> done(pieces, 0);
    auto run = [&](size_t i) {
        done[i] = inflatePiece(packed, bounds[i].packedOffset, bounds[i + 1].packedOffset,
                               base + bounds[i].inflatedOffset,
                               bounds[i + 1].inflatedOffset - bounds[i].inflatedOffset, i + 1 == pieces, adlers[i])
                      ? 1
                      : 0;
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < pieces; ++i) {
        try {
            helpers.emplace_back(run, i);
        } catch (const std::system_error&) {
            run(i); // no thread to be had: the piece is inflated here, after all
        }
    }
    run(0);
    for (std::thread& t : helpers)
        t.join();
    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < pieces; ++i) {
        if (!done[i]) {
            out.clear();
            return false;
        }
        adler = adler32_combine(adler, adlers[i], bounds[i + 1].inflatedOffset - bounds[i].inflatedOffset);
    }
    const auto* tail = reinterpret_cast<const unsigned char*>(packed.constData() + packed.size() - kZlibTrailer);
    const uLong expected = uLong{tail[0]} << 24 | uLong{tail[1]} << 16 | uLong{tail[2]} << 8 | uLong{tail[3]};
    if (adler != expected) {
        out.clear();
        return false;
    }
    return true;
}

QByteArray packedResource(const QString& name)
{
    static const bool registered = (initTestData(), true);
    (void)registered;
    const QResource res(QStringLiteral(":/TESTDATA/") + name);
    if (!res.isValid() || !res.data()) // a folder has no data
        return {};
    if (res.compressionAlgorithm() != QResource::NoCompression)
        return res.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(res.data()), static_cast<qsizetype>(res.size()));
}

bool loadResource(const QString& name, QByteArray& out)
{
    const QByteArray packed = packedResource(name);
    if (packed.isEmpty()) {
        out.clear();
        return false;
    }
    return inflateZlib(packed, out);
}

} // namespace norvelk
