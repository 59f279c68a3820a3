// Run and paragraph properties as the body walker applies them: the character measures with their
// limits, hidden text, numbering labels, and the DrawingML property readers.
#include "walker_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace norvelk::word::testing {
namespace {

// Drives the body walker over small WordprocessingML fragments and checks what it records. Each
// Measures case wraps one text in a one-run paragraph with the given run properties, sets whether
// main text has started, walks it, and compares one character counter and its quoted sample. The
// standalone Measures tests cover tables, content controls, the hyperlink style and hidden text.
// Labels walks numbered paragraphs against a numbering part and checks the joined texts and the
// numbered flag of paragraph 0. DmlProps hands one DrawingML element to readDmlRunProps or
// readDmlParaProps through walkElement, then runs a per-case check on the filled frame.
struct MeasureCase {
    const char* label;
    const char* rPr;
    const char* text;
    DocCounter counter;
    int count;
    bool mainText = true;
    const char* sample = nullptr; // the text trimmed when not given
};

class Measures : public ::testing::TestWithParam<MeasureCase> {};

// Every case expects either a positive count together with a sample, or zero together with an
// empty sample, so a counter that rises without its sample (or the reverse) fails here.
TEST_P(Measures, Count) {
    const MeasureCase& c = GetParam();
    WalkedDoc w;
    // Must be set before walk: false stands for the title part, where small fonts are not counted
    // but transparency still is, as the two title-part cases show.
    w.doc.mainTextStarted = c.mainText;
    w.walk(runPara(c.text, c.rPr));
    EXPECT_EQ(w.counter(c.counter), c.count);
    if (c.count > 0) {
        // Samples are stored in double quotes; for example " Текст " in red gives "\"Текст\"".
        // Cases whose expected sample keeps its edge characters pass it in sample instead of
        // relying on trimmed().
        const QString sample = c.sample ? QString::fromUtf8(c.sample) : QString::fromUtf8(c.text).trimmed();
        EXPECT_EQ(w.doc.props.sample(c.counter), "\"" + sample + "\"");
    } else {
        EXPECT_TRUE(w.doc.props.sample(c.counter).isEmpty());
    }
}

constexpr const char* kRed = R"(<w:color w:val="FF0000"/>)";
// Used both as text and as the expected sample, because QString::trimmed() treats U+00A0 as white
// space and would strip it, while the walker keeps no-break spaces as counted characters.
constexpr const char* kTwelveNoBreakSpaces =
    "\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0";

// Counts are characters of the trimmed text, so "Текст" gives 5. The limits are exclusive: sz 14
// and 37 and scale 50 and 131 are counted, but sz 8, 16 and 36 and scale 20 and 130 are not.
// Spacing -28 counts as condensed, but -14 and -113 do not. Red text counts, but 282828 counts as
// black and white FFFFFF is not low contrast. The lambda turns each label into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Measures,
    ::testing::Values(
        MeasureCase{"size_8_is_a_marker", R"(<w:sz w:val="8"/>)", "Текст", smallFontChars, 0},
        MeasureCase{"size_14_small", R"(<w:sz w:val="14"/>)", "Текст", smallFontChars, 5},
        MeasureCase{"size_16_is_the_minimum", R"(<w:sz w:val="16"/>)", "Текст", smallFontChars, 0},
        MeasureCase{"size_14_in_title_part", R"(<w:sz w:val="14"/>)", "Текст", smallFontChars, 0, false},
        MeasureCase{"size_36_is_the_maximum", R"(<w:sz w:val="36"/>)", "Текст", largeFontChars, 0},
        MeasureCase{"size_37_large", R"(<w:sz w:val="37"/>)", "Текст", largeFontChars, 5},
        MeasureCase{"spacing_minus_28_condensed", R"(<w:spacing w:val="-28"/>)", "Текст", condensedChars, 5},
        MeasureCase{"spacing_minus_113_beyond", R"(<w:spacing w:val="-113"/>)", "Текст", condensedChars, 0},
        MeasureCase{"spacing_minus_14_kerning", R"(<w:spacing w:val="-14"/>)", "Текст", condensedChars, 0},
        MeasureCase{"scale_20_beyond", R"(<w:w w:val="20"/>)", "Текст", narrowScaleChars, 0},
        MeasureCase{"scale_50_narrow", R"(<w:w w:val="50"/>)", "Текст", narrowScaleChars, 5},
        MeasureCase{"scale_130_limit", R"(<w:w w:val="130"/>)", "Текст", wideScaleChars, 0},
        MeasureCase{"scale_131_wide", R"(<w:w w:val="131"/>)", "Текст", wideScaleChars, 5},
        MeasureCase{"half_transparent",
                    R"(<w14:textFill><w14:solidFill><w14:srgbClr w14:val="000000"><w14:alpha w14:val="50000"/>
                       </w14:srgbClr></w14:solidFill></w14:textFill>)",
                    "Текст", transparentChars, 5},
        MeasureCase{"transparency_counts_in_title_part",
                    R"(<w14:textFill><w14:solidFill><w14:srgbClr w14:val="000000"><w14:alpha w14:val="50000"/>
                       </w14:srgbClr></w14:solidFill></w14:textFill>)",
                    "Текст", transparentChars, 5, false},
        MeasureCase{"red", kRed, "Текст", colouredChars, 5},
        MeasureCase{"red_counts_trimmed", kRed, " Текст ", colouredChars, 5},
        MeasureCase{"red_blanks_never", kRed, "   ", colouredChars, 0},
        MeasureCase{"red_tabs_and_line_breaks_are_blanks", kRed, "\t\r\nТекст\t ", colouredChars, 5},
        // No-break spaces are not blanks: twelve red ones are twelve coloured characters on the page.
        MeasureCase{"red_no_break_spaces_count", kRed, kTwelveNoBreakSpaces, colouredChars, 12, true,
                    kTwelveNoBreakSpaces},
        MeasureCase{"red_no_break_spaces_around_text", kRed, "\u00A0Текст\u00A0", colouredChars, 7, true,
                    "\u00A0Текст\u00A0"},
        MeasureCase{"grey_no_break_spaces_low_contrast", R"(<w:color w:val="DDDDDD"/>)", kTwelveNoBreakSpaces,
                    lowContrastChars, 12, true, kTwelveNoBreakSpaces},
        MeasureCase{"dark_grey_is_black", R"(<w:color w:val="282828"/>)", "Текст", colouredChars, 0},
        MeasureCase{"grey_low_contrast", R"(<w:color w:val="DDDDDD"/>)", "Текст", lowContrastChars, 5},
        MeasureCase{"white_on_white_is_deliberate", R"(<w:color w:val="FFFFFF"/>)", "Текст", lowContrastChars,
                    0},
        MeasureCase{"shaded", R"(<w:shd w:val="clear" w:color="auto" w:fill="CCCCCC"/>)", "Текст",
                    shadedChars, 5},
        MeasureCase{"highlighted", R"(<w:highlight w:val="yellow"/>)", "Текст", shadedChars, 5},
        MeasureCase{"highlight_none", R"(<w:highlight w:val="none"/>)", "Текст", shadedChars, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A red run inside a table cell goes to colouredTableChars instead: "Ячейка" gives 6 there, and
// only the 5 of the following paragraph reach colouredChars.
TEST(Measures, ColoursInTablesCountApart) {
    WalkedDoc w;
    w.doc.mainTextStarted = true;
    w.walk("<w:tbl><w:tr><w:tc>" + runPara("Ячейка", kRed) + "</w:tc></w:tr></w:tbl>" +
           runPara("Текст", kRed));
    EXPECT_EQ(w.counter(colouredTableChars), 6);
    EXPECT_EQ(w.counter(colouredChars), 5) << "text after the table is running text again";
}

TEST(Measures, ContentControlRunPropertiesReachItsText) {
    WalkedDoc w;
    w.doc.mainTextStarted = true;
    // Run properties in w:sdtPr apply to the runs in w:sdtContent and end with w:sdt, so only
    // "Текст" (5) is coloured and "Чёрный" after it is not.
    w.walk("<w:sdt><w:sdtPr><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:alias w:val=\"x\"/></w:sdtPr>"
           "<w:sdtContent>" +
           runPara("Текст") + "</w:sdtContent></w:sdt>" + runPara("Чёрный"));
    EXPECT_EQ(w.counter(colouredChars), 5);
}

// The "Hyperlink" character style is not applied inside a hyperlink, so its colour is not reported
// there; elsewhere a run in that style is coloured text like any other.
TEST(Measures, HyperlinkStyleOnlyOutsideHyperlinks) {
    // The style's id (Link) and its name (Hyperlink) differ; runs refer to the id.
    const QByteArray styles = R"(<w:style w:type="character" w:styleId="Link"><w:name w:val="Hyperlink"/>
        <w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>)";
    WalkedDoc w(styles);
    w.doc.mainTextStarted = true;
    const QByteArray linked = R"(<w:rStyle w:val="Link"/>)";
    w.walk("<w:p><w:hyperlink r:id=\"rId1\"><w:r><w:rPr>" + linked +
           "</w:rPr><w:t>ссылка</w:t></w:r></w:hyperlink>"
           "</w:p>" +
           runPara("Текст", linked));
    // Only "Текст" outside the link counts; the six characters of "ссылка" inside w:hyperlink add
    // nothing, although they carry the same style.
    EXPECT_EQ(w.counter(colouredChars), 5);
}

// texts() ends each paragraph with "|". Before main text starts, the w:vanish run is kept. After
// it starts, the run's text is dropped but its paragraph still leaves an empty entry.
TEST(Measures, HiddenTextKeptOnlyInTitlePart) {
    const QByteArray body = runPara("Скрыто", "<w:vanish/>") + runPara("Видно");
    WalkedDoc before;
    before.walk(body);
    EXPECT_EQ(before.texts(), QString::fromUtf8("Скрыто|Видно|"));
    WalkedDoc after;
    after.doc.mainTextStarted = true;
    after.walk(body);
    EXPECT_EQ(after.texts(), QString::fromUtf8("|Видно|"));
}

// Numbering labels: a decimal list (numId 1) and appendix headings (numId 2).
const QByteArray kNumbering = R"(
<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>
  <w:lvlText w:val="%1."/></w:lvl></w:abstractNum>
<w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="russianUpper"/>
  <w:lvlText w:val="Приложение %1"/></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>
<w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>)";

// texts is the expected joined output of every paragraph walked.
struct LabelCase {
    const char* label;
    const char* paragraph;
    const char* texts;
    bool numbered; // flag of the first entry
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, Emitted) {
    const LabelCase& c = GetParam();
    // No styles, only kNumbering: numId 1 produces "1." labels, and numId 2 produces "Приложение"
    // followed by a letter (А for the first).
    WalkedDoc w({}, kNumbering);
    w.doc.mainTextStarted = true;
    w.walk(c.paragraph);
    EXPECT_EQ(w.texts(), QString::fromUtf8(c.texts));
    // Only the kParaNumbered bit of paragraph 0 is compared, even where a page break splits the
    // output into two entries.
    EXPECT_EQ((w.doc.paragraphs.flags(0) & kParaNumbered) != 0, c.numbered);
}

// Stringises id into a level-0 w:numPr, so NUM(1) yields w:numId w:val="1".
#define NUM(id) "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" #id "\"/></w:numPr>"
#define TEXT "<w:r><w:t>Текст</w:t></w:r>"

// A hidden paragraph mark drops a digit label and its numbered flag, but keeps a label with words.
// A w:sectPr in the paragraph gives no label. A page break before the text leaves an empty first
// entry without a label, while the paragraph stays numbered. A page break after the text adds an
// empty entry. numId 0 means no numbering.
INSTANTIATE_TEST_SUITE_P(
    Cases, Labels,
    ::testing::Values(
        LabelCase{"numbered", "<w:p><w:pPr>" NUM(1) "</w:pPr>" TEXT "</w:p>", "1. Текст|", true},
        LabelCase{"hidden_mark_drops_digits",
                  "<w:p><w:pPr>" NUM(1) "<w:rPr><w:vanish/></w:rPr></w:pPr>" TEXT "</w:p>", "Текст|", false},
        LabelCase{"hidden_mark_keeps_word_label",
                  "<w:p><w:pPr>" NUM(2) "<w:rPr><w:vanish/></w:rPr></w:pPr>" TEXT "</w:p>",
                  "Приложение А Текст|", true},
        LabelCase{"section_break_gives_no_label", "<w:p><w:pPr>" NUM(1) "<w:sectPr/></w:pPr>" TEXT "</w:p>",
                  "Текст|", false},
        LabelCase{"page_break_before_text_drops_label",
                  "<w:p><w:pPr>" NUM(1) "</w:pPr><w:r><w:br w:type=\"page\"/><w:t>Текст</w:t></w:r></w:p>",
                  "|Текст|", true},
        LabelCase{"page_break_after_text_keeps_paragraph",
                  "<w:p><w:pPr>" NUM(1) "</w:pPr><w:r><w:t>Текст</w:t><w:br w:type=\"page\"/></w:r></w:p>",
                  "1. Текст||", true},
        LabelCase{"numbering_zero_is_none", "<w:p><w:pPr>" NUM(0) "</w:pPr>" TEXT "</w:p>", "Текст|", false}),
    [](const auto& info) { return std::string(info.param.label); });

// check runs on the frame after the chosen reader has filled it.
struct DmlCase {
    const char* label;
    const char* element;
    bool run; // a:rPr, else a:pPr
    std::function<void(const TEXT_ATTR&)> check;
};

class DmlProps : public ::testing::TestWithParam<DmlCase> {};

TEST_P(DmlProps, Read) {
    WalkedDoc w;
    // The frame starts as a run frame for both readers; the paragraph cases still read into
    // frame.para.
    TEXT_ATTR frame;
    frame.kind = AK_RUN;
    // The callback chooses the reader from the case's run flag.
    w.walkElement(GetParam().element, [&](TWordDocument& d) {
        if (GetParam().run)
            d.readDmlRunProps(frame);
        else
            d.readDmlParaProps(frame);
    });
    GetParam().check(frame);
}

// A self-closing a:pPr leaves indentLeft unset even though it carries marL. An a:pPr with a
// closing tag applies defaults even when it has no margin attributes, which gives the 9.657306 and
// -9.525001 checked below.
INSTANTIATE_TEST_SUITE_P(
    Cases, DmlProps,
    ::testing::Values(
        DmlCase{"self_closing_ppr_changes_nothing", R"(<a:pPr marL="360000"/>)", false,
                [](const TEXT_ATTR& f) { EXPECT_FALSE(isSetReal(f.para.indentLeft)); }},
        DmlCase{"ppr_defaults", R"(<a:pPr algn="l"></a:pPr>)", false,
                [](const TEXT_ATTR& f) {
                    EXPECT_NEAR(f.para.indentLeft, 9.657306, 1e-5);
                    EXPECT_FLOAT_EQ(f.para.indentRight, 0);
                    EXPECT_NEAR(f.para.firstLine, -9.525001, 1e-5);
                }},
        DmlCase{"ppr_spacing",
                R"(<a:pPr marL="360000" indent="0"><a:lnSpc><a:spcPct val="150000"/></a:lnSpc>
                   <a:spcBef><a:spcPct val="50000"/><a:spcPts val="1850"/></a:spcBef><a:spcAft/></a:pPr>)",
                false,
                [](const TEXT_ATTR& f) {
                    // marL is in EMU, 360000 per centimetre, so 360000 is 10 mm.
                    EXPECT_NEAR(f.para.indentLeft, 10, 1e-5);
                    EXPECT_FLOAT_EQ(f.para.firstLine, 0);
                    EXPECT_NEAR(f.para.lineSpacing, 6.35, 1e-4);
                    EXPECT_NEAR(f.para.spaceBefore, 18 * 0.35277778, 1e-4) << "the last one read wins";
                    // An empty a:spcAft yields 0 rather than leaving the value unset.
                    EXPECT_FLOAT_EQ(f.para.spaceAfter, 0);
                }},
        DmlCase{"rpr_attributes_on_self_closing", R"(<a:rPr sz="1450" b="1" i="0" u="sng"/>)", true,
                [](const TEXT_ATTR& f) {
                    // sz is in hundredths of a point and font.size in half points: 1450 is 14.5
                    // pt, which is 29.
                    EXPECT_EQ(f.font.size, 29);
                    EXPECT_EQ(f.font.bold, 1);
                    EXPECT_EQ(f.font.italic, 0);
                    EXPECT_EQ(f.font.underline, 0);
                }},
        DmlCase{"rpr_fill_and_faces",
                R"(<a:rPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:latin typeface="Arial"/>
                   <a:ea typeface=""/><a:cs typeface="Mangal"/></a:rPr>)",
                true,
                [](const TEXT_ATTR& f) {
                    // colorRef keeps red in the low byte, so srgbClr FF0000 reads back as
                    // 0x0000FF. Neither the empty ea typeface nor the cs face Mangal replaces the
                    // latin Arial.
                    EXPECT_EQ(f.font.color.colorRef(), 0x0000FFu);
                    EXPECT_EQ(f.font.fontNameView(), "Arial");
                }},
        DmlCase{"rpr_no_fill_east_asian_face", R"(<a:rPr><a:noFill/><a:ea typeface="MS Mincho"/></a:rPr>)",
                true,
                [](const TEXT_ATTR& f) {
                    // noFill leaves the colour unset, and without a latin face the ea typeface
                    // becomes the font name.
                    EXPECT_EQ(f.font.color.state, COLOR_UNSET);
                    EXPECT_EQ(f.font.fontNameView(), "MS Mincho");
                }},
        DmlCase{"rpr_highlight_and_pattern",
                R"(<a:rPr><a:highlight><a:srgbClr val="FFFF00"/></a:highlight><a:pattFill prst="pct25">
                   <a:fgClr><a:srgbClr val="000000"/></a:fgClr><a:bgClr><a:srgbClr val="FFFFFF"/></a:bgClr>
                   </a:pattFill></a:rPr>)",
                true,
                [](const TEXT_ATTR& f) {
                    // Highlight FFFF00 reads as 0x00FFFF with red in the low byte; pattFill pct25
                    // sets run-level shading at 25 percent.
                    EXPECT_EQ(f.highlight.colorRef(), 0x00FFFFu);
                    EXPECT_EQ(f.shading.runLevel, 1);
                    EXPECT_EQ(f.shading.percent, 25);
                }}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace norvelk::word::testing
