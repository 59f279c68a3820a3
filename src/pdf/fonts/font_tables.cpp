/*
 * Answers look-ups in the build-time font tables: glyph name to Unicode text, encoding code to
 * glyph name, and standard font name to its index, per-code widths and per-glyph widths. Name
 * look-ups use a binary search over tables sorted by their pooled names, so they allocate nothing
 * and match names exactly, byte by byte.
 */
#include "pdf/fonts/font_tables.h"

#include "pdf/fonts/font_tables_data.h"

#include <algorithm>

namespace norvelk::pdf {

namespace {

using font_data::GLYPH_ENTRY;
using font_data::NAMED_WIDTH;
using font_data::PoolName;

std::string_view AsStringView(QByteArrayView name) {
    return {name.data(), static_cast<size_t>(name.size())};
}

// The entry of a table sorted by name whose name is `name`, or nullptr.
template <typename Entry> const Entry* FindByName(std::span<const Entry> table, std::string_view name) {
    // The binary search relies on each table being sorted by PoolName in the same byte order that
    // string_view comparison uses.
    const auto it = std::lower_bound(table.begin(), table.end(), name,
                                     [](const Entry& e, std::string_view n) { return PoolName(e.name) < n; });
    if (it == table.end() || PoolName(it->name) != name)
        return nullptr;
    return &*it;
}

// N is the number of UTF-16 units each entry of the table holds, so a hit gives a view of exactly
// N units.
template <int N> std::u16string_view Find(std::span<const GLYPH_ENTRY<N>> table, std::string_view name) {
    const GLYPH_ENTRY<N>* entry = FindByName(table, name);
    return entry ? std::u16string_view(entry->text, N) : std::u16string_view();
}

} // namespace

std::u16string_view GlyphToUnicode(QByteArrayView name) {
    const std::string_view key = AsStringView(name);
    if (key.empty())
        return {};
    // Nearly every name a document uses has a one-unit result, so that table goes first.
    std::u16string_view text = Find(font_data::kGlyphs1, key);
    // Tables are tried by result length and the first hit wins; a name found in none of them gives
    // an empty view.
    if (text.empty())
        text = Find(font_data::kGlyphs2, key);
    if (text.empty())
        text = Find(font_data::kGlyphs3, key);
    if (text.empty())
        text = Find(font_data::kGlyphs4, key);
    return text;
}

std::string_view EncodingGlyph(uint32_t code, int32_t encoding) {
    if (code > 255 || encoding < 0 || encoding >= kEncodingCount)
        return {};
    return PoolName(font_data::kEncodingGlyphs[encoding][code]);
}

int32_t StandardFontIndex(QByteArrayView name) {
    const std::string_view key = AsStringView(name);
    // A linear scan over the 14 names is enough here, and the match is exact and case-sensitive.
    for (int32_t i = 0; i < kStandardFontCount; ++i) {
        if (font_data::kStandardFontNames[i] == key)
            return i;
    }
    return -1;
}

const uint16_t* StandardFontWidths(int32_t index) {
    if (index < 0 || index >= kStandardFontCount)
        return nullptr;
    return font_data::kStandardFontWidths[index];
}

uint16_t StandardGlyphWidth(int32_t index, QByteArrayView glyph) {
    if (index < 0 || index >= kStandardFontCount)
        return kNoWidth;
    const NAMED_WIDTH* entry = FindByName(font_data::kStandardFontGlyphWidths[index], AsStringView(glyph));
    // kNoWidth for an unknown glyph lets takeStandardWidths store width 0, or no width for code 0.
    return entry ? entry->width : kNoWidth;
}

} // namespace norvelk::pdf
