/*
 * Exercises the style-part reader and the run and paragraph property readers directly on
 * TWordDocument. Styles wraps a styles body with wordXml, keeps the result of readStyles, and
 * looks styles up by id and type through findStyle, throwing so that a missing style fails the
 * test. The tests cover document defaults becoming style 0, basedOn chains kept within one style
 * type, cycles, linked character styles, the default paragraph style, conditional table sets, the
 * bound on style count and duplicate ids. RunProps and ParaProps reset the parser on a lone w:rPr
 * or w:pPr, advance it once with next(), run the reader, and require openCount() to be 0
 * afterwards.
 */
#include "word/model/word_document.h"

#include "support/docx_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace norvelk::word;
using norvelk::word::testing::wordXml;

namespace {

// In the document defaults, sz is in half points (24 is 12 pt) and spacing is in twips. The
// latentStyles element adds no style, which is why the defaults-only part holds exactly one.
const QByteArray kDefaults = R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman"/>
<w:sz w:val="24"/><w:lang w:val="ru-RU"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>
<w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>
<w:latentStyles w:defLockedState="0"><w:lsdException w:name="Normal"/></w:latentStyles>)";

struct Styles {
    TWordDocument doc;
    bool ok = false;
    explicit Styles(const QByteArray& body) {
        const QByteArray xml = wordXml("w:styles", body);
        ok = doc.readStyles(&xml);
    }
    // Throws std::runtime_error naming the id, so a missing style ends the test instead of
    // dereferencing null.
    const STYLE_ATTR& get(const char* id, int32_t type) const {
        const STYLE_ATTR* s = doc.findStyle(id, type);
        if (!s)
            throw std::runtime_error(std::string("no style ") + id);
        return *s;
    }
};

TEST(Styles, DocDefaultsBecomeStyleZeroWithStrongerDefaults) {
    Styles s(kDefaults);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.doc.styles.size(), 1u);
    const TEXT_ATTR& d = s.doc.styles[0].attr;
    EXPECT_EQ(s.doc.styles[0].type, ST_DEFAULTS);
    EXPECT_EQ(d.kind, AK_DEFAULTS);
    EXPECT_EQ(d.font.fontNameView(), "Times New Roman");
    EXPECT_EQ(d.font.size, 24);
    EXPECT_NEAR(d.para.spaceAfter, 160 * 0.017638888f, 1e-5);
    EXPECT_NEAR(d.para.lineSpacing, 259 * 0.017638888f, 1e-5);
    EXPECT_FLOAT_EQ(d.para.firstLine, 0);
    EXPECT_EQ(d.font.textFill, 3);
    EXPECT_EQ(d.shading.pattern, 1);
    EXPECT_EQ(d.backColor.colorRef(), 0xFFFFFFu);
    EXPECT_EQ(d.backColor.state, COLOR_GIVEN);
}

TEST(Styles, MissingPartGivesFreshDefaults) {
    TWordDocument doc;
    // Without a part, readStyles still succeeds and leaves only style 0, with size 22 half points
    // and align 1.
    ASSERT_TRUE(doc.readStyles(nullptr));
    ASSERT_EQ(doc.styles.size(), 1u);
    EXPECT_EQ(doc.styles[0].attr.font.size, 22);
    EXPECT_EQ(doc.styles[0].attr.para.align, 1);
}

// basedOn is resolved within one style type. Paragraph B inherits paragraph A's centring (align
// 2), and C inherits it through B. The bold of character style B never reaches C. Character D
// names A, but A is a paragraph style, so D keeps align 1 from the defaults.
TEST(Styles, BasedOnChainFillsOnlyFromSameType) {
    Styles s(kDefaults + R"(
<w:style w:type="paragraph" w:styleId="A"><w:name w:val="a"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
<w:style w:type="character" w:styleId="B"><w:rPr><w:b/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/><w:rPr><w:sz w:val="28"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="C"><w:basedOn w:val="B"/><w:rPr><w:i/></w:rPr></w:style>
<w:style w:type="character" w:styleId="D"><w:basedOn w:val="A"/></w:style>)");
    ASSERT_TRUE(s.ok);
    const STYLE_ATTR& c = s.get("C", ST_PARAGRAPH);
    EXPECT_EQ(c.attr.para.align, 2) << "from A through B";
    EXPECT_EQ(c.attr.font.size, 28);
    EXPECT_EQ(c.attr.font.italic, 1);
    EXPECT_EQ(c.attr.font.bold, 0) << "the character style B is not in a paragraph chain";
    const STYLE_ATTR& d = s.get("D", ST_CHARACTER);
    EXPECT_EQ(d.attr.para.align, 1) << "a character style is not based on paragraph style A";
    // Character styles get run-level shading (runLevel 1), while paragraph styles keep 0.
    EXPECT_EQ(d.attr.shading.runLevel, 1);
    EXPECT_EQ(c.attr.shading.runLevel, 0);
    EXPECT_EQ(c.attr.font.size, 28);
    EXPECT_EQ(s.get("A", ST_PARAGRAPH).attr.font.size, 24) << "filled from the defaults";
}

// In the X and Y cycle, each style ends with the other's property. Z, based on itself, keeps its
// own underline, and the read still succeeds.
TEST(Styles, BasedOnCycleEndsWithEachFilledFromTheOther) {
    Styles s(kDefaults + R"(
<w:style w:type="paragraph" w:styleId="X"><w:basedOn w:val="Y"/><w:rPr><w:b/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Y"><w:basedOn w:val="X"/><w:rPr><w:i/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Z"><w:basedOn w:val="Z"/><w:rPr><w:u/></w:rPr></w:style>)");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.get("X", ST_PARAGRAPH).attr.font.italic, 1);
    EXPECT_EQ(s.get("Y", ST_PARAGRAPH).attr.font.bold, 1);
    EXPECT_EQ(s.get("Z", ST_PARAGRAPH).attr.font.underline, 1);
}

// The linked character style's font replaces the paragraph style's font as a whole. Bold and red
// (0x0000FF, red in the low byte) come in, while size 32 and italic are lost, and the defaults
// then set the size back to 24.
TEST(Styles, LinkedCharacterStyleReplacesEvenUnsetFontFields) {
    Styles s(kDefaults + R"(
<w:style w:type="paragraph" w:styleId="H1"><w:link w:val="H1Char"/><w:rPr><w:sz w:val="32"/><w:i/></w:rPr></w:style>
<w:style w:type="character" w:styleId="H1Char"><w:link w:val="H1"/><w:rPr><w:b/><w:color w:val="FF0000"/></w:rPr></w:style>)");
    ASSERT_TRUE(s.ok);
    const STYLE_ATTR& h = s.get("H1", ST_PARAGRAPH);
    EXPECT_EQ(h.attr.font.bold, 1);
    EXPECT_EQ(h.attr.font.color.colorRef(), 0x0000FFu);
    EXPECT_EQ(h.attr.font.size, 24) << "the character style's unset size replaced 32; defaults filled it";
    EXPECT_EQ(h.attr.font.italic, 0);
}

// The default paragraph style's properties reach style 0 too, so align 4 from w:jc both shows up
// in every other style, character ones included.
TEST(Styles, DefaultParagraphStyleFeedsEveryStyle) {
    Styles s(kDefaults + R"(
<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/><w:pPr><w:jc w:val="both"/>
<w:ind w:firstLine="709"/></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="h"><w:pPr><w:ind w:hanging="360" w:firstLine="100"/></w:pPr></w:style>
<w:style w:type="character" w:styleId="c"/>)");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.doc.styles[0].attr.para.align, 4);
    const STYLE_ATTR& h = s.get("h", ST_PARAGRAPH);
    EXPECT_EQ(h.attr.para.align, 4);
    // w:hanging 360 twips becomes a first-line indent of -360 × 0.017638888, about -6.35 mm.
    EXPECT_NEAR(h.attr.para.firstLine, -360 * 0.017638888f, 1e-5) << "hanging wins over firstLine";
    EXPECT_EQ(s.get("c", ST_CHARACTER).attr.para.align, 4);
}

// tblStylePr types go to fixed conditional slots: firstRow 0, lastRow 1, swCell 11; wholeTable is
// not stored. T2 gets T1's slots through basedOn and adds its own lastRow.
TEST(Styles, ConditionalTableSetsKeptAndInherited) {
    Styles s(kDefaults + R"(
<w:style w:type="table" w:styleId="T1"><w:tblPr><w:tblBorders/></w:tblPr>
<w:tblStylePr w:type="wholeTable"><w:rPr><w:i/></w:rPr></w:tblStylePr>
<w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr></w:tblStylePr>
<w:tblStylePr w:type="swCell"><w:pPr><w:jc w:val="right"/></w:pPr></w:tblStylePr></w:style>
<w:style w:type="table" w:styleId="T2"><w:basedOn w:val="T1"/>
<w:tblStylePr w:type="lastRow"><w:rPr><w:u/></w:rPr></w:tblStylePr></w:style>)");
    ASSERT_TRUE(s.ok);
    const STYLE_ATTR& t1 = s.get("T1", ST_TABLE);
    EXPECT_EQ(t1.conditional[0].font.bold, 1);
    EXPECT_EQ(t1.conditional[11].para.align, 3);
    EXPECT_EQ(t1.attr.font.italic, 0) << "wholeTable is not kept anywhere";
    for (const TEXT_ATTR& c : t1.conditional)
        EXPECT_NE(c.font.italic, 1);
    const STYLE_ATTR& t2 = s.get("T2", ST_TABLE);
    EXPECT_EQ(t2.conditional[0].font.bold, 1);
    EXPECT_EQ(t2.conditional[1].font.underline, 1);
    EXPECT_EQ(t2.conditional[0].font.size, -1) << "conditional sets are not filled from the defaults";
}

TEST(Styles, DefaultsLaterInThePartStillComeFirst) {
    // The docDefaults element is read wherever it sits in the part and still ends up at index 0,
    // so P, read earlier, gets size 24 from it.
    Styles s(R"(<w:style w:type="paragraph" w:styleId="P"><w:rPr><w:b/></w:rPr></w:style>)" + kDefaults);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.doc.styles.size(), 2u);
    EXPECT_EQ(s.doc.styles[0].type, ST_DEFAULTS);
    EXPECT_EQ(s.get("P", ST_PARAGRAPH).attr.font.size, 24);
}

// An XML comment, or a w:rPr that is never closed, makes readStyles return false.
TEST(Styles, MalformedPartFails) {
    Styles comment(kDefaults + "<!-- x --><w:style w:type=\"paragraph\" w:styleId=\"P\"/>");
    EXPECT_FALSE(comment.ok);
    Styles unclosed(kDefaults + "<w:style w:type=\"paragraph\" w:styleId=\"P\"><w:rPr>");
    EXPECT_FALSE(unclosed.ok);
}

// Run and paragraph property readers on the cases whose value rules are easy to get wrong.
struct PropCase {
    const char* label;
    const char* rPr;
    std::function<void(const FONT_ATTR&, const TEXT_ATTR&)> check;
};

class RunProps : public ::testing::TestWithParam<PropCase> {};

TEST_P(RunProps, Reads) {
    TWordDocument doc;
    // majorFont supplies the face for theme font names; the frame's preset name "Old" shows
    // whether a case replaces or clears it.
    doc.majorFont = "Cambria";
    const QByteArray xml = QByteArray("<w:rPr>") + GetParam().rPr + "</w:rPr>";
    doc.parser.reset(xml);
    ASSERT_TRUE(doc.parser.next());
    TEXT_ATTR frame;
    frame.kind = AK_RUN;
    frame.font.setFontName("Old");
    doc.readRunProps(frame);
    EXPECT_EQ(doc.parser.openCount(), 0);
    GetParam().check(frame.font, frame);
}

// w:b with val 0 is stored as 0, not left at -1. An rFonts with only a hint clears the preset
// name. A semicolon list yields its first name, trimmed. A major theme font resolves to majorFont.
// An explicit colour wins over themeColor.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunProps,
    ::testing::Values(
        PropCase{"bold_zero_is_set", R"(<w:b w:val="0"/><w:i/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) {
                     EXPECT_EQ(f.bold, 0);
                     EXPECT_EQ(f.italic, 1);
                 }},
        PropCase{"hint_only_empties_font", R"(<w:rFonts w:hint="eastAsia"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) { EXPECT_FALSE(f.hasFontName()); }},
        PropCase{"semicolon_name_first_trimmed", R"(<w:rFonts w:hAnsi=" Arial ; Helvetica"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) { EXPECT_EQ(f.fontNameView(), "Arial"); }},
        PropCase{"theme_font", R"(<w:rFonts w:asciiTheme="majorHAnsi"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) { EXPECT_EQ(f.fontNameView(), "Cambria"); }},
        PropCase{"explicit_colour_over_theme", R"(<w:color w:val="00FF00" w:themeColor="accent1"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) { EXPECT_EQ(f.color.colorRef(), 0x00FF00u); }},
        PropCase{"size_without_value_unset_spacing_without_value_zero",
                 R"(<w:sz/><w:spacing/><w:w w:val="80"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) {
                     // A w:sz without val stays at -1 (unset), while a w:spacing without val
                     // becomes 0.
                     EXPECT_EQ(f.size, -1);
                     EXPECT_FLOAT_EQ(f.charSpacing, 0);
                     EXPECT_EQ(f.scale, 80);
                 }},
        PropCase{"condensed_spacing_mm", R"(<w:spacing w:val="-28"/><w:position w:val="6"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) {
                     // w:spacing is in twentieths of a point and w:position in half points, each
                     // turned into millimetres at 0.35277778 per point. So -28 is about -0.494 mm
                     // and 6 is about 1.058 mm.
                     EXPECT_NEAR(f.charSpacing, -28 * 0.05 * 0.35277778, 1e-5);
                     EXPECT_NEAR(f.position, 6 * 0.5 * 0.35277778, 1e-5);
                 }},
        PropCase{"highlight_yellow", R"(<w:highlight w:val="yellow"/>)",
                 [](const FONT_ATTR&, const TEXT_ATTR& t) { EXPECT_EQ(t.highlight.colorRef(), 0x00FFFFu); }},
        PropCase{"highlight_none_auto", R"(<w:highlight w:val="none"/>)",
                 [](const FONT_ATTR&, const TEXT_ATTR& t) { EXPECT_EQ(t.highlight.state, COLOR_AUTO); }},
        PropCase{"underline_none_and_vert_align", R"(<w:u w:val="none"/><w:vertAlign w:val="superscript"/>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) {
                     EXPECT_EQ(f.underline, 0);
                     EXPECT_EQ(f.vertAlign, 2);
                 }},
        PropCase{"shading_pct25", R"(<w:shd w:val="pct25" w:color="auto" w:fill="FFFF00"/>)",
                 [](const FONT_ATTR&, const TEXT_ATTR& t) {
                     // pct25 maps to pattern 5 with percent 25, and fill FFFF00 reads as 0x00FFFF.
                     // A named pattern such as diagStripe also gives 5 but leaves percent at -1.
                     // nil gives pattern 1 with both colours auto.
                     EXPECT_EQ(t.shading.pattern, 5);
                     EXPECT_EQ(t.shading.percent, 25);
                     EXPECT_EQ(t.shading.runLevel, 1);
                     EXPECT_EQ(t.shading.fill.colorRef(), 0x00FFFFu);
                 }},
        PropCase{"shading_named_pattern_keeps_percent", R"(<w:shd w:val="diagStripe"/>)",
                 [](const FONT_ATTR&, const TEXT_ATTR& t) {
                     EXPECT_EQ(t.shading.pattern, 5);
                     EXPECT_EQ(t.shading.percent, -1);
                 }},
        PropCase{"shading_nil_auto", R"(<w:shd w:val="nil"/>)",
                 [](const FONT_ATTR&, const TEXT_ATTR& t) {
                     EXPECT_EQ(t.shading.pattern, 1);
                     EXPECT_EQ(t.shading.color.state, COLOR_AUTO);
                     EXPECT_EQ(t.shading.fill.state, COLOR_AUTO);
                 }},
        PropCase{"text_fill",
                 R"(<w14:textFill><w14:noFill/></w14:textFill><w:rPrChange><w:b/></w:rPrChange>)",
                 [](const FONT_ATTR& f, const TEXT_ATTR&) {
                     // w14:noFill sets textFill 1, and the properties inside w:rPrChange are
                     // skipped, so bold stays at -1.
                     EXPECT_EQ(f.textFill, 1);
                     EXPECT_EQ(f.bold, -1) << "former properties are not read";
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

// The w:rPr inside w:pPr is read as run properties into frame.mark, for the paragraph mark, and
// w:shd clear there gives pattern 2. The w:tabs after it must still be consumed for openCount to
// reach 0.
TEST(ParaProps, NumPrAndMarkProps) {
    TWordDocument doc;
    const QByteArray xml = R"(<w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="3"/></w:numPr>
<w:rPr><w:vanish/><w:shd w:val="clear"/></w:rPr><w:tabs><w:tab w:val="left" w:pos="100"/></w:tabs></w:pPr>)";
    doc.parser.reset(xml);
    ASSERT_TRUE(doc.parser.next());
    TEXT_ATTR frame;
    frame.kind = AK_PARAGRAPH;
    doc.readParaProps(frame);
    EXPECT_EQ(doc.parser.openCount(), 0);
    EXPECT_EQ(frame.para.numLevel, 1);
    EXPECT_EQ(frame.para.numId, 3);
    EXPECT_EQ(frame.mark.font.hidden, 1);
    EXPECT_EQ(frame.mark.shading.runLevel, 1) << "the paragraph mark's shading is a run's";
    EXPECT_EQ(frame.mark.shading.pattern, 2);
}

} // namespace

namespace {

// The 500-deep chain is resolved, so s499 ends up with s0's bold.
TEST(Styles, LongChainResolvedAndStyleCountBounded) {
    // 500 styles each based on the one before: every one inherits the root's bold through the chain.
    QByteArray body =
        kDefaults + R"(<w:style w:type="paragraph" w:styleId="s0"><w:rPr><w:b/></w:rPr></w:style>)";
    for (int k = 1; k < 500; ++k)
        body += "<w:style w:type=\"paragraph\" w:styleId=\"s" + QByteArray::number(k) +
                "\"><w:basedOn w:val=\"s" + QByteArray::number(k - 1) + "\"/></w:style>";
    Styles chain(body);
    ASSERT_TRUE(chain.ok);
    EXPECT_EQ(chain.get("s499", ST_PARAGRAPH).attr.font.bold, 1);

    QByteArray many = kDefaults;
    // The loop adds kMaxStyles + 1 character styles, which with the defaults style goes past the
    // bound and makes readStyles fail.
    for (std::size_t k = 0; k <= TWordDocument::kMaxStyles; ++k)
        many += "<w:style w:type=\"character\" w:styleId=\"c\"/>";
    EXPECT_FALSE(Styles(many).ok);
}

// findStyle returns the first style with the id for the requested type: paragraph D has size 30,
// not 40, and character D with the same id is kept apart with 50.
TEST(Styles, FirstOfDuplicateIdsIsFound) {
    Styles s(kDefaults +
             R"(<w:style w:type="paragraph" w:styleId="D"><w:rPr><w:sz w:val="30"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="D"><w:rPr><w:sz w:val="40"/></w:rPr></w:style>
<w:style w:type="character" w:styleId="D"><w:rPr><w:sz w:val="50"/></w:rPr></w:style>)");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.get("D", ST_PARAGRAPH).attr.font.size, 30);
    EXPECT_EQ(s.get("D", ST_CHARACTER).attr.font.size, 50);
}

} // namespace

namespace {

// A table style's w:trPr with an exact height neither sets doc.exactRow nor counts lowTableRows.
// The firstRow tcPr shading is kept: clear gives pattern 2, and fill D9E2F3 reads as 0xF3E2D9.
TEST(Styles, TableStylePropertiesReadWithoutTouchingTheBodyWalk) {
    Styles s(kDefaults + R"(<w:style w:type="table" w:styleId="Grid">
<w:trPr><w:trHeight w:val="100" w:hRule="exact"/></w:trPr>
<w:tblStylePr w:type="firstRow"><w:tcPr><w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/></w:tcPr>
<w:trPr><w:trHeight w:val="50" w:hRule="exact"/></w:trPr></w:tblStylePr></w:style>)");
    ASSERT_TRUE(s.ok);
    const STYLE_ATTR& t = s.get("Grid", ST_TABLE);
    EXPECT_EQ(t.conditional[0].shading.pattern, 2);
    EXPECT_EQ(t.conditional[0].shading.fill.colorRef(), 0xF3E2D9u);
    EXPECT_FALSE(s.doc.exactRow);
    EXPECT_EQ(s.doc.props[norvelk::lowTableRows], 0);
}

} // namespace
