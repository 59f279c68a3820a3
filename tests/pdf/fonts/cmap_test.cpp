// ToUnicode CMaps: the blocks that map codes, the entries that are refused, and the bounds that keep
// a hostile CMap from running for minutes or filling memory.
#include "font_fixture.h"

#include "records/errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace norvelk::pdf {
namespace {

using testing::CMapStream;
using testing::FontDocument;

// Returns nullopt when CMapLookup finds nothing. The length is part of the code, so 0x41 as one
// byte and 0x41 as two bytes are different codes.
std::optional<std::u16string> Lookup(const TPdfCMap& cmap, uint32_t code, int length) {
    PDF_CODE_TEXT text;
    if (!CMapLookup(cmap, code, length, text))
        return std::nullopt;
    return std::u16string(text.view());
}

struct LOOKUP {
    uint32_t code;
    int length;
    std::optional<std::u16string> text; // nullopt: not mapped
};

// Each case parses a fresh CMap and then checks its lookups. For example, with bfrange <0001>
// <000A> <0410>, code 1 gives U+0410 and code 10 gives U+0410 + 9 = Й. When a destination array
// runs out, its last string keeps rising by one in its last unit: "ff" gives "fg" and then "fh". A
// surrogate pair is raised in its low unit, so D835 DC00 becomes D835 DC01. In <FE> <0101>, FE and
// FF are one-byte codes while 100 and 101 are two-byte codes, and all four follow on from A.
TEST(CMap, MapsCodesOfBothBlocks) {
    const struct {
        const char* name;
        const char* text;
        std::vector<LOOKUP> lookups;
    } cases[] = {
        {"bfchar with one- and two-byte codes",
         "2 beginbfchar <41> <0042> <0410> <0430> endbfchar",
         {{0x41, 1, u"B"}, {0x0410, 2, u"а"}, {0x41, 2, std::nullopt}, {0x0410, 1, std::nullopt}}},
        {"bfrange 0410 over ten codes gives А, Б, В and onwards",
         "1 beginbfrange <0001> <000A> <0410> endbfrange",
         {{1, 2, u"А"},
          {2, 2, u"Б"},
          {3, 2, u"В"},
          {10, 2, u"Й"},
          {11, 2, std::nullopt},
          {0, 2, std::nullopt}}},
        {"a destination array of three strings for three codes",
         "1 beginbfrange <20> <22> [<0041> <00660069> <0043>] endbfrange",
         {{0x20, 1, u"A"}, {0x21, 1, u"fi"}, {0x22, 1, u"C"}}},
        {"a destination array used up goes on increasing its last string",
         "1 beginbfrange <0010> <0013> [<0061> <00660066>] endbfrange",
         {{0x10, 2, u"a"}, {0x11, 2, u"ff"}, {0x12, 2, u"fg"}, {0x13, 2, u"fh"}}},
        {"a longer destination is increased in its last unit",
         "1 beginbfrange <05> <06> <D835DC00> endbfrange",
         {{5, 1, u"\U0001D400"}, {6, 1, u"\U0001D401"}}},
        {"an empty bfchar destination maps nothing",
         "1 beginbfchar <0005> <> endbfchar",
         {{5, 2, std::nullopt}}},
        {"a destination of 0000 maps nothing",
         "1 beginbfchar <0007> <0000> endbfchar",
         {{7, 2, std::nullopt}}},
        // Writers get the count wrong; the block runs to its end keyword.
        {"entries past a wrong count",
         "1 beginbfchar <01> <0061> <02> <0062> endbfchar 5 beginbfchar <03> <0063> endbfchar",
         {{1, 1, u"a"}, {2, 1, u"b"}, {3, 1, u"c"}}},
        {"strings, names and comments outside the blocks are not keywords",
         "/CMapName /beginbfchar def (beginbfrange) pop % beginbfchar <01> <0061>\n"
         "1 beginbfchar <02> <0062> endbfchar",
         {{1, 1, std::nullopt}, {2, 1, u"b"}}},
        {"sources of different lengths take the length from each code",
         "1 beginbfrange <FE> <0101> <0041> endbfrange",
         {{0xFE, 1, u"A"}, {0xFF, 1, u"B"}, {0x100, 2, u"C"}, {0x101, 2, u"D"}}},
        {"the code FFFF has a slot", "1 beginbfchar <FFFF> <0058> endbfchar", {{0xFFFF, 2, u"X"}}},
        {"nothing after endcmap",
         "1 beginbfchar <01> <0061> endbfchar endcmap 1 beginbfchar <02> <0062> endbfchar",
         {{1, 1, u"a"}, {2, 1, std::nullopt}}},
        // UTF-8 codes of three and four bytes (Haru's Unicode fonts) have no table: their entries
        // are left out, neither failing the CMap nor entering their first two bytes as a code.
        {"three- and four-byte codes are left out, the others kept",
         "3 beginbfchar <E0A080> <0800> <F0908080> <D800DC00> <D0B0> <0430> endbfchar\n"
         "2 beginbfrange <E0A080> <E0A0BF> <0800> <F0908080> <F09080BF> [<D800DC00>] endbfrange\n"
         "1 beginbfrange <41> <42> <0041> endbfrange",
         {{0xD0B0, 2, u"а"},
          {0x41, 1, u"A"},
          {0x42, 1, u"B"},
          {0xE0A0, 2, std::nullopt},
          {0xF090, 2, std::nullopt}}},
        {"a block cut short keeps what it entered",
         "2 beginbfchar <01> <0061> <02> <00",
         {{1, 1, u"a"}, {2, 1, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfCMap cmap;
        // Every case here must parse without throwing, including the one that is cut short.
        ParseCMap(cmap, c.text);
        for (const LOOKUP& l : c.lookups) {
            SCOPED_TRACE(l.code);
            EXPECT_EQ(Lookup(cmap, l.code, l.length), l.text);
        }
    }
}

// Each text must throw LocationError. The three-byte source rows show that a range which is left
// out is still checked for syntax, not skipped.
TEST(CMap, RefusesEntriesOfAnotherForm) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"a bfchar destination that is a name", "1 beginbfchar <01> /A endbfchar"},
        {"a five-byte source", "1 beginbfchar <0000000001> <0041> endbfchar"},
        {"a left-out range whose destination is a number", "1 beginbfrange <000001> <000002> 65 endbfrange"},
        {"a left-out range whose array does not close", "1 beginbfrange <000001> <000002> [<0041>"},
        {"an empty source", "1 beginbfchar <> <0041> endbfchar"},
        {"a word where a source belongs", "1 beginbfchar <01> <0041> 100 endbfchar"},
        {"an empty bfrange destination", "1 beginbfrange <01> <02> <> endbfrange"},
        {"a bfrange destination that is a number", "1 beginbfrange <01> <02> 65 endbfrange"},
        {"a destination array that does not close", "1 beginbfrange <01> <02> [<0041> <0042>"},
        {"a destination array holding a name", "1 beginbfrange <01> <02> [<0041> /B] endbfrange"},
        {"an empty destination array", "1 beginbfrange <01> <02> [] endbfrange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfCMap cmap;
        EXPECT_THROW(ParseCMap(cmap, c.text), LocationError);
    }
}

TEST(CMap, BoundsHostileRanges) {
    // The whole code space with an array of a string per code, each code mapped 0x20 further:
    // every code is entered.
    QByteArray array = "1 beginbfrange <0000> <FFFF> [";
    // Adding 0x10000 before formatting forces five hex digits, and right(4) drops the leading 1,
    // so the leading zeros are kept. Code c maps to (c + 0x20) & 0xFFFF: 0 gives a space, 0x41
    // gives 'a', and 0xFFFF wraps round to 0x001F.
    for (int code = 0; code < 0x10000; ++code)
        array += '<' + QByteArray::number(0x10000 + ((code + 0x20) & 0xFFFF), 16).right(4) + "> ";
    array += "] endbfrange";
    TPdfCMap whole;
    ParseCMap(whole, array);
    EXPECT_EQ(Lookup(whole, 0x0000, 2), u" ");
    EXPECT_EQ(Lookup(whole, 0x0041, 2), u"a");
    EXPECT_EQ(Lookup(whole, 0xFFFF, 2), u"\u001F");
    // MaxCode is the highest code entered, here the last code of the space.
    EXPECT_EQ(whole.MaxCode, 0xFFFF);

    // 65,536 ranges over the whole space: four billion stores, refused once the bound is passed.
    QByteArray ranges = "65536 beginbfrange\n";
    // 65,536 ranges of 65,536 codes each make 2^32 stores if nothing stops them.
    for (int i = 0; i < 0x10000; ++i)
        ranges += "<0000> <FFFF> <0041>\n";
    ranges += "endbfrange";
    TPdfCMap repeated;
    EXPECT_THROW(ParseCMap(repeated, ranges), LocationError);

    // A destination longer than the 512 bytes the format allows is cut there.
    TPdfCMap longText;
    // 1,200 hex 'A' digits make 600 bytes, which is 300 UTF-16 units of U+AAAA. The lookup must
    // return exactly kMaxCMapDestinationUnits of them.
    ParseCMap(longText, "1 beginbfchar <01> <" + QByteArray(4 * 300, 'A') + "> endbfchar");
    EXPECT_EQ(Lookup(longText, 1, 1), std::u16string(kMaxCMapDestinationUnits, u'\uAAAA'));
}

TEST(CMap, LoadsEachStreamOncePerList) {
    // The listed objects take the numbers 3, 4 and 5 in turn, as the TPdfObject lines below use
    // them.
    FontDocument f({CMapStream("1 beginbfchar <01> <0061> endbfchar"), "<< /Length 0 >>\nstream\n\nendstream",
                    "(not a stream)"});
    TPdfObject stream(f.doc.get(), 3, 0);
    // LoadCMap returns the list index. Loading the same object a second time gives the same index
    // again and adds no entry, so the count stays 1.
    EXPECT_EQ(LoadCMap(f.cmaps, stream), 0);
    EXPECT_EQ(LoadCMap(f.cmaps, stream), 0);
    EXPECT_EQ(f.cmaps.count(), 1);
    // FindCMap finds the entry by object number and generation and returns its index.
    EXPECT_EQ(FindCMap(f.cmaps, 3, 0), 0);
    EXPECT_EQ(Lookup(f.cmaps.at(0), 1, 1), u"a");

    TPdfObject empty(f.doc.get(), 4, 0);
    // An empty stream still gets its own entry, at index 1, and its MaxCode of −1 shows that no
    // code was entered.
    EXPECT_EQ(LoadCMap(f.cmaps, empty), 1);
    EXPECT_EQ(f.cmaps.at(1).MaxCode, -1);

    TPdfObject string(f.doc.get(), 5, 0);
    // An object that is not a stream throws and leaves no entry, so FindCMap then gives −1.
    EXPECT_THROW(LoadCMap(f.cmaps, string), LocationError);
    EXPECT_EQ(FindCMap(f.cmaps, 5, 0), -1);
}

} // namespace
} // namespace norvelk::pdf
