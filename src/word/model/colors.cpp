// Colour tables, the WordprocessingML colour syntax, HLS, sRGB and the DrawingML
// colour transforms applied to values. The element readers are in colors_dml.cpp.
#include "word/model/colors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvelk::word {

namespace {

// ST_PresetColorVal in its short spelling (ECMA-376 Part 1, 20.1.10.47), with the
// RGB values of the CSS/X11 colour keywords those names stand for.
constexpr NAMED_COLOR kNamedColors[] = {
    {"aliceBlue", 240, 248, 255},
    {"antiqueWhite", 250, 235, 215},
    {"aqua", 0, 255, 255},
    {"aquamarine", 127, 255, 212},
    {"azure", 240, 255, 255},
    {"beige", 245, 245, 220},
    {"bisque", 255, 228, 196},
    {"black", 0, 0, 0},
    {"blanchedAlmond", 255, 235, 205},
    {"blue", 0, 0, 255},
    {"blueViolet", 138, 43, 226},
    {"brown", 165, 42, 42},
    {"burlyWood", 222, 184, 135},
    {"cadetBlue", 95, 158, 160},
    {"chartreuse", 127, 255, 0},
    {"chocolate", 210, 105, 30},
    {"coral", 255, 127, 80},
    {"cornflowerBlue", 100, 149, 237},
    {"cornsilk", 255, 248, 220},
    {"crimson", 220, 20, 60},
    {"cyan", 0, 255, 255},
    {"dkBlue", 0, 0, 139},
    {"dkCyan", 0, 139, 139},
    {"dkGoldenrod", 184, 134, 11},
    {"dkGray", 169, 169, 169},
    {"dkGreen", 0, 100, 0},
    {"dkKhaki", 189, 183, 107},
    {"dkMagenta", 139, 0, 139},
    {"dkOliveGreen", 85, 107, 47},
    {"dkOrange", 255, 140, 0},
    {"dkOrchid", 153, 50, 204},
    {"dkRed", 139, 0, 0},
    {"dkSalmon", 233, 150, 122},
    {"dkSeaGreen", 143, 188, 143},
    {"dkSlateBlue", 72, 61, 139},
    {"dkSlateGray", 47, 79, 79},
    {"dkTurquoise", 0, 206, 209},
    {"dkViolet", 148, 0, 211},
    {"deepPink", 255, 20, 147},
    {"deepSkyBlue", 0, 191, 255},
    {"dimGray", 105, 105, 105},
    {"dodgerBlue", 30, 144, 255},
    {"firebrick", 178, 34, 34},
    {"floralWhite", 255, 250, 240},
    {"forestGreen", 34, 139, 34},
    {"fuchsia", 255, 0, 255},
    {"gainsboro", 220, 220, 220},
    {"ghostWhite", 248, 248, 255},
    {"gold", 255, 215, 0},
    {"goldenrod", 218, 165, 32},
    {"gray", 128, 128, 128},
    {"green", 0, 128, 0},
    {"greenYellow", 173, 255, 47},
    {"honeydew", 240, 255, 240},
    {"hotPink", 255, 105, 180},
    {"indianRed", 205, 92, 92},
    {"indigo", 75, 0, 130},
    {"ivory", 255, 255, 240},
    {"khaki", 240, 230, 140},
    {"lavender", 230, 230, 250},
    {"lavenderBlush", 255, 240, 245},
    {"lawnGreen", 124, 252, 0},
    {"lemonChiffon", 255, 250, 205},
    {"ltBlue", 173, 216, 230},
    {"ltCoral", 240, 128, 128},
    {"ltCyan", 224, 255, 255},
    {"ltGoldenrodYellow", 250, 250, 210},
    {"ltGray", 211, 211, 211},
    {"ltGreen", 144, 238, 144},
    {"ltPink", 255, 182, 193},
    {"ltSalmon", 255, 160, 122},
    {"ltSeaGreen", 32, 178, 170},
    {"ltSkyBlue", 135, 206, 250},
    {"ltSlateGray", 119, 136, 153},
    {"ltSteelBlue", 176, 196, 222},
    {"ltYellow", 255, 255, 224},
    {"lime", 0, 255, 0},
    {"limeGreen", 50, 205, 50},
    {"linen", 250, 240, 230},
    {"magenta", 255, 0, 255},
    {"maroon", 128, 0, 0},
    {"medAquamarine", 102, 205, 170},
    {"medBlue", 0, 0, 205},
    {"medOrchid", 186, 85, 211},
    {"medPurple", 147, 112, 219},
    {"medSeaGreen", 60, 179, 113},
    {"medSlateBlue", 123, 104, 238},
    {"medSpringGreen", 0, 250, 154},
    {"medTurquoise", 72, 209, 204},
    {"medVioletRed", 199, 21, 133},
    {"midnightBlue", 25, 25, 112},
    {"mintCream", 245, 255, 250},
    {"mistyRose", 255, 228, 225},
    {"moccasin", 255, 228, 181},
    {"navajoWhite", 255, 222, 173},
    {"navy", 0, 0, 128},
    {"oldLace", 253, 245, 230},
    {"olive", 128, 128, 0},
    {"oliveDrab", 107, 142, 35},
    {"orange", 255, 165, 0},
    {"orangeRed", 255, 69, 0},
    {"orchid", 218, 112, 214},
    {"paleGoldenrod", 238, 232, 170},
    {"paleGreen", 152, 251, 152},
    {"paleTurquoise", 175, 238, 238},
    {"paleVioletRed", 219, 112, 147},
    {"papayaWhip", 255, 239, 213},
    {"peachPuff", 255, 218, 185},
    {"peru", 205, 133, 63},
    {"pink", 255, 192, 203},
    {"plum", 221, 160, 221},
    {"powderBlue", 176, 224, 230},
    {"purple", 128, 0, 128},
    {"red", 255, 0, 0},
    {"rosyBrown", 188, 143, 143},
    {"royalBlue", 65, 105, 225},
    {"saddleBrown", 139, 69, 19},
    {"salmon", 250, 128, 114},
    {"sandyBrown", 244, 164, 96},
    {"seaGreen", 46, 139, 87},
    {"seaShell", 255, 245, 238},
    {"sienna", 160, 82, 45},
    {"silver", 192, 192, 192},
    {"skyBlue", 135, 206, 235},
    {"slateBlue", 106, 90, 205},
    {"slateGray", 112, 128, 144},
    {"snow", 255, 250, 250},
    {"springGreen", 0, 255, 127},
    {"steelBlue", 70, 130, 180},
    {"tan", 210, 180, 140},
    {"teal", 0, 128, 128},
    {"thistle", 216, 191, 216},
    {"tomato", 255, 99, 71},
    {"turquoise", 64, 224, 208},
    {"violet", 238, 130, 238},
    {"wheat", 245, 222, 179},
    {"white", 255, 255, 255},
    {"whiteSmoke", 245, 245, 245},
    {"yellow", 255, 255, 0},
    {"yellowGreen", 154, 205, 50},
};
// Ties the table to NAMED_COLOR_COUNT in the header, so a row added or removed without changing
// the count stops the build.
static_assert(std::size(kNamedColors) == NAMED_COLOR_COUNT);

// DrawingML ST_SystemColorVal names and the platform's system colour indices.
// windowText (8) and window (5) are answered before this table is consulted.
constexpr SYSTEM_COLOR_NAME kSystemColorNames[] = {
    {"scrollBar", 0},
    {"background", 1},
    {"activeCaption", 2},
    {"inactiveCaption", 3},
    {"menu", 4},
    {"windowFrame", 6},
    {"menuText", 7},
    {"captionText", 9},
    {"activeBorder", 10},
    {"inactiveBorder", 11},
    {"appWorkspace", 12},
    {"highlight", 13},
    {"highlightText", 14},
    {"btnFace", 15},
    {"btnShadow", 16},
    {"grayText", 17},
    {"btnText", 18},
    {"inactiveCaptionText", 19},
    {"btnHighlight", 20},
    {"3dDkShadow", 21},
    {"3dLight", 22},
    {"infoText", 23},
    {"infoBk", 24},
    {"hotLight", 26},
    {"gradientActiveCaption", 27},
    {"gradientInactiveCaption", 28},
    {"menuHighlight", 29},
    {"menuBar", 30},
};
// The 28 names cover the indices 0 to 30 except 5 and 8, which are answered before this table, and
// 25, which has no name here and is reached only through sysColor.
static_assert(std::size(kSystemColorNames) == SYSTEM_COLOR_COUNT);

// There is no desktop colour scheme to ask, so the values are those of the
// "Windows Classic" scheme that Windows 2000 installs by default (menu highlight and
// menu bar, added with flat menus, take the highlight and menu colours). Indexed by
// the platform's COLOR_* number, 0..30.
struct RGB_BYTES {
    uint8_t r, g, b;
};
// Thirty-one rows, one per platform index; the row position must stay equal to that index, because
// sysColor reads the row directly and refuses any index outside them.
constexpr RGB_BYTES kClassicSystemColors[] = {
    {212, 208, 200}, // 0 scroll bar
    {58, 110, 165},  // 1 desktop background
    {10, 36, 106},   // 2 active caption
    {128, 128, 128}, // 3 inactive caption
    {212, 208, 200}, // 4 menu
    {255, 255, 255}, // 5 window
    {0, 0, 0},       // 6 window frame
    {0, 0, 0},       // 7 menu text
    {0, 0, 0},       // 8 window text
    {255, 255, 255}, // 9 caption text
    {212, 208, 200}, // 10 active border
    {212, 208, 200}, // 11 inactive border
    {128, 128, 128}, // 12 application workspace
    {10, 36, 106},   // 13 highlight
    {255, 255, 255}, // 14 highlight text
    {212, 208, 200}, // 15 button face
    {128, 128, 128}, // 16 button shadow
    {128, 128, 128}, // 17 grey text
    {0, 0, 0},       // 18 button text
    {212, 208, 200}, // 19 inactive caption text
    {255, 255, 255}, // 20 button highlight
    {64, 64, 64},    // 21 3D dark shadow
    {212, 208, 200}, // 22 3D light
    {0, 0, 0},       // 23 tooltip text
    {255, 255, 225}, // 24 tooltip background
    {181, 181, 181}, // 25 alternate button face
    {0, 0, 128},     // 26 hot-tracked item
    {166, 202, 240}, // 27 gradient of the active caption
    {192, 192, 192}, // 28 gradient of the inactive caption
    {10, 36, 106},   // 29 menu highlight
    {212, 208, 200}, // 30 menu bar
};

// One theme entry under its two spellings: the scheme name read by a:schemeClr and the Word name
// read by w:themeColor and w:themeFill.
struct THEME_NAMES {
    std::string_view scheme;
    std::string_view word;
};
// The row position is the entry index into themeColorTable, so reordering rows changes which
// stored colour a name reaches.
constexpr THEME_NAMES kThemeNames[] = {
    {"dk1", "dark1"},       {"dk2", "dark2"},       {"lt1", "light1"},      {"lt2", "light2"},
    {"accent1", "accent1"}, {"accent2", "accent2"}, {"accent3", "accent3"}, {"accent4", "accent4"},
    {"accent5", "accent5"}, {"accent6", "accent6"}, {"hlink", "hyperlink"}, {"folHlink", "followedHyperlink"},
    {"phClr", "none"},      {"bg1", "background1"}, {"tx1", "text1"},       {"bg2", "background2"},
    {"tx2", "text2"},
};
// Keeps the name table and THEME_COLOR_TABLE the same length, so every index the name lookups
// return is inside the colour table.
static_assert(std::size(kThemeNames) == THEME_COLOR_COUNT);

// Both colours of every entry start as black with state COLOR_GIVEN and alpha 255, so a lookup
// made before any theme is read still yields a given colour.
THEME_COLOR_TABLE initialThemeColors() {
    THEME_COLOR_TABLE t;
    for (auto& e : t) {
        e.schemeColor.setGray(0);
        e.wordColor.setGray(0);
    }
    return t;
}

// Any byte up to 32 counts as blank, control characters included; the unsigned cast keeps bytes of
// 128 and above from reading as negative and so as blank.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Leading hexadecimal digits; an over-long run keeps its low 32 bits.
uint32_t leadingHex(std::string_view s) {
    // Reading stops at the first non-hex character: "1Fz9" gives 0x1F, and an empty or non-hex
    // text gives 0. Each digit shifts four bits in, so "123456789" keeps 0x23456789.
    uint32_t v = 0;
    for (char c : s) {
        int d = hexDigit(c);
        if (d < 0)
            break;
        v = v << 4 | uint32_t(d);
    }
    return v;
}

// "round": add 0.5 and truncate toward zero. The input is bounded first so that the
// conversion is defined for any value a file can produce.
int64_t roundHalfUp(double x) {
    // Worked values: 2.5 gives 3, -0.7 gives trunc(-0.2) = 0, and -1.5 gives -1, since truncation
    // runs toward zero after the half is added.
    constexpr double kBound = 1e15;
    x = std::clamp(x, -kBound, kBound);
    return static_cast<int64_t>(std::trunc(x + 0.5));
}
// Drops the fraction toward zero within the same bound: 3.9 gives 3 and -3.9 gives -3.
int64_t truncate(double x) {
    constexpr double kBound = 1e15;
    return static_cast<int64_t>(std::clamp(x, -kBound, kBound));
}
// Clamps in 64 bits before narrowing, so a value beyond the int range lands on lo or hi rather
// than wrapping.
int clampTo(int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

uint8_t toByte(int64_t v) {
    return static_cast<uint8_t>(clampTo(v, 0, 255));
}

// The HLS steps of the transforms: convert, change one value, convert back.
// Alpha is kept: a transparency given earlier in the same chain stays in force.
template <class Change> void hlsStep(ATTR_COLOR& color, Change change) {
    // The round trip is not exact: grey 128, 128, 128 has luminance 120 and comes back as 127,
    // 127, 127, so a caller that must leave a colour untouched has to skip this step.
    HLS_COLOR h = colorRgbToHls(color.red, color.green, color.blue);
    change(h);
    // setColorRef writes alpha 255, so the alpha is saved first and put back afterwards.
    uint8_t alpha = color.alpha;
    color.setColorRef(colorHlsToRgb(h.hue, h.luminance, h.saturation));
    color.alpha = alpha;
}

// The three components, for the per-component transforms.
template <class Map> void eachComponent(ATTR_COLOR& color, Map map) {
    // The map gets and returns one byte per call; alpha and state are not touched.
    color.red = map(color.red);
    color.green = map(color.green);
    color.blue = map(color.blue);
}

// Callers pass the first letter of the transform name, so "red" selects red, "green" selects green
// and "blue" falls to the default.
uint8_t* componentOf(ATTR_COLOR& color, char which) {
    switch (which) {
    case 'r':
        return &color.red;
    case 'g':
        return &color.green;
    default:
        return &color.blue;
    }
}

// The circle in 60000ths of a degree.
constexpr double kFullCircle = 21600000.0;
// a:hue may exceed the full circle by this much before it is refused (rounding slack in writers).
constexpr double kHueTolerance = 1.0001;

// The multiplying transforms call this first, so a negative factor throws TColorRangeError before
// the colour is touched.
void requireNonNegative(double v) {
    if (v < 0)
        throw TColorRangeError();
}

} // namespace

// ---------------------------------------------------------------------------

std::span<const NAMED_COLOR> namedColors() {
    return kNamedColors;
}

// Linear scan over the 140 rows comparing whole names case-sensitively; the pointer refers into
// the static table and stays valid.
const NAMED_COLOR* findNamedColor(std::string_view name) {
    for (const auto& c : kNamedColors)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::span<const SYSTEM_COLOR_NAME> systemColorNames() {
    return kSystemColorNames;
}

// Returns the platform index stored beside the name, not the row position.
int findSystemColorIndex(std::string_view name) {
    for (const auto& s : kSystemColorNames)
        if (s.name == name)
            return s.index;
    return -1;
}

// Packs red into the low byte: index 15 (212, 208, 200) gives 0xC8D0D4. A negative or past-the-end
// index gives 0, the same value as black.
uint32_t sysColor(int index) {
    if (index < 0 || index >= int(std::size(kClassicSystemColors)))
        return 0;
    const auto& c = kClassicSystemColors[index];
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

// A function-local static, created on first use and shared by all later calls, so theme colours
// stored for one document stay until resetThemeColors or later writes replace them.
THEME_COLOR_TABLE& themeColorTable() {
    static THEME_COLOR_TABLE table = initialThemeColors();
    return table;
}

void resetThemeColors() {
    // Overwrites all 17 entries through the one shared table, so references obtained earlier also
    // see the reset values.
    themeColorTable() = initialThemeColors();
}

// An index out of range gives an empty view rather than reading past the table.
std::string_view themeSchemeName(int i) {
    return i >= 0 && i < THEME_COLOR_COUNT ? kThemeNames[i].scheme : std::string_view{};
}
std::string_view themeWordName(int i) {
    return i >= 0 && i < THEME_COLOR_COUNT ? kThemeNames[i].word : std::string_view{};
}

int findThemeSchemeName(std::string_view name) {
    for (int i = 0; i < THEME_COLOR_COUNT; ++i)
        if (kThemeNames[i].scheme == name)
            return i;
    return -1;
}
int findThemeWordName(std::string_view name) {
    for (int i = 0; i < THEME_COLOR_COUNT; ++i)
        if (kThemeNames[i].word == name)
            return i;
    return -1;
}

// Copies the wordColor half of the entry; themeColorBySchemeName copies the schemeColor half of
// the same entry.
bool themeColorByWordName(std::string_view name, ATTR_COLOR& color) {
    int i = findThemeWordName(name);
    if (i < 0)
        return false;
    color = themeColorTable()[i].wordColor;
    return true;
}
bool themeColorBySchemeName(std::string_view name, ATTR_COLOR& color) {
    int i = findThemeSchemeName(name);
    if (i < 0)
        return false;
    color = themeColorTable()[i].schemeColor;
    return true;
}

// ---------------------------------------------------------------------------
// HLS: the integer model of the Windows shell's ColorRGBToHLS and ColorHLSToRGB
// (Microsoft Knowledge Base article Q29240, "Converting Colors Between RGB and HLS",
// with HLSMAX = 240 and RGBMAX = 255). Every division is an integer division and the
// "+ x/2" terms are its rounding; the grey levels report hue 160 (two thirds of the
// range), as the shell does.

HLS_COLOR colorRgbToHls(uint8_t red, uint8_t green, uint8_t blue) {
    // Worked example for pure red (255, 0, 0): luminance (255*240 + 255)/510 = 120, saturation
    // (255*240 + 127)/255 = 240, and with gDelta = bDelta = 40 the hue is 40 - 40 = 0.
    const int r = red, g = green, b = blue;
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    HLS_COLOR hls;
    hls.luminance = ((cMax + cMin) * HLS_MAX + 255) / (2 * 255);
    // Equal components have no hue; the grey keeps its luminance, saturation 0 and hue 160.
    if (cMax == cMin) {
        hls.saturation = 0;
        hls.hue = HLS_MAX * 2 / 3;
        return hls;
    }
    const int delta = cMax - cMin;
    // Saturation divides delta by the component sum in the dark half and by its distance from 510
    // in the light half, each with half the divisor added for rounding.
    if (hls.luminance <= HLS_MAX / 2)
        hls.saturation = (delta * HLS_MAX + (cMax + cMin) / 2) / (cMax + cMin);
    else
        hls.saturation = (delta * HLS_MAX + (2 * 255 - cMax - cMin) / 2) / (2 * 255 - cMax - cMin);

    // Each delta is how far a component lies below the maximum, scaled to a sixth of the hue
    // circle (40) and rounded.
    const int rDelta = ((cMax - r) * (HLS_MAX / 6) + delta / 2) / delta;
    const int gDelta = ((cMax - g) * (HLS_MAX / 6) + delta / 2) / delta;
    const int bDelta = ((cMax - b) * (HLS_MAX / 6) + delta / 2) / delta;
    int hue;
    // The maximum component picks the sector: red centred on 0, green on 80 and blue on 160.
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = HLS_MAX / 3 + rDelta - bDelta;
    else
        hue = 2 * HLS_MAX / 3 + gDelta - rDelta;
    // One wrap suffices because the sums stay within one circle of the range; 240 itself is kept
    // as a valid hue.
    if (hue < 0)
        hue += HLS_MAX;
    if (hue > HLS_MAX)
        hue -= HLS_MAX;
    hls.hue = hue;
    return hls;
}

namespace {
// Piecewise ramp over the hue circle: rising from n1 to n2 over 0..40, n2 over 40..120, falling
// back over 120..160, and n1 for the rest; a hue out of range is wrapped once.
int hueToRgb(int n1, int n2, int hue) {
    if (hue < 0)
        hue += HLS_MAX;
    if (hue > HLS_MAX)
        hue -= HLS_MAX;
    if (hue < HLS_MAX / 6)
        return n1 + ((n2 - n1) * hue + HLS_MAX / 12) / (HLS_MAX / 6);
    if (hue < HLS_MAX / 2)
        return n2;
    if (hue < HLS_MAX * 2 / 3)
        return n1 + ((n2 - n1) * (HLS_MAX * 2 / 3 - hue) + HLS_MAX / 12) / (HLS_MAX / 6);
    return n1;
}
} // namespace

// Worked example for hue 0, luminance 120, saturation 240: magic2 = (120*480 + 120)/240 = 240 and
// magic1 = 0; red samples hue 80 and gets 255, green samples 0 and gets 0, blue samples -80
// wrapped to 160 and gets 0.
uint32_t colorHlsToRgb(int hue, int luminance, int saturation) {
    hue = std::clamp(hue, 0, HLS_MAX);
    luminance = std::clamp(luminance, 0, HLS_MAX);
    saturation = std::clamp(saturation, 0, HLS_MAX);
    if (saturation == 0) {
        // Grey truncates: luminance 120 gives 127, which is why grey 128 does not survive a round
        // trip.
        uint32_t v = uint32_t(luminance * 255 / HLS_MAX);
        return v | v << 8 | v << 16;
    }
    int magic2;
    if (luminance <= HLS_MAX / 2)
        magic2 = (luminance * (HLS_MAX + saturation) + HLS_MAX / 2) / HLS_MAX;
    else
        magic2 = luminance + saturation - (luminance * saturation + HLS_MAX / 2) / HLS_MAX;
    // magic1 is magic2 reflected about the luminance, giving the low end of the ramp.
    const int magic1 = 2 * luminance - magic2;
    auto channel = [&](int h) {
        return uint32_t(std::clamp((hueToRgb(magic1, magic2, h) * 255 + HLS_MAX / 2) / HLS_MAX, 0, 255));
    };
    // Red and blue sample the ramp a third of the circle (80) either side of green.
    const uint32_t r = channel(hue + HLS_MAX / 3);
    const uint32_t g = channel(hue);
    const uint32_t b = channel(hue - HLS_MAX / 3);
    return r | g << 8 | b << 16;
}

// ---------------------------------------------------------------------------

double toLinear(uint8_t b) {
    // Up to 0.04045 the curve is linear; 255 maps to exactly 1 instead of going through pow.
    const double c = b / 255.0;
    if (c <= 0.04045)
        return c / 12.92;
    if (c >= 1)
        return 1;
    return std::pow((c + 0.055) / 1.055, 2.4);
}

// Inverse of toLinear with half-up rounding; 1 or above gives 255, so sums past full intensity
// saturate.
uint8_t toSrgbByte(double x) {
    if (!(x >= 0)) // negative, or not a number
        return 0;
    if (x <= 0.0031308)
        return toByte(roundHalfUp(x * 12.92 * 255));
    if (x < 1)
        return toByte(roundHalfUp((1.055 * std::pow(x, 1 / 2.4) - 0.055) * 255));
    return 255;
}

// ---------------------------------------------------------------------------

void parseColorValue(std::string_view text, ATTR_COLOR& color) {
    // Steps: trim, keep the first blank-separated word, then try "auto", the preset names, and
    // finally hexadecimal with an optional '#'. Blank text leaves color exactly as it was.
    text = trimBlanks(text);
    if (text.empty())
        return;
    // "FF0000 junk" becomes "FF0000"; the rest of the value is ignored.
    for (size_t i = 0; i < text.size(); ++i) {
        if (isBlank(text[i])) {
            text = text.substr(0, i);
            break;
        }
    }
    if (text == "auto") {
        color.setAuto();
        return;
    }
    // Names match case-sensitively, so "Red" falls through to the hex reading and, starting with a
    // non-hex letter, gives black.
    if (const NAMED_COLOR* named = findNamedColor(text)) {
        color.setRgb(named->red, named->green, named->blue);
        return;
    }
    if (text.front() == '#')
        text.remove_prefix(1);
    uint32_t v;
    // A lone "#" leaves nothing, pads to "000" and gives black; "#f00" doubles to "ff0000", which
    // is red.
    if (text.size() <= 3) {
        // Pad to three digits, then double each: "5" -> "005" -> "000055".
        char three[3] = {'0', '0', '0'};
        std::copy(text.begin(), text.end(), three + (3 - text.size()));
        const char six[6] = {three[0], three[0], three[1], three[1], three[2], three[2]};
        v = leadingHex(std::string_view(six, 6));
    } else {
        // Only the low 24 bits become the colour: "1234" gives green 0x12 and blue 0x34, and
        // "12345678" gives red 0x34, green 0x56 and blue 0x78.
        v = leadingHex(text); // a shorter text has leading zeros, which add nothing
    }
    color.setRgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

// Optional sign, then decimal digits up to the first other character: "12abc" gives 12, while ""
// and "+" give 0.
int32_t leadingInt(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    int64_t v = 0;
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        v = std::min(kLimit + 1, v * 10 + (value[i] - '0'));
    if (negative)
        v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), kLimit));
}

// Only the last character is checked for '%': "50%" gives 50 * 0.01 = 0.5, while "50000" gives
// 50000 * 0.00001 = 0.5.
double dmlPercent(std::string_view value) {
    const double n = leadingInt(value);
    if (!value.empty() && value.back() == '%')
        return n * 0.01;
    return n * 0.00001;
}

void applyThemeColor(std::string_view themeName, std::optional<std::string_view> tint,
                     std::optional<std::string_view> shade, ATTR_COLOR& color) {
    // An unknown theme name leaves color as it was, and any tint or shade is then applied to that
    // colour.
    themeColorByWordName(themeName, color);
    if (tint) {
        // Tint pulls luminance toward 240: "99" is 153/255 = 0.6, so luminance 60 becomes 0.4*240
        // + 0.6*60 = 132; "FF" keeps the colour and "00" gives white.
        const double t = leadingHex(*tint) / 255.0;
        hlsStep(color, [t](HLS_COLOR& h) {
            h.luminance = clampTo(truncate((1 - t) * HLS_MAX + t * h.luminance), 0, HLS_MAX);
        });
        // The theme tint and shade leave the colour opaque, whatever alpha it had.
        color.alpha = 255;
    }
    if (shade) {
        // Shade scales luminance: "80" is 128/255, so luminance 120 becomes 60.2, truncated to 60.
        const double s = leadingHex(*shade) / 255.0;
        hlsStep(color, [s](HLS_COLOR& h) { h.luminance = clampTo(truncate(h.luminance * s), 0, HLS_MAX); });
        color.alpha = 255;
    }
}

void applyColorMod(std::string_view element, std::optional<std::string_view> val, ATTR_COLOR& color) {
    // Only elements with the a: prefix are transforms; anything else returns at once.
    if (element.substr(0, 2) != "a:")
        return;
    const std::string_view name = element.substr(2);

    // The transforms that need no value.
    if (name == "comp") {
        // Complement turns the hue by half the circle, wrapping modulo 241 so that 240 stays a
        // valid hue: hue 160 becomes 280 % 241 = 39.
        hlsStep(color, [](HLS_COLOR& h) { h.hue = (h.hue + 120) % 241; });
        return;
    }
    if (name == "gamma" || name == "invGamma") {
        // Each component is raised to the power on a 0..1 scale: with gamma, 128 becomes
        // 0.502^0.4545 = 0.731, times 255 is 186.4, so 186.
        const double power = name == "gamma" ? 0.45454545 : 2.2;
        eachComponent(color,
                      [power](uint8_t c) { return toByte(roundHalfUp(std::pow(c / 255.0, power) * 255)); });
        return;
    }
    if (name == "gray") {
        // Weights per thousand on the raw bytes: pure red gives 255*212*0.001 = 54.06, rounded to
        // 54. The grey is given and keeps the earlier alpha.
        const uint8_t v =
            toByte(roundHalfUp((color.red * 212 + color.green * 715 + color.blue * 72) * 0.001));
        const uint8_t alpha = color.alpha;
        color.setGray(v);
        color.alpha = alpha;
        return;
    }
    if (name == "inv") {
        // Inverts red, green and blue only; alpha and state stay.
        eachComponent(color, [](uint8_t c) { return uint8_t(255 - c); });
        return;
    }

    // The rest read val; a transform without it is malformed and changes nothing.
    if (!val)
        return;
    const std::string_view v = *val;
    // Both readings come from the same text: pct as a fraction, and nonZero from the integer
    // before any '%'.
    const double pct = dmlPercent(v);
    // A zero offset skips its transform, so "0" leaves the colour byte for byte as it was instead
    // of passing it through a conversion round trip.
    const bool nonZero = leadingInt(v) != 0;

    if (name == "alpha") {
        // Inside the checked range, values above 1 still saturate at 255 through toByte.
        if (pct < 0 || pct > 100)
            throw TColorRangeError();
        color.alpha = toByte(roundHalfUp(pct * 255));
    } else if (name == "alphaMod") {
        requireNonNegative(pct);
        // Scales the current alpha: 0.5 on alpha 200 gives 100.
        color.alpha = toByte(roundHalfUp(pct * color.alpha));
    } else if (name == "alphaOff") {
        if (nonZero)
            color.alpha = toByte(roundHalfUp(color.alpha + pct * 255));
    } else if (name == "red" || name == "green" || name == "blue") {
        *componentOf(color, name[0]) = toSrgbByte(pct);
    } else if (name == "redMod" || name == "greenMod" || name == "blueMod") {
        // A zero component stays zero without conversion; others are scaled in linear light, so
        // 0.5 on 255 gives linear 0.5 and then 188.
        uint8_t* c = componentOf(color, name[0]);
        if (*c != 0)
            *c = toSrgbByte(pct * toLinear(*c));
    } else if (name == "redOff" || name == "greenOff" || name == "blueOff") {
        uint8_t* c = componentOf(color, name[0]);
        // Adds in linear light; sums below 0 give 0 and sums at 1 or above give 255.
        if (nonZero)
            *c = toSrgbByte(pct + toLinear(*c));
    } else if (name == "hue") {
        // The value is in 60000ths of a degree: 10800000 is half the circle, so hue 120. Negatives
        // and values beyond 1.0001 circles throw.
        const double h = leadingInt(v) / kFullCircle;
        if (h < 0 || h > kHueTolerance)
            throw TColorRangeError();
        hlsStep(color, [h](HLS_COLOR& x) { x.hue = clampTo(truncate(h * HLS_MAX), 0, HLS_MAX); });
    } else if (name == "hueMod") {
        requireNonNegative(pct);
        // Multiplies the hue and wraps modulo 241: 1.5 on hue 200 gives 300, then 59.
        hlsStep(color, [pct](HLS_COLOR& x) { x.hue = int(roundHalfUp(pct * x.hue) % 241); });
    } else if (name == "hueOff") {
        if (nonZero) {
            // The offset is scaled to the 240 circle: 5400000 adds 60, so hue 200 becomes 260 %
            // 241 = 19, while a result below 0 is pinned at 0.
            const double shift = leadingInt(v) / kFullCircle * HLS_MAX;
            hlsStep(color, [shift](HLS_COLOR& x) {
                int64_t e = truncate(x.hue + shift);
                x.hue = e > HLS_MAX ? int(e % 241) : e < 0 ? 0 : int(e);
            });
        }
    } else if (name == "lum") {
        // Sets luminance outright: 0.5 gives 120.
        hlsStep(color,
                [pct](HLS_COLOR& x) { x.luminance = clampTo(roundHalfUp(pct * HLS_MAX), 0, HLS_MAX); });
    } else if (name == "lumMod") {
        requireNonNegative(pct);
        hlsStep(color,
                [pct](HLS_COLOR& x) { x.luminance = clampTo(roundHalfUp(pct * x.luminance), 0, HLS_MAX); });
    } else if (name == "lumOff") {
        if (nonZero)
            hlsStep(color, [pct](HLS_COLOR& x) {
                // Adds a fraction of the full range: 0.25 on luminance 100 gives 160, then clamped
                // to 0..240.
                x.luminance = clampTo(roundHalfUp(x.luminance + pct * HLS_MAX), 0, HLS_MAX);
            });
    } else if (name == "sat") {
        hlsStep(color,
                [pct](HLS_COLOR& x) { x.saturation = clampTo(roundHalfUp(pct * HLS_MAX), 0, HLS_MAX); });
    } else if (name == "satMod") {
        requireNonNegative(pct);
        // Scales the saturation; a product above 240 is clamped to 240.
        hlsStep(color,
                [pct](HLS_COLOR& x) { x.saturation = clampTo(roundHalfUp(pct * x.saturation), 0, HLS_MAX); });
    } else if (name == "satOff") {
        if (nonZero)
            hlsStep(color, [pct](HLS_COLOR& x) {
                x.saturation = clampTo(roundHalfUp(x.saturation + pct * HLS_MAX), 0, HLS_MAX);
            });
    } else if (name == "shade") {
        requireNonNegative(pct);
        // Scales each component in linear light, so 0.5 on 255 gives 188, not 128.
        eachComponent(color, [pct](uint8_t c) { return toSrgbByte(toLinear(c) * pct); });
    } else if (name == "tint") {
        requireNonNegative(pct);
        // Blends toward white in linear light: 0.5 on 0 gives linear 0.5, which is sRGB 188.
        eachComponent(color, [pct](uint8_t c) { return toSrgbByte(toLinear(c) * pct + (1 - pct)); });
    }
}

// Sets the shading record's pattern code: 1 nil, 2 clear, 3 solid, 5 for every other preset.
void applyPatternPreset(std::string_view prst, PATTERN_FILL& shading) {
    if (prst == "clear") {
        shading.pattern = 2;
    } else if (prst == "solid") {
        shading.pattern = 3;
    } else if (prst == "nil") {
        // Only nil also makes both colours auto; clear and solid leave the colours as they were.
        shading.pattern = 1;
        shading.color.setAuto();
        shading.fill.setAuto();
    } else {
        shading.pattern = 5;
        // Only a preset starting with "pct" and a digit sets percent, "pct25" giving 25; other
        // presets keep the percent already there.
        if (prst.substr(0, 3) == "pct" && prst.size() > 3 && prst[3] >= '0' && prst[3] <= '9')
            shading.percent = leadingInt(prst.substr(3));
    }
}

} // namespace norvelk::word
