// JPXDecode: small lossless JPEG 2000 images made here with OpenJPEG's
// encoder, as codestreams and as JP2 files, decoded back and compared sample
// for sample, with the depth and colour-space name written back.
#include "pdf/filters/filters.h"
#include "records/errors.h"
#include "support/hostile_pdfs.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace norvelk::pdf;

namespace {

struct Sink {
    QByteArray data;
    qsizetype pos = 0;
};

OPJ_SIZE_T sinkWrite(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<Sink*>(user);
    if (s->pos + qsizetype(n) > s->data.size())
        s->data.resize(s->pos + qsizetype(n));
    std::memcpy(s->data.data() + s->pos, buf, n);
    s->pos += qsizetype(n);
    return n;
}
OPJ_OFF_T sinkSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->pos += qsizetype(n);
    if (s->pos > s->data.size())
        s->data.resize(s->pos);
    return n;
}
OPJ_BOOL sinkSeek(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->pos = qsizetype(n);
    if (s->pos > s->data.size())
        s->data.resize(s->pos);
    return OPJ_TRUE;
}

struct Component {
    int dx = 1, dy = 1, prec = 8;
    bool sgnd = false, alpha = false;
};

// Encodes losslessly; `sample(c, x, y)` gives component c's value at its own
// grid position.
QByteArray encode(OPJ_CODEC_FORMAT format, int width, int height, OPJ_COLOR_SPACE space,
                  const std::vector<Component>& comps, const std::function<int(int, int, int)>& sample) {
    std::vector<opj_image_cmptparm_t> params(comps.size());
    for (size_t i = 0; i < comps.size(); ++i) {
        std::memset(&params[i], 0, sizeof params[i]);
        params[i].dx = OPJ_UINT32(comps[i].dx);
        params[i].dy = OPJ_UINT32(comps[i].dy);
        params[i].w = OPJ_UINT32((width + comps[i].dx - 1) / comps[i].dx);
        params[i].h = OPJ_UINT32((height + comps[i].dy - 1) / comps[i].dy);
        params[i].prec = OPJ_UINT32(comps[i].prec);
        params[i].sgnd = comps[i].sgnd ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), params.data(), space);
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    for (size_t i = 0; i < comps.size(); ++i) {
        image->comps[i].alpha = comps[i].alpha ? 1 : 0;
        for (OPJ_UINT32 y = 0; y < params[i].h; ++y)
            for (OPJ_UINT32 x = 0; x < params[i].w; ++x)
                image->comps[i].data[y * params[i].w + x] = sample(int(i), int(x), int(y));
    }
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0; // lossless
    p.cp_disto_alloc = 1;
    // As many resolution levels as the smallest component allows, up to three.
    int smallest = 1 << 30;
    for (const auto& c : params)
        smallest = std::min<int>(smallest, int(std::min(c.w, c.h)));
    p.numresolution = 1;
    while (p.numresolution < 3 && (1 << p.numresolution) <= smallest)
        ++p.numresolution;
    p.tcp_mct = 0;
    opj_codec_t* codec = opj_create_compress(format);
    Sink sink;
    opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, sinkWrite);
    opj_stream_set_skip_function(stream, sinkSkip);
    opj_stream_set_seek_function(stream, sinkSeek);
    const bool encoded = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, stream) &&
                         opj_encode(codec, stream) && opj_end_compress(codec, stream);
    EXPECT_TRUE(encoded);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return sink.data;
}

int decode(QByteArray& out, const QByteArray& in, PDF_DECODE_PARAMS& p) {
    return decodeJpx(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size(), p);
}

int pattern(int c, int x, int y) {
    return (x * 17 + y * 29 + c * 71) % 256;
}

TEST(Jpx, DecodesWhatWasEncoded) {
    const Component c8;
    struct Case {
        const char* name;
        OPJ_CODEC_FORMAT format;
        OPJ_COLOR_SPACE space;
        std::vector<Component> comps;
        const char* name_written;
        int bits;
        std::function<QByteArray(int w, int h)> expected; // the PDF sample layout
    };
    const int w = 9, h = 5;
    auto interleaved8 = [](int n) {
        return [n](int w, int h) {
            QByteArray b;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < n; ++c)
                        b.append(char(pattern(c, x, y)));
            return b;
        };
    };
    const Case cases[] = {
        {"grey codestream: no space in the file, no name",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_UNSPECIFIED,
         {c8},
         "",
         8,
         interleaved8(1)},
        {"grey JP2", OPJ_CODEC_JP2, OPJ_CLRSPC_GRAY, {c8}, "DeviceGray", 8, interleaved8(1)},
        {"sRGB JP2", OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, {c8, c8, c8}, "DeviceRGB", 8, interleaved8(3)},
        {"CMYK JP2", OPJ_CODEC_JP2, OPJ_CLRSPC_CMYK, {c8, c8, c8, c8}, "DeviceCMYK", 8, interleaved8(4)},
        {"three-component codestream keeps all three",
         OPJ_CODEC_J2K,
         OPJ_CLRSPC_UNSPECIFIED,
         {c8, c8, c8},
         "",
         8,
         interleaved8(3)},
        {"sRGB with alpha: the alpha channel is left out",
         OPJ_CODEC_JP2,
         OPJ_CLRSPC_SRGB,
         {c8, c8, c8, {.alpha = true}},
         "DeviceRGB",
         8,
         interleaved8(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = encode(c.format, w, h, c.space, c.comps, pattern);
        if (c.space == OPJ_CLRSPC_CMYK) {
            // OpenJPEG's encoder does not write CMYK's enumerated space (12,
            // ISO/IEC 15444-2 M.11.7.3) into the colour specification box: set it.
            const qsizetype colr = file.indexOf("colr");
            ASSERT_GT(colr, 0);
            ASSERT_EQ(file[colr + 4], 1); // method 1: enumerated
            file[colr + 10] = 12;
        }
        PDF_DECODE_PARAMS p;
        std::strcpy(p.scratch, "leftover that must be cleared");
        p.scratch[0] = 0; // empty: the decoder may write its name
        QByteArray out;
        ASSERT_EQ(decode(out, file, p), 0);
        EXPECT_EQ(p.BitsPerComponent, c.bits);
        EXPECT_STREQ(p.scratch, c.name_written);
        EXPECT_EQ(out.toHex(), c.expected(w, h).toHex());
    }
}

// Precisions that are no PDF sample width come out in the next wider one,
// scaled to its full range; signed samples are shifted to start at zero.
TEST(Jpx, PrecisionsAndSigns) {
    PDF_DECODE_PARAMS p;
    QByteArray out;
    // 12-bit grey: 0, 4095 and 2048 become 0, 65535 and 32776 in 16 bits.
    const int v12[3] = {0, 4095, 2048};
    QByteArray file =
        encode(OPJ_CODEC_JP2, 3, 1, OPJ_CLRSPC_GRAY, {{.prec = 12}}, [&](int, int x, int) { return v12[x]; });
    ASSERT_EQ(decode(out, file, p), 0);
    EXPECT_EQ(p.BitsPerComponent, 16);
    EXPECT_EQ(out.toHex(), QByteArray("0000ffff8008"));

    // 1-bit grey: packed, eight pixels a byte, rows on byte boundaries.
    file = encode(OPJ_CODEC_JP2, 10, 2, OPJ_CLRSPC_GRAY, {{.prec = 1}},
                  [](int, int x, int y) { return (x + y) % 2; });
    p = {};
    ASSERT_EQ(decode(out, file, p), 0);
    EXPECT_EQ(p.BitsPerComponent, 1);
    EXPECT_EQ(out.toHex(), QByteArray("5540aa80"));

    // Signed 8-bit: -128..127 becomes 0..255.
    const int s8[3] = {-128, 0, 127};
    file = encode(OPJ_CODEC_J2K, 3, 1, OPJ_CLRSPC_UNSPECIFIED, {{.sgnd = true}},
                  [&](int, int x, int) { return s8[x]; });
    p = {};
    ASSERT_EQ(decode(out, file, p), 0);
    EXPECT_EQ(out.toHex(), QByteArray("0080ff"));
}

// sYCC with both chromas subsampled 2:1: stretched to the full grid and
// turned into RGB, since the name written says DeviceRGB.
TEST(Jpx, SubsampledYccBecomesRgb) {
    // Y 76, Cb 85, Cr 255 is pure red; Y 128 with neutral chroma is mid grey.
    const int red[3] = {76, 85, 255};
    const std::vector<Component> comps = {{}, {.dx = 2, .dy = 2}, {.dx = 2, .dy = 2}};
    for (bool isRed : {true, false}) {
        SCOPED_TRACE(isRed ? "red" : "grey");
        const QByteArray file = encode(OPJ_CODEC_JP2, 6, 4, OPJ_CLRSPC_SYCC, comps,
                                       [&](int c, int, int) { return isRed ? red[c] : 128; });
        PDF_DECODE_PARAMS p;
        QByteArray out;
        ASSERT_EQ(decode(out, file, p), 0);
        EXPECT_STREQ(p.scratch, "DeviceRGB");
        ASSERT_EQ(out.size(), 6 * 4 * 3);
        for (qsizetype i = 0; i < out.size(); i += 3) {
            const int r = uint8_t(out[i]), g = uint8_t(out[i + 1]), b = uint8_t(out[i + 2]);
            if (isRed) {
                EXPECT_GE(r, 250);
                EXPECT_LE(g, 3);
                EXPECT_LE(b, 3);
            } else {
                EXPECT_EQ(r, 128);
                EXPECT_EQ(g, 128);
                EXPECT_EQ(b, 128);
            }
        }
    }
}

// A name the image layer already holds is not overwritten.
TEST(Jpx, ScratchAlreadySetIsKept) {
    const QByteArray file = encode(OPJ_CODEC_JP2, 4, 4, OPJ_CLRSPC_GRAY, {{}}, pattern);
    PDF_DECODE_PARAMS p;
    std::strcpy(p.scratch, "Indexed");
    QByteArray out;
    ASSERT_EQ(decode(out, file, p), 0);
    EXPECT_STREQ(p.scratch, "Indexed");
}

TEST(Jpx, Failures) {
    const QByteArray j2k = encode(OPJ_CODEC_J2K, 16, 16, OPJ_CLRSPC_UNSPECIFIED, {{}}, pattern);
    const QByteArray jp2 = encode(OPJ_CODEC_JP2, 16, 16, OPJ_CLRSPC_GRAY, {{}}, pattern);
    struct Case {
        const char* name;
        QByteArray in;
    } cases[] = {
        {"empty", QByteArray()},
        {"neither signature", QByteArray("\xFF\xD8\xFF\xE0 a JPEG, not JPEG 2000")},
        {"codestream cut in its header", j2k.left(30)},
        {"JP2 signature and nothing more", jp2.left(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDF_DECODE_PARAMS p;
        QByteArray out;
        EXPECT_THROW(decode(out, c.in, p), norvelk::LocationError);
    }
}

// A size header claiming 50000 x 50000 samples in one tile is refused before
// OpenJPEG is asked to decode (which would allocate 10 GB for them).
TEST(Jpx, HugeImageIsRefusedBeforeDecoding) {
    QByteArray j2k = encode(OPJ_CODEC_J2K, 16, 16, OPJ_CLRSPC_UNSPECIFIED, {{}}, pattern);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            j2k[at + i] = char(v >> (24 - 8 * i));
    };
    // SOC, then SIZ: marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz.
    ASSERT_EQ(j2k.left(4).toHex(), QByteArray("ff4fff51"));
    for (int at : {8, 12, 24, 28})
        put32(at, 50000);
    PDF_DECODE_PARAMS p;
    QByteArray out;
    EXPECT_EQ(decode(out, j2k, p), kFilterTooLarge);
    EXPECT_TRUE(out.isEmpty());
}

// A header of a kilobyte may declare 65,535 tiles of many components, whose coding parameters
// OpenJPEG sets up while it reads the header (6 GB for 256 components): refused from the SIZ
// marker before OpenJPEG is given the data, in a codestream and in a JP2 file's "jp2c" box.
// 16,384 tiles of one component are within the bound.
TEST(Jpx, TooManyTileComponentsAreRefusedBeforeTheHeaderIsRead) {
    for (int components : {256, 32, 8, 1}) {
        PDF_DECODE_PARAMS p;
        QByteArray out;
        EXPECT_EQ(decode(out, norvelk::testsupport::hostileJpxCodestream(components, 65535), p),
                  kFilterTooLarge)
            << components;
        EXPECT_TRUE(out.isEmpty());
    }
    PDF_DECODE_PARAMS p;
    QByteArray out;
    try {
        EXPECT_NE(decode(out, norvelk::testsupport::hostileJpxCodestream(1, 16384), p), kFilterTooLarge);
    } catch (const norvelk::LocationError&) {
        // no tile data: unreadable on its own
    }

    QByteArray jp2 = encode(OPJ_CODEC_JP2, 16, 16, OPJ_CLRSPC_UNSPECIFIED, {{}, {}}, pattern);
    const qsizetype siz = jp2.indexOf("\xFF\x4F\xFF\x51");
    ASSERT_GT(siz, 0);
    auto put32 = [&](qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            jp2[at + i] = char(v >> (24 - 8 * i));
    };
    // Xsiz, Ysiz, XTsiz, YTsiz: 65,535 one-pixel tiles of two components.
    put32(siz + 8, 65535);
    put32(siz + 12, 1);
    put32(siz + 24, 1);
    put32(siz + 28, 1);
    EXPECT_EQ(decode(out, jp2, p), kFilterTooLarge);
}

// A palette turns one index component into as many components as it has
// columns, after the header has been read: a JP2 of 16000 x 16000 indices
// (within bounds alone) with a 255-column palette would need 255 times that.
// It is refused before decoding.
TEST(Jpx, PaletteIsCountedBeforeDecoding) {
    QByteArray jp2 = encode(OPJ_CODEC_JP2, 16, 16, OPJ_CLRSPC_GRAY, {{}}, pattern);
    auto put32 = [&](qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            jp2[at + i] = char(v >> (24 - 8 * i));
    };
    // The size in the image header box (height, width) and in the SIZ marker
    // of the codestream (Xsiz, Ysiz, and one tile: XTsiz, YTsiz).
    const qsizetype ihdr = jp2.indexOf("ihdr");
    const qsizetype siz = jp2.indexOf("\xFF\x4F\xFF\x51");
    ASSERT_GT(ihdr, 0);
    ASSERT_GT(siz, ihdr);
    put32(ihdr + 4, 16000);
    put32(ihdr + 8, 16000);
    for (int at : {8, 12, 24, 28})
        put32(siz + at, 16000);

    // pclr: one entry, 255 columns of 8 bits; cmap: every column taken from
    // the palette with component 0 as its index.
    const int columns = 255;
    QByteArray pclr;
    pclr.append(char(0)).append(char(1)).append(char(columns));
    pclr.append(QByteArray(columns, char(7)));
    pclr.append(QByteArray(columns, char(0x55)));
    QByteArray cmap;
    for (int i = 0; i < columns; ++i)
        cmap.append(char(0)).append(char(0)).append(char(1)).append(char(i));
    auto box = [](const char* type, const QByteArray& content) {
        QByteArray b;
        const uint32_t n = uint32_t(content.size() + 8);
        for (int i = 0; i < 4; ++i)
            b.append(char(n >> (24 - 8 * i)));
        return b + type + content;
    };
    const QByteArray added = box("pclr", pclr) + box("cmap", cmap);
    const qsizetype jp2h = jp2.indexOf("jp2h") - 4;
    const uint32_t jp2hLength = uint32_t(uint8_t(jp2[jp2h])) << 24 | uint32_t(uint8_t(jp2[jp2h + 1])) << 16 |
                                uint32_t(uint8_t(jp2[jp2h + 2])) << 8 | uint8_t(jp2[jp2h + 3]);
    jp2.insert(jp2h + qsizetype(jp2hLength), added);
    put32(jp2h, jp2hLength + uint32_t(added.size()));

    PDF_DECODE_PARAMS p;
    QByteArray out;
    EXPECT_EQ(decode(out, jp2, p), kFilterTooLarge);
}

} // namespace
