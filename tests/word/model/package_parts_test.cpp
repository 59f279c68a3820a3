/*
 * Tests the package-level readers of TWordDocument: relationships, theme colours and fonts,
 * settings with the colour-scheme mapping, header and footer analysis, reading parts from a zip,
 * and the attribute stack. Theme and settings write into a global table reached through
 * themeColorTable(), so those tests call resetThemeColors() before and after to keep state from
 * leaking between tests. Reading relationships also fills headerFooters, whose pageNumberOnly flag
 * analyseHeaderFooter later sets. PartsThroughThePackage drives the load steps in order: open the
 * zip, load settings, theme, styles and relationships, then analyse the header and footer parts
 * they name.
 */
#include "word/model/word_document.h"

#include "support/docx_writer.h"
#include "support/zip_writer.h"

#include <gtest/gtest.h>

using namespace norvelk::word;
using norvelk::word::testing::wordXml;

namespace {

// Five relationships out of id order, with rId9 twice; the second rId9 has a bare Type.
const QByteArray kRels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>
<Relationship Id="rId9" Type="image" Target="media/second.png"/>
</Relationships>)";

TEST(PackageParts, RelationshipsAndHeaderFooterEntries) {
    TWordDocument doc;
    ASSERT_TRUE(doc.readRelationships(kRels));
    // Type keeps only the last path segment, so the styles URL becomes "styles"; headerFooters
    // lists footer then header in document order, each with pageNumberOnly 1 before any analysis.
    ASSERT_EQ(doc.rels.size(), 5u);
    EXPECT_EQ(doc.rels[1].type, "styles");
    EXPECT_EQ(doc.relTarget("rId9"), "media/image1.png") << "the first relationship with the id wins";
    EXPECT_EQ(doc.relTarget("rId1"), "");
    ASSERT_EQ(doc.headerFooters.size(), 2u);
    EXPECT_EQ(doc.headerFooters[0].type, "footer");
    EXPECT_EQ(doc.headerFooters[0].target, "footer1.xml");
    EXPECT_EQ(doc.headerFooters[0].relId, "rId8");
    EXPECT_EQ(doc.headerFooters[0].pageNumberOnly, 1);
    EXPECT_EQ(doc.headerFooters[1].type, "header");

    std::vector<REL_DATA> drawingRels{{"rId9", "image", "other.png"}};
    // Pointing currentRels at a drawing's own list makes relTarget search that list instead of the
    // document's.
    doc.currentRels = &drawingRels;
    EXPECT_EQ(doc.relTarget("rId9"), "other.png");
}

TEST(PackageParts, RelationshipTypeKeptToHundredCharacters) {
    TWordDocument doc;
    // Type is "x/" followed by 150 't' characters; the 150-character last segment is cut to 100.
    const QByteArray xml = "<Relationships><Relationship Id=\"a\" Type=\"x/" + QByteArray(150, 't') +
                           "\" Target=\"t\"/></Relationships>";
    ASSERT_TRUE(doc.readRelationships(xml));
    EXPECT_EQ(doc.rels[0].type.size(), 100);
}

// Colour elements appear out of table order, and extLst blocks in the colour and font schemes hold
// values that must not be taken.
const QByteArray kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T">
<a:themeElements><a:clrScheme name="Office">
<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>
<a:lt1><a:srgbClr val="FEFEFE"/></a:lt1>
<a:dk2><a:srgbClr val="44546A"/></a:dk2>
<a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>
<a:accent1><a:srgbClr val="4472C4"/></a:accent1>
<a:hlink><a:srgbClr val="0563C1"/></a:hlink>
<a:extLst><a:ext uri="x"><a:dk1><a:srgbClr val="123456"/></a:dk1></a:ext></a:extLst>
</a:clrScheme>
<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/>
<a:font script="Cyrl" typeface="Times"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/></a:minorFont>
<a:extLst><a:ext uri="y"><a:latin typeface="Wrong"/></a:ext></a:extLst></a:fontScheme>
<a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst></a:fmtScheme>
</a:themeElements></a:theme>)";

TEST(PackageParts, ThemeColoursAndFonts) {
    // The colour table is global, so it is reset before and after to isolate this test.
    resetThemeColors();
    TWordDocument doc;
    ASSERT_TRUE(doc.readTheme(kTheme));
    const THEME_COLOR_TABLE& t = themeColorTable();
    // Colours are stored with red in the low byte: srgbClr 44546A reads as 0x6A5444, accent1
    // 4472C4 as 0xC47244 and hlink 0563C1 as 0xC16305; dk1 stays 0 rather than taking 123456 from
    // the extension list.
    EXPECT_EQ(t[2].schemeColor.colorRef(), 0xFEFEFEu);
    EXPECT_EQ(t[2].wordColor.colorRef(), 0xFEFEFEu) << "entries 0-3 are also Word colours";
    EXPECT_EQ(t[1].wordColor.colorRef(), 0x6A5444u);
    EXPECT_EQ(t[4].schemeColor.colorRef(), 0xC47244u);
    EXPECT_EQ(t[4].wordColor.colorRef(), 0u) << "accent1 has no Word colour of its own";
    EXPECT_EQ(t[10].schemeColor.colorRef(), 0xC16305u);
    EXPECT_EQ(t[0].schemeColor.colorRef(), 0u) << "the extension list is skipped";
    // Only the latin typefaces are taken; the empty ea, the Cyrl script font and the extension's
    // "Wrong" do not replace them.
    EXPECT_EQ(doc.majorFont, "Calibri Light");
    EXPECT_EQ(doc.minorFont, "Calibri");
    resetThemeColors();
}

TEST(PackageParts, ThemeWithBadTransformFails) {
    resetThemeColors();
    TWordDocument doc;
    // A negative lumMod transform and a comment node inside the theme each make readTheme return
    // false.
    EXPECT_FALSE(doc.readTheme(R"(<a:theme><a:themeElements><a:clrScheme name="x">
<a:dk2><a:srgbClr val="44546A"><a:lumMod val="-20000"/></a:srgbClr></a:dk2></a:clrScheme></a:themeElements></a:theme>)"));
    EXPECT_FALSE(doc.readTheme("<a:theme><!-- c --></a:theme>"));
    resetThemeColors();
}

TEST(PackageParts, SettingsFlagsAndColourMapping) {
    resetThemeColors();
    TWordDocument doc;
    ASSERT_TRUE(doc.readTheme(kTheme));
    // evenAndOddHeaders is an empty element, and that is enough to set the flag.
    ASSERT_TRUE(doc.readSettings(wordXml("w:settings", R"(<w:gutterAtTop w:val="0"></w:gutterAtTop>
<w:evenAndOddHeaders/><w:clrSchemeMapping w:bg1="light1" w:t1="dark1" w:bg2="light2" w:t2="dark2"
w:accent1="accent1" w:accent2="dark2" w:hyperlink="hyperlink" w:followedHyperlink="nonsense"/>)")));
    EXPECT_TRUE(doc.gutterAtTop);
    EXPECT_TRUE(doc.evenAndOddHeaders);
    const THEME_COLOR_TABLE& t = themeColorTable();
    // Mapping trace: bg1 to light1 puts FEFEFE in entry 13 on both sides; t2 to dark2 gives entry
    // 16 Word colour 0x6A5444; accent2 to dark2 gives entry 5 that Word colour but no scheme
    // colour; accent1 and hyperlink leave Word colour 0, and the unknown followedHyperlink value
    // does not fail the read.
    EXPECT_EQ(t[13].schemeColor.colorRef(), 0xFEFEFEu);
    EXPECT_EQ(t[13].wordColor.colorRef(), 0xFEFEFEu);
    EXPECT_EQ(t[16].wordColor.colorRef(), 0x6A5444u);
    EXPECT_EQ(t[5].wordColor.colorRef(), 0x6A5444u);
    EXPECT_EQ(t[5].schemeColor.colorRef(), 0u) << "accents only take the Word colour";
    EXPECT_EQ(t[4].wordColor.colorRef(), 0u) << "an accent reads as black on the Word side";
    EXPECT_EQ(t[10].wordColor.colorRef(), 0u);
    resetThemeColors();
}

// One case: a header or footer body analysed under a given levelCode, with the expected
// pageNumberOnly.
struct HeaderFooterCase {
    const char* label;
    const char* type;
    int levelCode;
    const char* body;
    int pageNumberOnly;
};

class HeaderFooter : public ::testing::TestWithParam<HeaderFooterCase> {};

// Style "Footer" centres its paragraphs, so a footer can be centred through pStyle alone.
const QByteArray kCentredStyle = R"(<w:docDefaults/><w:style w:type="paragraph" w:styleId="Footer">
<w:pPr><w:jc w:val="center"/></w:pPr></w:style>)";

TEST_P(HeaderFooter, PageNumberOnly) {
    const HeaderFooterCase& c = GetParam();
    TWordDocument doc;
    const QByteArray styles = wordXml("w:styles", kCentredStyle);
    ASSERT_TRUE(doc.readStyles(&styles));
    // levelCode is set before analysis because it changes which parts count: at level 5 a centred
    // number in a header counts, while footer digits do not.
    doc.levelCode = c.levelCode;
    FOOTER_DATA part;
    part.type = c.type;
    // The root element follows the type's first letter: w:ftr for footer, w:hdr otherwise.
    ASSERT_TRUE(doc.analyseHeaderFooter(wordXml(c.type[0] == 'f' ? "w:ftr" : "w:hdr", c.body), part));
    EXPECT_EQ(part.pageNumberOnly, c.pageNumberOnly);
}

// Adjacent string literals paste the text into a centred paragraph with one run.
#define CENTRED_P(text) "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>" text "</w:t></w:r></w:p>"
// At level 0 a footer counts only as one centred paragraph of digits, surrounding spaces allowed;
// a header counts when empty or blank, not when it holds digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFooter,
    ::testing::Values(
        HeaderFooterCase{"footer_centred_digits", "footer", 0, CENTRED_P(" 12 "), 1},
        HeaderFooterCase{"footer_word_before_digits", "footer", 0, CENTRED_P("Page 12"), 0},
        HeaderFooterCase{"footer_two_paragraphs", "footer", 0, CENTRED_P("12") "<w:p/>", 0},
        HeaderFooterCase{"footer_not_centred", "footer", 0, "<w:p><w:r><w:t>12</w:t></w:r></w:p>", 0},
        HeaderFooterCase{"footer_centred_by_style", "footer", 0,
                         "<w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr><w:r><w:t>7</w:t></w:r></w:p>", 1},
        HeaderFooterCase{"header_empty", "header", 0, "<w:p/>", 1},
        HeaderFooterCase{"header_digits_are_text", "header", 0, CENTRED_P("3"), 0},
        HeaderFooterCase{"header_blank_text", "header", 0,
                         "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r></w:p>", 1},
        HeaderFooterCase{"level5_header_holds_number", "header", 5, CENTRED_P("12"), 1},
        HeaderFooterCase{"level5_header_not_centred", "header", 5, "<w:p><w:r><w:t>12</w:t></w:r></w:p>", 0},
        HeaderFooterCase{"level5_footer_digits_are_text", "footer", 5, "<w:p><w:r><w:t>12</w:t></w:r></w:p>",
                         0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PackageParts, HeaderFooterMalformedFails) {
    TWordDocument doc;
    FOOTER_DATA part;
    part.type = "footer";
    // A comment node inside a paragraph fails the analysis.
    EXPECT_FALSE(doc.analyseHeaderFooter(wordXml("w:ftr", "<w:p><!-- x --></w:p>"), part));
}

TEST(PackageParts, PartsThroughThePackage) {
    TWordDocument doc;
    using norvelk::testsupport::Member;
    // crcDelta 1 makes the styles member damaged, so reading it fails while the other members read
    // normally.
    const QByteArray zip =
        norvelk::testsupport::makeZip(
            {Member{.name = "word/_rels/document.xml.rels", .data = kRels},
             Member{.name = "word/footer1.xml", .data = wordXml("w:ftr", CENTRED_P("5"))},
             Member{.name = "word/header1.xml",
                    .data = wordXml("w:hdr", "<w:p><w:r><w:t>Title</w:t></w:r></w:p>")},
             Member{
                 .name = "word/styles.xml", .data = wordXml("w:styles", "<w:docDefaults/>"), .crcDelta = 1}})
            .bytes;
    ASSERT_TRUE(doc.zip.openBuffer(zip));
    QByteArray bytes;
    // Part names use backslashes and match the zip's forward-slash names regardless of case; a
    // read part comes back with four zero bytes appended.
    EXPECT_EQ(doc.readPart("word\\settings.xml", bytes), PartStatus::Missing);
    EXPECT_EQ(doc.readPart("WORD\\FOOTER1.XML", bytes), PartStatus::Read);
    EXPECT_TRUE(bytes.endsWith(QByteArray(4, '\0')));
    EXPECT_EQ(doc.readPart("word\\styles.xml", bytes), PartStatus::Failed);

    // A missing part is not an error for settings or theme, but a part that fails to read fails
    // its step.
    EXPECT_TRUE(doc.loadSettings()) << "a missing part keeps the defaults";
    EXPECT_TRUE(doc.loadTheme());
    EXPECT_FALSE(doc.loadStyles()) << "a damaged member fails the step";
    ASSERT_TRUE(doc.loadRelationships());
    // The centred "5" footer holds only a page number; the header reading "Title" does not.
    ASSERT_TRUE(doc.analyseHeaderFooters());
    EXPECT_EQ(doc.headerFooters[0].pageNumberOnly, 1);
    EXPECT_EQ(doc.headerFooters[1].pageNumberOnly, 0);

    doc.headerFooters[0].target = "missing.xml";
    EXPECT_FALSE(doc.analyseHeaderFooters()) << "a referenced part that cannot be read stops the analysis";
}

// Frame 0 exists from the start with capacity 20; push copies the top frame, sets its kind and
// clears shape.relId while keeping shape.target.
TEST(AttrStack, PushCopiesPopKeepsFrameZero) {
    TAttrStack s;
    EXPECT_EQ(s.capacity(), 20);
    s.top().font.bold = 1;
    s.top().shape.relId = "rId1";
    s.top().shape.target = "media/a.png";
    s.push(AK_PARAGRAPH);
    EXPECT_EQ(s.topIndex(), 1);
    EXPECT_EQ(s.top().kind, AK_PARAGRAPH);
    EXPECT_EQ(s.top().font.bold, 1);
    EXPECT_TRUE(s.top().shape.relId.isEmpty()) << "a child starts without its parent's drawing";
    EXPECT_EQ(s.top().shape.target, "media/a.png");
    // Thirty more pushes bring the top to index 31, and capacity grows past it in multiples of
    // ten.
    for (int i = 0; i < 30; ++i)
        s.push(AK_RUN);
    EXPECT_EQ(s.topIndex(), 31);
    EXPECT_GE(s.capacity(), 32);
    EXPECT_EQ(s.capacity() % 10, 0);
    // Forty pops stop at frame 0, which keeps its bold font.
    for (int i = 0; i < 40; ++i)
        s.pop();
    EXPECT_EQ(s.topIndex(), 0);
    EXPECT_EQ(s.top().font.bold, 1) << "frame 0 is never popped";
    EXPECT_TRUE(s.top().shape.relId.isEmpty()) << "popping frame 0 still resets its shape";
}

} // namespace
