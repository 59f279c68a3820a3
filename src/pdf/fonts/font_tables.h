#pragma once
// The built-in tables of the PDF font layer: the Adobe Glyph List, the five
// simple encodings that a font's "Encoding" can name, and the widths of the
// fourteen standard fonts that a PDF may use without embedding or measuring
// them. All three are made at build time (tools/pdffonts/make_font_tables.py)
// and are plain constant arrays; every look-up is allocation-free.
#include <QByteArrayView>

#include <cstdint>
#include <string_view>

namespace norvelk::pdf {

// Encoding codes, as the font loader keeps them in TPdfFont::Encoding.
enum : int32_t {
    kStandardEncoding = 0, // also for a font without "Encoding"
    kMacRomanEncoding = 1,
    kWinAnsiEncoding = 2,
    kPdfDocEncoding = 3,
    kMacExpertEncoding = 4,
};
inline constexpr int32_t kEncodingCount = 5;

// The Unicode text of a glyph name by the Adobe Glyph List (about 4,300 names;
// a few ligatures and Hebrew and Arabic presentation forms map to two to four
// units), or an empty view for a name the list does not hold. The comparison is
// exact and case-sensitive. Names built from a code point ("uni0041", "u0041")
// are not decoded: unless the list holds them they are unknown, so a font that
// names its glyphs that way and has no ToUnicode counts as unmapped.
// The view points into static storage.
std::u16string_view GlyphToUnicode(QByteArrayView name);

// The glyph name of `code` in the encoding with the given code, or an empty
// view for a code without a glyph, a code above 255 and an unknown encoding.
// The tables follow the character-set table of the PDF standard with its notes:
// in WinAnsi code 240 (octal) is also the space and 255 also the hyphen, and
// every unused code above 040 shows the bullet; in MacRoman 312 is also the space.
// MacRoman is the PDF one, without the fifteen mathematical characters and the
// Apple logo that Mac OS Roman adds, and with the currency sign at 333 where
// Mac OS Roman now has the euro. The view points into static storage.
std::string_view EncodingGlyph(uint32_t code, int32_t encoding);

// The index of a standard font by its exact name ("Helvetica", not "helvetica"
// or "Arial"), or -1: 0 Courier, 1 Courier-Bold, 2 Courier-BoldOblique,
// 3 Courier-Oblique, 4 Helvetica, 5 Helvetica-Bold, 6 Helvetica-BoldOblique,
// 7 Helvetica-Oblique, 8 Symbol, 9 Times-Bold, 10 Times-BoldItalic,
// 11 Times-Italic, 12 Times-Roman, 13 ZapfDingbats.
int32_t StandardFontIndex(QByteArrayView name);

inline constexpr int32_t kStandardFontCount = 14;
// Width slots that hold no width; the font loader then falls back to the font's
// MissingWidth or DefaultWidth.
inline constexpr uint16_t kNoWidth = 0xFFFF;
inline constexpr uint16_t kNoWidthAlt = 0xFFFE;

// The 256 widths of a standard font (glyph space: thousandths of text space),
// indexed by code in the font's own encoding: StandardEncoding for Courier,
// Helvetica and Times, the fonts' built-in encodings for Symbol and ZapfDingbats.
// Slot 0 holds kNoWidth (code 0 is never a glyph of these encodings, and a file
// that shows it gets the font's fallback width rather than a made-up one); a code
// the encoding leaves without a glyph has width 0. The widths are those of the
// metric-compatible URW base-35 faces. nullptr for an index outside 0..13. The
// fonts carry no bounding box: a font that takes these widths keeps its FontBBox
// at zeros.
const uint16_t* StandardFontWidths(int32_t index);

// The width of a standard font's glyph by its name, or kNoWidth when the font's
// metrics have no such glyph or the index is outside 0..13. StandardFontWidths
// follows the font's own encoding; a font whose "Encoding" names another one (most
// files that use Helvetica or Times without embedding them say WinAnsiEncoding) or
// has "Differences" shows other glyphs at the same codes, and this gives their
// widths: WinAnsi's code 0xE9 is eacute, 556 in Helvetica, where StandardEncoding
// has Oslash, 778.
uint16_t StandardGlyphWidth(int32_t index, QByteArrayView glyph);

} // namespace norvelk::pdf
