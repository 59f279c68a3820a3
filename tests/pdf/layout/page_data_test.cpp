// The page data on glyphs and paths built in memory and fed through its device methods, and on
// small documents run through the loader and the content interpreter.
#include "pdf/layout/page_data.h"

#include "pdf/content/content_documents.h"
#include "pdf/content/content_interpreter.h"
#include "pdf/syntax/pdf_document.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace norvelk::pdf::testing {
namespace {

constexpr float kA4Width = 595.28f;
constexpr float kA4Height = 841.89f;
constexpr float kMm = 72.0f / 25.4f;

// A page set up as the document's page loop sets it up, fed by hand.
struct Page {
    explicit Page(int pageNo = 2, float width = kA4Width, float height = kA4Height, int level = 0) {
        PDF_PAGE_SETUP setup;
        setup.PageNumber = pageNo;
        setup.Geometry.MediaBox[2] = width;
        setup.Geometry.MediaBox[3] = height;
        data.Reset();
        data.SetupPage(level, setup);
    }

    // A glyph of a plain left-to-right font: advance half the size, space width a quarter.
    static PDF_GLYPH Glyph(float x, float y, char16_t ch, float size = 12, PDF_COLOR color = {}) {
        PDF_GLYPH g;
        g.Dir = {1, 0};
        g.Origin = {x, y};
        g.Char = ch;
        g.Size = size;
        g.Advance = size / 2;
        g.SpaceWidth = size / 4;
        g.Ascent = size * 0.7f;
        g.Descent = size * 0.2f;
        g.AscentRatio = 0.78f;
        g.Center = {x + g.Advance / 2, y + size * g.AscentRatio / 2};
        g.Color = color;
        return g;
    }
    // A word set glyph by glyph from x; returns the x after it.
    float word(float x, float y, const std::u16string& text, float size = 12, PDF_COLOR color = {}) {
        for (char16_t ch : text) {
            data.RecordGlyph(Glyph(x, y, ch, size, color));
            x += size / 2;
        }
        return x;
    }
    void box(float l, float b, float r, float t, uint32_t flags, PDF_COLOR fill = {}) {
        TPdfPath p;
        p.addBox(l, b, r, t, PDF_MATRIX());
        p.Flags = flags;
        p.FillColor = fill;
        p.updateBox();
        data.RecordPath(p);
    }
    void line(float x0, float y0, float x1, float y1) {
        TPdfPath p;
        p.moveTo({x0, y0});
        p.lineTo({x1, y1}, {x0, y0});
        p.Flags = kPathStroked;
        p.updateBox();
        data.RecordPath(p);
    }
    // A ruled grid of stroked lines: columns × rows cells of the given size from (left, top) down.
    void ruledGrid(float left, float top, int columns, int rows, float cellW, float cellH) {
        for (int r = 0; r <= rows; ++r)
            line(left, top - r * cellH, left + columns * cellW, top - r * cellH);
        for (int c = 0; c <= columns; ++c)
            line(left + c * cellW, top, left + c * cellW, top - rows * cellH);
    }
    // FinishGraphics and the walks the page loop and the layout measures run.
    void finish() {
        data.FinishGraphics();
        if (!data.BuildLines(-1))
            data.BuildLines(0);
    }
    std::vector<std::pair<QString, int>> paragraphs() const {
        std::vector<std::pair<QString, int>> out;
        for (const Paragraph& p : paras.items())
            out.emplace_back(p.text, p.flags);
        return out;
    }
    uint32_t flagsOf(char16_t ch) const {
        for (const PDF_GLYPH& g : data.Glyphs)
            if (g.Char == ch)
                return g.Flags;
        ADD_FAILURE() << "no glyph " << char(ch);
        return 0;
    }
    bool black(float x, float y) const {
        return qRed(data.Raster.pixel(qRound(x), qRound(kA4Height - y))) < 128;
    }

    DOC_PROPS props;
    ParagraphList paras;
    TPdfPageData data{props, paras};
};

using Texts = std::vector<QString>;

Texts TextsOf(const ParagraphList& paras) {
    Texts t;
    for (const Paragraph& p : paras.items())
        t.push_back(p.text);
    return t;
}

Texts TextsOf(const Page& page) {
    return TextsOf(page.paras);
}

// ---------------------------------------------------------------------------------------------
// Lines and words.

TEST(PageLines, BaselinesJoinWhenTheyRoundToOnePoint) {
    struct Case {
        float first, second;
        Texts expected;
    };
    const Case cases[] = {
        {700.2f, 700.4f, {"ab"}},
        {700.4f, 700.6f, {"b", "a"}}, // 700.6 rounds up to the row above and reads first
    };
    for (const Case& c : cases) {
        Page page;
        page.data.RecordGlyph(Page::Glyph(100, c.first, u'a'));
        page.data.RecordGlyph(Page::Glyph(106, c.second, u'b'));
        page.finish();
        EXPECT_EQ(TextsOf(page), c.expected) << c.first << " / " << c.second;
        ASSERT_FALSE(page.data.Lines.empty());
        EXPECT_EQ(page.data.Lines[0].ParaIndex, 0);
        EXPECT_TRUE(page.data.Lines[0].Horizontal);
    }
}

TEST(PageLines, AWordSpaceNeedsSixTenthsOfTheSpaceWidth) {
    struct Case {
        float gapShare;
        const char* expected;
    };
    for (const Case c : {Case{0.7f, "a b"}, Case{0.5f, "ab"}}) {
        Page page;
        const PDF_GLYPH a = Page::Glyph(100, 700, u'a');
        page.data.RecordGlyph(a);
        page.data.RecordGlyph(Page::Glyph(100 + a.Advance + c.gapShare * a.SpaceWidth, 700, u'b'));
        page.finish();
        EXPECT_EQ(TextsOf(page), Texts{c.expected}) << c.gapShare;
    }
}

TEST(PageLines, LineRecordsItsGlyphsSizeAndBase) {
    Page page;
    page.word(100, 700.4f, u"ab", 11.6f);
    page.word(120, 700.3f, u"c", 14.2f);
    page.finish();
    ASSERT_EQ(page.data.Lines.size(), 1u);
    const PDF_TEXT_LINE& l = page.data.Lines[0];
    EXPECT_EQ(l.Base, 700);
    EXPECT_EQ(l.MaxSize, 14);
    EXPECT_EQ(l.GlyphTotal, 3);
    EXPECT_EQ(l.GlyphIndexes, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(l.LineGroup, -1);
    EXPECT_EQ(l.TableKind, 0);
}

TEST(PageLines, VerticalTextReadsInColumnsFromTheBottom) {
    Page page;
    const char16_t text[] = u"abc";
    for (int i = 0; i < 3; ++i) {
        PDF_GLYPH g = Page::Glyph(300, 400 + 6 * i, text[i]);
        g.Dir = {0, 1};
        page.data.RecordGlyph(g);
    }
    page.finish();
    EXPECT_EQ(TextsOf(page), Texts{"abc"});
    ASSERT_EQ(page.data.Lines.size(), 1u);
    EXPECT_FALSE(page.data.Lines[0].Horizontal);
    EXPECT_EQ(page.data.Lines[0].Base, 300);
}

TEST(PageLines, LettersFollowAtTheirAdvanceWhicheverWayTheTextRuns) {
    // Three letters set along a direction, each one advance (6) on from the last, then a fourth a
    // word gap (0.7 of the space width) further. Rows read left to right and columns bottom to
    // top, so text running left or down reads backwards, but without a space between letters.
    struct Case {
        const char* name;
        PDF_POINT dir;
        const char* expected;
    };
    const Case cases[] = {
        {"right", {1, 0}, "abc d"},
        {"left (upside down)", {-1, 0}, "d cba"},
        {"up", {0, 1}, "abc d"},
        {"down", {0, -1}, "d cba"},
    };
    for (const Case& c : cases) {
        Page page;
        const char16_t text[] = u"abcd";
        float along = 0;
        for (int i = 0; i < 4; ++i) {
            PDF_GLYPH g = Page::Glyph(300 + c.dir.x * along, 400 + c.dir.y * along, text[i]);
            g.Dir = c.dir;
            page.data.RecordGlyph(g);
            along += g.Advance + (i == 2 ? 0.7f * g.SpaceWidth : 0.f);
        }
        page.finish();
        EXPECT_EQ(TextsOf(page), Texts{c.expected}) << c.name;
    }
}

TEST(PageLines, OnlyTheFourDirectionsDecideHowTextIsRead) {
    // A word set at 45° runs in none of the four directions. On its own it is not read (rows or
    // columns would cut it into letters); beside a word running up, the column reading of that
    // word stands however many diagonal letters there are.
    const float d = 0.70710678f;
    auto diagonal = [&](Page& page, const std::u16string& text) {
        float along = 0;
        for (char16_t ch : text) {
            PDF_GLYPH g = Page::Glyph(100 + d * along, 100 + d * along, ch);
            g.Dir = {d, d};
            page.data.RecordGlyph(g);
            along += g.Advance;
        }
    };
    {
        Page page;
        diagonal(page, u"diagonal");
        page.finish();
        EXPECT_EQ(TextsOf(page), Texts{});
    }
    {
        Page page;
        diagonal(page, u"diagonal");
        for (int i = 0; i < 3; ++i) {
            PDF_GLYPH g = Page::Glyph(400, 500 + 6 * i, u"abc"[i]);
            g.Dir = {0, 1};
            page.data.RecordGlyph(g);
        }
        page.finish();
        const Texts texts = TextsOf(page);
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString("abc")), texts.end());
    }
}

TEST(PageLines, StackedSmallLinesAreMaskedUnlessTheyHoldALongWord) {
    struct Case {
        std::u16string small;
        QString expected;
    };
    const Case cases[] = {
        {u"2", "x"},                   // an exponent
        {u"ab+1", "xxxx"},             // an index of a formula
        {u"примечание", "примечание"}, // small print with a long word keeps its text
    };
    for (const Case& c : cases) {
        Page page;
        page.word(100, 700, u"E=mc", 12);
        page.word(124, 703, c.small, 7);
        page.finish();
        ASSERT_EQ(page.data.Lines.size(), 2u);
        for (int i = 0; i < 2; ++i)
            page.data.MaskStackedLines(i);
        EXPECT_TRUE(page.data.Lines[0].Masked);
        EXPECT_FALSE(page.data.Lines[1].Masked);
        EXPECT_EQ(page.paras.text(0), c.expected);
        EXPECT_EQ(page.paras.text(1), "E=mc");
    }
}

TEST(PageLines, SmallLinesFarApartAreNotMasked) {
    Page page;
    page.word(100, 700, u"abc", 12);
    page.word(100, 680, u"de", 7); // 20 points below: a line of its own
    page.finish();
    ASSERT_EQ(page.data.Lines.size(), 2u);
    page.data.MaskStackedLines(0);
    page.data.MaskStackedLines(1);
    EXPECT_FALSE(page.data.Lines[0].Masked);
    EXPECT_FALSE(page.data.Lines[1].Masked);
    EXPECT_EQ(TextsOf(page), (Texts{"abc", "de"}));
}

TEST(PageLines, RunTextBreaksLinesAndWords) {
    const float sw = 3; // a quarter of 12
    std::vector<PDF_GLYPH> run = {Page::Glyph(100, 700, u'a'), Page::Glyph(106, 700, u'b'),
                                  Page::Glyph(112 + 0.6f * sw, 700, u'c'), Page::Glyph(100, 686, u'd'),
                                  Page::Glyph(106 + 0.4f * sw, 686, u'e')};
    Page page;
    EXPECT_EQ(page.data.RunText(run.data(), int(run.size())), "ab c|de");
    EXPECT_EQ(page.data.RunText(run.data(), 0), "");
}

// ---------------------------------------------------------------------------------------------
// Zones and colours.

TEST(PageGlyphs, ZonesOnPagesAfterTheFirst) {
    struct Case {
        const char* name;
        int pageNo;
        float x, y;
        uint32_t flag; // 0: text of the text area
    };
    const Case cases[] = {
        {"page number in the footer", 2, 300, 12 * kMm, kGlyphFooterZone},
        {"same place on page 1", 1, 300, 12 * kMm, 0},
        {"running head", 2, 300, 285 * kMm, kGlyphHeaderZone},
        {"left margin", 2, 10 * kMm, 150 * kMm, kGlyphSideMargin},
        {"off the page", 2, -20, 150 * kMm, kGlyphOffPage},
        {"body text", 2, 40 * kMm, 150 * kMm, 0},
    };
    const uint32_t zones = kGlyphFooterZone | kGlyphHeaderZone | kGlyphSideMargin | kGlyphOffPage;
    for (const Case& c : cases) {
        Page page(c.pageNo);
        page.word(c.x, c.y, u"17");
        EXPECT_EQ(page.data.Glyphs[0].Flags & zones, c.flag) << c.name;
        EXPECT_EQ(page.data.FooterText, c.flag == kGlyphFooterZone ? "17" : "") << c.name;
        EXPECT_EQ(page.data.HeaderText, c.flag == kGlyphHeaderZone ? "17" : "") << c.name;
        page.finish();
        // Header and footer text stay out of the paragraph list, and so does text off the page,
        // which has no grid cell; the rest is read.
        const bool read = !(c.flag & (kGlyphFooterZone | kGlyphHeaderZone | kGlyphOffPage));
        EXPECT_EQ(TextsOf(page), read ? Texts{"17"} : Texts{}) << c.name;
    }
}

TEST(PageGlyphs, ZoneExtentAndTextAreaContent) {
    Page page(3);
    page.word(290.7f, 30, u"12");
    EXPECT_EQ(page.data.FooterMinX, 290);
    EXPECT_EQ(page.data.FooterMaxX, 296);
    EXPECT_EQ(page.data.FooterWidth, 12); // 296 - 290 + 6
    page.word(100, 500, u"a", 10);
    page.word(100, 300, u"b", 10);
    EXPECT_FLOAT_EQ(page.data.ContentMinY, 300);
    EXPECT_FLOAT_EQ(page.data.ContentTop, 500 + 10 * 0.78f);
}

TEST(PageGlyphs, TextAreasPerLevelAndOrientation) {
    struct Case {
        int level;
        bool portrait;
        float left, bottom, right, top; // millimetres
    };
    const Case cases[] = {
        {5, true, 25, 20, 200, 277},
        {5, false, 20, 10, 277, 185},
        {3, true, 30, 20, 200, 277},
        {3, false, 20, 10, 277, 180},
    };
    for (const Case& c : cases) {
        Page page(2, c.portrait ? kA4Width : kA4Height, c.portrait ? kA4Height : kA4Width, c.level);
        EXPECT_EQ(page.data.Portrait, c.portrait);
        const float expected[4] = {c.left, c.bottom, c.right, c.top};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(page.data.TextArea[i], expected[i] * kMm, 1e-3) << c.level << " " << i;
            const float grow = (i < 2 ? -2.5f : 2.5f) * kMm;
            EXPECT_NEAR(page.data.OuterArea[i], (expected[i]) * kMm + grow, 1e-3);
            EXPECT_NEAR(page.data.InnerArea[i], (expected[i]) * kMm - grow, 1e-3);
        }
    }
}

TEST(PageGlyphs, ColourFlagsAgainstTheBackground) {
    struct Case {
        const char* name;
        PDF_COLOR text;
        bool background; // a filled box under the glyph
        PDF_COLOR fill;
        uint32_t expected;
    };
    const uint8_t g = 240;
    const Case cases[] = {
        {"black on white", {0, 0, 0, 255}, false, {}, 0},
        {"red text", {200, 0, 0, 255}, false, {}, kGlyphColoured},
        {"black on light grey", {0, 0, 0, 255}, true, {g, g, g, 255}, kGlyphShaded},
        {"light grey text", {200, 200, 200, 255}, false, {}, kGlyphColoured | kGlyphLowContrast},
        {"white on white",
         {255, 255, 255, 255},
         true,
         {255, 255, 255, 255},
         kGlyphColoured | kGlyphSameColour},
        {"black on black", {0, 0, 0, 255}, true, {0, 0, 0, 255}, kGlyphShaded | kGlyphSameColour},
    };
    const uint32_t colourFlags = kGlyphColoured | kGlyphShaded | kGlyphLowContrast | kGlyphSameColour;
    for (const Case& c : cases) {
        Page page;
        if (c.background)
            page.box(90, 690, 200, 720, kPathFilled, c.fill);
        page.word(100, 700, u"a ", 12, c.text);
        EXPECT_EQ(page.data.Glyphs[0].Flags & colourFlags, c.expected) << c.name;
        EXPECT_EQ(page.data.Glyphs[1].Flags & colourFlags, 0u) << c.name << ": spaces get no colour flags";
    }
}

TEST(PageGlyphs, TheLastShapeUnderTheGlyphIsItsBackground) {
    Page page;
    page.box(90, 690, 200, 720, kPathFilled, {0, 0, 0, 255});
    page.box(95, 695, 150, 715, kPathFilled, {255, 255, 255, 255});
    page.box(0, 0, 595, 842, kPathClip); // clips never colour
    page.word(100, 700, u"a");
    page.word(160, 700, u"b");
    EXPECT_FALSE(page.flagsOf(u'a') & kGlyphShaded);
    EXPECT_TRUE(page.flagsOf(u'b') & kGlyphShaded);
}

TEST(PageGlyphs, APageSizedShapeAndASmallOneTakeTurnsByOrder) {
    // A shape over a quarter of the page is looked up apart from the small ones; the later of the
    // two under the glyph still decides.
    const PDF_COLOR grey{200, 200, 200, 255}, white{255, 255, 255, 255};
    for (bool largeLast : {false, true}) {
        Page page;
        if (!largeLast)
            page.box(0, 0, kA4Width, kA4Height, kPathFilled, grey);
        page.box(90, 690, 200, 720, kPathFilled, white);
        if (largeLast)
            page.box(0, 0, kA4Width, kA4Height, kPathFilled, grey);
        page.word(100, 700, u"a");
        EXPECT_EQ(bool(page.flagsOf(u'a') & kGlyphShaded), largeLast) << largeLast;
    }
}

TEST(PageGlyphs, ClippedShapesStayOffTheRasterAndClippedGlyphsOffTheLines) {
    Page page;
    TPdfPath clip;
    clip.addBox(50, 600, 300, 800, PDF_MATRIX());
    clip.Flags = kPathClip;
    clip.updateBox();
    page.data.clipChanged({clip});
    page.word(100, 700, u"in");
    PDF_GLYPH hidden = Page::Glyph(400, 700, u'o'); // as the interpreter flags it
    hidden.Flags |= kGlyphOutsideClip;
    page.data.RecordGlyph(hidden);
    page.line(100, 500, 200, 500); // below the clip: not drawn
    page.line(100, 650, 200, 650);
    page.data.clipChanged({});
    page.line(100, 450, 200, 450); // the clip is gone
    EXPECT_FALSE(page.black(150, 500));
    EXPECT_TRUE(page.black(150, 650));
    EXPECT_TRUE(page.black(150, 450));
    page.finish();
    EXPECT_EQ(TextsOf(page), Texts{"in"});
}

TEST(PageGlyphs, EmptyClipIntersectionLeavesTheRasterUnclipped) {
    Page page;
    TPdfPath a, b;
    a.addBox(50, 50, 100, 100, PDF_MATRIX());
    b.addBox(200, 200, 300, 300, PDF_MATRIX());
    a.Flags = b.Flags = kPathClip;
    page.data.clipChanged({a, b});
    page.line(400, 500, 500, 500);
    EXPECT_TRUE(page.black(450, 500));
}

// ---------------------------------------------------------------------------------------------
// Raster drawing.

TEST(PageRaster, FillsAndStrokesAsOutlinesAndRules) {
    struct Case {
        const char* name;
        uint32_t flags;
        PDF_COLOR fill;
        float l, b, r, t;
        bool edge, inside; // black at the left edge's middle and at the centre
    };
    const uint8_t mid = 180;
    const Case cases[] = {
        {"stroked box", kPathStroked, {}, 100, 100, 200, 200, true, false},
        {"dark filled box", kPathFilled, {0, 0, 80, 255}, 100, 100, 200, 200, true, false},
        {"grey filled box", kPathFilled, {mid, mid, mid, 255}, 100, 100, 200, 200, true, false},
        {"white filled box", kPathFilled, {255, 255, 255, 255}, 100, 100, 200, 200, false, false},
        {"filled rule", kPathFilled, {mid, mid, mid, 255}, 100, 150, 200, 154, true, true},
        {"dark fill and stroke", kPathFilled | kPathStroked, {0, 0, 0, 255}, 100, 100, 200, 200, true, true},
        {"light fill and stroke",
         kPathFilled | kPathStroked,
         {mid, mid, mid, 255},
         100,
         100,
         200,
         200,
         true,
         false},
    };
    for (const Case& c : cases) {
        Page page;
        page.box(c.l, c.b, c.r, c.t, c.flags, c.fill);
        const float cy = (c.b + c.t) / 2;
        EXPECT_EQ(page.black(c.l, cy), c.edge) << c.name;
        EXPECT_EQ(page.black((c.l + c.r) / 2, cy), c.inside) << c.name;
    }
}

TEST(PageRaster, FillOnlyPathsOfThreePointsAreNotDrawn) {
    Page page;
    TPdfPath p;
    p.moveTo({100, 100});
    p.lineTo({300, 100}, {100, 100});
    p.lineTo({100, 100}, {100, 100});
    p.Flags = kPathFilled;
    p.FillColor = {0, 0, 0, 255};
    p.updateBox();
    page.data.RecordPath(p);
    EXPECT_FALSE(page.black(200, 100));
    p.Flags = kPathFilled | kPathStroked; // stroked as a polyline
    page.data.RecordPath(p);
    EXPECT_TRUE(page.black(200, 100));
}

// ---------------------------------------------------------------------------------------------
// Tables and frames.

// A 2 × 3 table of 100 × 30 cells with its top left corner at (100, 560).
void RuledTable(Page& page) {
    page.ruledGrid(100, 560, 3, 2, 100, 30);
}

TEST(PageCells, RuledTableIsReadCellByCell) {
    Page page;
    RuledTable(page);
    page.word(110, 545, u"ab"); // top left cell: two lines
    page.word(110, 535, u"cd");
    page.word(210, 545, u"B");
    page.word(310, 545, u"C");
    page.word(110, 515, u"D");
    page.word(210, 515, u"E");
    page.word(310, 515, u"F");
    page.word(100, 600, u"Таблица"); // a caption above the table
    page.finish();
    ASSERT_EQ(page.data.Tables.size(), 1u);
    EXPECT_EQ(page.data.Tables[0].size(), 6u);
    EXPECT_TRUE(page.data.Frames.empty());
    EXPECT_EQ(page.flagsOf(u'E') & (kGlyphInTable | kGlyphFramed), uint32_t(kGlyphInTable));
    EXPECT_EQ(page.flagsOf(u'Т') & (kGlyphInTable | kGlyphFramed), 0u);
    const std::vector<std::pair<QString, int>> expected = {{"Таблица", 0}, {"ab", 4}, {"cd", 4}, {"B", 4},
                                                           {"C", 4},       {"D", 4},  {"E", 4},  {"F", 4}};
    EXPECT_EQ(page.paragraphs(), expected);
    // A cell's lines share its group; the cells' groups differ.
    ASSERT_EQ(page.data.Lines.size(), 8u);
    EXPECT_EQ(page.data.Lines[1].LineGroup, page.data.Lines[2].LineGroup);
    EXPECT_NE(page.data.Lines[2].LineGroup, page.data.Lines[3].LineGroup);
    EXPECT_EQ(page.data.Lines[0].LineGroup, -1);
    // Stored cells are grown by 2 round the white region inside the lines.
    const PDF_RECT& cell = page.data.Tables[0][0];
    EXPECT_NEAR(cell.Left, 100, 2.5);
    EXPECT_NEAR(cell.Right, 200, 2.5);
    EXPECT_NEAR(cell.Top, 560, 2.5);
    EXPECT_NEAR(cell.Bottom, 530, 2.5);
}

TEST(PageCells, TablesAndFramesByTheirShapes) {
    struct Case {
        const char* name;
        std::function<void(Page&)> draw;
        bool table;
    };
    const uint8_t grey = 220;
    const Case cases[] = {
        {"ruled table", [](Page& p) { RuledTable(p); }, true},
        {"ruled table on a grey rectangle",
         [&](Page& p) {
             p.box(100, 500, 400, 560, kPathFilled, {grey, grey, grey, 255});
             RuledTable(p);
         },
         false},
        {"ruled table on a white page background",
         [](Page& p) {
             p.box(0, 0, kA4Width, kA4Height, kPathFilled, {255, 255, 255, 255});
             RuledTable(p);
         },
         true},
        {"borders written as one filled path of thin rectangles",
         [](Page& p) {
             TPdfPath borders;
             for (int r = 0; r <= 2; ++r)
                 borders.addBox(100, 560 - r * 30 - 0.5, 400, 560 - r * 30 + 0.5, PDF_MATRIX());
             for (int c = 0; c <= 3; ++c)
                 borders.addBox(100 + c * 100 - 0.5, 500, 100 + c * 100 + 0.5, 560, PDF_MATRIX());
             borders.Flags = kPathFilled;
             borders.updateBox();
             p.data.RecordPath(borders);
         },
         true},
        {"a single box round a paragraph", [](Page& p) { p.box(90, 500, 420, 560, kPathStroked); }, false},
    };
    for (const Case& c : cases) {
        Page page;
        c.draw(page);
        page.word(110, 515, u"x");
        page.finish();
        const uint32_t expected = c.table ? kGlyphInTable : kGlyphFramed;
        EXPECT_EQ(page.flagsOf(u'x') & (kGlyphInTable | kGlyphFramed), expected) << c.name;
        EXPECT_EQ(page.data.Tables.empty(), !c.table) << c.name;
        ASSERT_EQ(page.paras.count(), 1) << c.name;
        EXPECT_EQ(page.paras.flags(0), c.table ? kParaInTable : kParaFramed) << c.name;
    }
}

TEST(PageCells, DarkRectangleBehindTextIsAFrame) {
    Page page;
    page.box(80, 380, 500, 520, kPathFilled, {20, 30, 90, 255});
    page.word(100, 450, u"Вывод", 12, {255, 255, 255, 255});
    page.word(100, 700, u"текст");
    page.finish();
    ASSERT_EQ(page.data.Frames.size(), 1u);
    const uint32_t f = page.flagsOf(u'В');
    EXPECT_TRUE(f & kGlyphFramed);
    EXPECT_TRUE(f & kGlyphShaded);
    EXPECT_TRUE(f & kGlyphColoured);
    EXPECT_FALSE(page.flagsOf(u'т') & (kGlyphFramed | kGlyphShaded));
    EXPECT_EQ(page.paragraphs(), (std::vector<std::pair<QString, int>>{{"текст", 0}, {"Вывод", 2}}));
}

TEST(PageCells, ABorderRoundFramedBoxesBecomesAFrameOfItsOwn) {
    Page page;
    page.box(100, 600, 250, 700, kPathStroked);
    page.box(300, 600, 450, 700, kPathStroked);
    page.box(0, 0, kA4Width, kA4Height, kPathClip); // the page's own clip, as many writers set it
    page.word(110, 650, u"a");
    page.word(110, 400, u"b"); // in no box: framed by the clip's frame
    page.finish();
    ASSERT_EQ(page.data.Frames.size(), 3u);
    EXPECT_EQ(page.data.Frames[2].size(), 1u);
    EXPECT_NEAR(page.data.Frames[2][0].Right, kA4Width + 2, 1e-3);
    EXPECT_EQ(page.data.Glyphs[0].Group, 0);         // the first box's cell
    EXPECT_EQ(page.data.Glyphs[1].Group, 2 * 65536); // the clip's frame
    EXPECT_TRUE(page.flagsOf(u'b') & kGlyphFramed);
}

TEST(PageCells, GroupsOfTablesAndFramesNeverShareANumber) {
    Page page;
    page.box(100, 700, 250, 780, kPathStroked); // frame 0, cell 0
    RuledTable(page);                           // table 0
    page.word(110, 740, u"f");
    page.word(110, 545, u"t"); // table 0's first cell
    page.finish();
    ASSERT_EQ(page.data.Frames.size(), 1u);
    ASSERT_EQ(page.data.Tables.size(), 1u);
    EXPECT_NE(page.data.Glyphs[0].Group, page.data.Glyphs[1].Group);
    EXPECT_EQ(TextsOf(page), (Texts{"f", "t"}));
    ASSERT_NE(page.data.groupCell(page.data.Glyphs[1].Group), nullptr);
    EXPECT_NEAR(page.data.groupCell(page.data.Glyphs[1].Group)->Left, 100, 2.5);
}

TEST(PageCells, PageWideFrameIsFilledWithoutRecursion) {
    // A frame round the whole text area: a white region of some 400,000 pixels.
    Page page;
    page.box(20 * kMm, 5 * kMm, 205 * kMm, 292 * kMm, kPathStroked);
    page.word(100, 400, u"a");
    page.finish();
    ASSERT_EQ(page.data.Frames.size(), 1u);
    EXPECT_TRUE(page.flagsOf(u'a') & kGlyphFramed);
    EXPECT_EQ(page.data.Gray.size(), size_t(page.data.GridWidth) * page.data.GridHeight);
}

TEST(PageCells, ARegionWhoseArmsMeetFurtherDownIsOneCell) {
    // A box with a wall hanging from its top edge: the rows above the wall's end hold two runs of
    // white each, which must become one region once a row below joins them.
    Page page;
    page.box(100, 400, 300, 600, kPathStroked);
    page.line(200, 600, 200, 450);
    page.word(120, 580, u"a");
    page.word(220, 580, u"b");
    page.finish();
    ASSERT_EQ(page.data.Frames.size(), 1u);
    ASSERT_EQ(page.data.Frames[0].size(), 1u);
    const PDF_RECT& cell = page.data.Frames[0][0];
    EXPECT_NEAR(cell.Left, 100, 2.5);
    EXPECT_NEAR(cell.Right, 300, 2.5);
    EXPECT_NEAR(cell.Top, 600, 2.5);
    EXPECT_NEAR(cell.Bottom, 400, 2.5);
    EXPECT_EQ(page.data.Glyphs[0].Group, page.data.Glyphs[1].Group);
    EXPECT_EQ(TextsOf(page), Texts{"a b"});
}

TEST(PageSetup, OversizedOrEmptyMediaBoxGetsNoRaster) {
    for (float side : {0.f, 20000.f}) {
        Page page(2, side, side);
        EXPECT_TRUE(page.data.Raster.isNull()) << side;
        page.word(100, 100, u"a");
        page.finish();
        EXPECT_EQ(page.data.Glyphs.size(), 1u);
        EXPECT_EQ(page.data.GlyphFlags.size(), 1u);
        EXPECT_TRUE(page.data.Lines.empty());
    }
}

// The next page of the same size reuses the raster and the grid, clearing only the rows drawn on
// and the cells glyphs took: it must start as white and as empty as a new one, whatever the page
// before drew and wherever.
TEST(PageSetup, ThePageAfterADrawnOneStartsWhiteAndEmpty) {
    const struct {
        const char* label;
        std::function<void(Page&)> draw;
    } cases[] = {
        {"a frame", [](Page& p) { p.box(100, 400, 300, 600, kPathStroked); }},
        {"a dark box at the top edge",
         [](Page& p) { p.box(0, kA4Height - 20, kA4Width, kA4Height + 5, kPathFilled); }},
        {"rules at the bottom edge", [](Page& p) { p.ruledGrid(50, 12, 3, 2, 40, 6); }},
        {"a line reaching far off the page", [](Page& p) { p.line(-5000, 300, 5000, 30000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Page page;
        c.draw(page);
        page.word(120, 500, u"first");
        page.finish();

        PDF_PAGE_SETUP setup;
        setup.PageNumber = 3;
        setup.Geometry.MediaBox[2] = kA4Width;
        setup.Geometry.MediaBox[3] = kA4Height;
        page.data.Reset();
        page.data.SetupPage(0, setup);
        page.word(120, 500, u"b");
        page.finish();
        EXPECT_TRUE(page.data.Frames.empty());
        EXPECT_TRUE(page.data.Tables.empty());
        EXPECT_FALSE(page.flagsOf(u'b') & (kGlyphFramed | kGlyphInTable));
        const QImage& raster = page.data.Raster;
        int dark = 0;
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x)
                dark += raster.pixel(x, y) != 0xFFFFFFFFu;
        EXPECT_EQ(dark, 0);
        EXPECT_EQ(
            std::count_if(page.data.Grid.begin(), page.data.Grid.end(), [](int32_t g) { return g >= 0; }), 1);
    }
}

TEST(PageSetup, ContentPartsByOffset) {
    Page page;
    page.data.AddContentPart(7, 0, 100, 0);
    page.data.AddContentPart(9, 0, 50, 101);
    EXPECT_EQ(page.data.PartAt(0), 0);
    EXPECT_EQ(page.data.PartAt(99), 0);
    EXPECT_EQ(page.data.PartAt(100), -1); // the line feed put between the streams
    EXPECT_EQ(page.data.PartAt(150), 1);
    EXPECT_EQ(page.data.PartAt(151), -1);
}

// ---------------------------------------------------------------------------------------------
// Whole documents through the loader and the interpreter, in the page loop's order.

class PageLoop : public TPdfPageReader {
  public:
    PageLoop(DOC_PROPS& props, ParagraphList& paras) : page(props, paras) {}
    void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& setup) override {
        page.ReadPage(interpreter, doc, doc.LevelCode, setup);
        if (!page.BuildLines(-1))
            page.BuildLines(0);
    }
    TPdfPageData page;
    TPdfContentReader interpreter;
};

struct DocumentRun {
    explicit DocumentRun(const QByteArray& content, const std::vector<QByteArray>& xobjects = {}) {
        load(PageDocumentBytes(content, xobjects));
    }
    struct Bytes {
        QByteArray data;
    };
    explicit DocumentRun(const Bytes& bytes) { load(bytes.data); }
    void load(const QByteArray& bytes) {
        doc.setPageReader(&loop);
        doc.LoadBytes(bytes);
    }
    DOC_PROPS props;
    ParagraphList paras;
    PageLoop loop{props, paras};
    TPdfDocument doc{props};
};

TEST(PageDocument, RuledTableAndTextThroughTheInterpreter) {
    const QByteArray content = "0.5 w 100 560 m 400 560 l 100 530 m 400 530 l 100 500 m 400 500 l S "
                               "100 500 m 100 560 l 250 500 m 250 560 l 400 500 m 400 560 l S "
                               "BT /F1 12 Tf 72 700 Td (Heading) Tj ET "
                               "BT /F1 10 Tf 110 545 Td (one) Tj 150 0 Td (two) Tj ET "
                               "BT /F1 10 Tf 110 515 Td (three) Tj 150 0 Td (four) Tj ET";
    DocumentRun run(content);
    ASSERT_FALSE(run.props.parseFailed);
    ASSERT_EQ(run.loop.page.Tables.size(), 1u);
    EXPECT_EQ(run.loop.page.Tables[0].size(), 4u);
    const std::vector<std::pair<QString, int>> expected = {
        {"Heading", 0}, {"one", 4}, {"two", 4}, {"three", 4}, {"four", 4}};
    std::vector<std::pair<QString, int>> got;
    for (const Paragraph& p : run.paras.items())
        got.emplace_back(p.text, p.flags);
    EXPECT_EQ(got, expected);
}

TEST(PageDocument, AFormsClipEndsWithTheForm) {
    // The form clips to its box; the line drawn after it, far outside that box, must reach the
    // raster, and text on a dark image is shaded.
    const QByteArray form = FormXObject("0 10 m 50 10 l S", "[0 0 60 60]");
    const QByteArray content = "q 1 0 0 1 100 100 cm /X6 Do Q 2 w 100 400 m 300 400 l S "
                               "q 100 0 0 20 300 600 cm /X7 Do Q BT /F1 12 Tf 310 605 Td (on) Tj ET";
    DocumentRun run(content, {form, ImageXObject()});
    ASSERT_FALSE(run.props.parseFailed);
    const QImage& raster = run.loop.page.Raster;
    EXPECT_LT(qRed(raster.pixel(200, 842 - 400)), 128);
    EXPECT_LT(qRed(raster.pixel(125, 842 - 110)), 128); // the form's own line
    ASSERT_FALSE(run.loop.page.Glyphs.empty());
    const uint32_t f = run.loop.page.Glyphs[0].Flags;
    EXPECT_TRUE(f & kGlyphShaded);
    EXPECT_TRUE(f & kGlyphSameColour); // black text on a black pixel
    EXPECT_EQ(run.loop.page.Images.size(), 1u);
}

TEST(PageDocument, TextUnderClipsThatMeetInNothingIsNotRead) {
    // Invisible to a reader of the page, so no heading or paragraph of the work.
    const QByteArray content =
        "q 0 0 50 50 re W n 60 60 30 30 re W n BT /F1 14 Tf 72 700 Td (Hidden) Tj ET Q "
        "q 0 0 0 0 re W n BT /F1 14 Tf 72 650 Td (Nothing) Tj ET Q "
        "BT /F1 14 Tf 72 600 Td (Shown) Tj ET";
    DocumentRun run(content);
    ASSERT_FALSE(run.props.parseFailed);
    EXPECT_EQ(TextsOf(run.paras), Texts{"Shown"});
}

// A page whose font F1 (Helvetica) has a ToUnicode entry naming object 6, written as given.
QByteArray ToUnicodeDocument(const QByteArray& toUnicodeObject, const QByteArray& content) {
    PdfWriter w;
    w.put(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.put(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    w.put(4, PdfWriter::stream({}, content));
    w.put(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>");
    w.put(6, toUnicodeObject);
    w.finishTable("/Root 1 0 R");
    return w.bytes();
}

TEST(PageDocument, AnObjectThatCannotBeUsedIsPassedOverAndTheRestRead) {
    // An image without a usable size or depth is not drawn; a ToUnicode entry that is no stream
    // leaves its font without a map. The page's text is read either way.
    const QByteArray text = "BT /F1 12 Tf 72 700 Td (After) Tj ET";
    const QByteArray draw = "q 100 0 0 100 100 100 cm /X6 Do Q " + text;
    auto image = [](const QByteArray& entries, const QByteArray& data) {
        return PdfWriter::stream("/Type /XObject /Subtype /Image /ColorSpace /DeviceGray " + entries, data);
    };
    const QByteArray grey4(4, '\x40');
    struct Case {
        const char* name;
        QByteArray bytes;
        size_t images;
    } cases[] = {
        {"an image of width 0",
         PageDocumentBytes(draw, {image("/Width 0 /Height 2 /BitsPerComponent 8", grey4)}), 0},
        {"an image of a fractional height",
         PageDocumentBytes(draw, {image("/Width 2 /Height 2.5 /BitsPerComponent 8", grey4)}), 0},
        {"an image without a depth",
         PageDocumentBytes(draw, {image("/Width 2 /Height 2 /Filter /FlateDecode", Flate(grey4))}), 0},
        {"an image of depth 3",
         PageDocumentBytes(draw, {image("/Width 2 /Height 2 /BitsPerComponent 3", grey4)}), 0},
        {"an image of depth 8.0",
         PageDocumentBytes(draw, {image("/Width 2 /Height 2 /BitsPerComponent 8.0", grey4)}), 1},
        {"an image whose soft mask has no size",
         PageDocumentBytes(draw, {image("/Width 2 /Height 2 /BitsPerComponent 8 /SMask 7 0 R", grey4),
                                  image("/Width 0 /Height 0 /BitsPerComponent 8", grey4)}),
         0},
        {"a ToUnicode entry naming a name", ToUnicodeDocument("/Identity-H", text), 0},
        {"a ToUnicode entry naming a dictionary", ToUnicodeDocument("<< /Type /CMap >>", text), 0},
    };
    for (const Case& c : cases) {
        DocumentRun run(DocumentRun::Bytes{c.bytes});
        EXPECT_FALSE(run.props.parseFailed) << c.name;
        EXPECT_EQ(TextsOf(run.paras), Texts{"After"}) << c.name;
        EXPECT_EQ(run.loop.page.Images.size(), c.images) << c.name;
    }
    // A missing size is still a fault of the page.
    DocumentRun missing(draw, {image("/Height 2 /BitsPerComponent 8", grey4)});
    EXPECT_TRUE(missing.props.parseFailed);
}

TEST(PageCorpus, WriterTableIsReadCellByCell) {
    // A course work from an office writer: a three-column table of six rows under its caption,
    // borders drawn as stroked lines.
    const QString path = QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf/ru-libreoffice62-coursework.pdf");
    if (!QFile::exists(path))
        GTEST_SKIP() << "no corpus";
    DOC_PROPS props;
    ParagraphList paras;
    PageLoop loop(props, paras);
    TPdfDocument doc(props);
    doc.setPageReader(&loop);
    doc.Load(path);
    ASSERT_FALSE(props.parseFailed);
    int first = -1;
    for (int i = 0; i < paras.count() && first < 0; ++i)
        if (paras.text(i) == "Способ")
            first = i;
    ASSERT_GT(first, 0);
    EXPECT_EQ(paras.text(first - 1), "Основные способы аутентификации в веб-приложениях");
    EXPECT_EQ(paras.flags(first - 1), 0);
    // Row by row, and a cell's wrapped lines one after another before the next cell.
    const char* const cells[] = {"Способ",
                                 "Основное применение",
                                 "Протоколы",
                                 "По паролю",
                                 "Аутентификация пользователей",
                                 "HTTP, Forms",
                                 "По сертификатам",
                                 "Аутентификация пользователей в",
                                 "безопасных приложениях;",
                                 "аутентификация сервисов",
                                 "SSL/TLS"};
    for (int k = 0; k < int(std::size(cells)); ++k) {
        ASSERT_LT(first + k, paras.count());
        EXPECT_EQ(paras.text(first + k), QString::fromUtf8(cells[k])) << k;
        EXPECT_EQ(paras.flags(first + k), kParaInTable) << k;
    }
}

} // namespace
} // namespace norvelk::pdf::testing
