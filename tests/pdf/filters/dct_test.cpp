// DCTDecode: small JPEG images made here with libjpeg's compressor, decoded
// back and compared with the pixels they were made from (JPEG is lossy, so
// within a tolerance), and the ways a JPEG must fail.
#include "pdf/filters/filters.h"
#include "records/errors.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

using namespace norvelk::pdf;

namespace {

struct JpegSpec {
    int width = 16, height = 16;
    J_COLOR_SPACE input = JCS_RGB;    // what the pixels are
    J_COLOR_SPACE stored = JCS_YCbCr; // what the file holds
    bool adobeMarker = false;
    bool jfif = true;
    bool progressive = false;
};

// Each pixel's components: a colour that differs clearly between four
// quadrants split at the 8-pixel block boundaries, flat within them so that
// JPEG (without chroma subsampling) keeps them closely.
std::vector<uint8_t> quadrantPixels(const JpegSpec& s, int components) {
    static const uint8_t colours[4][4] = {
        {220, 30, 30, 0}, {30, 200, 40, 60}, {20, 40, 210, 120}, {240, 240, 240, 200}};
    std::vector<uint8_t> px;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const int q = (y >= 8) * 2 + (x >= 8);
            for (int c = 0; c < components; ++c)
                px.push_back(colours[q][c]);
        }
    return px;
}

QByteArray makeJpeg(const JpegSpec& s, const std::vector<uint8_t>& pixels, int components) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(s.width);
    c.image_height = JDIMENSION(s.height);
    c.input_components = components;
    c.in_color_space = s.input;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.stored);
    jpeg_set_quality(&c, 95, TRUE);
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.write_Adobe_marker = s.adobeMarker ? TRUE : FALSE;
    c.write_JFIF_header = s.jfif ? TRUE : FALSE;
    if (s.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row =
            const_cast<JSAMPLE*>(pixels.data() + size_t(c.next_scanline) * size_t(s.width * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray out(reinterpret_cast<const char*>(buf), qsizetype(size));
    std::free(buf);
    return out;
}

int decode(QByteArray& out, const QByteArray& in, int colorTransform = 0) {
    PDF_DECODE_PARAMS p;
    p.ColorTransform = colorTransform;
    return decodeDct(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size(), p);
}

int maxDifference(const QByteArray& a, const std::vector<uint8_t>& b) {
    if (size_t(a.size()) != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a[qsizetype(i)])) - int(b[i])));
    return worst;
}

// JPEG at quality 95 on flat quadrants stays within a few levels.
constexpr int kTolerance = 12;

TEST(Dct, DecodesWhatWasEncoded) {
    struct Case {
        const char* name;
        JpegSpec spec;
        int components;
        int colorTransform;
    } cases[] = {
        {"grey", {.input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE}, 1, 0},
        {"YCbCr with JFIF", {}, 3, 0},
        {"YCbCr, ColorTransform 1 agrees", {}, 3, 1},
        {"progressive", {.progressive = true}, 3, 0},
        {"odd size", {.width = 13, .height = 7}, 3, 0},
        {"RGB stored without transform, named by its component ids",
         {.stored = JCS_RGB, .jfif = false},
         3,
         0},
        {"RGB stored with an Adobe marker that overrides ColorTransform 1",
         {.stored = JCS_RGB, .adobeMarker = true, .jfif = false},
         3,
         1},
        {"CMYK with an Adobe marker",
         {.input = JCS_CMYK, .stored = JCS_CMYK, .adobeMarker = true, .jfif = false},
         4,
         0},
        {"YCCK with an Adobe marker comes out CMYK",
         {.input = JCS_CMYK, .stored = JCS_YCCK, .adobeMarker = true, .jfif = false},
         4,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> px = quadrantPixels(c.spec, c.components);
        QByteArray out;
        ASSERT_EQ(decode(out, makeJpeg(c.spec, px, c.components), c.colorTransform), 0);
        EXPECT_LE(maxDifference(out, px), kTolerance);
    }
}

// Without an Adobe marker the stream's ColorTransform 1 says the components
// were transformed: an RGB-stored image then reads as YCbCr (wrong colours,
// as asked), and a 4-component image as YCCK.
TEST(Dct, ColorTransformOneWithoutAdobeMarker) {
    const JpegSpec rgb{.stored = JCS_RGB, .jfif = false};
    const std::vector<uint8_t> px = quadrantPixels(rgb, 3);
    QByteArray out;
    ASSERT_EQ(decode(out, makeJpeg(rgb, px, 3), 1), 0);
    EXPECT_GT(maxDifference(out, px), 50);

    JpegSpec ycck{.input = JCS_CMYK, .stored = JCS_YCCK, .adobeMarker = true, .jfif = false};
    const std::vector<uint8_t> cmyk = quadrantPixels(ycck, 4);
    QByteArray withMarker = makeJpeg(ycck, cmyk, 4);
    // Drop the APP14 segment: YCCK data with nothing in the file to say so.
    const qsizetype app14 = withMarker.indexOf("\xFF\xEE");
    ASSERT_GT(app14, 0);
    const int segment = (uint8_t(withMarker[app14 + 2]) << 8 | uint8_t(withMarker[app14 + 3])) + 2;
    const QByteArray bare = withMarker.left(app14) + withMarker.mid(app14 + segment);
    ASSERT_EQ(decode(out, bare, 0), 0);
    EXPECT_GT(maxDifference(out, cmyk), 50); // read as plain CMYK
    ASSERT_EQ(decode(out, bare, 1), 0);
    EXPECT_LE(maxDifference(out, cmyk), kTolerance);
}

// A file cut short in its scan keeps its size: libjpeg fills in what is
// missing, and the rows before the cut are there. Its warning stays unsaid.
TEST(Dct, CutShortStillGivesTheWholeImage) {
    const JpegSpec s{.width = 16, .height = 64};
    const std::vector<uint8_t> px = quadrantPixels(s, 3);
    const QByteArray jpeg = makeJpeg(s, px, 3);
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    QByteArray out;
    int result = -1;
    EXPECT_EQ(stderrOf([&] { result = decode(out, jpeg.left(scan + (jpeg.size() - scan) * 3 / 4)); }), "");
    ASSERT_EQ(result, 0);
    ASSERT_EQ(out.size(), 16 * 64 * 3);
    EXPECT_LE(
        maxDifference(out.left(16 * 16 * 3), std::vector<uint8_t>(px.begin(), px.begin() + 16 * 16 * 3)),
        kTolerance);
}

TEST(Dct, Failures) {
    const JpegSpec s;
    const QByteArray jpeg = makeJpeg(s, quadrantPixels(s, 3), 3);
    struct Case {
        const char* name;
        QByteArray in;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("%PDF-1.4 this is no image")},
        {"header only", jpeg.left(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        EXPECT_THROW(decode(out, c.in), norvelk::LocationError);
    }
}

// What a decoder call gives: its result, or -1000 when it throws.
template <class F> int outcomeOf(F call) {
    try {
        return call();
    } catch (const norvelk::LocationError&) {
        return -1000;
    }
}

// The probe that lets a picture's rows wait until a pixel is wanted must fail exactly where the
// decoding fails: on JPEGs cut short at every length and with bytes overwritten throughout, for
// a baseline image and a progressive one (whose scans the probe reads whole).
TEST(Dct, TheProbeFailsExactlyWhereDecodingFails) {
    for (bool progressive : {false, true}) {
        JpegSpec s;
        s.width = s.height = 32;
        s.progressive = progressive;
        const QByteArray jpeg = makeJpeg(s, quadrantPixels(s, 3), 3);
        std::vector<QByteArray> inputs;
        for (qsizetype n = 0; n <= jpeg.size(); n += 3)
            inputs.push_back(jpeg.left(n));
        for (qsizetype i = 0; i < jpeg.size(); i += 5)
            for (char b : {char(0x00), char(0xFF), char(0xC4), char(0x13)}) {
                QByteArray damaged = jpeg;
                damaged[i] = b;
                inputs.push_back(damaged);
            }
        int failures = 0;
        for (const QByteArray& in : inputs) {
            PDF_DECODE_PARAMS p;
            const auto* bytes = reinterpret_cast<const uint8_t*>(in.constData());
            QByteArray out;
            const int decoded = outcomeOf([&] { return decodeDct(out, bytes, in.size(), p); });
            const int probed = outcomeOf([&] { return probeDct(bytes, in.size(), p); });
            EXPECT_EQ(probed, decoded)
                << (progressive ? "progressive, " : "baseline, ") << in.size() << " bytes";
            failures += decoded != 0;
        }
        EXPECT_GT(failures, 10); // the inputs do reach the failures
    }
}

// A frame header claiming 60000 x 60000 pixels (10 GB of samples) is refused
// from the header, without decoding.
TEST(Dct, HugeFrameIsRefusedBeforeDecoding) {
    const JpegSpec s;
    QByteArray jpeg = makeJpeg(s, quadrantPixels(s, 3), 3);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // SOF0: length (2), precision (1), height (2), width (2).
    for (int k : {5, 7}) {
        jpeg[sof + k] = char(0xEA);
        jpeg[sof + k + 1] = char(0x60);
    }
    QByteArray out;
    EXPECT_EQ(decode(out, jpeg), kFilterTooLarge);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
