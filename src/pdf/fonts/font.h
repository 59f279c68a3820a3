// The fonts of a resource dictionary: what each code of a shown string means and how wide it is.
//
// A font is loaded from its dictionary once per resource list: its type, its encoding (a standard
// encoding by name, "Differences", or none), its ToUnicode CMap (parsed into the CMap list that is
// current while the font is loaded), its widths ("Widths", a CID font's "W", or the built-in
// metrics of the fourteen standard fonts) and its matrix and box.
#pragma once

#include "pdf/fonts/cmap.h"
#include "pdf/syntax/geometry.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace norvelk::pdf {

class TPdfDocument;

// Codes of "Subtype".
enum : int32_t {
    kFontType0 = 0,
    kFontType1 = 1,
    kFontMMType1 = 2,
    kFontType3 = 3,
    kFontTrueType = 4,
    kFontCIDFontType0 = 5,
    kFontCIDFontType2 = 6,
};

// Slots of an owned width table: codes 0 to 65534. A CID font's codes are two bytes, and 0xFFFF
// would collide with the slot value that means "no width".
constexpr int32_t kWidthSlots = 65535;
// Widths a font may set, counting every code of every "W" range. A CID font sets each of its at most
// 65,535 codes once; sixteen times that is room for fonts that repeat themselves, while a "W" array
// of a million ranges over the whole code space ends in a failure instead of running for minutes.
constexpr int64_t kMaxWidthEntries = int64_t(16) * kWidthSlots;
// Fonts in one list. A page of a thesis uses a handful; a resource dictionary shared by every page
// (LibreOffice, many converters) carries every font of the document, a few dozen, a few hundred
// when every embedded picture brought its own subset fonts. Each font may hold 128 KB of widths;
// the bound keeps a resource dictionary of a million fonts from filling memory.
constexpr int kMaxFontsPerList = 4096;

class TPdfFont {
  public:
    explicit TPdfFont(TPdfDocument* doc = nullptr) : Doc(doc) {}
    virtual ~TPdfFont() = default;
    TPdfFont(const TPdfFont&) = delete;
    TPdfFont& operator=(const TPdfFont&) = delete;

    // The width table in use: the owned one or a standard font's built-in one.
    const uint16_t* widths() const { return OwnedWidths.empty() ? BuiltInWidths : OwnedWidths.data(); }
    // Codes the width table covers: MaxCode + 1 for an owned table, 256 for a built-in one, else 0.
    int32_t widthSlots() const;
    // Sets a code's width (codes past the table are ignored), raising MaxCode and lowering
    // MinWidth; the owned table is made on the first width.
    void setWidth(int32_t code, int32_t width);

    TPdfDocument* Doc = nullptr; // not owned
    uint16_t MaxCode = 0;        // highest code that has a width
    int16_t DefaultWidth = 1000; // "DW"
    int16_t MissingWidth = 0;    // the descriptor's "MissingWidth"
    uint16_t MinWidth = 200;     // smallest width of at least 3 among those given
    // Widths by code, kNoWidth or kNoWidthAlt for none: owned (kWidthSlots while loading, cut to
    // MaxCode + 1 afterwards), or a standard font's 256 built-in widths (static, never freed).
    std::vector<uint16_t> OwnedWidths;
    const uint16_t* BuiltInWidths = nullptr;
    int32_t FontType = kFontType1;
    int32_t ToUnicodeIndex = -1; // in the CMap list current when the font was loaded
    PDF_MATRIX FontMatrix = PDF_MATRIX::Make(0.001f, 0, 0, 0.001f, 0, 0);
    int32_t FirstChar = -1;
    float FontBBox[4] = {0, 0, 0, 0}; // llx, lly, urx, ury
    int32_t Encoding = 0;             // base encoding code (font_tables.h)
    // The Unicode text of each code a "Differences" array names; views into the glyph list.
    std::unique_ptr<std::array<std::u16string_view, 256>> Differences;
    QByteArray ResourceName; // as "Tf" names it
    QByteArray BaseFont;     // "BaseFont", or the descriptor's "FontName", as written
    int32_t Number = 0;      // the font dictionary's object number and generation
    int32_t Generation = 0;
};

class TPdfListFont {
  public:
    explicit TPdfListFont(TPdfDocument* doc = nullptr) : Doc(doc) {}

    int count() const { return static_cast<int>(Items.size()); }
    void clear() { Items.clear(); }

    TPdfDocument* Doc = nullptr;
    std::vector<std::unique_ptr<TPdfFont>> Items;
};

// Loads every font of a resources dictionary (its text, or a reference to it) into `fonts`,
// parsing their ToUnicode CMaps into `cmaps`. The "Font" entry is a dictionary or a reference to
// one; each of its entries is a reference to a font dictionary or the dictionary itself (some
// writers put it in place, which the format allows), or null, which names no font. Any other
// value is a LocationError.
void LoadFonts(TPdfListFont& fonts, TPdfListCMap& cmaps, QByteArrayView resources);
// Loads the font dictionary with that number and generation under a resource name, unless the list
// already has a font of that name. Throws a LocationError for a structural problem (a missing or
// unknown "Subtype", a box or matrix that is not four or six numbers, a descendant font or
// ToUnicode stream that does not load, a simple font with no widths and no "BaseFont", a list
// past kMaxFontsPerList, widths past kMaxWidthEntries) and for a malformed CMap.
void LoadFont(TPdfListFont& fonts, TPdfListCMap& cmaps, QByteArrayView resourceName, int32_t number,
              int32_t generation);
// The same for a font dictionary written in place (its text); the font's Number and Generation
// are 0.
void LoadFont(TPdfListFont& fonts, TPdfListCMap& cmaps, QByteArrayView resourceName,
              QByteArrayView dictionary);

// The index of the first font with that resource name, or -1.
int FindFont(const TPdfListFont& fonts, QByteArrayView resourceName);
// The font at an index; a LocationError when there is none.
TPdfFont& FontAt(TPdfListFont& fonts, int index);
const TPdfFont& FontAt(const TPdfListFont& fonts, int index);

// A code's width in glyph space (thousandths of text space for the usual matrix): its slot when the
// table has a width for it, else MissingWidth when that is set, else DefaultWidth.
int32_t FontWidth(const TPdfFont& font, uint32_t code);

} // namespace norvelk::pdf
