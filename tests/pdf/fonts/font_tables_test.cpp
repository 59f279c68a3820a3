// The built-in font tables: the glyph list, the five encodings and the widths of
// the standard fonts. The two encodings that have a code page of their own are
// compared with Qt's (ICU's) codecs for every code; the rest is checked against
// the values the PDF standard and the published core-font metrics give.
#include "pdf/fonts/font_tables.h"

#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace norvelk::pdf {
namespace {

std::u16string Units(std::u16string_view text) {
    return std::u16string(text);
}

// ---------------------------------------------------------------- glyph list

TEST(GlyphToUnicode, KnownNames) {
    // The first and last names of each result-length table guard the ends of the
    // binary searches.
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"A", u"A"},
        {"a", u"a"},
        {"zukatakana", u"\u30BA"},
        {"Euro", u"\u20AC"},
        {"quoteright", u"\u2019"},
        {"fi", u"\uFB01"},
        // Cyrillic glyph names as older Russian fonts and converters write them.
        {"afii10017", u"\u0410"},
        {"afii10097", u"\u044F"},
        {"afii10023", u"\u0401"},
        {"afii10071", u"\u0451"},
        {"dalethatafpatah", u"\u05D3\u05B2"},
        {"tchehmeeminitialarabic", u"\uFB7C\uFEE4"},
        {"lamedholamdagesh", u"\u05DC\u05B9\u05BC"},
        {"lammeemkhahinitialarabic", u"\uFEDF\uFEE4\uFEA8"},
        {"rehyehaleflamarabic", u"\u0631\uFEF3\uFE8E\u0644"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Units(GlyphToUnicode(c.name)), c.text) << c.name;
}

TEST(GlyphToUnicode, UnknownNamesGiveNothing) {
    const QByteArrayView cases[] = {
        "",
        "uni0041", // code-point names are not decoded
        "u0041",
        "uni04100411",
        "a1",      // a ZapfDingbats name, not in the glyph list
        "Aacut",   // a prefix of a name
        "Aacutee", // a name with more after it
        "AACUTE",  // the comparison keeps case
        "zzzzzz",  // after the last name
        "0",       // before the first name
        QByteArrayView("A\0", 2),
        ".notdef",
    };
    for (QByteArrayView name : cases)
        EXPECT_TRUE(GlyphToUnicode(name).empty()) << name.toByteArray().toStdString();
}

// ----------------------------------------------------------------- encodings

// The table's text for a code: the glyph list's Unicode of the encoding's glyph.
std::u16string EncodedText(uint32_t code, int32_t encoding) {
    const std::string_view glyph = EncodingGlyph(code, encoding);
    return Units(GlyphToUnicode(QByteArrayView(glyph.data(), qsizetype(glyph.size()))));
}

struct Deviation {
    std::u16string text; // what the table gives instead of the codec's character
    const char* why;
};

// Every code of an encoding against a code page: codes below 040 are control
// characters that no glyph stands for; the other codes give the codec's character
// unless `deviations` says otherwise.
void CompareWithCodec(int32_t encoding, const char* codec, const std::map<int, Deviation>& deviations) {
    for (int code = 0; code < 256; ++code) {
        const std::u16string actual = EncodedText(code, encoding);
        SCOPED_TRACE(testing::Message() << codec << " code 0x" << std::hex << code);
        if (const auto it = deviations.find(code); it != deviations.end()) {
            EXPECT_EQ(actual, it->second.text) << it->second.why;
        } else if (code < 0x20) {
            EXPECT_TRUE(actual.empty());
        } else {
            QStringDecoder decoder(codec);
            ASSERT_TRUE(decoder.isValid());
            const char byte = char(code);
            const QString expected = decoder.decode(QByteArrayView(&byte, 1));
            EXPECT_EQ(actual, expected.toStdU16String());
        }
    }
}

TEST(EncodingGlyph, WinAnsiIsCodePage1252) {
    const char* unused = "an unused code above 040 shows the bullet";
    CompareWithCodec(kWinAnsiEncoding, "windows-1252",
                     {
                         {0x7F, {u"\u2022", unused}},
                         {0x81, {u"\u2022", unused}},
                         {0x8D, {u"\u2022", unused}},
                         {0x8F, {u"\u2022", unused}},
                         {0x90, {u"\u2022", unused}},
                         {0x9D, {u"\u2022", unused}},
                         {0xA0, {u" ", "the no-break space is drawn with the space glyph"}},
                         {0xAD, {u"-", "the soft hyphen is drawn with the hyphen glyph"}},
                     });
}

TEST(EncodingGlyph, MacRomanIsMacOsRomanWithoutTheAppleAdditions) {
    const char* apple = "Mac OS Roman adds this character; the PDF encoding has no glyph for it";
    std::map<int, Deviation> deviations = {
        {0x7F, {u"", "DEL is a control character"}},
        {0xCA, {u" ", "the no-break space is drawn with the space glyph"}},
        {0xDB, {u"\u00A4", "the PDF encoding keeps the currency sign where Mac OS has put the euro"}},
    };
    for (int code :
         {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xD7, 0xF0})
        deviations[code] = {u"", apple};
    CompareWithCodec(kMacRomanEncoding, "macintosh", deviations);
}

TEST(EncodingGlyph, StandardPdfDocAndMacExpertCodes) {
    const struct {
        int32_t encoding;
        uint32_t code;
        std::string_view glyph; // empty for none
    } cases[] = {
        {kStandardEncoding, 0x20, "space"},
        {kStandardEncoding, 0x27, "quoteright"},
        {kStandardEncoding, 0x60, "quoteleft"},
        {kStandardEncoding, 0xA4, "fraction"},
        {kStandardEncoding, 0xA9, "quotesingle"},
        {kStandardEncoding, 0xE1, "AE"},
        {kStandardEncoding, 0xFB, "germandbls"},
        {kStandardEncoding, 0x80, ""},
        {kStandardEncoding, 0xC0, ""},
        {kStandardEncoding, 0x7F, ""},
        {kPdfDocEncoding, 0x18, "breve"},
        {kPdfDocEncoding, 0x1F, "tilde"},
        {kPdfDocEncoding, 0x27, "quotesingle"},
        {kPdfDocEncoding, 0x80, "bullet"},
        {kPdfDocEncoding, 0x8A, "minus"},
        {kPdfDocEncoding, 0x9E, "zcaron"},
        {kPdfDocEncoding, 0x9F, ""},
        {kPdfDocEncoding, 0xA0, "Euro"},
        {kPdfDocEncoding, 0xAD, ""},
        {kPdfDocEncoding, 0x7F, ""},
        {kPdfDocEncoding, 0x0A, ""},
        {kPdfDocEncoding, 0xFF, "ydieresis"},
        {kMacExpertEncoding, 0x20, "space"},
        {kMacExpertEncoding, 0x23, "centoldstyle"},
        {kMacExpertEncoding, 0x24, "dollaroldstyle"},
        {kMacExpertEncoding, 0x56, "ff"},
        {kMacExpertEncoding, 0x61, "Asmall"},
        {kMacExpertEncoding, 0xBE, "AEsmall"},
        {kMacExpertEncoding, 0xFA, "Dotaccentsmall"},
        {kMacExpertEncoding, 0xFB, "Ringsmall"},
        {kMacExpertEncoding, 0x41, ""},
        {kMacExpertEncoding, 0xFF, ""},
        {kWinAnsiEncoding, 0x80, "Euro"},
        {kMacRomanEncoding, 0xDB, "currency"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingGlyph(c.code, c.encoding), c.glyph)
            << "encoding " << c.encoding << " code 0x" << std::hex << c.code;
}

TEST(EncodingGlyph, CodesAndEncodingsOutOfRangeGiveNothing) {
    for (int32_t encoding = kStandardEncoding; encoding < kEncodingCount; ++encoding) {
        for (uint32_t code : {0x100u, 0x141u, 0xFFFFu, 0xFFFFFFFFu})
            EXPECT_TRUE(EncodingGlyph(code, encoding).empty()) << encoding << " " << code;
        EXPECT_TRUE(EncodingGlyph(0, encoding).empty()) << encoding;
    }
    for (int32_t encoding : {-1, kEncodingCount, 1000})
        EXPECT_TRUE(EncodingGlyph(0x41, encoding).empty()) << encoding;
}

TEST(EncodingGlyph, EveryGlyphOfEveryEncodingIsInTheGlyphList) {
    for (int32_t encoding = kStandardEncoding; encoding < kEncodingCount; ++encoding) {
        for (uint32_t code = 0; code < 256; ++code) {
            const std::string_view glyph = EncodingGlyph(code, encoding);
            if (!glyph.empty()) {
                EXPECT_FALSE(EncodedText(code, encoding).empty()) << glyph;
            }
        }
    }
}

// ------------------------------------------------------------ standard fonts

const char* const kStandardFonts[] = {
    "Courier",          "Courier-Bold",          "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
    "Helvetica-Bold",   "Helvetica-BoldOblique", "Helvetica-Oblique",   "Symbol",          "Times-Bold",
    "Times-BoldItalic", "Times-Italic",          "Times-Roman",         "ZapfDingbats",
};
static_assert(std::size(kStandardFonts) == kStandardFontCount);

TEST(StandardFonts, IndexIsTheFontsPlaceInTheList) {
    for (int32_t i = 0; i < kStandardFontCount; ++i)
        EXPECT_EQ(StandardFontIndex(kStandardFonts[i]), i) << kStandardFonts[i];
    // Only the exact name counts; a subset prefix, a style suffix, another case or a
    // lookalike family is an ordinary font for the loader.
    const QByteArrayView others[] = {
        "",
        "helvetica",
        "HELVETICA",
        "Helvetica ",
        " Helvetica",
        "Helvetica,Bold",
        "ABCDEF+Helvetica",
        "Arial",
        "ArialMT",
        "Times",
        "TimesNewRoman",
        "Times-Roman-Bold",
        "Courier-New",
        QByteArrayView("Symbol\0", 7),
    };
    for (QByteArrayView name : others)
        EXPECT_EQ(StandardFontIndex(name), -1) << name.toByteArray().toStdString();
}

TEST(StandardFonts, WidthsOfTheCoreFontMetrics) {
    // Values of the published core-font metrics; the URW faces agree with them.
    const struct {
        const char* font;
        int code;
        uint16_t width;
    } cases[] = {
        {"Helvetica", 32, 278},    {"Helvetica", 65, 667},      {"Helvetica", 97, 556},
        {"Helvetica", 0x27, 222},  {"Helvetica-Bold", 65, 722}, {"Helvetica-Bold", 33, 333},
        {"Times-Roman", 32, 250},  {"Times-Roman", 97, 444},    {"Times-Roman", 65, 722},
        {"Times-Bold", 97, 500},   {"Times-Italic", 97, 500},   {"Times-BoldItalic", 65, 667},
        {"Symbol", 32, 250},       {"Symbol", 97, 631},         {"Symbol", 65, 722},
        {"ZapfDingbats", 32, 278}, {"ZapfDingbats", 33, 974},
    };
    for (const auto& c : cases) {
        const uint16_t* widths = StandardFontWidths(StandardFontIndex(c.font));
        ASSERT_NE(widths, nullptr) << c.font;
        EXPECT_EQ(widths[c.code], c.width) << c.font << " code " << c.code;
    }
}

TEST(StandardFonts, CourierIsMonospaced) {
    for (const char* font : {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique"}) {
        const uint16_t* widths = StandardFontWidths(StandardFontIndex(font));
        ASSERT_NE(widths, nullptr) << font;
        for (int code = 1; code < 256; ++code) {
            if (!EncodingGlyph(code, kStandardEncoding).empty()) {
                EXPECT_EQ(widths[code], 600) << font << " code " << code;
            }
        }
    }
}

TEST(StandardFonts, TextFontsHaveAWidthExactlyWhereStandardEncodingHasAGlyph) {
    for (int32_t i = 0; i < kStandardFontCount; ++i) {
        const uint16_t* widths = StandardFontWidths(i);
        ASSERT_NE(widths, nullptr) << i;
        EXPECT_EQ(widths[0], kNoWidth) << kStandardFonts[i];
        if (i == StandardFontIndex("Symbol") || i == StandardFontIndex("ZapfDingbats"))
            continue;
        for (int code = 1; code < 256; ++code) {
            const bool glyph = !EncodingGlyph(code, kStandardEncoding).empty();
            EXPECT_EQ(widths[code] != 0, glyph) << kStandardFonts[i] << " code " << code;
            EXPECT_LT(widths[code], kNoWidthAlt) << kStandardFonts[i] << " code " << code;
        }
    }
}

TEST(StandardFonts, SymbolicFontsUseTheirOwnCodes) {
    const uint16_t* symbol = StandardFontWidths(StandardFontIndex("Symbol"));
    const uint16_t* dingbats = StandardFontWidths(StandardFontIndex("ZapfDingbats"));
    ASSERT_NE(symbol, nullptr);
    ASSERT_NE(dingbats, nullptr);
    const struct {
        const uint16_t* widths;
        int first, last; // codes the built-in encoding leaves without a glyph
    } empty[] = {
        {symbol, 1, 0x1F},      {symbol, 0x7F, 0x9F},   {symbol, 0xF0, 0xF0},
        {symbol, 0xFF, 0xFF},   {dingbats, 1, 0x1F},    {dingbats, 0x7F, 0x7F},
        {dingbats, 0x8E, 0xA0}, {dingbats, 0xF0, 0xF0}, {dingbats, 0xFF, 0xFF},
    };
    for (const auto& range : empty) {
        for (int code = range.first; code <= range.last; ++code)
            EXPECT_EQ(range.widths[code], 0)
                << (range.widths == symbol ? "Symbol" : "ZapfDingbats") << " code " << code;
    }
    // Codes where StandardEncoding has no glyph but the symbolic fonts do.
    EXPECT_EQ(symbol[0xA0], 750);   // Euro
    EXPECT_EQ(symbol[0xA3], 549);   // lessequal
    EXPECT_EQ(dingbats[0x80], 390); // a89
    EXPECT_EQ(dingbats[0xA1], 732); // a101
}

TEST(StandardFonts, IndicesOutsideTheListHaveNoWidths) {
    for (int32_t index : {-1, kStandardFontCount, 1000}) {
        EXPECT_EQ(StandardFontWidths(index), nullptr) << index;
        EXPECT_EQ(StandardGlyphWidth(index, "space"), kNoWidth) << index;
    }
}

TEST(StandardFonts, WidthsByGlyphName) {
    const struct {
        const char* font;
        QByteArrayView glyph;
        uint16_t width; // kNoWidth: the font has no such glyph
    } cases[] = {
        // Glyphs that WinAnsi puts where StandardEncoding has others (0xE9, 0x27, 0x60).
        {"Helvetica", "eacute", 556},       {"Helvetica", "Oslash", 778},
        {"Helvetica", "quotesingle", 191},  {"Helvetica", "grave", 333},
        {"Times-Roman", "eacute", 444},     {"Times-Roman", "quotesingle", 180},
        {"Courier-Bold", "eacute", 600},    {"Symbol", "alpha", 631},
        {"ZapfDingbats", "a1", 974},        {"Helvetica", "a1", kNoWidth},
        {"Symbol", "eacute", kNoWidth},     {"Helvetica", "", kNoWidth},
        {"Helvetica", "Eacute ", kNoWidth}, {"Helvetica", ".notdef", kNoWidth},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StandardGlyphWidth(StandardFontIndex(c.font), c.glyph), c.width)
            << c.font << " " << c.glyph.toByteArray().toStdString();
    }
}

TEST(StandardFonts, TextFontsMeasureEveryGlyphOfTheLatinEncodings) {
    for (int32_t i = 0; i < kStandardFontCount; ++i) {
        if (i == StandardFontIndex("Symbol") || i == StandardFontIndex("ZapfDingbats"))
            continue;
        const uint16_t* widths = StandardFontWidths(i);
        ASSERT_NE(widths, nullptr) << i;
        for (int32_t encoding : {kStandardEncoding, kMacRomanEncoding, kWinAnsiEncoding, kPdfDocEncoding}) {
            for (uint32_t code = 1; code < 256; ++code) {
                const std::string_view glyph = EncodingGlyph(code, encoding);
                if (glyph.empty())
                    continue;
                const uint16_t width =
                    StandardGlyphWidth(i, QByteArrayView(glyph.data(), qsizetype(glyph.size())));
                EXPECT_NE(width, kNoWidth) << kStandardFonts[i] << " " << glyph;
                // Both views of the font give one width for the glyphs of its own encoding.
                if (encoding == kStandardEncoding) {
                    EXPECT_EQ(width, widths[code]) << kStandardFonts[i] << " " << glyph;
                }
            }
        }
    }
}

} // namespace
} // namespace norvelk::pdf
