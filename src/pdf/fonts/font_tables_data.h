#pragma once
// The data behind font_tables.h, defined in font_tables_data.cpp, which
// tools/pdffonts/make_font_tables.py writes into the build folder. Everything
// here is constant-initialised: the program builds nothing at start-up.
#include "pdf/fonts/font_tables.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace norvelk::pdf::font_data {

// Every glyph name of the glyph list and of the standard fonts' metrics, each
// stored once as one length byte followed by that many ASCII bytes. A name is
// referred to by the offset of its length byte; offset 0 holds an empty name
// (length 0), which the encoding table uses for "no glyph". The pool is about
// 58 KB, so offsets need 32 bits.
extern const char kGlyphNamePool[];

inline std::string_view PoolName(uint32_t offset) {
    const char* p = kGlyphNamePool + offset;
    return {p + 1, static_cast<unsigned char>(*p)};
}

// One glyph-list entry whose Unicode text is exactly N UTF-16 units. The glyph
// list maps 4,200 names to one unit, 76 to two, 4 to three and 1 to four
// (rehyehaleflamarabic), all within the Basic Multilingual Plane; kGlyphsN holds
// the entries with N units, sorted by name in byte order.
template <int N> struct GLYPH_ENTRY {
    uint32_t name; // offset in kGlyphNamePool
    char16_t text[N];
};
extern const std::span<const GLYPH_ENTRY<1>> kGlyphs1;
extern const std::span<const GLYPH_ENTRY<2>> kGlyphs2;
extern const std::span<const GLYPH_ENTRY<3>> kGlyphs3;
extern const std::span<const GLYPH_ENTRY<4>> kGlyphs4;

// [encoding code][character code] -> offset of the glyph's name in
// kGlyphNamePool, 0 for a code without a glyph. Rows in the order of the encoding
// codes: Standard, MacRoman, WinAnsi, PDFDoc, MacExpert.
extern const uint32_t kEncodingGlyphs[kEncodingCount][256];

// The fourteen standard font names in the order of their indices, and their
// widths: [font index][code] -> width in thousandths of text space, laid out as
// the font loader's width tables (see StandardFontWidths).
extern const std::string_view kStandardFontNames[kStandardFontCount];
extern const uint16_t kStandardFontWidths[kStandardFontCount][256];

// The width of every named glyph of a standard font's metrics, encoded or not,
// sorted by name in byte order: [font index] -> entries.
struct NAMED_WIDTH {
    uint32_t name; // offset in kGlyphNamePool
    uint16_t width;
};
extern const std::span<const NAMED_WIDTH> kStandardFontGlyphWidths[kStandardFontCount];

} // namespace norvelk::pdf::font_data
