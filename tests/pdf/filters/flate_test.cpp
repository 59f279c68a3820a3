// FlateDecode against zlib as the control: whatever zlib inflates from the
// same (whole, cut or damaged) input must come out here, and the PNG and TIFF
// predictors are checked against encoders written here from their
// definitions.
#include "pdf/filters/filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

using namespace norvelk::pdf;

namespace {

QByteArray compress(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 6),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

// What zlib itself gets out of `in` before it stops, for whatever reason.
QByteArray zlibPrefix(const QByteArray& in) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    QByteArray out;
    std::vector<char> buf(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = uInt(buf.size());
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buf.data(), qsizetype(buf.size() - z.avail_out));
    } while (r == Z_OK && z.avail_out == 0);
    inflateEnd(&z);
    return out;
}

QByteArray sample(qsizetype n) {
    QByteArray b;
    b.reserve(n);
    uint32_t x = 1;
    while (b.size() < n) {
        x = x * 1664525u + 1013904223u;
        // Text-like runs with some noise: compresses, but not to nothing.
        if (x >> 30)
            b.append("BT /F1 12 Tf 72 712 Td (stream text) Tj ET\n");
        else
            b.append(char(x >> 8));
    }
    b.resize(n);
    return b;
}

int decode(QByteArray& out, const QByteArray& in, PDF_DECODE_PARAMS p = {}) {
    return decodeFlate(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size(), p);
}

TEST(Flate, AgreesWithZlib) {
    const QByteArray data = sample(1 << 20); // many output steps
    const QByteArray z = compress(data);
    QByteArray damaged = z;
    damaged[z.size() / 2] = char(damaged[z.size() / 2] ^ 0x55);
    QByteArray badCheck = z;
    badCheck[z.size() - 1] = char(badCheck[z.size() - 1] ^ 1);
    struct Case {
        const char* name;
        QByteArray in;
    } cases[] = {
        {"whole stream", z},
        {"cut in the middle", z.left(z.size() / 2)},
        {"cut after two bytes of data", z.left(4)},
        {"cut inside the header", z.left(1)},
        {"damaged in the middle", damaged},
        {"wrong Adler-32", badCheck},
        {"trailing bytes after the end", z + "\r\nendstream"},
        {"raw Deflate without the zlib header", z.mid(2)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        ASSERT_EQ(decode(out, c.in), 0);
        const QByteArray expected = zlibPrefix(c.in);
        EXPECT_EQ(out.size(), expected.size());
        EXPECT_TRUE(out == expected);
    }
    QByteArray out;
    decode(out, z);
    EXPECT_TRUE(out == data);
    decode(out, z.left(z.size() / 2));
    EXPECT_GT(out.size(), data.size() / 4); // a cut keeps what precedes it
}

// PNG filtering as the PNG specification defines it, row by row.
QByteArray pngEncode(const QByteArray& raw, int rowBytes, int bpp, const std::vector<uint8_t>& tags) {
    QByteArray out;
    QByteArray prev(rowBytes, 0);
    for (qsizetype r = 0; r * rowBytes < raw.size(); ++r) {
        const QByteArray row = raw.mid(r * rowBytes, rowBytes);
        const uint8_t tag = tags[size_t(r) % tags.size()];
        out.append(char(tag));
        for (qsizetype i = 0; i < row.size(); ++i) {
            const int x = uint8_t(row[i]);
            const int a = i >= bpp ? uint8_t(row[i - bpp]) : 0;
            const int b = uint8_t(prev[i]);
            const int c = i >= bpp ? uint8_t(prev[i - bpp]) : 0;
            int pred = 0;
            switch (tag) {
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                pred = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            out.append(char(x - pred));
        }
        prev = row;
    }
    return out;
}

TEST(Flate, PngPredictorsRoundTrip) {
    struct Case {
        const char* name;
        int colors, bits, columns;
    } cases[] = {
        {"grey bytes", 1, 8, 7},
        {"RGB bytes", 3, 8, 5},
        {"16-bit grey, two-byte pixels", 1, 16, 6},
        {"CMYK", 4, 8, 3},
        {"1-bit, pixel size rounds up to a byte", 1, 1, 20},
        {"cross-reference stream widths 1 2 1", 1, 8, 4},
    };
    const std::vector<uint8_t> allTags = {0, 1, 2, 3, 4, 4, 3, 2, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rowBytes = (c.colors * c.bits * c.columns + 7) / 8;
        const int bpp = std::max(1, (c.colors * c.bits + 7) / 8);
        const QByteArray raw = sample(rowBytes * 11);
        PDF_DECODE_PARAMS p;
        p.Predictor = 12;
        p.Colors = c.colors;
        p.BitsPerComponent = c.bits;
        p.Columns = c.columns;
        QByteArray out;
        ASSERT_EQ(decode(out, compress(pngEncode(raw, rowBytes, bpp, allTags)), p), 0);
        EXPECT_TRUE(out == raw);
    }
}

TEST(Flate, PngPredictorEdges) {
    PDF_DECODE_PARAMS p;
    p.Predictor = 12;
    p.Columns = 4;
    QByteArray out;
    // Tag 2 (Up) adds the row above byte by byte; the first row's "above" is zero.
    ASSERT_EQ(decode(out, compress(QByteArray::fromHex("02 01020304 02 10101010 02 F0F0F0F0")), p), 0);
    EXPECT_EQ(out, QByteArray::fromHex("01020304 11121314 01020304"));
    // A last row cut short is undone as far as it goes.
    ASSERT_EQ(decode(out, compress(QByteArray::fromHex("00 01020304 01 0101")), p), 0);
    EXPECT_EQ(out, QByteArray::fromHex("01020304 0102"));
    // Any predictor above 2 reads the row tags.
    p.Predictor = 10;
    ASSERT_EQ(decode(out, compress(QByteArray::fromHex("01 01010101")), p), 0);
    EXPECT_EQ(out, QByteArray::fromHex("01020304"));

    struct Bad {
        const char* name;
        QByteArray rows;
        int colors, bits, columns;
    } bad[] = {
        {"row tag 5", QByteArray::fromHex("00 01020304 05 01020304"), 1, 8, 4},
        {"257 colours", QByteArray::fromHex("00 01020304"), 257, 8, 4},
        {"no colours", QByteArray::fromHex("00 01020304"), 0, 8, 4},
        {"no columns", QByteArray::fromHex("00 01020304"), 1, 8, 0},
        {"negative bits", QByteArray::fromHex("00 01020304"), 1, -8, 4},
        {"a row wider than any stream", QByteArray::fromHex("00 01020304"), 256, 16, 0x7FFFFFFF},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        p.Predictor = 12;
        p.Colors = b.colors;
        p.BitsPerComponent = b.bits;
        p.Columns = b.columns;
        EXPECT_EQ(decode(out, compress(b.rows), p), kFilterBadPredictor);
    }
}

// TIFF predictor 2: each sample after a row's first pixel is the difference
// to the same component on its left.
TEST(Flate, TiffPredictorIsUndone) {
    struct Case {
        const char* name;
        int colors, bits, columns;
        QByteArray coded, expected;
    } cases[] = {
        {"RGB bytes", 3, 8, 3, QByteArray::fromHex("0A1420 010101 FFFFFF 000000 050505 050505"),
         QByteArray::fromHex("0A1420 0B1521 0A1420 000000 050505 0A0A0A")},
        {"4-bit grey wraps modulo 16", 1, 4, 4, QByteArray::fromHex("F1 11"), QByteArray::fromHex("F0 12")},
        {"16-bit grey carries into the high byte", 1, 16, 2, QByteArray::fromHex("00FF 0001"),
         QByteArray::fromHex("00FF 0100")},
        {"1-bit", 1, 1, 8, QByteArray::fromHex("C0"), QByteArray::fromHex("80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDF_DECODE_PARAMS p;
        p.Predictor = 2;
        p.Colors = c.colors;
        p.BitsPerComponent = c.bits;
        p.Columns = c.columns;
        QByteArray out;
        ASSERT_EQ(decode(out, compress(c.coded), p), 0);
        EXPECT_EQ(out.toHex(), c.expected.toHex());
    }
}

// A decompression bomb: 300 MiB of zeros compress to about 300 kB and must
// stop at the output bound with a failure, not a truncated success.
TEST(Flate, BombStopsAtTheBound) {
    z_stream z{};
    // Run-length matches only: the densest Deflate coding of zeros, and fast to make.
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    const std::vector<char> zeros(1 << 20, 0);
    QByteArray bomb;
    std::vector<char> buf(1 << 16);
    for (int mib = 0; mib < 300; ++mib) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(zeros.size());
        const int flush = mib == 299 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, flush);
            bomb.append(buf.data(), qsizetype(buf.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ASSERT_LT(bomb.size(), 1 << 20);
    QByteArray out;
    EXPECT_EQ(decode(out, bomb), kFilterTooLarge);
    EXPECT_LE(out.size(), kMaxDecodedStreamBytes + 1);
}

} // namespace
