// Colour values without XML: the colour syntax, the fixed tables, the theme table,
// HLS, sRGB and each colour transform on a known colour.
#include "color_test_util.h"

#include <QColor>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace norvelk::word;

// ---------------------------------------------------------------------------

TEST(ColorRecord, SettersAndColorRef) {
    ATTR_COLOR c{1, 2, 3, 4, COLOR_GIVEN};
    c.reset();
    EXPECT_EQ(c, (ATTR_COLOR{0, 0, 0, 255, COLOR_UNSET}));
    EXPECT_FALSE(c.isSet());
    c.setAuto();
    EXPECT_EQ(c, (ATTR_COLOR{0, 0, 0, 255, COLOR_AUTO}));
    EXPECT_TRUE(c.isSet());
    c.setGray(7);
    EXPECT_EQ(c, rgb(7, 7, 7));
    c.setColorRef(0x00C47244); // blue 0xC4, green 0x72, red 0x44
    EXPECT_EQ(c, rgb(0x44, 0x72, 0xC4));
    EXPECT_EQ(c.colorRef(), 0x00C47244u);
}

struct SyntaxCase {
    const char* text;
    ATTR_COLOR expected;
};

TEST(ParseColorValue, Syntax) {
    const ATTR_COLOR before{9, 9, 9, 17, COLOR_GIVEN};
    const SyntaxCase cases[] = {
        {"FF0000", rgb(255, 0, 0)},
        {"#FF0000", rgb(255, 0, 0)},
        {"f00", rgb(255, 0, 0)},
        {"red", rgb(255, 0, 0)},
        {"5", rgb(0, 0, 85)},   // "005", then each digit doubled
        {"12", rgb(0, 17, 34)}, // "012" -> "001122"
        {"#abc", rgb(0xaa, 0xbb, 0xcc)},
        {"FF00", rgb(0, 255, 0)}, // four digits are padded to six
        {"  00FF00 [3204] more words ", rgb(0, 255, 0)},
        {"12345678", rgb(0x34, 0x56, 0x78)}, // bits 16-23, 8-15, 0-7 of the number
        {"80zz00", rgb(0, 0, 0x80)},         // reading stops at the first non-digit
        {"Red", rgb(0, 0, 0)},               // names are case-sensitive: "RReedd" reads as 0
        {"dkSlateGray", rgb(47, 79, 79)},
        {"auto", ATTR_COLOR{0, 0, 0, 255, COLOR_AUTO}},
        {"", before},
        {"   ", before},
    };
    for (const auto& c : cases) {
        ATTR_COLOR color = before;
        parseColorValue(c.text, color);
        EXPECT_EQ(color, c.expected) << '"' << c.text << '"';
    }
}

TEST(NamedColors, MatchTheStandardKeywords) {
    ASSERT_EQ(namedColors().size(), size_t(NAMED_COLOR_COUNT));
    std::set<std::string_view> names;
    for (const auto& n : namedColors()) {
        EXPECT_TRUE(names.insert(n.name).second) << n.name;
        // The short spelling stands for the CSS/SVG keyword: dk -> dark, lt -> light, med -> medium.
        std::string css(n.name);
        for (auto [shortForm, longForm] : {std::pair{"dk", "dark"}, {"lt", "light"}, {"med", "medium"}})
            if (css.rfind(shortForm, 0) == 0 && css.size() > strlen(shortForm) &&
                css[strlen(shortForm)] >= 'A' && css[strlen(shortForm)] <= 'Z')
                css = longForm + css.substr(strlen(shortForm));
        const QColor oracle = QColor::fromString(QString::fromStdString(css).toLower());
        ASSERT_TRUE(oracle.isValid()) << css;
        EXPECT_EQ(n.red, oracle.red()) << n.name;
        EXPECT_EQ(n.green, oracle.green()) << n.name;
        EXPECT_EQ(n.blue, oracle.blue()) << n.name;
    }
    ASSERT_NE(findNamedColor("yellowGreen"), nullptr);
    EXPECT_EQ(findNamedColor("yellowGreen")->red, 154);
    EXPECT_EQ(findNamedColor("darkSlateGray"), nullptr); // only the short spelling
    EXPECT_EQ(findNamedColor("aliceblue"), nullptr);
}

TEST(SystemColors, NamesIndicesAndClassicValues) {
    EXPECT_EQ(systemColorNames().size(), size_t(SYSTEM_COLOR_COUNT));
    const struct {
        const char* name;
        int index;
        uint32_t colorRef;
    } cases[] = {
        {"scrollBar", 0, 0xC8D0D4}, {"background", 1, 0xA56E3A}, {"windowFrame", 6, 0x000000},
        {"btnFace", 15, 0xC8D0D4},  {"highlight", 13, 0x6A240A}, {"3dDkShadow", 21, 0x404040},
        {"infoBk", 24, 0xE1FFFF},   {"hotLight", 26, 0x800000},  {"gradientActiveCaption", 27, 0xF0CAA6},
        {"menuBar", 30, 0xC8D0D4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findSystemColorIndex(c.name), c.index) << c.name;
        EXPECT_EQ(sysColor(c.index), c.colorRef) << c.name;
    }
    // windowText and window are answered before the table; an unknown name has no index.
    EXPECT_EQ(findSystemColorIndex("windowText"), -1);
    EXPECT_EQ(findSystemColorIndex("window"), -1);
    EXPECT_EQ(findSystemColorIndex("BtnFace"), -1);
    EXPECT_EQ(sysColor(-1), 0u);
    EXPECT_EQ(sysColor(31), 0u);
}

// ---------------------------------------------------------------------------

class ThemeTable : public ::testing::Test {
  protected:
    void SetUp() override { resetThemeColors(); }
    void TearDown() override { resetThemeColors(); }
};

TEST_F(ThemeTable, StartsBlackAndLooksUpByEitherName) {
    for (const auto& e : themeColorTable()) {
        EXPECT_EQ(e.schemeColor, rgb(0, 0, 0));
        EXPECT_EQ(e.wordColor, rgb(0, 0, 0));
    }
    EXPECT_EQ(findThemeSchemeName("folHlink"), 11);
    EXPECT_EQ(findThemeWordName("followedHyperlink"), 11);
    EXPECT_EQ(themeSchemeName(12), "phClr");
    EXPECT_EQ(themeWordName(16), "text2");

    themeColorTable()[4].schemeColor = rgb(1, 2, 3);
    themeColorTable()[4].wordColor = rgb(4, 5, 6);
    ATTR_COLOR c = rgb(9, 9, 9);
    EXPECT_TRUE(themeColorBySchemeName("accent1", c));
    EXPECT_EQ(c, rgb(1, 2, 3));
    EXPECT_TRUE(themeColorByWordName("accent1", c));
    EXPECT_EQ(c, rgb(4, 5, 6));
    // Unknown names, and a scheme name asked as a Word name, leave the colour alone.
    EXPECT_FALSE(themeColorByWordName("dk1", c));
    EXPECT_FALSE(themeColorBySchemeName("dark1", c));
    EXPECT_EQ(c, rgb(4, 5, 6));
}

TEST_F(ThemeTable, TintAndShadeChangeLuminance) {
    themeColorTable()[4].wordColor = rgb(255, 0, 0); // accent1: hue 0, luminance 120, saturation 240
    const struct {
        const char* name;
        std::optional<std::string_view> tint, shade;
        ATTR_COLOR expected;
    } cases[] = {
        {"accent1", std::nullopt, std::nullopt, rgb(255, 0, 0)},
        // Shade BF: luminance trunc(120 * 191 / 255) = 89; magic2 = (89 * 480 + 120) / 240 = 178,
        // magic1 = 0; red = (178 * 255 + 120) / 240 = 189.
        {"accent1", std::nullopt, "BF", rgb(189, 0, 0)},
        // Tint 80: t = 128/255, luminance trunc(0.498 * 240 + 0.502 * 120) = 179; magic2 = 240,
        // magic1 = 118; green = blue = (118 * 255 + 120) / 240 = 125.
        {"accent1", "80", std::nullopt, rgb(255, 125, 125)},
        // Shade 00 takes the luminance to 0.
        {"accent1", std::nullopt, "00", rgb(0, 0, 0)},
        // An unknown name leaves the colour as it was.
        {"accent9", std::nullopt, std::nullopt, rgb(10, 20, 30, 40)},
    };
    for (const auto& c : cases) {
        ATTR_COLOR color = rgb(10, 20, 30, 40);
        applyThemeColor(c.name, c.tint, c.shade, color);
        EXPECT_EQ(color, c.expected) << c.name << " " << c.tint.value_or("-") << " " << c.shade.value_or("-");
    }
}

// ---------------------------------------------------------------------------
// HLS: expected values worked out by hand from the integer model (KB Q29240, range 240).

TEST(Hls, RgbToHlsByHand) {
    const struct {
        uint8_t r, g, b;
        HLS_COLOR expected;
    } cases[] = {
        // L = (255 * 240 + 255) / 510 = 120; S = (255 * 240 + 127) / 255 = 240; deltas equal, H = 0.
        {255, 0, 0, {0, 120, 240}},
        {0, 255, 0, {80, 120, 240}},
        {0, 0, 255, {160, 120, 240}},
        // Greys: S = 0 and the hue the shell reports for them, 160. L = (256 * 240 + 255) / 510 = 120.
        {128, 128, 128, {160, 120, 0}},
        {255, 255, 255, {160, 240, 0}},
        {0, 0, 0, {160, 0, 0}},
        // 4472C4: max 196, min 68. L = (264 * 240 + 255) / 510 = 124 (> 120), so
        // S = (128 * 240 + 246 / 2) / 246 = 125; rDelta = (128 * 40 + 64) / 128 = 40,
        // gDelta = (82 * 40 + 64) / 128 = 26; blue is max: H = 160 + 26 - 40 = 146.
        {0x44, 0x72, 0xC4, {146, 124, 125}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorRgbToHls(c.r, c.g, c.b), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(Hls, HlsToRgbByHand) {
    const struct {
        HLS_COLOR hls;
        uint32_t colorRef;
    } cases[] = {
        {{0, 120, 240}, 0x0000FF},
        {{40, 120, 240}, 0x00FFFF}, // yellow: red at hue 120 and green at 40 both reach magic2
        // Grey: luminance * 255 / 240 truncated, so 120 gives 127, not 128.
        {{160, 120, 0}, 0x7F7F7F},
        {{0, 240, 0}, 0xFFFFFF},
        // 146, 124, 125: magic2 = 125 + 124 - (125 * 124 + 120) / 240 = 184, magic1 = 64.
        // red (hue 226): 64 -> 68; green (hue 146): 64 + (120 * 14 + 20) / 40 = 106 -> 113;
        // blue (hue 66): 184 -> 196.
        {{146, 124, 125}, 0xC47144},
        // Out-of-range inputs are clamped, not wrapped.
        {{0, 999, 0}, 0xFFFFFF},
        {{0, -5, 240}, 0x000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorHlsToRgb(c.hls.hue, c.hls.luminance, c.hls.saturation), c.colorRef)
            << c.hls.hue << "," << c.hls.luminance << "," << c.hls.saturation;
}

TEST(Hls, RoundTrips) {
    // HLS -> RGB -> HLS is exact for the saturated primaries and secondaries...
    for (HLS_COLOR h : {HLS_COLOR{0, 120, 240}, HLS_COLOR{40, 120, 240}, HLS_COLOR{80, 120, 240},
                        HLS_COLOR{120, 120, 240}, HLS_COLOR{160, 120, 240}, HLS_COLOR{200, 120, 240}}) {
        const uint32_t c = colorHlsToRgb(h.hue, h.luminance, h.saturation);
        EXPECT_EQ(colorRgbToHls(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), h) << h.hue;
    }
    // ...while RGB -> HLS -> RGB moves a component by at most a little (240 steps for 256
    // levels), and every grey and every colour stays within the value ranges.
    int worst = 0;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 3) {
                const HLS_COLOR h = colorRgbToHls(r, g, b);
                ASSERT_TRUE(h.hue >= 0 && h.hue <= 240 && h.luminance >= 0 && h.luminance <= 240 &&
                            h.saturation >= 0 && h.saturation <= 240);
                const uint32_t c = colorHlsToRgb(h.hue, h.luminance, h.saturation);
                worst = std::max({worst, std::abs(int(c & 0xFF) - r), std::abs(int((c >> 8) & 0xFF) - g),
                                  std::abs(int((c >> 16) & 0xFF) - b)});
            }
    EXPECT_LE(worst, 4);
    EXPECT_GE(worst, 1); // the model is lossy: 128 grey comes back as 127
}

// ---------------------------------------------------------------------------

TEST(Srgb, TransferFunctions) {
    EXPECT_DOUBLE_EQ(toLinear(0), 0);
    EXPECT_DOUBLE_EQ(toLinear(10), 10 / 255.0 / 12.92); // the linear segment
    EXPECT_DOUBLE_EQ(toLinear(255), 1);
    EXPECT_NEAR(toLinear(128), 0.21586, 1e-5);
    EXPECT_EQ(toSrgbByte(-0.5), 0);
    EXPECT_EQ(toSrgbByte(0.0031308), 10); // 0.0031308 * 12.92 * 255 = 10.31
    EXPECT_EQ(toSrgbByte(0.5), 188);      // (1.055 * 0.5^(1/2.4) - 0.055) * 255 = 187.5
    EXPECT_EQ(toSrgbByte(1), 255);
    EXPECT_EQ(toSrgbByte(7), 255);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(toSrgbByte(toLinear(uint8_t(b))), b) << b;
}

TEST(Percent, DrawingMLValues) {
    EXPECT_DOUBLE_EQ(dmlPercent("50000"), 0.5);
    EXPECT_DOUBLE_EQ(dmlPercent("50%"), 0.5);
    EXPECT_DOUBLE_EQ(dmlPercent("-25000"), -0.25);
    EXPECT_DOUBLE_EQ(dmlPercent(""), 0);
    EXPECT_DOUBLE_EQ(dmlPercent("12.5%"), 0.12); // leading integer only
    EXPECT_EQ(leadingInt("99999999999999"), 2147483647);
    EXPECT_EQ(leadingInt("-99999999999999"), -2147483647 - 1);
}

// ---------------------------------------------------------------------------

struct ModCase {
    const char* name;
    ATTR_COLOR start;
    const char* element;
    const char* val; // nullptr: the attribute is absent
    ATTR_COLOR expected;
};

TEST(ColorMods, EachTransformOnAKnownColor) {
    const ATTR_COLOR red = rgb(255, 0, 0);
    const ATTR_COLOR accent = rgb(0x44, 0x72, 0xC4);
    const ModCase cases[] = {
        {"tint 0 is white", accent, "a:tint", "0", rgb(255, 255, 255)},
        {"shade 0 is black", accent, "a:shade", "0", rgb(0, 0, 0)},
        {"tint 50% of black", rgb(0, 0, 0), "a:tint", "50000", rgb(188, 188, 188)},
        {"shade 50% of white", rgb(255, 255, 255), "a:shade", "50000", rgb(188, 188, 188)},
        {"alpha 50%", accent, "a:alpha", "50000", rgb(0x44, 0x72, 0xC4, 128)},
        {"alpha above 100% caps", accent, "a:alpha", "150000", rgb(0x44, 0x72, 0xC4, 255)},
        {"alphaMod halves", rgb(1, 2, 3, 200), "a:alphaMod", "50000", rgb(1, 2, 3, 100)},
        {"alphaOff down", accent, "a:alphaOff", "-50000", rgb(0x44, 0x72, 0xC4, 128)},
        {"alphaOff clamps", rgb(1, 2, 3, 10), "a:alphaOff", "-50000", rgb(1, 2, 3, 0)},
        {"inv", accent, "a:inv", nullptr, rgb(187, 141, 59)},
        // (68 * 212 + 114 * 715 + 196 * 72) * 0.001 = 110.04
        {"gray keeps alpha", rgb(0x44, 0x72, 0xC4, 77), "a:gray", nullptr, rgb(110, 110, 110, 77)},
        {"comp of red is cyan", red, "a:comp", nullptr, rgb(0, 255, 255)},
        // hue 60: red channel (hue 140) = (240 * 20 + 20) / 40 = 120 -> 128.
        {"hue 90 degrees", red, "a:hue", "5400000", rgb(128, 255, 0)},
        {"hueMod halves blue's hue", rgb(0, 0, 255), "a:hueMod", "50000", rgb(0, 255, 0)},
        {"hueOff 90 degrees", red, "a:hueOff", "5400000", rgb(128, 255, 0)},
        {"hueOff below 0 stops at 0", red, "a:hueOff", "-5400000", red},
        // 160 + 120 = 280, which wraps modulo 241 to 39: green (hue 39) = (240 * 39 + 20) / 40 = 234 -> 249.
        {"hueOff wraps modulo 241", rgb(0, 0, 255), "a:hueOff", "10800000", rgb(255, 249, 0)},
        {"lum 25%", red, "a:lum", "25000", rgb(128, 0, 0)},
        {"lum above 100% caps", red, "a:lum", "150000", rgb(255, 255, 255)},
        // luminance 90: magic2 = (90 * 480 + 120) / 240 = 180 -> red 191.
        {"lumMod 75%", red, "a:lumMod", "75000", rgb(191, 0, 0)},
        {"lumOff -100% is black", red, "a:lumOff", "-100000", rgb(0, 0, 0)},
        {"sat 0 is grey", red, "a:sat", "0", rgb(127, 127, 127)},
        // saturation 120: magic2 = 180, magic1 = 60 -> 191, 64, 64.
        {"satMod 50%", red, "a:satMod", "50000", rgb(191, 64, 64)},
        {"satOff -50%", red, "a:satOff", "-50000", rgb(191, 64, 64)},
        {"red 0", rgb(255, 255, 255), "a:red", "0", rgb(0, 255, 255)},
        {"green 50%", rgb(0, 0, 0), "a:green", "50000", rgb(0, 188, 0)},
        {"redMod 50%", red, "a:redMod", "50000", rgb(188, 0, 0)},
        {"greenMod leaves a zero component", red, "a:greenMod", "50000", red},
        {"blueOff -100%", rgb(0, 0, 255), "a:blueOff", "-100000", rgb(0, 0, 0)},
        {"gamma", rgb(128, 128, 128), "a:gamma", nullptr, rgb(186, 186, 186)},
        {"invGamma", rgb(128, 128, 128), "a:invGamma", nullptr, rgb(56, 56, 56)},
        // HLS steps keep a transparency set before them in the chain.
        {"lumMod keeps alpha", rgb(255, 0, 0, 128), "a:lumMod", "75000", rgb(191, 0, 0, 128)},
        // Offsets of 0, missing values and unknown elements change nothing.
        {"lumOff 0", accent, "a:lumOff", "0", accent},
        {"alpha without val", accent, "a:alpha", nullptr, accent},
        {"lumMod without val", accent, "a:lumMod", nullptr, accent},
        {"unknown transform", accent, "a:foo", "1", accent},
        {"other namespace", accent, "w14:lumMod", "0", accent},
        // An automatic colour becomes a given one once an HLS step acts on it.
        {"auto through lum", ATTR_COLOR{0, 0, 0, 255, COLOR_AUTO}, "a:lum", "100000", rgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        ATTR_COLOR color = c.start;
        std::optional<std::string_view> val;
        if (c.val)
            val = c.val;
        applyColorMod(c.element, val, color);
        EXPECT_EQ(color, c.expected) << c.name;
    }
}

TEST(ColorMods, RangeErrors) {
    const struct {
        const char* element;
        const char* val;
    } failing[] = {
        {"a:lumMod", "-1"}, {"a:satMod", "-1"},    {"a:hueMod", "-1"}, {"a:alphaMod", "-1"},
        {"a:shade", "-1"},  {"a:tint", "-50000"},  {"a:alpha", "-1"},  {"a:alpha", "10001%"},
        {"a:hue", "-1"},    {"a:hue", "21700000"}, // more than the full circle (and its 0.01 % slack)
    };
    for (const auto& f : failing) {
        ATTR_COLOR color = rgb(1, 2, 3);
        EXPECT_THROW(applyColorMod(f.element, f.val, color), TColorRangeError) << f.element << " " << f.val;
        EXPECT_THROW(applyColorMod(f.element, f.val, color), norvelk::NorvelkError);
    }
    ATTR_COLOR color = rgb(255, 0, 0);
    EXPECT_NO_THROW(applyColorMod("a:hue", "21600000", color)); // exactly the full circle
    EXPECT_NO_THROW(applyColorMod("a:alpha", "10000%", color)); // 100 still passes
    EXPECT_NO_THROW(applyColorMod("a:lumOff", "-100000", color));
    try {
        applyColorMod("a:lumMod", "-75000", color);
        FAIL() << "no exception";
    } catch (const norvelk::NorvelkError& e) {
        EXPECT_TRUE(e.message().isEmpty());
    }
}

TEST(PatternPreset, Values) {
    const struct {
        const char* prst;
        int pattern, percent;
        uint8_t colorState;
    } cases[] = {
        {"clear", 2, -1, COLOR_GIVEN}, {"solid", 3, -1, COLOR_GIVEN},  {"nil", 1, -1, COLOR_AUTO},
        {"pct25", 5, 25, COLOR_GIVEN}, {"dkHorz", 5, -1, COLOR_GIVEN}, {"pct", 5, -1, COLOR_GIVEN},
    };
    for (const auto& c : cases) {
        PATTERN_FILL s;
        s.color = rgb(1, 1, 1);
        s.fill = rgb(2, 2, 2);
        applyPatternPreset(c.prst, s);
        EXPECT_EQ(s.pattern, c.pattern) << c.prst;
        EXPECT_EQ(s.percent, c.percent) << c.prst;
        EXPECT_EQ(s.color.state, c.colorState) << c.prst;
        EXPECT_EQ(s.fill.state, c.colorState) << c.prst;
    }
}
