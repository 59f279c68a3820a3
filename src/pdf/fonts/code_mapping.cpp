#include "pdf/fonts/code_mapping.h"

#include "pdf/fonts/font_tables.h"
#include "pdf/syntax/lexer.h"

namespace norvelk::pdf {

namespace {

// Word writes formulas in Cambria Math and embeds it without a usable ToUnicode: its glyph codes
// are glyph indices, and these runs of them are the Russian and Latin letters and the digits.
constexpr QByteArrayView kMathFontName = "Cambria#20Math";

char16_t MathFontChar(uint32_t code) {
    struct RUN {
        uint32_t first, last;
        int32_t shift;
    };
    static constexpr RUN kRuns[] = {
        {655, 686, 385},     // А..Я
        {707, 738, 365},     // а..я
        {882, 891, -834},    // 0..9
        {1827, 1852, -1762}, // A..Z
        {1853, 1878, -1756}, // a..z
    };
    if (code == 3)
        return u' ';
    if (code == 693)
        return u'\u0401'; // Ё
    if (code == 745)
        return u'\u0451'; // ё
    for (const RUN& r : kRuns)
        if (code >= r.first && code <= r.last)
            return static_cast<char16_t>(int32_t(code) + r.shift);
    return kUnknownGlyph;
}

// A code's text without a CMap: the "Differences" entry, else the base encoding's glyph.
PDF_CODE_TEXT EncodedText(const TPdfFont& font, uint32_t code) {
    if (font.Differences && code < 256) {
        const std::u16string_view text = (*font.Differences)[code];
        if (!text.empty())
            return PDF_CODE_TEXT::Of(text);
    }
    const std::string_view glyph = EncodingGlyph(code, font.Encoding);
    return PDF_CODE_TEXT::Of(
        GlyphToUnicode(QByteArrayView(glyph.data(), static_cast<qsizetype>(glyph.size()))));
}

bool IsAsciiLetterOrDigit(char16_t c) {
    return c < 0x80 && (IsLetter(static_cast<char>(c)) || IsDigit(static_cast<char>(c)));
}

} // namespace

bool MapCode(const TPdfFont* font, const TPdfListCMap& cmaps, QByteArrayView bytes, qsizetype position,
             PDF_UNICODE_COUNTS& counts, PDF_MAPPED_CODE& out) {
    if (position < 0 || position >= bytes.size())
        return false;
    const auto byteAt = [&](qsizetype i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    out = PDF_MAPPED_CODE();
    out.Code = byteAt(position);
    out.ByteCount = 1;
    if (!font)
        return true;

    const TPdfCMap* cmap = font->ToUnicodeIndex >= 0 && font->ToUnicodeIndex < cmaps.count()
                               ? &cmaps.at(font->ToUnicodeIndex)
                               : nullptr;
    bool found = false;
    if (cmap) {
        found = CMapLookup(*cmap, out.Code, 1, out.Text);
        if (!found && position + 1 < bytes.size()) {
            const uint32_t pair = (out.Code << 8) | byteAt(position + 1);
            found = CMapLookup(*cmap, pair, 2, out.Text);
            if (found) {
                out.Code = pair;
                out.ByteCount = 2;
            }
            // Not found as a pair: the second byte starts the next code.
        }
    }
    if (!found)
        out.Text = EncodedText(*font, out.Code);

    bool unmapped = false;
    if (font->BaseFont.contains(kMathFontName)) {
        out.Text = PDF_CODE_TEXT::Of(MathFontChar(out.Code));
    } else if (out.ByteCount == 2 && out.Code != 3 && out.Text.Size == 1 && out.Text.view().front() == u' ') {
        // Fonts whose CMap gives a space for glyphs it has no text for: the glyph is shown as
        // unknown and counts as unmapped.
        out.Text = PDF_CODE_TEXT::Of(kUnknownGlyph);
        unmapped = true;
    }
    CountCharacters(counts, out.Text.view(), unmapped);
    return true;
}

void CountCharacters(PDF_UNICODE_COUNTS& counts, std::u16string_view text, bool unmapped) {
    if (text.empty() || unmapped)
        ++counts.Unmapped;
    else
        ++counts.Mapped;
    for (const char16_t c : text) {
        if (IsCyrillic(c))
            ++counts.Cyrillic;
        else if (!IsAsciiLetterOrDigit(c) && !IsPunctuation(c))
            ++counts.Other;
    }
}

void UnicodeCoverage(const PDF_UNICODE_COUNTS& counts, DOC_PROPS& props) {
    // Shares in whole per cent, rounded half up, in integers: 100·part/total rounded is
    // (200·part + total) / (2·total).
    const auto roundedShare = [](int64_t part, int64_t total) {
        return int32_t((200 * part + total) / (2 * total));
    };
    int32_t result = 0;
    const int64_t codes = counts.Mapped + counts.Unmapped;
    if (codes == 0)
        result = 100;
    else if (10 * counts.Unmapped > codes) // more than 10 % of the codes
        result = roundedShare(counts.Unmapped, codes);
    if (result == 0) {
        const int64_t characters = counts.Cyrillic + counts.Other;
        if (characters == 0)
            result = 100;
        else if (5 * counts.Other > characters) // more than 20 % of the characters
            result = roundedShare(counts.Other, characters);
    }
    props[missingToUnicode] = result;
}

} // namespace norvelk::pdf
