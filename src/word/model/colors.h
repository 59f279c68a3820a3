// Colour values of a Word document: the colour record every reader fills, the
// WordprocessingML colour syntax, the theme colour table, the DrawingML colour
// choices with their transforms, and the HLS and sRGB helpers behind them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "records/errors.h"

namespace norvelk::word {

class TXMLParcer;

// ---------------------------------------------------------------------------
// The colour record
// ---------------------------------------------------------------------------

enum COLOR_STATE : uint8_t {
    COLOR_UNSET = 0, // nothing said at this level
    COLOR_GIVEN = 1, // red, green and blue are meaningful
    COLOR_AUTO = 2,  // "auto", nil shading, no highlight
};

// Five bytes, as the merges copy it field by field; every setter writes alpha 255.
struct ATTR_COLOR {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    uint8_t state = COLOR_UNSET;

    void reset() { *this = ATTR_COLOR{}; }
    void setAuto() { *this = ATTR_COLOR{0, 0, 0, 255, COLOR_AUTO}; }
    void setGray(uint8_t v) { *this = ATTR_COLOR{v, v, v, 255, COLOR_GIVEN}; }
    void setRgb(uint8_t r, uint8_t g, uint8_t b) { *this = ATTR_COLOR{r, g, b, 255, COLOR_GIVEN}; }
    // A Windows COLORREF: red in the low byte, blue in the third.
    void setColorRef(uint32_t c) {
        setRgb(uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF));
    }
    uint32_t colorRef() const { return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16; }
    bool isSet() const { return state != COLOR_UNSET; }

    friend bool operator==(const ATTR_COLOR&, const ATTR_COLOR&) = default;
};
static_assert(sizeof(ATTR_COLOR) == 5, "ATTR_COLOR is five bytes");

// A transform value out of its range (negative lumMod, alpha above 100 ...). An ordinary
// error with an empty message: it ends the load, which reports the document as unparsed.
class TColorRangeError : public NorvelkError {
  public:
    TColorRangeError() : NorvelkError(QString()) {}
};

// ---------------------------------------------------------------------------
// Fixed tables
// ---------------------------------------------------------------------------

struct NAMED_COLOR {
    std::string_view name; // DrawingML preset name, short spelling ("dkSlateGray")
    uint8_t red, green, blue;
};
inline constexpr int NAMED_COLOR_COUNT = 140;
std::span<const NAMED_COLOR> namedColors();
// Exact, case-sensitive lookup; nullptr when the name is unknown.
const NAMED_COLOR* findNamedColor(std::string_view name);

struct SYSTEM_COLOR_NAME {
    std::string_view name; // DrawingML sysClr value ("btnFace")
    int index;             // platform system colour index (COLOR_BTNFACE = 15)
};
inline constexpr int SYSTEM_COLOR_COUNT = 28;
std::span<const SYSTEM_COLOR_NAME> systemColorNames();
// Index of a system colour name, or -1.
int findSystemColorIndex(std::string_view name);
// The classic default system colour of a platform index, as a COLORREF (0 for an unknown index).
uint32_t sysColor(int index);

// ---------------------------------------------------------------------------
// Theme colour table: one per process, kept from one document to the next.
// ---------------------------------------------------------------------------

inline constexpr int THEME_COLOR_COUNT = 17;

struct THEME_COLOR_ENTRY {
    ATTR_COLOR schemeColor; // looked up by scheme name (a:schemeClr)
    ATTR_COLOR wordColor;   // looked up by Word name (w:themeColor, w:themeFill)
};
using THEME_COLOR_TABLE = std::array<THEME_COLOR_ENTRY, THEME_COLOR_COUNT>;

// The process-wide table; at start every colour is black, COLOR_GIVEN.
THEME_COLOR_TABLE& themeColorTable();
// Back to the start values.
void resetThemeColors();
// Names of entry i (0..16): "dk1"/"dark1" ... "tx2"/"text2".
std::string_view themeSchemeName(int i);
std::string_view themeWordName(int i);
int findThemeSchemeName(std::string_view name); // -1 when unknown
int findThemeWordName(std::string_view name);   // -1 when unknown
// Copy the entry's colour into color and return true; an unknown name leaves color alone.
bool themeColorByWordName(std::string_view name, ATTR_COLOR& color);
bool themeColorBySchemeName(std::string_view name, ATTR_COLOR& color);

// ---------------------------------------------------------------------------
// HLS (hue, luminance, saturation each 0..240) and sRGB transfer functions
// ---------------------------------------------------------------------------

struct HLS_COLOR {
    int hue = 0;
    int luminance = 0;
    int saturation = 0;
    friend bool operator==(const HLS_COLOR&, const HLS_COLOR&) = default;
};
inline constexpr int HLS_MAX = 240;

HLS_COLOR colorRgbToHls(uint8_t red, uint8_t green, uint8_t blue);
// Inputs outside 0..240 are clamped. Returns a COLORREF.
uint32_t colorHlsToRgb(int hue, int luminance, int saturation);

// IEC 61966-2-1 transfer functions.
double toLinear(uint8_t b);
uint8_t toSrgbByte(double x);

// ---------------------------------------------------------------------------
// Value-level operations (no parser involved)
// ---------------------------------------------------------------------------

// WordprocessingML colour syntax: "FF0000", "#f00", "red", "auto", ...; empty text changes nothing.
void parseColorValue(std::string_view text, ATTR_COLOR& color);

// DrawingML percentage: "50%" is 0.5, "50000" is 0.5 (thousandths of a per cent).
double dmlPercent(std::string_view value);
// Leading signed decimal integer of a value (0 when there is none), saturated to 32 bits.
int32_t leadingInt(std::string_view value);

// The theme attributes of one tag: theme name (w:themeColor / w:themeFill) with its optional
// tint and shade (two hexadecimal digits, 0..FF).
void applyThemeColor(std::string_view themeName, std::optional<std::string_view> tint,
                     std::optional<std::string_view> shade, ATTR_COLOR& color);

// One DrawingML colour transform ("a:lumMod", ...) with its val attribute, if present.
// Unknown names change nothing. Throws TColorRangeError on the range errors.
void applyColorMod(std::string_view element, std::optional<std::string_view> val, ATTR_COLOR& color);

// Shading as filled by a pattern fill; the field names are those of the shading record,
// so that readPatternFill below can copy in and out of it.
struct PATTERN_FILL {
    int runLevel = -1;
    int pattern = 0;  // 1 nil, 2 clear, 3 solid, 5 any other preset
    int percent = -1; // the number of a "pctN" preset
    ATTR_COLOR color; // foreground (a:fgClr)
    ATTR_COLOR fill;  // background (a:bgClr)
};
// The prst attribute of a:pattFill.
void applyPatternPreset(std::string_view prst, PATTERN_FILL& shading);

// ---------------------------------------------------------------------------
// Element readers: the parser stands on the element named in each comment.
// ---------------------------------------------------------------------------

// family Color: w:themeColor, w:themeTint, w:themeShade; Fill: w:themeFill, w:themeFillTint,
// w:themeFillShade. Reads the current tag's attributes only.
enum class ThemeAttrFamily { Color, Fill };
void applyThemeColorAttrs(TXMLParcer& parser, ThemeAttrFamily family, ATTR_COLOR& color);

// On an element holding a DrawingML colour choice (a:solidFill, a:gs, a:fgClr, a theme
// scheme entry, w14:solidFill); reads until that element ends. Returns whether anything
// was read: a colour choice (a:srgbClr and its siblings) or a w14:alpha.
bool readDmlColor(TXMLParcer& parser, ATTR_COLOR& color);
// On the colour choice itself (a:srgbClr ...); applies its transform children in document order.
void applyColorMods(TXMLParcer& parser, ATTR_COLOR& color);
// On a:gradFill or w14:gradFill: red, green and blue become the averages of the stops and
// the colour is given (alpha is kept); without a readable stop the colour is left alone.
void readGradientFill(TXMLParcer& parser, ATTR_COLOR& color);
// On a:pattFill; isRun is true when the frame is a run's.
void readPatternFill(TXMLParcer& parser, bool isRun, PATTERN_FILL& shading);

// Convenience for any shading record with the same field names.
template <class Shading> void readPatternFill(TXMLParcer& parser, bool isRun, Shading& shading) {
    PATTERN_FILL f;
    f.runLevel = shading.runLevel;
    f.pattern = shading.pattern;
    f.percent = shading.percent;
    f.color = shading.color;
    f.fill = shading.fill;
    readPatternFill(parser, isRun, f);
    shading.runLevel = static_cast<decltype(shading.runLevel)>(f.runLevel);
    shading.pattern = static_cast<decltype(shading.pattern)>(f.pattern);
    shading.percent = static_cast<decltype(shading.percent)>(f.percent);
    shading.color = f.color;
    shading.fill = f.fill;
}

} // namespace norvelk::word
