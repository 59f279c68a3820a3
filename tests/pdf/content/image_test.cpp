// Images: inline images with their abbreviations and their end, the parameters an image must
// have, soft masks and image masks in the grey raster, the geometry and turns of a drawn image,
// and the oversized-picture counters of images too large to keep.
#include "pdf/content/image.h"

#include "image_fixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace norvelk;
using namespace norvelk::pdf;
using namespace norvelk::pdf::testing;

namespace {

// Single-precision π used for the angles that records and rotateRaster report; the angle checks
// below allow 1e-5, so this float value is close enough.
constexpr float kPiF = 3.14159265f;

// Copies only the first width × height bytes of the record's raster. The record's pixels hold one
// spare row (width × (height + 1)), and this leaves it out. The copy also stops early if pixels is
// shorter, so a record without pixels gives an empty vector.
std::vector<int> firstPixels(const PDF_IMAGE_DATA& r) {
    std::vector<int> out;
    for (size_t i = 0; i < size_t(r.pixelWidth) * size_t(r.pixelHeight) && i < r.pixels.size(); ++i)
        out.push_back(r.pixels[i]);
    return out;
}

// Uppercase hex of the bytes, closed with the ">" end marker that ASCIIHex data ends with. For
// example, "\x10\x20" gives "1020>".
QByteArray hex(const QByteArray& bytes) {
    return bytes.toHex().toUpper() + ">";
}

// Holds the one record together with the DOC_PROPS that recordImage wrote into, so a test can
// check the oversized-picture counters as well as the raster.
struct Drawn {
    PDF_IMAGE_DATA record;
    DOC_PROPS props;
};

// Loads image object kFirstTestObject of the document and draws it with `ctm`.
Drawn draw(const std::vector<QByteArray>& objects, const PDF_MATRIX& ctm, PDF_COLOR fill = {}) {
    // The test objects are numbered from kFirstTestObject in order. The image being drawn is the
    // first one, and any soft mask given after it is object 5.
    ImageTestDocument d(objects);
    TPdfXObjectImage image(&d.doc);
    // A load failure is reported as a test failure, but drawing still goes ahead so the later
    // checks can show what went wrong.
    EXPECT_TRUE(image.LoadRef(kFirstTestObject, 0, false));
    std::vector<PDF_IMAGE_DATA> images;
    Drawn out;
    // Page index 0. The call is expected to return 0 and to append exactly one record.
    EXPECT_EQ(recordImage(image, ctm, fill, 0, images, out.props), 0);
    // at(0) throws rather than reading past the end if recordImage added no record.
    out.record = std::move(images.at(0));
    return out;
}

TEST(InlineImage, AbbreviationsFiltersAndTheEnd) {
    // Each case is the text after "BI", the image it should parse to, and the greys it should
    // render to. Greys follow from the samples. A grey sample of full white reads 254, not the 255
    // the paper keeps. RGB red FF0000 reads 76. A 1-bit Indexed "@" is 0x40, so its samples 0 and
    // 1 pick table greys 00 and FF. Sub-filtered "\x01\x0a\x05" gives 10 and then 10 + 5 = 15. A
    // sample 1 past hival 0 clamps to entry 0, which is 'I', giving 73.
    const struct {
        const char* label;
        QByteArray afterBI; // the content after "BI"
        int width, height, spaceKind, bits;
        std::vector<int> grey;
        // Whatever follows "EI", including the blank or line feed after it. "EI/x" leaves "/x",
        // and an image with no EI leaves nothing.
        const char* rest; // what the cursor is left at
    } cases[] = {
        {"gray by G",
         " /W 2 /H 1 /CS /G /BPC 8 ID " + QByteArray("\x00\xFF", 2) + "\nEI Q",
         2,
         1,
         CS_DEVICE_GRAY,
         8,
         {0, 254},
         " Q"},
        {"rgb by RGB through AHx",
         " /W 1 /H 1 /CS /RGB /BPC 8 /F /AHx ID FF0000>\nEI\nQ",
         1,
         1,
         CS_DEVICE_RGB,
         8,
         {76},
         "\nQ"},
        {"indexed by I over G, 1 bit",
         " /W 2 /H 1 /CS [/I /G 1 <00FF>] /BPC 1 ID @\nEI",
         2,
         1,
         CS_INDEXED,
         1,
         {0, 254},
         ""},
        // A test file of the PDF/A suite writes both forms; the abbreviation of an inline image
        // is the one that counts, as it is for every other key of its dictionary.
        {"F before Filter, CS before ColorSpace",
         " /W 1 /H 1 /CS /G /ColorSpace /RGB /BPC 8 /F [/AHx] /Filter [/A85] ID 40>\nEI Q",
         1,
         1,
         CS_DEVICE_GRAY,
         8,
         {64},
         " Q"},
        {"AHx then Fl",
         " /W 2 /H 1 /CS /G /BPC 8 /F [/AHx /Fl] ID " + hex(Flate("\x10\x20")) + "\nEI/x",
         2,
         1,
         CS_DEVICE_GRAY,
         8,
         {16, 32},
         "/x"},
        {"Fl with a predictor in DP",
         " /W 2 /H 1 /CS /G /BPC 8 /F /Fl /DP << /Predictor 12 /Columns 2 >> ID " +
             Flate(QByteArray("\x01\x0a\x05", 3)) + "\nEI Q",
         2,
         1,
         CS_DEVICE_GRAY,
         8,
         {10, 15},
         " Q"},
        {"EI inside the data without a line feed",
         " /W 5 /H 1 /CS /G /BPC 8 ID AEI B\nEI",
         5,
         1,
         CS_DEVICE_GRAY,
         8,
         {65, 69, 73, 32, 66},
         ""},
        {"ID inside a string of the dictionary",
         " /W 1 /H 1 /CS [/I /G 0 (ID )] /BPC 8 ID \x01\nEI",
         1,
         1,
         CS_INDEXED,
         8,
         {73},
         ""},
        {"line feed and EI inside unfiltered samples",
         " /W 6 /H 1 /CS /G /BPC 8 ID A\nEI B\nEI Q",
         6,
         1,
         CS_DEVICE_GRAY,
         8,
         {65, 10, 69, 73, 32, 66},
         " Q"},
        {"EI after a blank rather than a line feed",
         " /W 2 /H 1 /CS /G /BPC 8 ID \x05\x06 EI Q",
         2,
         1,
         CS_DEVICE_GRAY,
         8,
         {5, 6},
         " Q"},
        {"no EI: the data end with the content",
         " /W 2 /H 1 /CS /G /BPC 8 ID \x05\x06",
         2,
         1,
         CS_DEVICE_GRAY,
         8,
         {5, 6},
         ""},
    };
    // One document with no objects of its own serves every case.
    ImageTestDocument d({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray content = c.afterBI;
        // readInlineImage moves the cursor past the image's end, which is why the remaining text
        // is compared with rest below.
        const char* cursor = content.constData();
        const char* end = cursor + content.size();
        TPdfListCs spaces(&d.doc);
        // The empty last argument names no content streams, so the image is tied to no object.
        const auto image = readInlineImage(&d.doc, cursor, end, &spaces, {});
        EXPECT_TRUE(image->inlineImage);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        ASSERT_NE(image->colorSpace, nullptr);
        EXPECT_EQ(image->colorSpace->kind, c.spaceKind);
        EXPECT_EQ(image->bitsPerComponent, c.bits);
        // Checks that the cursor stopped right after "EI", or at the content's end when there is
        // no EI.
        EXPECT_EQ(QByteArray(cursor, end - cursor), QByteArray(c.rest));

        // One byte per pixel, starting as paper at 255.
        std::vector<uint8_t> raster(size_t(c.width * c.height), 255);
        // Every case is expected to render without a true return.
        EXPECT_FALSE(render(*image, {}, raster.data(), raster.size()));
        EXPECT_EQ(std::vector<int>(raster.begin(), raster.end()), c.grey);
    }
}

TEST(InlineImage, NamesTheStreamThatHoldsIt) {
    ImageTestDocument d({});
    // "BI" starts at index 21, so bi, the offset just past it, is 23.
    const QByteArray content = "q 1 0 0 1 0 0 cm Q\nq BI /W 1 /H 1 /CS /G /BPC 8 ID \x07\nEI Q";
    const qsizetype bi = content.indexOf("BI") + 2;
    const struct {
        const char* label;
        // Each part names an object number, a generation and a span of the joined content. The
        // part whose span holds bi is the one the image is tied to.
        std::vector<PDF_PAGE_OBJ> parts;
        int32_t number, generation, offset;
    } cases[] = {
        {"second stream", {{7, 0, 0, 10}, {9, 1, 10, 200}}, 9, 1, int32_t(bi - 10)},
        {"first stream", {{7, 0, 0, 200}}, 7, 0, int32_t(bi)},
        {"no stream holds it", {{7, 0, 0, 5}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cursor starts just past "BI", and that starting offset is what contentOffset records
        // relative to the holding stream. In the second stream case this is 23 − 10 = 13. When no
        // part reaches offset 23, the number, generation and offset all stay 0.
        const char* cursor = content.constData() + bi;
        const auto image = readInlineImage(&d.doc, cursor, content.constData() + content.size(), nullptr,
                                           {content.constData(), c.parts});
        EXPECT_EQ(image->Number, c.number);
        EXPECT_EQ(image->Generation, c.generation);
        EXPECT_EQ(image->contentOffset, c.offset);
        std::vector<PDF_IMAGE_DATA> images;
        DOC_PROPS props;
        // Page index 3 is passed in so the record can be checked to carry it, together with the
        // stream's number and offset.
        recordImage(*image, PDF_MATRIX::Make(10, 0, 0, 10, 0, 0), {}, 3, images, props);
        EXPECT_EQ(images[0].objNumber, uint32_t(c.number));
        EXPECT_EQ(images[0].contentOffset, c.offset);
        EXPECT_EQ(images[0].pageIndex, 3u);
        EXPECT_TRUE(images[0].inlineImage);
    }
}

TEST(InlineImage, ContentThatEndsBeforeIDFails) {
    ImageTestDocument d({});
    // Each content runs out before an ID keyword. The first stops after the dictionary, the second
    // has "/IDx", which is a name and not ID, the third has ID only inside an unclosed string, and
    // the last is empty. Every one must throw a LocationError.
    for (const QByteArray& content : {QByteArray(" /W 1 /H 1 /CS /G /BPC 8"), QByteArray(" /W 1 /H 1 /IDx 1"),
                                      QByteArray(" /W 1 /H 1 /CS [/I /G 0 (ID"), QByteArray()}) {
        SCOPED_TRACE(content.toStdString());
        const char* cursor = content.constData();
        EXPECT_TRUE(failsWithLocation(
            [&] { readInlineImage(&d.doc, cursor, content.constData() + content.size(), nullptr, {}); }));
    }
}

TEST(ImageParse, RefusesWhatCannotBeReadAndPassesOverWhatCannotBeDrawn) {
    // A missing size or colour space, or a soft mask that is no reference or does not load, fails
    // the page; a size or depth that cannot be read leaves the image undrawn.
    enum Outcome { Drawn, NotDrawn, Fails };
    const struct {
        const char* label;
        QByteArray entries;
        Outcome outcome;
    } cases[] = {
        {"complete", "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", Drawn},
        {"width 0", "/Width 0 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", NotDrawn},
        {"negative width", "/Width -2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", NotDrawn},
        {"fractional height", "/Width 2 /Height 2.5 /ColorSpace /DeviceGray /BitsPerComponent 8", NotDrawn},
        {"no height", "/Width 2 /ColorSpace /DeviceGray /BitsPerComponent 8", Fails},
        {"3 bits", "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 3", NotDrawn},
        {"32 bits", "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 32", NotDrawn},
        {"8.0 bits", "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8.0", Drawn},
        {"no bits and no filter", "/Width 2 /Height 3 /ColorSpace /DeviceGray", NotDrawn},
        {"no bits, DCT gives 8", "/Width 2 /Height 3 /ColorSpace /DeviceGray /Filter /DCTDecode", Drawn},
        {"no colour space", "/Width 2 /Height 3 /BitsPerComponent 8", Fails},
        {"image mask needs none", "/Width 2 /Height 3 /ImageMask true", Drawn},
        {"JPX waits for its decoder", "/Width 2 /Height 3 /Filter /JPXDecode", Drawn},
        {"SMask that is no reference",
         "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask /None", Fails},
        {"SMask that is missing",
         "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 99 0 R", Fails},
        {"width by reference", "/Width 5 0 R /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", Drawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The image is object 4, with six zero bytes, which is enough for 2 × 3 samples at 8 bits.
        // Object 5 is the integer 2, which "/Width 5 0 R" resolves to.
        ImageTestDocument d({ImageStream(c.entries, QByteArray(6, '\0')), "2"});
        TPdfXObjectImage image(&d.doc);
        // Throwing must match Fails exactly. Otherwise the drawable flag tells Drawn apart from
        // NotDrawn.
        EXPECT_EQ(failsWithLocation([&] { image.LoadRef(kFirstTestObject, 0, false); }), c.outcome == Fails);
        if (c.outcome != Fails) {
            EXPECT_EQ(image.drawable, c.outcome == Drawn);
        }
    }
}

TEST(ImageParse, SoftMasksStopAfterOneLevel) {
    // Object 4 names itself as its soft mask; object 5's soft mask 6 names 5 again.
    ImageTestDocument d(
        {ImageStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 4 0 R "
                     "/Matte [0.5 0.25]",
                     "A"),
         ImageStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R", "B"),
         ImageStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 5 0 R", "C")});
    // Object 4 names itself and object 5 reaches itself through 6. In both, the soft mask loads,
    // is marked as a soft mask, and has no soft mask of its own, so the chain cannot loop.
    for (int number : {4, 5}) {
        TPdfXObjectImage image(&d.doc);
        ASSERT_TRUE(image.LoadRef(number, 0, false));
        ASSERT_NE(image.sMask, nullptr);
        EXPECT_TRUE(image.sMask->isSoftMask);
        EXPECT_EQ(image.sMask->sMask, nullptr);
    }
    TPdfXObjectImage self(&d.doc);
    // Loaded again only to read object 4's /Matte [0.5 0.25]: two values, the second being 0.25.
    self.LoadRef(4, 0, false);
    EXPECT_EQ(self.matteCount, 2);
    EXPECT_FLOAT_EQ(self.matte[1], 0.25f);
}

TEST(ImageRender, MasksSoftMasksAndDecodeArrays) {
    const QByteArray gray8 = "/ColorSpace /DeviceGray /BitsPerComponent 8";
    // Image masks paint this fill. Red reads 76 where the mask paints and 255 (the paper) where it
    // does not.
    const PDF_COLOR red{255, 0, 0, 255};
    const struct {
        const char* label;
        std::vector<QByteArray> objects;
        std::vector<int> grey;
        int width, height;
        // True for image masks and for a soft mask drawn alone. The record's pixels then come from
        // the mask rather than from the image's colours.
        bool fromMask;
    } cases[] = {
        // Opacity 0 leaves the paper, 255 the pixel; 220 lays grey 100 over white:
        // 255 - 155 × 220 / 255 = 122.
        {"soft mask of the same size",
         {ImageStream("/Width 3 /Height 1 /SMask 5 0 R " + gray8, QByteArray("\x00\x00\x64", 3)),
          ImageStream("/Width 3 /Height 1 " + gray8, QByteArray("\x00\xFF\xDC", 3))},
         {255, 0, 122},
         3,
         1,
         false},
        {"1-bit soft mask means opaque by 1",
         {ImageStream("/Width 2 /Height 1 /SMask 5 0 R " + gray8, QByteArray("\x10\x10", 2)),
          ImageStream("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\x80")},
         {16, 255},
         2,
         1,
         false},
        // The 2 × 2 mask alone is drawn: opaque 255 (stored 254) becomes 0, 210 becomes 44.
        {"soft mask of another size",
         {ImageStream("/Width 4 /Height 4 /SMask 5 0 R " + gray8, QByteArray(16, '\0')),
          ImageStream("/Width 2 /Height 2 " + gray8, QByteArray("\xFF\xD2\x00\xC7", 4))},
         {0, 44, 255, 255},
         2,
         2,
         true},
        {"image mask in red",
         {ImageStream("/Width 2 /Height 1 /ImageMask true", "\x80")},
         {255, 76},
         2,
         1,
         true},
        {"image mask in red, Decode inverted",
         {ImageStream("/Width 2 /Height 1 /ImageMask true /Decode [1 0]", "\x80")},
         {76, 255},
         2,
         1,
         true},
        {"indexed samples past hival clamp",
         {ImageStream("/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <0080>] /BitsPerComponent 8",
                      QByteArray("\x00\x01\x07", 3))},
         {0, 128, 128},
         3,
         1,
         false},
        {"16-bit samples high byte first",
         {ImageStream("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16",
                      QByteArray("\xFF\xFF\x80\x00", 4))},
         {254, 128},
         2,
         1,
         false},
        {"Decode [1 0] inverts a grey image",
         {ImageStream("/Width 2 /Height 1 /Decode [1 0] " + gray8, QByteArray("\x00\xFF", 2))},
         {254, 0},
         2,
         1,
         false},
        {"4-bit rows start on a byte",
         {ImageStream("/Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4",
                      QByteArray("\xF0\x00", 2))},
         {254, 0},
         1,
         2,
         false},
        {"RGB colours met again keep their grey",
         {ImageStream("/Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                      QByteArray("\xFF\x00\x00\x00\xFF\x00\xFF\x00\x00\x00\x00\xFF", 12))},
         {76, 149, 76, 29},
         4,
         1,
         false},
        {"samples that run out leave the paper",
         {ImageStream("/Width 3 /Height 1 " + gray8, QByteArray("\x00", 1))},
         {0, 255, 255},
         3,
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A 100 × 100 upright placement, so the record's raster has the image's own pixel grid. A
        // few worked rows: 0x80 sets the first bit, so the 1-bit soft mask keeps grey 16 and drops
        // the second pixel. For the image mask, sample 1 leaves paper and sample 0 paints red, and
        // Decode [1 0] swaps them. Indexed sample 7, past hival 1, clamps to entry 1, which is
        // 0x80 = 128. The 4-bit rows take F from F0 and 0 from 00, since each row starts on a new
        // byte.
        const Drawn d = draw(c.objects, PDF_MATRIX::Make(100, 0, 0, 100, 0, 0), red);
        EXPECT_EQ(d.record.pixelWidth, c.width);
        EXPECT_EQ(d.record.pixelHeight, c.height);
        EXPECT_EQ(d.record.fromMask, c.fromMask);
        EXPECT_EQ(firstPixels(d.record), c.grey);
        // The record's raster has room for one row more than the image.
        EXPECT_EQ(d.record.pixels.size(), size_t(c.width) * size_t(c.height + 1)); // the spare row
    }
}

TEST(ImageRender, ShortIndexedTableFailsOnlyWhereASamplePointsPastIt) {
    // hival 3 claims four entries, but the table <40> holds only one.
    const QByteArray space = "/ColorSpace [/Indexed /DeviceGray 3 <40>] /BitsPerComponent 8";
    // Both samples are 0 and read the one entry present, 0x40, which is 64; the short table alone
    // does not fail.
    const Drawn d = draw({ImageStream("/Width 2 /Height 1 " + space, QByteArray(2, '\0'))}, PDF_MATRIX());
    EXPECT_EQ(firstPixels(d.record), (std::vector<int>{64, 64}));

    ImageTestDocument doc({ImageStream("/Width 2 /Height 1 " + space, QByteArray("\x00\x02", 2))});
    TPdfXObjectImage image(&doc.doc);
    ASSERT_TRUE(image.LoadRef(kFirstTestObject, 0, false));
    std::vector<uint8_t> raster(2, 255);
    // Sample 2 points past the one-byte table, so rendering throws a LocationError.
    EXPECT_TRUE(failsWithLocation([&] { render(image, {}, raster.data(), raster.size()); }));
}

TEST(ImageRecord, CornersAngleAndTurnedPixels) {
    // A 2 × 1 image: black at x = 0, grey 100 at x = 1.
    const QByteArray image = ImageStream("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                         QByteArray("\x00\x64", 2));
    // s is 10·√0.5, about 7.071, so the eighth-turn matrix turns by 45° and keeps a scale of 10 on
    // both axes.
    const float s = std::sqrt(0.5f) * 10;
    const struct {
        const char* label;
        PDF_MATRIX ctm;
        std::vector<PDF_POINT> corners;
        float angle;
        int mirrored;
        // The axis-aligned box around the four corners.
        float box[4]; // left, bottom, width, height
        int width, height;
        // Corners are the images of (0,0), (0,1), (1,1) and (1,0) under the matrix; the quarter
        // turn maps (0,1) to (20, 5). Angles grow clockwise, so a counter-clockwise turn θ reads
        // as 2π − θ. The eighth turn's 2 × 1 image needs 2·0.707 + 1·0.707 ≈ 2.12 pixels each way,
        // which rounds to 2 × 2.
        std::vector<int> grey; // empty: not compared
    } cases[] = {
        {"upright",
         PDF_MATRIX::Make(20, 0, 0, 10, 5, 7),
         {{5, 7}, {5, 17}, {25, 17}, {25, 7}},
         0,
         0,
         {5, 7, 20, 10},
         2,
         1,
         {0, 100}},
        // Flipped upside down: corners swapped first with fourth and second with third, half a turn.
        {"mirrored",
         PDF_MATRIX::Make(20, 0, 0, -10, 5, 17),
         {{25, 17}, {25, 7}, {5, 7}, {5, 17}},
         kPiF,
         2,
         {5, 7, 20, 10},
         2,
         1,
         {100, 0}},
        // The image's x axis up the page: three quarter turns by the angle's reckoning.
        {"quarter turn",
         PDF_MATRIX::Make(0, 20, -10, 0, 30, 5),
         {{30, 5}, {20, 5}, {20, 25}, {30, 25}},
         1.5f * kPiF,
         0,
         {20, 5, 10, 20},
         1,
         2,
         {0, 100}},
        {"half turn",
         PDF_MATRIX::Make(-20, 0, 0, -10, 25, 17),
         {{25, 17}, {25, 7}, {5, 7}, {5, 17}},
         kPiF,
         0,
         {5, 7, 20, 10},
         2,
         1,
         {100, 0}},
        // 7π/4 is no quarter turn: resampled into the turned box, 2.12 × 2.12 rounded.
        {"eighth turn",
         PDF_MATRIX::Make(s, s, -s, s, 0, 0),
         {{0, 0}, {-s, s}, {0, 2 * s}, {s, s}},
         1.75f * kPiF,
         0,
         {-s, 0, 2 * s, 2 * s},
         2,
         2,
         {}},
        // A square flattened to a line has no direction and stays unturned.
        {"flattened",
         PDF_MATRIX::Make(0, 0, 0, 0, 3, 4),
         {{3, 4}, {3, 4}, {3, 4}, {3, 4}},
         0,
         0,
         {3, 4, 0, 0},
         2,
         1,
         {0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Drawn d = draw({image}, c.ctm);
        const PDF_IMAGE_DATA& r = d.record;
        for (int i = 0; i < 4; ++i) {
            // A tolerance of 1e-4 covers the float products of the matrix, such as 2 × s in the
            // eighth turn.
            EXPECT_NEAR(r.corners[i].x, c.corners[size_t(i)].x, 1e-4) << "corner " << i;
            EXPECT_NEAR(r.corners[i].y, c.corners[size_t(i)].y, 1e-4) << "corner " << i;
        }
        EXPECT_NEAR(r.angle, c.angle, 1e-5);
        EXPECT_EQ(r.mirrored, c.mirrored);
        EXPECT_NEAR(r.boxLeft, c.box[0], 1e-4);
        EXPECT_NEAR(r.boxBottom, c.box[1], 1e-4);
        EXPECT_NEAR(r.boxWidth, c.box[2], 1e-4);
        EXPECT_NEAR(r.boxHeight, c.box[3], 1e-4);
        EXPECT_EQ(r.pixelWidth, c.width);
        EXPECT_EQ(r.pixelHeight, c.height);
        if (!c.grey.empty()) {
            EXPECT_EQ(firstPixels(r), c.grey);
        }
        // Every placement, even the flattened one, keeps the spare row.
        EXPECT_EQ(r.pixels.size(), size_t(c.width) * size_t(c.height + 1));
    }
}

// An image XObject of a page's resources keeps its samples and works a pixel's grey out when asked;
// every pixel must be the one the raster rendered at once (an image held alone) gives, whatever
// the image's kind and however it lies on the page.
TEST(ImageRecord, PixelsWorkedOutWhenAskedAreTheRenderedRasters) {
    const QByteArray gray8 = "/ColorSpace /DeviceGray /BitsPerComponent 8";
    // count bytes of i × step mod 256. For example, ramp(15, 37) gives 0, 37, 74 and so on, so
    // neighbouring pixels differ.
    auto ramp = [](int count, int step) {
        QByteArray b;
        for (int i = 0; i < count; ++i)
            b.append(char((i * step) % 256));
        return b;
    };
    const struct {
        const char* label;
        // Sample counts follow from 5 × 3 pixels. RGB takes 45 bytes, and CMYK 60 bytes before
        // hex. The 1-bit and 4-bit rows are padded to whole bytes: 1 and 3 bytes per row, so 3 and
        // 9 bytes. At 16 bits a row is 10 bytes, so 30 in all. The Indexed samples include 7, past
        // hival 3. The "runs out" cases give only 7 or 8 of the 15 samples.
        std::vector<QByteArray> objects;
    } images[] = {
        {"grey", {ImageStream("/Width 5 /Height 3 " + gray8, ramp(15, 37))}},
        {"RGB", {ImageStream("/Width 5 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8", ramp(45, 29))}},
        {"CMYK through ASCIIHex",
         {ImageStream("/Width 5 /Height 3 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
                      "/Filter /ASCIIHexDecode",
                      hex(ramp(60, 53)))}},
        {"1 bit, rows padded",
         {ImageStream("/Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1",
                      QByteArray("\xA8\x50\xF8", 3))}},
        {"4 bits",
         {ImageStream("/Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 4", ramp(9, 71))}},
        {"16 bits",
         {ImageStream("/Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 16", ramp(30, 91))}},
        {"indexed",
         {ImageStream("/Width 5 /Height 3 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FF808080>] "
                      "/BitsPerComponent 8",
                      QByteArray("\x00\x01\x02\x03\x07\x00\x01\x02\x03\x00\x01\x02\x03\x00\x01", 15))}},
        {"Decode [1 0]", {ImageStream("/Width 5 /Height 3 /Decode [1 0] " + gray8, ramp(15, 17))}},
        {"image mask", {ImageStream("/Width 5 /Height 3 /ImageMask true", QByteArray("\xA8\x50\xF8", 3))}},
        {"image mask, Decode inverted",
         {ImageStream("/Width 5 /Height 3 /ImageMask true /Decode [1 0]", QByteArray("\xA8\x50\xF8", 3))}},
        {"soft mask of the same size, with Matte",
         {ImageStream("/Width 5 /Height 3 /SMask 5 0 R /ColorSpace /DeviceRGB /BitsPerComponent 8",
                      ramp(45, 23)),
          ImageStream("/Width 5 /Height 3 /Matte [0.5 0.5 0.5] " + gray8, ramp(15, 19))}},
        {"1-bit soft mask of the same size",
         {ImageStream("/Width 5 /Height 3 /SMask 5 0 R " + gray8, ramp(15, 41)),
          ImageStream("/Width 5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1",
                      QByteArray("\xA8\x50\xF8", 3))}},
        {"soft mask that runs out",
         {ImageStream("/Width 5 /Height 3 /SMask 5 0 R " + gray8, ramp(15, 41)),
          ImageStream("/Width 5 /Height 3 " + gray8, ramp(7, 61))}},
        {"soft mask of another size",
         {ImageStream("/Width 5 /Height 3 /SMask 5 0 R " + gray8, ramp(15, 41)),
          ImageStream("/Width 4 /Height 2 " + gray8, ramp(8, 67))}},
        {"samples that run out", {ImageStream("/Width 5 /Height 3 " + gray8, ramp(8, 37))}},
    };
    const struct {
        const char* label;
        PDF_MATRIX ctm;
    } placements[] = {
        {"upright", PDF_MATRIX::Make(50, 0, 0, 30, 10, 10)},
        {"mirrored", PDF_MATRIX::Make(50, 0, 0, -30, 10, 40)},
        {"quarter turn", PDF_MATRIX::Make(0, 50, -30, 0, 40, 10)},
        {"half turn", PDF_MATRIX::Make(-50, 0, 0, -30, 60, 40)},
        {"three quarters", PDF_MATRIX::Make(0, -50, 30, 0, 10, 60)},
        {"free turn", PDF_MATRIX::Make(47.8f, 14.8f, -8.9f, 28.7f, 10, 10)},
        {"mirrored and turned", PDF_MATRIX::Make(47.8f, 14.8f, 8.9f, -28.7f, 10, 40)},
    };
    const PDF_COLOR red{255, 0, 0, 255};
    for (const auto& im : images) {
        for (const auto& place : placements) {
            SCOPED_TRACE(std::string(im.label) + ", " + place.label);
            ImageTestDocument d(im.objects);
            // The same object is loaded twice. The shared one is expected to become the record's
            // source and to work its pixels out when asked. The stack one is expected to be
            // rendered into its record at once.
            auto listed = std::make_shared<TPdfXObjectImage>(&d.doc);
            TPdfXObjectImage alone(&d.doc);
            ASSERT_TRUE(listed->LoadRef(kFirstTestObject, 0, false));
            ASSERT_TRUE(alone.LoadRef(kFirstTestObject, 0, false));
            std::vector<PDF_IMAGE_DATA> records;
            DOC_PROPS props;
            recordImage(*listed, place.ctm, red, 0, records, props);
            // Both records go into one vector, in order: records[0] is the asked one and
            // records[1] the rendered one.
            recordImage(alone, place.ctm, red, 0, records, props);
            const PDF_IMAGE_DATA& asked = records[0];
            const PDF_IMAGE_DATA& rendered = records[1];
            ASSERT_NE(asked.source, nullptr);
            ASSERT_EQ(rendered.source, nullptr);
            ASSERT_TRUE(rendered.hasPixels());
            // The asked record keeps no raster of its own; every pixel comes from pixelAt.
            EXPECT_TRUE(asked.pixels.empty());
            ASSERT_EQ(asked.pixelWidth, rendered.pixelWidth);
            ASSERT_EQ(asked.pixelHeight, rendered.pixelHeight);
            EXPECT_EQ(asked.fromMask, rendered.fromMask);
            int painted = 0;
            // The loops run from −1 to the width and height inclusive, so a ring just outside the
            // raster is compared too. Both records must answer out-of-range positions the same
            // way.
            for (int32_t row = -1; row <= rendered.pixelHeight; ++row)
                for (int32_t col = -1; col <= rendered.pixelWidth; ++col) {
                    EXPECT_EQ(asked.pixelAt(col, row), rendered.pixelAt(col, row)) << col << "," << row;
                    painted += rendered.pixelAt(col, row) != 255;
                }
            // At least one non-paper pixel proves the comparison did not just match paper against
            // paper.
            EXPECT_GT(painted, 0);
        }
    }
}

// A listed image is still decoded when it is drawn: a stream that cannot be decoded, or a sample
// that points past a short Indexed table, fails the page though no glyph asks for a pixel.
TEST(ImageRecord, ListedImagesFailWhenDrawnAsRenderedOnesDo) {
    const struct {
        const char* label;
        QByteArray image;
        bool fails;
    } cases[] = {
        {"unknown filter",
         ImageStream("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /XXXDecode",
                     "ab"),
         true},
        {"sample past a short table",
         ImageStream("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 3 <40>] /BitsPerComponent 8",
                     QByteArray("\x00\x02", 2)),
         true},
        {"samples within a short table",
         ImageStream("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 3 <40>] /BitsPerComponent 8",
                     QByteArray(2, '\0')),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ImageTestDocument d({c.image});
        auto listed = std::make_shared<TPdfXObjectImage>(&d.doc);
        ASSERT_TRUE(listed->LoadRef(kFirstTestObject, 0, false));
        std::vector<PDF_IMAGE_DATA> records;
        DOC_PROPS props;
        // Decoding happens when the image is drawn. An unknown filter, or a sample past the table,
        // throws here even though no pixel is asked for.
        EXPECT_EQ(failsWithLocation([&] {
                      recordImage(*listed, PDF_MATRIX::Make(10, 0, 0, 10, 0, 0), {}, 0, records, props);
                  }),
                  c.fails);
        if (!c.fails) {
            // Pixel 1 has sample 0, which reads table entry 0x40, that is 64.
            EXPECT_EQ(records.at(0).pixelAt(1, 0), 64);
        }
    }
}

TEST(ImageRecord, OversizedPicturesAreCountedWithoutPixels) {
    const struct {
        const char* label;
        QByteArray entries;
        // From the cases, the first counter trips between 16,000,000 pixels (4000 × 4000) and
        // 20,000,000 (5000 × 4000), whatever the depth. The second follows the sample bytes. 5000
        // × 4000 RGB at 1 bit is 7,500,000 bytes and stays at 0, while 4000 × 2000 CMYK, at
        // 32,000,000 bytes, sets it.
        int pixelsCounted, filesCounted;
        // Whether a raster is kept depends on the pixel count alone. 8000 × 9001 is 72,008,000
        // pixels, which is past the limit even at 1 bit.
        bool keepsPixels;
    } cases[] = {
        {"100,000 squared", "/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8", 1, 1,
         false},
        {"5000 x 4000 RGB", "/Width 5000 /Height 4000 /ColorSpace /DeviceRGB /BitsPerComponent 8", 1, 1,
         true},
        {"5000 x 4000 RGB of 1 bit", "/Width 5000 /Height 4000 /ColorSpace /DeviceRGB /BitsPerComponent 1", 1,
         0, true},
        {"4000 x 4000 RGB", "/Width 4000 /Height 4000 /ColorSpace /DeviceRGB /BitsPerComponent 8", 0, 1,
         true},
        {"4000 x 4000 grey", "/Width 4000 /Height 4000 /ColorSpace /DeviceGray /BitsPerComponent 8", 0, 0,
         true},
        {"4000 x 2000 CMYK", "/Width 4000 /Height 2000 /ColorSpace /DeviceCMYK /BitsPerComponent 8", 0, 1,
         true},
        // A JPX image's depth is unknown until decoded; eight bits stand in for the estimate.
        {"JPX 10,000 squared", "/Width 10000 /Height 10000 /Filter /JPXDecode", 1, 1, false},
        // One row past the raster limit of 72,000,000 pixels: nothing kept, though the bytes would fit.
        {"just past the raster limit", "/Width 8000 /Height 9001 /ColorSpace /DeviceGray /BitsPerComponent 1",
         1, 0, false},
        {"wide strip", "/Width 2000000000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", 1, 1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Drawn d =
            draw({ImageStream(c.entries, QByteArray(1, '\0'))}, PDF_MATRIX::Make(100, 0, 0, 100, 0, 0));
        EXPECT_EQ(d.props[oversizedPicturePixels], c.pixelsCounted);
        EXPECT_EQ(d.props[oversizedPictureFiles], c.filesCounted);
        EXPECT_EQ(d.record.hasPixels(), c.keepsPixels);
        // The placed box stays 100 wide whether or not pixels are kept.
        EXPECT_NEAR(d.record.boxWidth, 100, 1e-4);
    }
}

TEST(RasterTurns, QuarterTurnsMirrorAndResampling) {
    // Row-major, with rows 1 2 3 and 4 5 6.
    const std::vector<uint8_t> in = {1, 2, 3, 4, 5, 6}; // 3 wide, 2 high
    const struct {
        const char* label;
        float angle;
        int width, height;
        std::vector<uint8_t> out;
    } cases[] = {
        {"one quarter", kPiF / 2, 2, 3, {3, 6, 2, 5, 1, 4}},
        {"just under one quarter", kPiF / 2 - 1e-5f, 2, 3, {3, 6, 2, 5, 1, 4}},
        {"two quarters", kPiF, 3, 2, {6, 5, 4, 3, 2, 1}},
        {"three quarters", 1.5f * kPiF, 2, 3, {4, 1, 5, 2, 6, 3}},
        {"minus one quarter acts as three", -kPiF / 2, 2, 3, {4, 1, 5, 2, 6, 3}},
        {"four quarters", 2 * kPiF, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    // At a quarter turn, the output's first row is the input's last column (3, then 6). An angle
    // just under π/2 lands on the same result, and −π/2 gives the three-quarter result, so angles
    // are taken modulo a full turn and snapped to quarter turns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> r = in;
        int32_t w = 3, h = 2;
        // The turn happens in place: it swaps w and h for odd quarters and returns true.
        ASSERT_TRUE(rotateRaster(r, w, h, c.angle));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + w * h), c.out);
    }

    std::vector<uint8_t> m = in;
    // Swaps the row order top to bottom; each row's own order stays as it was.
    mirrorRows(m, 3, 2);
    EXPECT_EQ(m, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));

    // 0.3 rad: the turned box is 3.46 × 2.80, so 3 × 3...
    std::vector<uint8_t> r = in;
    int32_t w = 3, h = 2;
    // The turned box is 3·cos 0.3 + 2·sin 0.3 ≈ 3.46 wide and 3·sin 0.3 + 2·cos 0.3 ≈ 2.80 high,
    // which round to 3 and 3.
    ASSERT_TRUE(rotateRaster(r, w, h, 0.3f));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 3);
    // ...and what falls outside the input is paper.
    EXPECT_GT(std::count(r.begin(), r.begin() + 9, uint8_t(255)), 0);

    // Resampling turns each output pixel about the centre by the angle, as the corners are turned
    // (distance and angle from the centre): every pixel of rasters turned by several angles is the
    // input pixel that definition names.
    for (float angle : {0.3f, 1.0f, 2.5f, -0.7f, 4.0f}) {
        SCOPED_TRACE(angle);
        // Each pixel holds its own index, so every output byte names the input pixel it came from.
        std::vector<uint8_t> src(7 * 5);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i);
        std::vector<uint8_t> turned = src;
        int32_t tw = 7, th = 5;
        ASSERT_TRUE(rotateRaster(turned, tw, th, angle));
        // The centre of the 7 × 5 input, about which both corners and pixels are turned.
        const double cx = 3.5, cy = 2.5;
        auto turn = [&](double dx, double dy, double& tx, double& ty) {
            const double d = std::sqrt(dx * dx + dy * dy), theta = angle + std::atan2(dy, dx);
            tx = d * std::cos(theta);
            ty = d * std::sin(theta);
        };
        // The turned box's lowest corner, which becomes the output's origin.
        double minX = 3e30, minY = 3e30;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {7.0, 0.0}, {7.0, 5.0}, {0.0, 5.0}}) {
            double tx, ty;
            turn(x - cx, y - cy, tx, ty);
            minX = std::min(minX, cx + tx);
            minY = std::min(minY, cy + ty);
        }
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                double tx, ty;
                // An output pixel at (x, y) lies at (x + minX, y + minY). It is turned by the
                // angle about the centre and rounded half up by trunc(v + 0.5) to its input pixel.
                turn(x + minX - cx, y + minY - cy, tx, ty);
                const double sx = std::trunc(tx + cx + 0.5), sy = std::trunc(ty + cy + 0.5);
                // A position that falls outside the 7 × 5 input reads as paper, 255.
                const int expected = sx >= 0 && sy >= 0 && sx < 7 && sy < 5 ? src[size_t(sy * 7 + sx)] : 255;
                EXPECT_EQ(turned[size_t(y * tw + x)], expected) << x << "," << y;
            }
    }

    // A long strip turned by 45° would need 70,711² pixels: refused, the raster left as it was.
    std::vector<uint8_t> strip(100000, 7);
    w = 100000;
    h = 1;
    // At 45°, a 100000 × 1 strip needs about 70,711 × 70,711 pixels, roughly 5,000,000,000.
    // rotateRaster returns false and leaves the raster, w and h untouched.
    EXPECT_FALSE(rotateRaster(strip, w, h, kPiF / 4));
    EXPECT_EQ(w, 100000);
    EXPECT_EQ(strip.size(), 100000u);
}

} // namespace
