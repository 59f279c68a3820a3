// Shown codes to Unicode text, and how well a document's text maps.
//
// The content interpreter hands every shown string here, one code at a time. A code's text comes
// from the font's ToUnicode CMap when it has one, else from its "Differences" and base encoding by
// glyph name. The mapping counts every code and character into PDF_UNICODE_COUNTS, which the
// content side keeps for the whole document; after the last page UnicodeCoverage turns the counts
// into the DOC_PROPS counter missingToUnicode, which tells whether the text can be checked for
// borrowings at all.
#pragma once

#include "pdf/fonts/cmap.h"
#include "pdf/fonts/font.h"
#include "records/doc_props.h"

#include <QByteArrayView>

#include <cstdint>
#include <string_view>

namespace norvelk::pdf {

// The document's counts. 64 bits: a code's text may hold hundreds of characters, so the character
// counts of a long document could pass the 32-bit range.
struct PDF_UNICODE_COUNTS {
    int64_t Mapped = 0;   // codes that gave text
    int64_t Unmapped = 0; // codes that gave none, and two-byte codes that only gave a space
    int64_t Cyrillic = 0; // characters of mapped text that are Russian letters
    // Characters of mapped text that are neither Russian letters, ASCII letters, digits nor
    // punctuation.
    int64_t Other = 0;

    void reset() { *this = PDF_UNICODE_COUNTS(); }
};

// The mapping of one code.
struct PDF_MAPPED_CODE {
    uint32_t Code = 0;     // the code, most significant byte first: what the widths are indexed by
    int32_t ByteCount = 0; // bytes of the string it took, 1 or 2
    PDF_CODE_TEXT Text;    // its Unicode text, empty when it has none
};

// The text of a glyph whose meaning is not known: a code of the math font outside the places of
// its letters and digits, and a two-byte code whose CMap gives only a space.
constexpr char16_t kUnknownGlyph = u'\u25A1';

// Maps the code that begins at `position` of a shown string into `out` and counts it. False, with
// nothing done, when `position` is at or past the end. Without a font every byte is one code with
// no text, and nothing is counted: the content side counts text shown without a font itself. The
// font's ToUnicodeIndex refers to `cmaps`. Allocates nothing.
bool MapCode(const TPdfFont* font, const TPdfListCMap& cmaps, QByteArrayView bytes, qsizetype position,
             PDF_UNICODE_COUNTS& counts, PDF_MAPPED_CODE& out);

// Counts one code whose text is `text`: a code with text is mapped, unless `unmapped` says that the
// text only stands in for a missing one; a code without text is unmapped. Each character of the
// text counts as Cyrillic or, when it is no ASCII letter, digit or punctuation, as other.
void CountCharacters(PDF_UNICODE_COUNTS& counts, std::u16string_view text, bool unmapped = false);

// The decision after the last page: missingToUnicode is 100 when no code was shown, the share of
// unmapped codes when it is above 10 %, else 100 when the mapped text holds no Russian letter and
// no other character, else the share of other characters when it is above 20 %, else 0.
void UnicodeCoverage(const PDF_UNICODE_COUNTS& counts, DOC_PROPS& props);

} // namespace norvelk::pdf
