/*
 * Tests of the content interpreter, each run on a small one-page document that the fixture builds
 * around a content stream. ContentRun loads the document, begins the page, loads its resources and
 * runs the content directly, so a LocationError reaches the test. The tests then read the reader's
 * glyphs and painted paths and the records the device kept. Most tests hold a table of named cases
 * and stream the name into each expectation, so a failing case names itself. Font F1 shows the
 * letters with the Helvetica widths given below, and the space as 278 thousandths.
 */
#include "interpreter_fixture.h"

#include "records/errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace norvelk::pdf::testing {
namespace {

// Helvetica's widths of the letters the tests show, in thousandths.
constexpr float kWidthA = 556;
constexpr float kWidthH = 722;

// Counts the paths that carry any bit of the given mask. The tests pass one flag at a time to
// count clip records and form start and end markers.
int CountFlag(const std::vector<TPdfPath>& paths, uint32_t flag) {
    int n = 0;
    for (const TPdfPath& p : paths)
        n += (p.Flags & flag) ? 1 : 0;
    return n;
}

// A 12 point glyph under an unrotated text matrix starts exactly at the matrix's translation, 72
// by 700. Its advance is width times size over a thousand: 556 × 12 / 1000 = 6.672.
TEST(ContentText, TextMatrixPlacesTheFirstGlyph) {
    ContentRun run("BT /F1 12 Tf 1 0 0 1 72 700 Tm (aH) Tj ET");
    ASSERT_EQ(run.glyphs().size(), 2u);
    const PDF_GLYPH& a = run.glyphs()[0];
    EXPECT_FLOAT_EQ(a.Size, 12);
    EXPECT_FLOAT_EQ(a.Dir.x, 1);
    EXPECT_FLOAT_EQ(a.Dir.y, 0);
    EXPECT_FLOAT_EQ(a.Origin.x, 72);
    EXPECT_FLOAT_EQ(a.Origin.y, 700);
    EXPECT_EQ(a.Char, u'a');
    EXPECT_NEAR(a.Advance, kWidthA * 12 / 1000, 1e-4);
    // Plain page text is expected to belong to no group, which the reader marks with -1.
    EXPECT_EQ(a.Group, -1);
    // The centre lies half an advance along and half the ascent share of the size above.
    EXPECT_NEAR(a.Center.x, 72 + a.Advance / 2, 1e-4);
    EXPECT_NEAR(a.Center.y, 700 + 12 * a.AscentRatio / 2, 1e-4);
    const PDF_GLYPH& h = run.glyphs()[1];
    EXPECT_EQ(h.Char, u'H');
    // The second glyph starts where the first one's advance ends: 72 + 6.672 = 78.672.
    EXPECT_NEAR(h.Origin.x, 72 + kWidthA * 12 / 1000, 1e-4);
    EXPECT_NEAR(h.Advance, kWidthH * 12 / 1000, 1e-4);
    // The device is handed each glyph's index in the reader's list, in the order the glyphs were
    // shown.
    EXPECT_EQ(run.device.glyphIndexes, (std::vector<int>{0, 1}));
}

// The matrix 0 1 -1 0 turns the text's x direction onto the page's y axis. Whether it is given to
// Tm or to cm, the glyphs must land on the same origins and centres.
TEST(ContentText, PlacementByCmMatchesPlacementByTm) {
    ContentRun byTm("BT /F1 10 Tf 0 1 -1 0 300 400 Tm (aHa) Tj ET");
    ContentRun byCm("q 0 1 -1 0 300 400 cm BT /F1 10 Tf (aHa) Tj ET Q");
    ASSERT_EQ(byTm.glyphs().size(), 3u);
    ASSERT_EQ(byCm.glyphs().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const PDF_GLYPH &t = byTm.glyphs()[i], &c = byCm.glyphs()[i];
        EXPECT_NEAR(t.Origin.x, c.Origin.x, 1e-3) << i;
        EXPECT_NEAR(t.Origin.y, c.Origin.y, 1e-3) << i;
        EXPECT_NEAR(t.Center.x, c.Center.x, 1e-3) << i;
        EXPECT_NEAR(t.Center.y, c.Center.y, 1e-3) << i;
        EXPECT_FLOAT_EQ(c.Dir.y, 1); // running up the page
    }
}

// Each case checks only the last glyph shown. Worked numbers at 10 points: the second Td is taken
// from the line start 100,200 and gives 105,180. TD 0 -14 moves to 186 and sets the leading to 14,
// so T* lands on 172. TL 12 makes the quote land on 188. A TJ number of -1000 at 10 points moves
// the next glyph by 10, giving 100 + 5.56 + 10. 50 Tz halves (5.56 + 2), giving 103.78. After a
// space, Tw 7 is added to the space's own 2.78, giving 115.34.
TEST(ContentText, PositioningOperatorsMoveTheLine) {
    struct Case {
        const char* name;
        QByteArray content;
        float x, y; // origin of the last glyph shown
    } cases[] = {
        {"Td from the line start", "BT /F1 10 Tf 100 200 Td (a) Tj 5 -20 Td (a) Tj ET", 105, 180},
        {"TD sets the leading for T*", "BT /F1 10 Tf 100 200 Td 0 -14 TD T* (a) Tj ET", 100, 172},
        {"quote moves to the next line", "BT /F1 10 Tf 12 TL 100 200 Td (a) ' ET", 100, 188},
        {"TJ number moves back along the line", "BT /F1 10 Tf 100 200 Td [(a) -1000 (a)] TJ ET",
         100 + kWidthA / 100 + 10, 200},
        {"Tc and Tz widen the advance", "BT /F1 10 Tf 50 Tz 2 Tc 100 200 Td (aa) Tj ET",
         100 + (kWidthA / 100 + 2) * 0.5f, 200},
        {"word spacing only after a space", "BT /F1 10 Tf 7 Tw 100 200 Td (a a) Tj ET",
         100 + kWidthA / 100 + 2.78f + 7, 200},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        ASSERT_FALSE(run.glyphs().empty()) << c.name;
        EXPECT_NEAR(run.glyphs().back().Origin.x, c.x, 1e-3) << c.name;
        EXPECT_NEAR(run.glyphs().back().Origin.y, c.y, 1e-3) << c.name;
    }
}

// Each case names the flags that must all be set and the flags that must all be clear. Flags
// absent from both are left unchecked. The size cases pin 7 points as small, 5 as tiny and 7.95 as
// neither. A 20 Tz scale alone counts as narrow. Adding a text matrix squeezed to 0.2 in x makes
// the glyph squeezed instead.
TEST(ContentText, FlagsFollowSizeScaleModeAndForm) {
    struct Case {
        const char* name;
        QByteArray content;
        uint32_t set;   // flags the glyph must have
        uint32_t clear; // flags it must not have
    } cases[] = {
        {"plain 12 pt", "BT /F1 12 Tf (a) Tj ET", 0,
         kGlyphInvisible | kGlyphSmall | kGlyphTiny | kGlyphNarrow | kGlyphWide | kGlyphInForm},
        {"render mode 3", "BT 3 Tr /F1 12 Tf (a) Tj ET", kGlyphInvisible, 0},
        {"7 pt is small", "BT /F1 7 Tf (a) Tj ET", kGlyphSmall, kGlyphTiny},
        {"5 pt is tiny", "BT /F1 5 Tf (a) Tj ET", kGlyphTiny, kGlyphSmall},
        {"7.95 pt is neither", "BT /F1 7.95 Tf (a) Tj ET", 0, kGlyphSmall | kGlyphTiny},
        {"half width is narrow", "BT /F1 12 Tf 50 Tz (a) Tj ET", kGlyphNarrow, kGlyphSqueezed},
        {"a fifth of the scale, full-width matrix", "BT /F1 12 Tf 20 Tz (a) Tj ET", kGlyphNarrow,
         kGlyphSqueezed},
        {"a fifth of both is squeezed", "BT /F1 12 Tf 20 Tz 0.2 0 0 1 0 0 Tm (a) Tj ET", kGlyphSqueezed,
         kGlyphNarrow},
        {"double width is wide", "BT /F1 12 Tf 200 Tz (a) Tj ET", kGlyphWide, kGlyphNarrow},
        {"a text matrix squeezed in x is narrow", "BT /F1 12 Tf 0.5 0 0 1 0 0 Tm (a) Tj ET", kGlyphNarrow, 0},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        ASSERT_EQ(run.glyphs().size(), 1u) << c.name;
        EXPECT_EQ(run.glyphs()[0].Flags & c.set, c.set) << c.name;
        EXPECT_EQ(run.glyphs()[0].Flags & c.clear, 0u) << c.name;
    }
}

// noFontBytes counts the bytes of strings shown while no usable font is set. That is three for
// each three-byte string here, and zero when the text sits inside BX and EX or behind a comment.
TEST(ContentText, HiddenOrFontlessTextGivesNoGlyphs) {
    struct Case {
        const char* name;
        QByteArray content;
        int64_t noFontBytes;
    } cases[] = {
        {"between BX and EX", "BX BT /F1 12 Tf 72 700 Td (ab) Tj /Unknown 3 xx ET EX", 0},
        {"nested BX", "BX BX EX BT /F1 12 Tf (ab) Tj ET EX", 0},
        {"no font set", "BT (abc) Tj ET", 3},
        {"a font name the page lacks", "BT /F9 12 Tf <616263> Tj ET", 3},
        {"a comment is no operator", "BT /F1 12 Tf % (ab) Tj\nET", 0},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        EXPECT_TRUE(run.glyphs().empty()) << c.name;
        EXPECT_EQ(run.reader.noFontBytes(), c.noFontBytes) << c.name;
    }
    // After EX the text shows again.
    ContentRun after("BX (x) Tj EX BT /F1 12 Tf (ab) Tj ET");
    EXPECT_EQ(after.glyphs().size(), 2u);
}

// The shown text is rebuilt from each glyph's Char. The TJ case proves that a number between
// strings yields no character.
TEST(ContentText, StringsDecodeEscapesHexAndWrappedLines) {
    struct Case {
        const char* name;
        QByteArray content;
        std::u16string text;
    } cases[] = {
        {"escaped parenthesis", "BT /F1 12 Tf (a\\)b) Tj ET", u"a)b"},
        {"octal escape", "BT /F1 12 Tf (\\141b) Tj ET", u"ab"},
        {"line continuation", "BT /F1 12 Tf (a\\\nb) Tj ET", u"ab"},
        {"hex string with spaces", "BT /F1 12 Tf <61 62 6> Tj ET", u"ab"},
        {"TJ of both kinds", "BT /F1 12 Tf [(a) 120 <62>] TJ ET", u"ab"},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        std::u16string shown;
        for (const PDF_GLYPH& g : run.glyphs())
            shown += g.Char;
        EXPECT_EQ(shown, c.text) << c.name;
    }
}

// The word spans x 100 to 111.12 at y 100, and the white box spans 90 to 130 by 90 to 120. Only a
// shape painted after the glyphs covers them. A 0.5 point stroke, a 5 point high rule, a box
// elsewhere, a fill clipped away and an even-odd hole all leave the glyphs uncovered. A 14 point
// stroke and a nonzero fill of the same hole do cover them.
TEST(ContentPaths, CoveringTestFlagsOnlyGlyphsUnderALaterShape) {
    const QByteArray word = "BT /F1 12 Tf 100 100 Td (aa) Tj ET ";
    const QByteArray whiteBox = "1 g 90 90 40 30 re f ";
    struct Case {
        const char* name;
        QByteArray content;
        bool covered;
    } cases[] = {
        {"white box filled after the word", word + whiteBox, true},
        {"white box filled before the word", whiteBox + word, false},
        {"hair line through the word", word + "0.5 w 90 104 m 130 104 l S", false},
        {"thick stroke through the word", word + "14 w 90 104 m 130 104 l S", true},
        {"thin rule under 6 points high", word + "90 100 40 5 re f", false},
        {"box beside the word", word + "300 300 40 30 re f", false},
        {"box clipped away from the word", word + "q 300 300 50 50 re W n " + whiteBox + "Q", false},
        {"even-odd hole over the word", word + "0 0 400 400 re 90 90 40 30 re f*", false},
        {"nonzero double cover of the word", word + "0 0 400 400 re 90 90 40 30 re f", true},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        ASSERT_EQ(run.glyphs().size(), 2u) << c.name;
        for (const PDF_GLYPH& g : run.glyphs())
            EXPECT_EQ((g.Flags & kGlyphCovered) != 0, c.covered) << c.name;
    }
}

TEST(ContentPaths, ACoveringShapeIsMeasuredOnThePage) {
    // A fill's reach is the smaller side of its box on the page, whatever matrix drew it: a band
    // 10 points high over a word hides it however it was scaled, and one 4 points high is a rule.
    const QByteArray word = "BT /F1 12 Tf 100 100 Td (aa) Tj ET ";
    struct Case {
        const char* name;
        QByteArray content;
        // On the page the first band is 500 by 10 at 90,100. The double-scale one is 500 by 4 at
        // 90,102. The tenth-scale one is 500 by 20 at 90,95.
        bool covered;
    } cases[] = {
        {"a band 500 by 10 drawn at half scale", word + "q 0.5 0 0 0.5 0 0 cm 1 g 180 200 1000 20 re f Q",
         true},
        {"the same band drawn at full scale", word + "1 g 90 100 500 10 re f", true},
        {"a band 4 points high drawn at double scale", word + "q 2 0 0 2 0 0 cm 1 g 45 51 250 2 re f Q",
         false},
        {"a band 20 points high drawn at a tenth", word + "q 0.1 0 0 0.1 0 0 cm 1 g 900 950 5000 200 re f Q",
         true},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        ASSERT_EQ(run.glyphs().size(), 2u) << c.name;
        for (const PDF_GLYPH& g : run.glyphs())
            EXPECT_EQ((g.Flags & kGlyphCovered) != 0, c.covered) << c.name;
    }
}

// The same 50 point image over the glyph at 100,100 is run once with the device reporting it
// painted and once not. Only the painted run may flag the glyph as covered.
TEST(ContentPaths, ImageCoversTextOnlyWherePainted) {
    const QByteArray content = "BT /F1 12 Tf 100 100 Td (a) Tj ET q 50 0 0 50 90 90 cm /X6 Do Q";
    for (bool painted : {true, false}) {
        DOC_PROPS props;
        TPdfDocument doc(props);
        doc.LoadBytes(PageDocumentBytes(content, {ImageXObject()}));
        RecordingDevice device;
        device.imagesPainted = painted;
        TPdfContentReader reader(&device);
        reader.beginPage(doc);
        reader.loadPageResources(PageResources(1));
        reader.RunContent(content);
        ASSERT_EQ(device.images.size(), 1u);
        EXPECT_FLOAT_EQ(device.images[0].a(), 50);
        ASSERT_EQ(reader.paintedPaths().size(), 1u);
        // ImageIndex holds the value drawImage returned, here the image's position in the device's
        // list.
        EXPECT_EQ(reader.paintedPaths()[0].ImageIndex, 0);
        EXPECT_TRUE(device.drawn.empty()); // an image is not drawn into the raster as a shape
        EXPECT_EQ((reader.glyphs()[0].Flags & kGlyphCovered) != 0, painted);
    }
}

// An image is drawn only when a cm was set at the current save level and still holds. A cm from an
// outer level, or from an inner level already restored by Q, does not count.
TEST(ContentPaths, ImagesNeedACmSinceTheLastSaveFormsDoNot) {
    struct Case {
        const char* name;
        QByteArray content;
        size_t images;
    } cases[] = {
        {"no cm at all", "q /X6 Do Q", 0},
        {"cm in an earlier level", "q 10 0 0 10 0 0 cm Q q /X6 Do Q", 0},
        {"cm before a nested q", "10 0 0 10 0 0 cm q /X6 Do Q", 0},
        {"cm in the same level", "q 10 0 0 10 0 0 cm /X6 Do Q", 1},
        {"cm restored by Q", "q q 10 0 0 10 0 0 cm Q /X6 Do Q", 0},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content, {ImageXObject()});
        EXPECT_EQ(run.device.images.size(), c.images) << c.name;
    }
    // A form runs without a cm of its own: it has its matrix, and its text must not be lost.
    const QByteArray form =
        FormXObject("BT /F1 12 Tf (a) Tj ET", "[0 0 100 100]", "/Resources << /Font << /F1 5 0 R >> >>");
    // The cm here stands outside the q, yet the form still runs. Its 12 point text comes out at 24
    // because the outer matrix doubles it.
    ContentRun formRun("2 0 0 2 0 0 cm q /X6 Do Q", {form});
    ASSERT_EQ(formRun.glyphs().size(), 1u);
    EXPECT_FLOAT_EQ(formRun.glyphs()[0].Size, 24);
    // An unknown name without a cm stays what it was: nothing drawn, no failure.
    ContentRun unknown("q /X9 Do Q", {form});
    EXPECT_TRUE(unknown.glyphs().empty());
}

// Each case paints at most one path and checks its point count and its page box. A rectangle gives
// five points, its first point repeated. Under 2 0 0 3 10 20 the corners 0,0 and 5,5 map to 10,20
// and 20,35. The two oversized rectangles come out at the boxes written in their cases. In the
// m-without-l case the lone earlier point 5,5 still counts, so the box reaches y 5 with three
// points.
TEST(ContentPaths, ConstructionClosingAndClamping) {
    struct Case {
        const char* name;
        QByteArray content;
        int points;   // of the one painted path, -1 for none painted
        float box[4]; // its box
    } cases[] = {
        {"h leaves two points open", "0 0 m 10 0 l h S", 2, {0, 0, 10, 0}},
        {"h drops a lone point", "0 0 m h S", -1, {}},
        {"h closes a triangle", "0 0 m 10 0 l 10 10 l h S", 4, {0, 0, 10, 10}},
        {"fill closes every subpath", "0 0 m 10 0 l 10 10 l 20 20 m 30 20 l 30 30 l f", 8, {0, 0, 30, 30}},
        {"fill drops a trailing lone point", "0 0 m 10 0 l 10 10 l 50 50 m f", 4, {0, 0, 10, 10}},
        {"stroke keeps a subpath open", "0 0 m 10 0 l 10 10 l S", 3, {0, 0, 10, 10}},
        {"rectangle under a scale", "2 0 0 3 10 20 cm 0 0 5 5 re S", 5, {10, 20, 20, 35}},
        {"100000-point rectangle is clamped", "0 0 100000 100000 re f", 5, {0, 0, 5000, 5000}},
        {"rectangle far left is clamped", "-50000 10 60000 20 re f", 5, {-2000, 10, 3000, 30}},
        {"line without m starts at the current point", "5 5 m 0 0 m 20 0 l S", 3, {0, 0, 20, 5}},
        {"n discards the path", "0 0 10 10 re n S", -1, {}},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        if (c.points < 0) {
            EXPECT_TRUE(run.reader.paintedPaths().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(run.reader.paintedPaths().size(), 1u) << c.name;
        const TPdfPath& p = run.reader.paintedPaths()[0];
        EXPECT_EQ(p.pointCount(), c.points) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(p.Box[i], c.box[i]) << c.name << " box " << i;
    }
}

// The cm doubles the curve's control points before flattening, and five segments give six points.
// At t = 0.2, x = 3·0.04·0.8·100 + 0.008·100 = 10.4 and y = (0.384 + 0.096)·100 = 48.
TEST(ContentPaths, CurvesFlattenIntoFiveSegments) {
    ContentRun run("2 0 0 2 0 0 cm 0 0 m 0 50 50 50 50 0 c S");
    ASSERT_EQ(run.reader.paintedPaths().size(), 1u);
    const TPdfPath& p = run.reader.paintedPaths()[0];
    ASSERT_EQ(p.pointCount(), 6);
    // t = 0.2 on the page-space curve (0,0) (0,100) (100,100) (100,0).
    EXPECT_NEAR(p.Points[1].x, 3 * 0.2 * 0.2 * 0.8 * 100 + 0.008 * 100, 1e-3);
    EXPECT_NEAR(p.Points[1].y, (3 * 0.8 * 0.8 * 0.2 + 3 * 0.8 * 0.2 * 0.2) * 100, 1e-3);
    EXPECT_FLOAT_EQ(p.Points[5].x, 100);
    EXPECT_FLOAT_EQ(p.Points[5].y, 0);
    // With no colour set, the stroke colour is expected to be opaque black.
    EXPECT_EQ(p.StrokeColor, (PDF_COLOR{0, 0, 0, 255}));
}

// B both fills and strokes. RG sets the red stroke, and k with 0 0 1 0 sets a fill that comes out
// as 255,255,0. The reader's own record of the path must carry the same fill as the copy handed to
// the device.
TEST(ContentPaths, PaintCopiesColoursAndHandsShapesToTheDevice) {
    ContentRun run("0.5 g 1 0 0 RG 0 0 1 0 k 0 0 10 10 re B");
    ASSERT_EQ(run.device.drawn.size(), 1u);
    const TPdfPath& p = run.device.drawn[0];
    EXPECT_EQ(p.Flags, uint32_t(kPathFilled | kPathStroked));
    EXPECT_EQ(p.StrokeColor, (PDF_COLOR{255, 0, 0, 255}));
    EXPECT_EQ(p.FillColor, (PDF_COLOR{255, 255, 0, 255})); // CMYK yellow: blue gone
    EXPECT_EQ(run.reader.paintedPaths()[0].FillColor, p.FillColor);
}

// Expected records: the W clip, the W* clip, the fill under both clips, and the fill after Q. The
// two clip boxes, 0..100 and 50..150, meet in 50..100.
TEST(ContentClip, ClipsIntersectAndEndWithTheirLevel) {
    ContentRun run("q 0 0 100 100 re W n 50 50 100 100 re W* n "
                   "BT /F1 12 Tf 20 20 Td (a) Tj ET 0 0 300 300 re f Q 0 0 10 10 re f");
    const std::vector<TPdfPath>& paths = run.reader.paintedPaths();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0].Flags, uint32_t(kPathClip));
    EXPECT_EQ(paths[1].Flags, uint32_t(kPathClip | kPathEvenOdd));
    // Inside the clip the fill's box is cut to the intersection of the two clips.
    EXPECT_FLOAT_EQ(paths[2].Box[0], 50);
    EXPECT_FLOAT_EQ(paths[2].Box[2], 100);
    // The glyph at (20, 20) lies outside the clip, so the fill does not cover it.
    EXPECT_EQ(run.glyphs()[0].Flags & kGlyphCovered, 0u);
    // After Q the clip is gone: the last fill keeps its own box.
    EXPECT_FLOAT_EQ(paths[3].Box[2], 10);
    ASSERT_FALSE(run.device.clips.empty());
    EXPECT_TRUE(run.device.clips.back().isEmpty());
    // The second clip report holds both clip paths. The last report, sent at Q, holds none.
    EXPECT_EQ(run.device.clips[1].size(), 2);
}

TEST(ContentClip, GlyphsOutsideTheExactClipAreHidden) {
    // The glyph's centre, and clip boxes drawn a fraction of a point either side of it.
    const QByteArray word = "BT /F1 12 Tf 100 100 Td (a) Tj ET";
    const PDF_POINT c = ContentRun(word).glyphs().at(0).Center;
    // Builds a clip from corner coordinates. re takes width and height, so each is derived as r -
    // l and t - b.
    auto box = [](double l, double b, double r, double t) {
        return QByteArray::number(l) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(r - l) + ' ' +
               QByteArray::number(t - b) + " re W n ";
    };
    const QByteArray around = box(c.x - 0.2, c.y - 0.2, c.x + 50, c.y + 50);
    struct Case {
        const char* name;
        QByteArray content;
        bool hidden;
    } cases[] = {
        {"no clip", word, false},
        {"a clip around the word", box(50, 50, 300, 300) + word, false},
        {"a clip elsewhere", box(300, 300, 400, 400) + word, true},
        {"the centre 0.2 pt inside the clip's corner", around + word, false},
        {"the centre 0.2 pt left of the clip", box(c.x + 0.2, c.y - 10, c.x + 50, c.y + 10) + word, true},
        {"the centre 0.2 pt below the clip", box(c.x - 10, c.y + 0.2, c.x + 10, c.y + 50) + word, true},
        {"a clip of no area", "100 100 0 0 re W n " + word, true},
        {"a clip of no height over the word", box(50, c.y, 300, c.y) + word, true},
        {"two disjoint clips", box(0, 0, 50, 50) + box(60, 60, 90, 90) + word, true},
        {"a clip of no area, then one around the word", "100 100 0 0 re W n " + box(0, 0, 500, 500) + word,
         true},
        {"disjoint clips, then one around the word",
         box(0, 0, 50, 50) + box(60, 60, 90, 90) + box(0, 0, 500, 500) + word, true},
        {"disjoint clips end with their level", "q " + box(0, 0, 50, 50) + box(60, 60, 90, 90) + "Q " + word,
         false},
        {"overlapping clips that hold the word", box(0, 0, 300, 300) + box(90, 90, 400, 400) + word, false},
    };
    // Once the clips in force meet in nothing, a later clip around the word does not make it
    // visible again. Only the Q that ends their level does.
    for (const Case& c : cases) {
        ContentRun run(c.content);
        ASSERT_EQ(run.glyphs().size(), 1u) << c.name;
        EXPECT_EQ((run.glyphs()[0].Flags & kGlyphOutsideClip) != 0, c.hidden) << c.name;
    }
    // A space is never flagged, and a shape drawn under clips that met in nothing covers nothing.
    ContentRun hidden(box(0, 0, 50, 50) + box(60, 60, 90, 90) + "BT /F1 12 Tf 100 100 Td (a a) Tj ET " +
                      "1 g 0 0 500 500 re f");
    ASSERT_EQ(hidden.glyphs().size(), 3u);
    EXPECT_EQ(hidden.glyphs()[1].Flags & kGlyphOutsideClip, 0u);
    EXPECT_EQ(hidden.glyphs()[0].Flags & kGlyphCovered, 0u);
}

// Of the three page-sized clips, each in its own q level, only two clip records are expected. The
// 595 and 595.5 point clips count as one.
TEST(ContentClip, TheSameClipAgainIsRecordedOnce) {
    ContentRun run("q 0 0 595 842 re W n Q q 0 0 595.5 842 re W n Q q 0 0 300 842 re W n Q");
    EXPECT_EQ(CountFlag(run.reader.paintedPaths(), kPathClip), 2);
}

TEST(ContentForms, FormTextIsMarkedAndClippedToTheBox) {
    const QByteArray form = FormXObject("BT /F1 12 Tf 10 10 Td (a) Tj ET 1 g 0 0 500 500 re f", "[0 0 50 40]",
                                        "/Matrix [1 0 0 1 100 200] /Resources << /Font << /F1 5 0 R >> >>");
    ContentRun run("q 1 0 0 1 0 0 cm /X6 Do Q BT /F1 12 Tf 400 400 Td (a) Tj ET", {form});
    ASSERT_EQ(run.glyphs().size(), 2u);
    const PDF_GLYPH& inForm = run.glyphs()[0];
    EXPECT_NE(inForm.Flags & kGlyphInForm, 0u);
    EXPECT_FLOAT_EQ(inForm.Origin.x, 110);
    EXPECT_FLOAT_EQ(inForm.Origin.y, 210);
    EXPECT_EQ(run.glyphs()[1].Flags & kGlyphInForm, 0u);
    const std::vector<TPdfPath>& paths = run.reader.paintedPaths();
    // A form leaves a start marker, the clip to its box, the paths it paints and an end marker, in
    // that order.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0].Flags, uint32_t(kPathFormStart));
    EXPECT_EQ(paths[1].Flags, uint32_t(kPathClip));
    const float box[4] = {100, 200, 150, 240};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(paths[1].Box[i], box[i]) << i;
        EXPECT_FLOAT_EQ(paths[2].Box[i], box[i]) << i; // the white fill, cut to the form's box
    }
    EXPECT_EQ(paths[3].Flags, uint32_t(kPathFormEnd));
    // The white fill covers the form's own glyph; the clip has ended before the later text.
    EXPECT_NE(inForm.Flags & kGlyphCovered, 0u);
    EXPECT_FALSE(run.reader.state().clipActive());
    EXPECT_TRUE(run.device.clips.back().isEmpty());
}

// A form that calls itself stops after kMaxFormDepth nested runs. One that calls itself twice at
// every level would double each time, so it stops at kMaxFormRunsPerPage runs in all.
TEST(ContentForms, FormsThatDrawThemselvesStop) {
    // X6 draws itself; X7 draws itself twice at every level.
    const QByteArray resources = "/Resources << /XObject << /X6 6 0 R /X7 7 0 R >> >>";
    const std::vector<QByteArray> forms = {
        FormXObject("q 1 0 0 1 1 0 cm /X6 Do Q", "[0 0 100 100]", resources),
        FormXObject("q 1 0 0 1 1 0 cm /X7 Do /X7 Do Q", "[0 0 100 100]", resources)};
    ContentRun self("q 1 0 0 1 0 0 cm /X6 Do Q", forms);
    EXPECT_EQ(CountFlag(self.reader.paintedPaths(), kPathFormStart), kMaxFormDepth);
    EXPECT_EQ(CountFlag(self.reader.paintedPaths(), kPathFormEnd), kMaxFormDepth);
    ContentRun doubling("q 1 0 0 1 0 0 cm /X7 Do Q", forms);
    EXPECT_EQ(CountFlag(doubling.reader.paintedPaths(), kPathFormStart), kMaxFormRunsPerPage);
}

// The form's three extra Q, and the colour it sets after them, must not reach the caller. The text
// after the form keeps the caller's red and its doubled size.
TEST(ContentForms, AFormCannotRestoreItsCallersState) {
    const QByteArray form = FormXObject("Q Q Q 0 0 1 rg", "[0 0 10 10]");
    ContentRun run("q 1 0 0 rg q 2 0 0 2 0 0 cm /X6 Do BT /F1 12 Tf (a) Tj ET Q Q", {form});
    ASSERT_EQ(run.glyphs().size(), 1u);
    EXPECT_EQ(run.glyphs()[0].Color, (PDF_COLOR{255, 0, 0, 255}));
    EXPECT_FLOAT_EQ(run.glyphs()[0].Size, 24); // the caller's cm still holds
}

TEST(ContentForms, AFormReadsColoursInItsCallersSpace) {
    // The page's named space stands at index 3 of its list; the form's own list has no index 3.
    const QByteArray form = FormXObject("0 0 1 sc BT /F1 12 Tf (a) Tj ET", "[0 0 100 100]",
                                        "/Resources << /Font << /F1 5 0 R >> >>");
    ContentRun run("/CS0 cs 1 0 0 sc q 1 0 0 1 0 0 cm /X6 Do Q BT /F1 12 Tf (a) Tj ET", {form},
                   "/ColorSpace << /CS0 /DeviceRGB >>");
    ASSERT_EQ(run.glyphs().size(), 2u);
    EXPECT_EQ(run.glyphs()[0].Color, (PDF_COLOR{0, 0, 255, 255}));
    EXPECT_EQ(run.glyphs()[1].Color, (PDF_COLOR{255, 0, 0, 255})); // the form's colour ends with it
}

// With escapes read, /F#31 names F1 and /X#36 names X6. /C#53~1 and /CS#7E1 both name CS~1.
TEST(ContentForms, ResourceNamesMatchWhateverTheirEscapes) {
    // The resources escape a name that the content writes plainly, and the other way round (a
    // scanner's OCR layer names its font "TiRoDOSZ#7E1493831851" and shows text with "/TiRoDOSZ~...").
    const QByteArray form =
        FormXObject("BT /F#31 12 Tf (a) Tj ET", "[0 0 100 100]", "/Resources << /Font << /F1 5 0 R >> >>");
    ContentRun run("/C#53~1 cs 1 0 0 sc q 1 0 0 1 0 0 cm /X#36 Do Q", {form},
                   "/ColorSpace << /CS#7E1 /DeviceRGB >>");
    ASSERT_EQ(run.glyphs().size(), 1u);
    EXPECT_EQ(run.glyphs()[0].Color, (PDF_COLOR{255, 0, 0, 255}));
}

// Each of these contents makes the reader throw a LocationError from inside the ContentRun
// constructor.
TEST(ContentFailures, StructuralFaultsAreLocationFailures) {
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"operand missing", "10 m"},
        {"string of neither kind", "BT /F1 12 Tf 5 Tj ET"},
        {"array that never closes", "[1 2 3"},
        {"dictionary that never closes", "/P << /MCID 0 BDC"},
        {"unknown colour space", "/CS9 cs"},
        {"unknown XObject", "q 1 0 0 1 0 0 cm /X9 Do Q"},
        {"inline image without ID", "BI /W 1 /H 1"},
        {"number operand that is a word", "true 0 m"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(ContentRun run(c.content), LocationError) << c.name;
}

// Each hostile content must still end with the one glyph shown after it. Every painted box and
// every glyph centre and size must stay finite, and every box within kMaxCoordinate.
TEST(ContentFailures, HostileInputStaysBounded) {
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"a million q without Q", QByteArray("q ").repeated(1000000) + "BT /F1 12 Tf (a) Tj ET"},
        {"a million and a half operands", QByteArray("1 ").repeated(1500000) + "BT /F1 12 Tf (a) Tj ET"},
        {"more Q than q", "Q Q Q BT /F1 12 Tf (a) Tj ET"},
        {"huge and overflowing numbers",
         "1e30 0 0 1e30 0 0 cm 1e30 0 0 1e30 0 0 cm 1e400 -1e400 m 3 4 l S 1e39 1e39 1e39 1e39 re f "
         "BT /F1 1e38 Tf 1e38 Tz (a) Tj ET"},
        {"inline image skipped to EI",
         "BI /W 1 /H 1 /CS /DeviceGray /BPC 8 ID \x01\x02\nEI BT /F1 12 Tf (a) Tj ET"},
    };
    for (const Case& c : cases) {
        ContentRun run(c.content);
        EXPECT_EQ(run.glyphs().size(), 1u) << c.name;
        for (const TPdfPath& p : run.reader.paintedPaths())
            for (float v : p.Box)
                EXPECT_TRUE(std::isfinite(v) && std::abs(v) <= kMaxCoordinate) << c.name;
        for (const PDF_GLYPH& g : run.glyphs())
            EXPECT_TRUE(std::isfinite(g.Center.x) && std::isfinite(g.Size)) << c.name;
    }
}

// setPageReader comes before LoadBytes, so loading the document runs the reader over its page. No
// direct RunContent call is made.
TEST(ContentPageLoop, ReadsEveryPageOfADocument) {
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (aH) Tj ET 0 0 10 10 re f";
    DOC_PROPS props;
    TPdfDocument doc(props);
    RecordingDevice device;
    TPdfContentReader reader(&device);
    doc.setPageReader(&reader);
    doc.LoadBytes(PageDocumentBytes(content));
    ASSERT_FALSE(props.parseFailed);
    EXPECT_EQ(reader.glyphs().size(), 2u);
    EXPECT_EQ(reader.paintedPaths().size(), 1u);
    // Both glyphs shown are expected to be counted as mapped to Unicode.
    EXPECT_EQ(reader.unicodeCounts().Mapped, 2);
}

} // namespace
} // namespace norvelk::pdf::testing
