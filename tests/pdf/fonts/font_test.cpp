// Loading fonts from their dictionaries: the kinds of font, where their widths come from, how the
// descendant of a Type0 font is written, the problems that fail the load, and the bounds.
#include "font_fixture.h"

#include "pdf/fonts/value_reader.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace norvelk::pdf {
namespace {

using testing::CMapStream;
using testing::FontDocument;

// A character code and the width FontWidth is expected to give for it.
struct WIDTH {
    uint32_t code;
    int32_t width;
};

// Each case builds a document whose object 3 is the font, loads it as "F3" through FontDocument,
// and checks the fields the loader fills in. Codes outside the font's own widths fall back to a
// default: MissingWidth, DW, or 1000 when neither is given.
TEST(LoadFont, ReadsEachKindOfFont) {
    const struct {
        const char* name;
        std::vector<QByteArray> objects; // object 3 is the font
        int32_t fontType;
        int32_t encoding;
        int32_t firstChar;
        QByteArray baseFont;
        std::vector<WIDTH> widths;
        // Only the cases that set a box have FontBBox compared; the others leave it unchecked.
        std::optional<std::array<float, 4>> box = std::nullopt;
        // Cases that leave minWidth out expect 200. The Type0 case expects 7, the smallest width
        // its W array gives.
        uint16_t minWidth = 200;
    } cases[] = {
        {"TrueType with Widths from FirstChar and a descriptor",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+TimesNewRomanPSMT /FirstChar 32 /LastChar 35 "
          "/Widths [250 333 408.5 500] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
          "<< /Type /FontDescriptor /FontName /ABCDEF+Times#20New /MissingWidth 777 /FontBBox [-568 -216 "
          "2046 693] >>"},
         kFontTrueType,
         kWinAnsiEncoding,
         32,
         "ABCDEF+Times#20New",
         {{32, 250}, {34, 409}, {35, 500}, {31, 777}, {36, 777}, {0xE9, 777}},
         std::array<float, 4>{-568, -216, 2046, 693},
         200},
        {"Helvetica without Widths takes the built-in metrics",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         kFontType1,
         kStandardEncoding,
         0,
         "Helvetica",
         {{32, 278}, {0xE9, 778}, {0, 1000}, {300, 1000}}},
        // The built-in metrics follow the standard encoding, where 0xE9 is Ø; in WinAnsi it is é.
        {"Helvetica in WinAnsi takes the widths of WinAnsi's glyphs",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
         kFontType1,
         kWinAnsiEncoding,
         0,
         "Helvetica",
         {{32, 278}, {0xE9, 556}, {0x41, 667}}},
        {"Times-Roman with Differences takes the named glyphs' widths",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding 4 0 R >>",
          "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [ 65 /space /period ] >>"},
         kFontType1,
         kWinAnsiEncoding,
         0,
         "Times-Roman",
         {{65, 250}, {66, 250}, {67, 667}}},
        {"Type0 with DescendantFonts [ 4 0 R ] and W of both forms",
         {"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Arial /Encoding /Identity-H /DescendantFonts [ 4 "
          "0 R ] >>",
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Arial /DW 600 "
          "/W [ 3 [ 250 300 ] 10 20 500 100 [ 7 ] ] /FontDescriptor 5 0 R >>",
          "<< /Type /FontDescriptor /FontBBox 6 0 R >>", "[ 0 -200 1000 800 ]"},
         kFontType0,
         kStandardEncoding,
         -1,
         "ABCDEF+Arial",
         {{3, 250}, {4, 300}, {5, 600}, {10, 500}, {20, 500}, {21, 600}, {100, 7}, {101, 600}},
         std::array<float, 4>{0, -200, 1000, 800},
         7},
        {"DescendantFonts as an inline dictionary",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [<< /Subtype /CIDFontType0 /W [1 [500]] >>] >>"},
         kFontType0,
         kStandardEncoding,
         -1,
         "X",
         {{1, 500}, {2, 1000}}},
        {"DescendantFonts as a reference to an array",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts 4 0 R >>", "[5 0 R]",
          "<< /Subtype /CIDFontType2 /W [1 [400]] >>"},
         kFontType0,
         kStandardEncoding,
         -1,
         "X",
         {{1, 400}}},
        {"DescendantFonts as a reference to the descendant",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts 4 0 R >>",
          "<< /Subtype /CIDFontType2 /W [1 [410]] >>"},
         kFontType0,
         kStandardEncoding,
         -1,
         "X",
         {{1, 410}}},
        {"an inner W array given by reference",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [4 0 R] >>",
          "<< /Subtype /CIDFontType2 /W [ 1 5 0 R 9 5 0 R ] >>", "[ 610 620 ]"},
         kFontType0,
         kStandardEncoding,
         -1,
         "X",
         {{1, 610}, {2, 620}, {3, 1000}, {9, 610}, {10, 620}}},
        {"widths past code 65534 are not kept",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [4 0 R] >>",
          "<< /Subtype /CIDFontType2 /W [ 0 4294967295 500 65533 [ 100 200 300 ] ] >>"},
         kFontType0,
         kStandardEncoding,
         -1,
         "X",
         {{0, 500}, {65533, 100}, {65534, 200}, {65535, 1000}},
         std::nullopt,
         100},
        {"Type3 with its matrix and an inline encoding dictionary",
         {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] /FirstChar "
          "65 "
          "/Widths [50 -3] /Encoding << /Type /Encoding /Differences [65 /A] >> /CharProcs << >> >>"},
         kFontType3,
         kStandardEncoding,
         65,
         "",
         {{65, 50}, {66, 0}},
         std::array<float, 4>{0, 0, 100, 100},
         50},
        {"a font that is its own descendant and encoding",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [3 0 R] /Encoding 3 0 R >>"},
         kFontType0,
         kStandardEncoding,
         -1,
         "X",
         {{1, 1000}}},
        {"a descriptor that does not load is passed over",
         {"<< /Subtype /TrueType /BaseFont /Y /FontDescriptor 99 0 R /FirstChar 0 /Widths 4 0 R >>",
          "[ 300 ]"},
         kFontTrueType,
         kStandardEncoding,
         0,
         "Y",
         {{0, 300}, {1, 1000}}},
    };
    // In the TrueType case, FirstChar 32 and Widths [250 333 408.5 500] give code 34 the width 409
    // (408.5 rounded). Codes 31, 36 and 0xE9 lie outside 32..35 and take the descriptor's
    // MissingWidth of 777.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor also expects the document itself to parse, so a case fails early if its
        // objects break the file's frame.
        FontDocument f(c.objects);
        // The default number is kFirstObject, so each case's first object is the font that is
        // loaded.
        const TPdfFont& font = f.load();
        EXPECT_EQ(font.FontType, c.fontType);
        EXPECT_EQ(font.Encoding, c.encoding);
        EXPECT_EQ(font.FirstChar, c.firstChar);
        EXPECT_EQ(font.BaseFont, c.baseFont);
        EXPECT_EQ(font.MinWidth, c.minWidth);
        // In the Type0 case, W [3 [250 300] 10 20 500 100 [7]] gives 3→250, 4→300, 10..20→500 and
        // 100→7. Codes 5, 21 and 101 take DW 600.
        for (const WIDTH& w : c.widths)
            EXPECT_EQ(FontWidth(font, w.code), w.width) << "code " << w.code;
        // The box can come through a descriptor whose FontBBox is itself a reference, as in the
        // Type0 case (descriptor object 5, array object 6).
        if (c.box) {
            EXPECT_EQ((std::array<float, 4>{font.FontBBox[0], font.FontBBox[1], font.FontBBox[2],
                                            font.FontBBox[3]}),
                      *c.box);
        }
        // The owned table is cut to the codes it holds.
        if (!font.OwnedWidths.empty()) {
            // In the case with codes past 65534, the table holds codes 0..65534, so its size is
            // 65535. The width 300 meant for code 65535 is dropped, and code 65535 falls back to
            // 1000.
            EXPECT_EQ(font.OwnedWidths.size(), size_t(font.MaxCode) + 1);
        }
    }
}

// FontMatrix entries are read as a, b, c, d, e, f: a is 0.01, d is 0.02 and f is the second
// translation number, 2.
TEST(LoadFont, Type3MatrixAndDifferences) {
    FontDocument f({"<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.02 1 2] /FirstChar 0 /Widths [] "
                    "/Encoding << /Differences [65 /afii10017 /notaglyph 300 /A] >> >>"});
    const TPdfFont& font = f.load();
    EXPECT_FLOAT_EQ(font.FontMatrix.a(), 0.01f);
    EXPECT_FLOAT_EQ(font.FontMatrix.d(), 0.02f);
    EXPECT_FLOAT_EQ(font.FontMatrix.f(), 2.0f);
    // Differences start at 65. Each following name takes the next code, so /afii10017 is code 65
    // and /notaglyph is code 66.
    ASSERT_TRUE(font.Differences);
    // The glyph list maps afii10017 to U+0410, the Cyrillic capital A.
    EXPECT_EQ((*font.Differences)[65], u"А");
    // A name the glyph list does not hold leaves its code with no text.
    EXPECT_TRUE((*font.Differences)[66].empty());
}

// Every case must fail the whole load with LocationError rather than give a partly filled font.
TEST(LoadFont, FailsOnStructuralProblems) {
    const struct {
        const char* name;
        std::vector<QByteArray> objects;
    } cases[] = {
        {"no Subtype", {"<< /Type /Font /BaseFont /Helvetica >>"}},
        {"an unknown Subtype", {"<< /Subtype /OpenType /BaseFont /Helvetica >>"}},
        {"a FontBBox of three numbers", {"<< /Subtype /Type1 /BaseFont /Helvetica /FontBBox [0 0 1000] >>"}},
        {"a FontMatrix of five numbers",
         {"<< /Subtype /Type3 /FontMatrix [1 0 0 1 0] /FirstChar 0 /Widths [] >>"}},
        {"a descendant's box that is no array",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [4 0 R] >>",
          "<< /Subtype /CIDFontType2 /FontDescriptor << /FontBBox /None >> >>"}},
        {"a ToUnicode stream the file does not hold",
         {"<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 99 0 R >>"}},
        {"a ToUnicode CMap that is malformed",
         {"<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>",
          CMapStream("1 beginbfchar <01> /A endbfchar")}},
        {"a simple font with no widths and no BaseFont", {"<< /Subtype /TrueType >>"}},
        {"DescendantFonts empty", {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [] >>"}},
        {"DescendantFonts that do not load",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [ 99 0 R ] >>"}},
        {"a descendant that is no dictionary",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts 4 0 R >>", "42"}},
        {"a font that is no dictionary", {"(Helvetica)"}},
        {"W ranges over the whole code space again and again",
         {"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [4 0 R] >>",
          "<< /Subtype /CIDFontType2 /W [ " + QByteArray("0 65534 500 ").repeated(20) + "] >>"}},
    };
    // Among the failures are a descriptor box that is a name rather than an array, and a W array
    // that covers codes 0..65534 twenty times over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FontDocument f(c.objects);
        // load() calls FontAt on the result of FindFont, so the throw may come from LoadFont
        // itself or from that lookup. Either way the expectation holds.
        EXPECT_THROW(f.load(), LocationError);
        // A font that fails to load is not added to the list.
        EXPECT_EQ(f.fonts.count(), 0);
    }
}

// The W array holds a single group of a million widths that starts at code 0.
TEST(LoadFont, WArrayOfAMillionEntries) {
    // One group of a million widths: those past code 65534 are not kept, and the reading stops there.
    QByteArray w = "<< /Subtype /CIDFontType2 /W [ 0 [";
    // Building the array appends "5 " a million times.
    for (int i = 0; i < 1000000; ++i)
        w += "5 ";
    w += "] ] >>";
    FontDocument f({"<< /Subtype /Type0 /BaseFont /X /DescendantFonts [4 0 R] >>", w});
    const TPdfFont& font = f.load();
    // Code 65534 is the last one kept, so it still has the group's width of 5.
    EXPECT_EQ(FontWidth(font, 65534), 5);
    // Code 65535 is not kept and falls back to the default of 1000.
    EXPECT_EQ(FontWidth(font, 65535), 1000);
    // MaxCode stops at 65534 even though the group goes on far past it.
    EXPECT_EQ(font.MaxCode, 65534);
}

// The objects are numbered from kFirstObject, as the trailing comments show. Both fonts point
// their ToUnicode entry at the same CMap stream, object 5.
TEST(LoadFonts, ReadsTheFontDictionaryOfResources) {
    const std::vector<QByteArray> objects = {
        "<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>", // 3
        "<< /Subtype /Type1 /BaseFont /Courier /ToUnicode 5 0 R >>",   // 4
        CMapStream("1 beginbfchar <01> <0061> endbfchar"),             // 5
        "<< /Font 7 0 R /ProcSet [/PDF /Text] >>",                     // 6
        "<< /F9 3 0 R >>",                                             // 7
    };
    {
        // The second /F1 entry is not loaded: two fonts result, and F1 stays the Helvetica of the
        // first entry.
        SCOPED_TRACE("inline, a name given twice, a CMap shared");
        FontDocument f(objects);
        LoadFonts(f.fonts, f.cmaps, "<< /Font << /F1 3 0 R /F2 4 0 R /F1 4 0 R >> >>");
        ASSERT_EQ(f.fonts.count(), 2);
        EXPECT_EQ(FontAt(f.fonts, FindFont(f.fonts, "F1")).BaseFont, "Helvetica");
        EXPECT_EQ(FontAt(f.fonts, FindFont(f.fonts, "F2")).BaseFont, "Courier");
        // Both fonts refer to object 5, which is parsed once. Both then carry index 0 into the
        // CMap list.
        EXPECT_EQ(f.cmaps.count(), 1);
        EXPECT_EQ(FontAt(f.fonts, 0).ToUnicodeIndex, 0);
        EXPECT_EQ(FontAt(f.fonts, 1).ToUnicodeIndex, 0);
        EXPECT_EQ(FindFont(f.fonts, "F3"), -1);
        // FontAt checks its index: 2 is past the two fonts and -1 is before the first, so both
        // throw.
        EXPECT_THROW(FontAt(f.fonts, 2), LocationError);
        EXPECT_THROW(FontAt(f.fonts, -1), LocationError);
    }
    {
        SCOPED_TRACE("resources and their font dictionary by reference");
        FontDocument f(objects);
        // The resources are object 6 and their /Font entry is a reference to object 7. The one
        // font found there is named F9.
        LoadFonts(f.fonts, f.cmaps, "6 0 R");
        ASSERT_EQ(f.fonts.count(), 1);
        EXPECT_EQ(f.fonts.Items[0]->ResourceName, "F9");
    }
    {
        SCOPED_TRACE("no fonts");
        FontDocument f(objects);
        // Resources with no /Font key, or with /Font null, add no fonts and do not throw.
        LoadFonts(f.fonts, f.cmaps, "<< /ProcSet [/PDF] >>");
        LoadFonts(f.fonts, f.cmaps, "<< /Font null >>");
        EXPECT_EQ(f.fonts.count(), 0);
    }
    {
        SCOPED_TRACE("a font dictionary in place, with its CMap by reference, and a null entry");
        FontDocument f(objects);
        // The same list holds a font written in place, a null entry and a font given by reference.
        LoadFonts(f.fonts, f.cmaps,
                  "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Courier /ToUnicode 5 0 R >> /F2 null"
                  " /F3 3 0 R >> >>");
        ASSERT_EQ(f.fonts.count(), 2);
        const TPdfFont& inPlace = FontAt(f.fonts, FindFont(f.fonts, "F1"));
        EXPECT_EQ(inPlace.BaseFont, "Courier");
        // A font written in place has no object number, so Number is 0.
        EXPECT_EQ(inPlace.Number, 0);
        // Courier has no Widths entry here, so the width comes from the built-in metrics, which
        // are monospaced at 600.
        EXPECT_EQ(FontWidth(inPlace, 'a'), 600);
        EXPECT_EQ(inPlace.ToUnicodeIndex, 0);
        // The null entry is skipped and adds no font.
        EXPECT_EQ(FindFont(f.fonts, "F2"), -1);
        EXPECT_EQ(FontAt(f.fonts, FindFont(f.fonts, "F3")).Number, 3);
    }
    {
        SCOPED_TRACE("names compared with their escapes resolved");
        FontDocument f(objects);
        // Escapes in names are decoded: #7E gives '~' and #23 gives '#'. The fonts are therefore
        // found as F~1 and F#2.
        LoadFonts(f.fonts, f.cmaps, "<< /Font << /F#7E1 3 0 R /F#232 4 0 R >> >>");
        EXPECT_EQ(FindFont(f.fonts, "F~1"), 0);
        EXPECT_EQ(FindFont(f.fonts, "F#2"), 1);
        const struct {
            const char* written;
            const char* decoded;
        } names[] = {{"A#20B", "A B"}, {"#7e#7E", "~~"}, {"A#2", "A#2"},    {"A#GG", "A#GG"},
                     {"A#00", "A#00"}, {"#", "#"},       {"Plain", "Plain"}};
        // An escape that is cut short ("#", "A#2"), is not hex ("A#GG"), or encodes a zero byte
        // ("A#00") is kept as written.
        for (const auto& n : names)
            EXPECT_EQ(DecodeName(n.written), n.decoded) << n.written;
    }
    // Each entry is malformed: a value that is a number, a name or an array; an in-place
    // dictionary with no Subtype; a key that is not a name; or a key with no value. Each must
    // throw LocationError.
    for (const char* entry :
         {"/F1 12", "/F1 /Helvetica", "/F1 [3 0 R]", "/F1 << /BaseFont /Helvetica >>", "12 3 0 R", "/F1"}) {
        SCOPED_TRACE(entry);
        FontDocument f(objects);
        EXPECT_THROW(LoadFonts(f.fonts, f.cmaps, "<< /Font << " + QByteArray(entry) + " >> >>"),
                     LocationError);
    }
    {
        // The dictionary has kMaxFontsPerList + 1 entries, all pointing at object 3.
        SCOPED_TRACE("more fonts than a list holds");
        QByteArray many = "<< /Font << ";
        for (int i = 0; i <= kMaxFontsPerList; ++i)
            many += "/F" + QByteArray::number(i) + " 3 0 R ";
        many += ">> >>";
        FontDocument f(objects);
        // The entry past the limit throws, but the fonts already loaded stay in the list.
        EXPECT_THROW(LoadFonts(f.fonts, f.cmaps, many), LocationError);
        EXPECT_EQ(f.fonts.count(), kMaxFontsPerList);
    }
}

} // namespace
} // namespace norvelk::pdf
