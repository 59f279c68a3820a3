// The colour readers on small XML fragments: DrawingML colour choices with their
// transform chains, gradients, pattern fills and the WordprocessingML theme attributes.
#include "color_test_util.h"
#include "word/model/word_model.h"
#include "word/package/xml_parser.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

using namespace norvelk::word;

namespace {

// A fragment followed by a trailer holding a colour of its own: a reader that runs past
// the end of its element picks that colour up, or leaves the parser somewhere else.
const std::string kTrailer = R"(<after><a:srgbClr val="0000FF"/></after>)";

class Fragment {
  public:
    // Appends the trailer, resets the parser onto the combined bytes and advances once, so every
    // reader starts on its holder element as it would during a walk of a part. The expectation
    // records a failure if the fragment gives no tag at all.
    explicit Fragment(const std::string& xml) : buffer_(QByteArray::fromStdString(xml + kTrailer)) {
        parser_.reset(buffer_);
        EXPECT_TRUE(parser_.next());
    }
    // Readers take this parser by reference and advance it themselves, so nextTag afterwards shows
    // exactly where they stopped.
    TXMLParcer& parser() { return parser_; }
    // The tag after the one the reader stopped on.
    std::string nextTag() { return parser_.next() ? std::string(parser_.tag()) : std::string(); }

  private:
    // The fragment plus trailer that parser_ is reset onto in the constructor.
    QByteArray buffer_;
    TXMLParcer parser_;
};

// The theme table is shared across tests, as the reset in TearDown shows. SetUp makes accent1 red
// in both the scheme column and the Word column, looking each slot up by name rather than by a
// fixed index.
class ColorReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        resetThemeColors();
        themeColorTable()[findThemeSchemeName("accent1")].schemeColor = rgb(255, 0, 0);
        themeColorTable()[findThemeWordName("accent1")].wordColor = rgb(255, 0, 0);
    }
    void TearDown() override { resetThemeColors(); }
};

// choiceRead is the value readDmlColor is expected to return. The gradient loop ignores it and
// checks only the colour and the parser position.
struct ReadCase {
    const char* name;
    const char* xml;
    ATTR_COLOR expected;
    bool choiceRead;
};

// An uncommon starting colour with alpha 40, so a reader that leaves the target alone, changes
// only some channels or touches the alpha shows up in the comparison.
const ATTR_COLOR kStart{10, 20, 30, 40, COLOR_GIVEN};

} // namespace

TEST_F(ColorReaders, DmlColorChoices) {
    const ReadCase cases[] = {
        {"srgbClr", R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)", rgb(255, 0, 0), true},
        {"srgbClr with alpha",
         R"(<a:solidFill><a:srgbClr val="FF0000"><a:alpha val="50000"/></a:srgbClr></a:solidFill>)",
         rgb(255, 0, 0, 128), true},
        // accent1 is red. lumMod 75 %: luminance 90 -> 191, 0, 0; lumOff 25 %: luminance
        // 90 + 60 = 150, magic2 = 240, magic1 = 60 -> 255, 64, 64.
        {"lumMod then lumOff",
         R"(<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/><a:lumOff val="25000"/></a:schemeClr></a:solidFill>)",
         rgb(255, 64, 64), true},
        // The other order: luminance 180 (255, 128, 128), then round(0.75 * 180) = 135,
        // magic2 = 240, magic1 = 30 -> 255, 32, 32.
        {"lumOff then lumMod",
         R"(<a:solidFill><a:schemeClr val="accent1"><a:lumOff val="25000"/><a:lumMod val="75000"/></a:schemeClr></a:solidFill>)",
         rgb(255, 32, 32), true},
        {"transform with an end tag",
         R"(<a:fgClr><a:srgbClr val="FF0000"><a:lumMod val="75000"></a:lumMod></a:srgbClr></a:fgClr>)",
         rgb(191, 0, 0), true},
        {"transform inside an unknown child is not applied",
         R"(<a:fgClr><a:srgbClr val="FF0000"><a:extLst><a:lumMod val="0"/></a:extLst></a:srgbClr></a:fgClr>)",
         rgb(255, 0, 0), true},
        {"tint 0", R"(<a:solidFill><a:srgbClr val="4472C4"><a:tint val="0"/></a:srgbClr></a:solidFill>)",
         rgb(255, 255, 255), true},
        {"shade 0", R"(<a:solidFill><a:srgbClr val="4472C4"><a:shade val="0"/></a:srgbClr></a:solidFill>)",
         rgb(0, 0, 0), true},
        {"prstClr", R"(<a:solidFill><a:prstClr val="dkSlateGray"/></a:solidFill>)", rgb(47, 79, 79), true},
        {"prstClr unknown", R"(<a:solidFill><a:prstClr val="darkSlateGray"/></a:solidFill>)", kStart, true},
        {"prstClr without val takes no transforms",
         R"(<a:solidFill><a:prstClr><a:lumMod val="0"/></a:prstClr></a:solidFill>)", kStart, false},
        {"sysClr windowText", R"(<a:dk1><a:sysClr val="windowText" lastClr="FFFFFF"/></a:dk1>)", rgb(0, 0, 0),
         true},
        {"sysClr window", R"(<a:lt1><a:sysClr val="window" lastClr="000000"/></a:lt1>)", rgb(255, 255, 255),
         true},
        {"sysClr btnFace", R"(<a:solidFill><a:sysClr val="btnFace"/></a:solidFill>)", rgb(212, 208, 200),
         true},
        {"sysClr unknown", R"(<a:solidFill><a:sysClr val="buttonFace"/></a:solidFill>)", kStart, true},
        {"hslClr red", R"(<a:solidFill><a:hslClr hue="0" sat="100000" lum="50000"/></a:solidFill>)",
         rgb(255, 0, 0), true},
        // 240 degrees is hue 160 of 240.
        {"hslClr blue", R"(<a:solidFill><a:hslClr hue="14400000" sat="100%" lum="50%"/></a:solidFill>)",
         rgb(0, 0, 255), true},
        {"hslClr missing attributes", R"(<a:solidFill><a:hslClr/></a:solidFill>)", rgb(0, 0, 0), true},
        // Components in thousandths of a per cent of 255, truncated; alpha as it was.
        {"scrgbClr", R"(<a:solidFill><a:scrgbClr r="100000" g="0" b="50000"/></a:solidFill>)",
         ATTR_COLOR{255, 0, 127, 40, COLOR_GIVEN}, true},
        {"scrgbClr partial", R"(<a:solidFill><a:scrgbClr g="100000"/></a:solidFill>)",
         ATTR_COLOR{10, 255, 30, 40, COLOR_GIVEN}, true},
        // Only the transparency of a w14 fill is read: 60 % transparent leaves alpha 102.
        {"w14 solidFill",
         R"(<w14:solidFill><w14:srgbClr w14:val="FF0000"><w14:alpha w14:val="60000"/></w14:srgbClr></w14:solidFill>)",
         ATTR_COLOR{10, 20, 30, 102, COLOR_GIVEN}, true},
        {"w14 alpha beyond 100 %", R"(<w14:solidFill><w14:alpha w14:val="99999999"/></w14:solidFill>)",
         ATTR_COLOR{10, 20, 30, 0, COLOR_GIVEN}, true},
        {"the last choice wins",
         R"(<a:solidFill><a:srgbClr val="FF0000"/><a:prstClr val="lime"/></a:solidFill>)", rgb(0, 255, 0),
         true},
        {"empty holder", R"(<a:solidFill/>)", kStart, false},
        {"holder without a choice", R"(<a:solidFill></a:solidFill>)", kStart, false},
    };
    // Each case gets a fresh fragment and kStart. Reading "<after>" next proves that the reader
    // ended on the holder's own end tag, or on the empty holder itself, without consuming the
    // trailer and its blue srgbClr.
    for (const auto& c : cases) {
        Fragment f(c.xml);
        ATTR_COLOR color = kStart;
        EXPECT_EQ(readDmlColor(f.parser(), color), c.choiceRead) << c.name;
        EXPECT_EQ(color, c.expected) << c.name;
        EXPECT_EQ(f.nextTag(), "<after>") << c.name;
    }
}

// The range error escapes from the plain reader and from the gradient reader alike. The parser
// position after the throw is not checked, since the corpus walk abandons the part at that point.
TEST_F(ColorReaders, NegativeLumModFailsTheRead) {
    Fragment f(
        R"(<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="-75000"/></a:schemeClr></a:solidFill>)");
    ATTR_COLOR color;
    EXPECT_THROW(readDmlColor(f.parser(), color), TColorRangeError);

    Fragment g(
        R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"><a:alpha val="-1"/></a:srgbClr></a:gs></a:gsLst></a:gradFill>)");
    EXPECT_THROW(readGradientFill(g.parser(), color), TColorRangeError);
}

// applyColorMods starts on the colour choice element and applies its child transforms in document
// order. For red, satMod 50% halves the saturation to 120, giving 191, 64, 64; alpha 50% then sets
// alpha to 128.
TEST_F(ColorReaders, ApplyColorModsOnTheChoice) {
    Fragment f(R"(<a:schemeClr val="accent1"><a:satMod val="50000"/><a:alpha val="50%"/></a:schemeClr>)");
    ATTR_COLOR color = rgb(255, 0, 0);
    applyColorMods(f.parser(), color);
    EXPECT_EQ(color, rgb(191, 64, 64, 128));
    EXPECT_EQ(f.nextTag(), "<after>");

    // An empty choice element has no children, so the colour stays as it was and the parser stays
    // on the element, which is why "<after>" still follows.
    Fragment empty(R"(<a:srgbClr val="00FF00"/>)");
    color = rgb(1, 2, 3);
    applyColorMods(empty.parser(), color);
    EXPECT_EQ(color, rgb(1, 2, 3));
    EXPECT_EQ(empty.nextTag(), "<after>");
}

// The result is a plain average of the stop colours; pos values do not weight it. Red and blue
// give (255 + 0) / 2 = 127 on two channels. Red, repeated red and blue give 510 / 3 = 170 and 255
// / 3 = 85. The target keeps its alpha of 40 throughout.
TEST_F(ColorReaders, Gradients) {
    const ReadCase cases[] = {
        {"red and blue",
         R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst><a:lin ang="0"/></a:gradFill>)",
         ATTR_COLOR{127, 0, 127, 40, COLOR_GIVEN}, true},
        // A stop without a colour counts with the colour of the stop before it.
        {"stop repeats the previous",
         R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="5"/><a:gs pos="9"><a:srgbClr val="0000FF"/></a:gs></a:gsLst></a:gradFill>)",
         ATTR_COLOR{170, 0, 85, 40, COLOR_GIVEN}, true},
        // ... and a first stop without one counts as black.
        {"first stop black",
         R"(<a:gradFill><a:gsLst><a:gs pos="0"></a:gs><a:gs pos="9"><a:srgbClr val="FF0000"/></a:gs></a:gsLst></a:gradFill>)",
         ATTR_COLOR{127, 0, 0, 40, COLOR_GIVEN}, true},
        {"stops with transforms",
         R"(<a:gradFill flip="none"><a:gsLst><a:gs pos="0"><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:gs></a:gsLst></a:gradFill>)",
         ATTR_COLOR{191, 0, 0, 40, COLOR_GIVEN}, true},
        {"stops outside the list are not read",
         R"(<a:gradFill><a:extLst><a:gs><a:srgbClr val="FF0000"/></a:gs></a:extLst><a:gsLst><a:gs><a:srgbClr val="00FF00"/></a:gs></a:gsLst></a:gradFill>)",
         ATTR_COLOR{0, 255, 0, 40, COLOR_GIVEN}, true},
        {"w14 gradient",
         R"(<w14:gradFill><w14:gsLst><w14:gs w14:pos="0"><a:srgbClr val="00FF00"/></w14:gs><w14:gs w14:pos="1"><a:srgbClr val="0000FF"/></w14:gs></w14:gsLst></w14:gradFill>)",
         ATTR_COLOR{0, 127, 127, 40, COLOR_GIVEN}, true},
        // The w14 colour choices are not read, so their stops give nothing to average.
        {"w14 choices only",
         R"(<w14:gradFill><w14:gsLst><w14:gs w14:pos="0"><w14:schemeClr w14:val="accent1"/></w14:gs></w14:gsLst></w14:gradFill>)",
         kStart, false},
        {"no stops", R"(<a:gradFill><a:gsLst></a:gsLst></a:gradFill>)", kStart, false},
        {"empty gradient", R"(<a:gradFill rotWithShape="1"/>)", kStart, false},
    };
    // readGradientFill's return value is not compared here, so choiceRead only documents the case.
    for (const auto& c : cases) {
        Fragment f(c.xml);
        ATTR_COLOR color = kStart;
        readGradientFill(f.parser(), color);
        EXPECT_EQ(color, c.expected) << c.name;
        EXPECT_EQ(f.nextTag(), "<after>") << c.name;
    }
    // An unset target becomes a given colour; its alpha stays.
    Fragment f(R"(<a:gradFill><a:gsLst><a:gs><a:srgbClr val="FF0000"/></a:gs></a:gsLst></a:gradFill>)");
    ATTR_COLOR color;
    readGradientFill(f.parser(), color);
    EXPECT_EQ(color, rgb(255, 0, 0));
}

// The true argument sets runLevel to 1. fgClr fills color and bgClr fills fill, while the fgClr
// nested inside a:other is skipped; reading it would have turned color green. pct25 maps to
// pattern 5 with percent 25, as in the preset table.
TEST_F(ColorReaders, PatternFill) {
    {
        Fragment f(
            R"(<a:pattFill prst="pct25"><a:fgClr><a:srgbClr val="FF0000"/></a:fgClr><a:bgClr><a:prstClr val="yellow"/></a:bgClr><a:other><a:fgClr><a:srgbClr val="00FF00"/></a:fgClr></a:other></a:pattFill>)");
        // readPatternFill is a template, so the same reader fills both SHADING_ATTR and
        // PATTERN_FILL.
        SHADING_ATTR s; // the Word model's record, through the template
        readPatternFill(f.parser(), true, s);
        EXPECT_EQ(s.runLevel, 1);
        EXPECT_EQ(s.pattern, 5);
        EXPECT_EQ(s.percent, 25);
        EXPECT_EQ(s.color, rgb(255, 0, 0));
        EXPECT_EQ(s.fill, rgb(255, 255, 0));
        EXPECT_EQ(f.nextTag(), "<after>");
    }
    {
        // The nil preset marks both colours automatic even though color was given beforehand, and
        // the false argument leaves runLevel at 0.
        Fragment f(R"(<a:pattFill prst="nil"/>)");
        SHADING_ATTR s; // the Word model's record, through the template
        s.color = rgb(1, 1, 1);
        readPatternFill(f.parser(), false, s);
        EXPECT_EQ(s.runLevel, 0);
        EXPECT_EQ(s.pattern, 1);
        EXPECT_EQ(s.color.state, COLOR_AUTO);
        EXPECT_EQ(s.fill.state, COLOR_AUTO);
        EXPECT_EQ(f.nextTag(), "<after>");
    }
    {
        // Without prst the pattern stays; the colours are still read.
        Fragment f(R"(<a:pattFill><a:bgClr><a:schemeClr val="accent1"/></a:bgClr></a:pattFill>)");
        // The pattern is preset to 3 to show that a pattFill without prst keeps it. color is never
        // read here, so it stays in its unset default state.
        PATTERN_FILL s;
        s.pattern = 3;
        readPatternFill(f.parser(), false, s);
        EXPECT_EQ(s.pattern, 3);
        EXPECT_EQ(s.fill, rgb(255, 0, 0));
        EXPECT_FALSE(s.color.isSet());
    }
}

// The family chooses which attribute set is consulted: themeColor with themeTint and themeShade,
// or themeFill with themeFillTint. w:val and w:color are not read by applyThemeColorAttrs, so
// "auto" beside a theme name has no effect.
TEST_F(ColorReaders, ThemeAttributes) {
    const struct {
        const char* name;
        const char* xml;
        ThemeAttrFamily family;
        ATTR_COLOR expected;
    } cases[] = {
        {"theme colour", R"(<w:color w:themeColor="accent1"/>)", ThemeAttrFamily::Color, rgb(255, 0, 0)},
        // luminance trunc(120 * 191 / 255) = 89 -> red 189 (worked out in the value tests).
        {"shade BF", R"(<w:color w:val="auto" w:themeColor="accent1" w:themeShade="BF"/>)",
         ThemeAttrFamily::Color, rgb(189, 0, 0)},
        {"fill tint", R"(<w:shd w:val="clear" w:color="auto" w:themeFill="accent1" w:themeFillTint="80"/>)",
         ThemeAttrFamily::Fill, rgb(255, 125, 125)},
        {"fill attributes do not serve the colour family",
         R"(<w:shd w:themeFill="accent1" w:themeFillTint="80"/>)", ThemeAttrFamily::Color, kStart},
        {"tint without a theme name", R"(<w:color w:themeTint="80"/>)", ThemeAttrFamily::Color, kStart},
        {"unknown theme name", R"(<w:color w:themeColor="accent9"/>)", ThemeAttrFamily::Color, kStart},
        // Accents receive no Word colour from a theme, so they read as black until settings map them.
        {"unmapped Word entry", R"(<w:color w:themeColor="accent2"/>)", ThemeAttrFamily::Color, rgb(0, 0, 0)},
    };
    // applyThemeColorAttrs reads only the attributes of the current tag, so the parser position is
    // not checked afterwards.
    for (const auto& c : cases) {
        Fragment f(c.xml);
        ATTR_COLOR color = kStart;
        applyThemeColorAttrs(f.parser(), c.family, color);
        EXPECT_EQ(color, c.expected) << c.name;
    }
}

// Without a trailer, readers stop when the bytes run out and keep whatever they had applied by
// then. In the last case the lumMod tag never closes, so the transform is not applied and red
// stays at 255.
TEST_F(ColorReaders, UnterminatedElementsEndWithTheBuffer) {
    const struct {
        const char* xml;
        ATTR_COLOR expected;
    } cases[] = {
        {R"(<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/>)", rgb(191, 0, 0)},
        {R"(<a:solidFill><a:srgbClr val="00FF00">)", rgb(0, 255, 0)},
        {R"(<a:gradFill><a:gsLst><a:gs><a:srgbClr val="FF0000"/></a:gs>)", rgb(255, 0, 0)},
        {R"(<a:pattFill prst="solid"><a:fgClr><a:srgbClr val="0000FF"/>)", rgb(0, 0, 255)},
        {R"(<a:solidFill><a:srgbClr val="FF0000"><a:lumMod val="75000")", rgb(255, 0, 0)}, // tag never closed
    };
    for (const auto& c : cases) {
        const QByteArray xml(c.xml);
        TXMLParcer p(xml);
        ASSERT_TRUE(p.next());
        ATTR_COLOR color;
        // The reader is chosen by holder name, the same dispatch the corpus walk uses.
        if (p.name() == "a:gradFill") {
            readGradientFill(p, color);
        } else if (p.name() == "a:pattFill") {
            PATTERN_FILL s;
            readPatternFill(p, false, s);
            // Only the foreground colour is compared, because the blue choice sits in fgClr.
            color = s.color;
        } else {
            readDmlColor(p, color);
        }
        EXPECT_EQ(color, c.expected) << c.xml;
        // Nothing is left to read, yet elements remain open. The non-zero open count is what the
        // loader is left to treat as a malformed part.
        EXPECT_FALSE(p.next()) << c.xml;
        EXPECT_NE(p.openCount(), 0) << c.xml; // left for the loader to call the part malformed
    }
}
