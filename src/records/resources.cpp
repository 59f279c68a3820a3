#include "records/resources.h"

#include <QResource>
#include <zlib.h>

#include <algorithm>
#include <limits>

// The generated resource bundle registers itself by static initialisation,
// which a static library may drop; referencing its init function keeps it.
static void initTestData() { Q_INIT_RESOURCE(testdata); }

namespace norvelk {

namespace {

// Without a known size the output starts at this many times the input (text
// and stem records shrink four to ten times) and doubles when it fills.
constexpr qsizetype kInflateRatioGuess = 4;
constexpr qsizetype kInflateMinBuffer = 64 * 1024;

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
    qsizetype written = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (written == capacity) {
            capacity *= 2;
            out.resize(capacity);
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
