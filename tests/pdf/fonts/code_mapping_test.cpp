// Shown codes to Unicode: fonts without a CMap, one- and two-byte CMaps, the math font and the
// unmapped space; the counts each code adds; and the coverage decision made from the counts.
#include "font_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace norvelk::pdf {
namespace {

using testing::CMapStream;
using testing::FontDocument;

// One mapped code as the test compares it: the code value, how many bytes it took, and its text.
struct CODE {
    uint32_t code;
    int32_t bytes;
    std::u16string text;
};

// The four counters expected after a string. Other counts within Mapped: in the WinAnsi row, é is
// both mapped and other.
struct COUNTS {
    int64_t mapped, unmapped, cyrillic, other;
};

// Every code of the string, mapped in turn as the content interpreter does.
std::vector<CODE> MapAll(const TPdfFont* font, const TPdfListCMap& cmaps, QByteArrayView bytes,
                         PDF_UNICODE_COUNTS& counts) {
    std::vector<CODE> codes;
    PDF_MAPPED_CODE m;
    // MapCode returns false once no code starts at at. The step is the byte count of the code just
    // mapped, so a mix of one- and two-byte codes stays aligned, and the counts build up over
    // every call.
    for (qsizetype at = 0; MapCode(font, cmaps, bytes, at, counts, m); at += m.ByteCount)
        codes.push_back({m.Code, m.ByteCount, std::u16string(m.Text.view())});
    return codes;
}

// Equality and PrintTo let gtest compare vectors of CODE and print them readably when they differ.
bool operator==(const CODE& a, const CODE& b) {
    return a.code == b.code && a.bytes == b.bytes && a.text == b.text;
}
void PrintTo(const CODE& c, std::ostream* os) {
    *os << "{" << c.code << ", " << c.bytes << ", " << QString::fromStdU16String(c.text).toStdString() << "}";
}

// Identity-H with descendant object 5 and ToUnicode object 4. Since a case's objects are numbered
// from 3, the CMap goes second in the list and the descendant third.
const QByteArray kType0 = "<< /Subtype /Type0 /BaseFont /ABCDEF+Arial /Encoding /Identity-H "
                          "/DescendantFonts [5 0 R] /ToUnicode 4 0 R >>";
const QByteArray kDescendant = "<< /Subtype /CIDFontType2 /BaseFont /ABCDEF+Arial >>";

// In the Type0 row, 12 34 is not in the CMap, so only 0x12 is taken, as a one-byte code with no
// text and counted unmapped; 0x34 then maps to "4". In the Cambria Math row, codes 655 and 882 are
// mapped to А and 0 even though their CMap text is a space, and 0x100, whose CMap text is ∑, comes
// back as □. In the last row, codes 5 and 3 both map to U+0020 in the CMap, yet 5 gives □ and 3 a
// space.
TEST(MapCode, MapsShownCodes) {
    const struct {
        const char* name;
        std::vector<QByteArray> objects; // object 3 is the font
        QByteArray bytes;
        std::vector<CODE> codes;
        COUNTS counts;
    } cases[] = {
        {"TrueType in WinAnsi without ToUnicode",
         {"<< /Subtype /TrueType /BaseFont /Arial /FirstChar 0 /Widths [] /Encoding /WinAnsiEncoding >>"},
         "\xE9"
         "A\x01",
         {{0xE9, 1, u"é"}, {0x41, 1, u"A"}, {0x01, 1, u""}},
         {2, 1, 0, 1}},
        {"Differences naming a glyph the list does not know fall back to BaseEncoding",
         {"<< /Subtype /Type1 /BaseFont /X /FirstChar 0 /Widths [] "
          "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /afii10017 /notaglyph] >> >>"},
         "ABC\xE9",
         {{0x41, 1, u"А"}, {0x42, 1, u"B"}, {0x43, 1, u"C"}, {0xE9, 1, u"é"}},
         {4, 0, 1, 1}},
        {"Type0 with a two-byte ToUnicode: a pair not in the CMap gives its first byte back",
         {kType0, CMapStream("2 beginbfchar <0410> <0416> <0001> <00660069> endbfchar"), kDescendant},
         QByteArray("\x04\x10\x00\x01\x12\x34", 6),
         {{0x0410, 2, u"Ж"}, {0x0001, 2, u"fi"}, {0x12, 1, u""}, {0x34, 1, u"4"}},
         {3, 1, 1, 0}},
        {"a one-byte CMap, and a last byte that is not in it",
         {"<< /Subtype /TrueType /BaseFont /X /FirstChar 0 /Widths [] /ToUnicode 4 0 R >>",
          CMapStream("1 beginbfrange <41> <42> <0411> endbfrange")},
         "ABC",
         {{0x41, 1, u"Б"}, {0x42, 1, u"В"}, {0x43, 1, u"C"}},
         {3, 0, 2, 0}},
        {"Cambria Math: letters and digits by glyph code, anything else a square",
         {"<< /Subtype /Type0 /BaseFont /ABCDEF+Cambria#20Math /DescendantFonts [5 0 R] /ToUnicode 4 0 R >>",
          CMapStream("4 beginbfchar <028F> <0020> <0372> <0020> <0003> <0020> <0100> <2211> endbfchar"),
          kDescendant},
         QByteArray("\x02\x8F\x03\x72\x00\x03\x01\x00", 8),
         {{655, 2, u"А"}, {882, 2, u"0"}, {3, 2, u" "}, {256, 2, u"□"}},
         {4, 0, 1, 1}},
        {"a two-byte code whose only text is a space counts as unmapped",
         {kType0, CMapStream("3 beginbfchar <0005> <0020> <0003> <0020> <0006> <00200020> endbfchar"),
          kDescendant},
         QByteArray("\x00\x05\x00\x03\x00\x06", 6),
         {{5, 2, u"□"}, {3, 2, u" "}, {6, 2, u"  "}},
         {2, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own document, so its CMap list and counts start empty.
        FontDocument f(c.objects);
        const TPdfFont& font = f.load();
        PDF_UNICODE_COUNTS counts;
        EXPECT_EQ(MapAll(&font, f.cmaps, c.bytes, counts), c.codes);
        EXPECT_EQ(counts.Mapped, c.counts.mapped);
        EXPECT_EQ(counts.Unmapped, c.counts.unmapped);
        EXPECT_EQ(counts.Cyrillic, c.counts.cyrillic);
        EXPECT_EQ(counts.Other, c.counts.other);
    }
}

TEST(MapCode, WithoutAFontEveryByteIsACodeWithoutText) {
    TPdfListCMap cmaps;
    PDF_UNICODE_COUNTS counts;
    // With no font, every byte is its own one-byte code with empty text, and neither the mapped
    // nor the unmapped count moves.
    EXPECT_EQ(MapAll(nullptr, cmaps, "ab", counts), (std::vector<CODE>{{'a', 1, u""}, {'b', 1, u""}}));
    EXPECT_EQ(counts.Mapped + counts.Unmapped, 0);
    PDF_MAPPED_CODE m;
    // Position 2 is the end of "ab", so no code is left to map.
    EXPECT_FALSE(MapCode(nullptr, cmaps, "ab", 2, counts, m));
}

// The rows pin the result written to props[missingToUnicode]. Unmapped is a share of all codes: 15
// of 100 gives 15, 10 of 100 gives 0, and 1 of 8 is 12.5, rounded up to 13. Other is a share of
// Mapped: 21 of 100 gives 21, and 20 gives 0. The rows with Cyrillic at 0 give 100, and so does
// the row with no text at all.
TEST(UnicodeCoverage, DecidesFromTheCounts) {
    const struct {
        const char* name;
        COUNTS counts;
        int32_t expected;
    } cases[] = {
        {"no text at all", {0, 0, 0, 0}, 100},
        {"all Latin letters, no Cyrillic", {100, 0, 0, 0}, 100},
        {"15 of 100 codes unmapped", {85, 15, 60, 0}, 15},
        {"10 of 100 unmapped is not yet a remark", {90, 10, 90, 0}, 0},
        {"an unmapped share rounded half up", {7, 1, 8, 0}, 13},
        {"other characters above a fifth", {100, 0, 79, 21}, 21},
        {"other characters at a fifth exactly", {100, 0, 80, 20}, 0},
        {"only other characters", {100, 0, 0, 5}, 100},
        {"Russian text", {1000, 3, 700, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DOC_PROPS props;
        PDF_UNICODE_COUNTS counts;
        counts.Mapped = c.counts.mapped;
        counts.Unmapped = c.counts.unmapped;
        counts.Cyrillic = c.counts.cyrillic;
        counts.Other = c.counts.other;
        UnicodeCoverage(counts, props);
        EXPECT_EQ(props[missingToUnicode], c.expected);
    }
}

TEST(UnicodeCoverage, FromShownText) {
    // 100 codes in a font whose CMap maps 85 of them to Russian letters.
    FontDocument f({"<< /Subtype /TrueType /BaseFont /X /FirstChar 0 /Widths [] /ToUnicode 4 0 R >>",
                    CMapStream("1 beginbfrange <00> <54> <0410> endbfrange")});
    const TPdfFont& font = f.load();
    QByteArray shown;
    // Codes 0 to 84 lie in the CMap range <00>..<54> and map to Russian letters. The 15 codes 0x80
    // to 0x8E lie outside it and get no text from the standard encoding either, so 15 of 100 are
    // unmapped and the result is 15.
    for (int code = 0; code < 100; ++code)
        shown += char(code < 85 ? code : 0x80 + (code - 85)); // 0x80.. have no glyph in the standard encoding
    PDF_UNICODE_COUNTS counts;
    MapAll(&font, f.cmaps, shown, counts);
    DOC_PROPS props;
    UnicodeCoverage(counts, props);
    EXPECT_EQ(props[missingToUnicode], 15);
}

} // namespace
} // namespace norvelk::pdf
