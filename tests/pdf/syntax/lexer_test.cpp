// The lexer on small texts: each row is one input and what the scan must make of it.
#include "pdf/syntax/geometry.h"
#include "pdf/syntax/lexer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvelk::pdf;

namespace {

// One row of the dictionary lookup table: the dictionary text, the key asked for, whether it must
// be found, and the value text expected; every row that is not found expects an empty value.
struct LookupCase {
    const char* name;
    const char* dict;
    const char* key;
    bool found;
    const char* value;
};

// Only top-level keys match. A key that sits inside a nested dictionary, a string, a comment, or
// that is a name used as a value gives no match. A value comes back whole up to the next key or
// the closing brackets, with spaces trimmed and the slash of a name value dropped.
const LookupCase kLookups[] = {
    {"name value loses its slash", "<</Type/Page/Parent 3 0 R/MediaBox [0 0 612 792]>>", "Type", true,
     "Page"},
    {"reference value", "<</Type/Page/Parent 3 0 R/MediaBox [0 0 612 792]>>", "Parent", true, "3 0 R"},
    {"last entry up to the closing brackets", "<</Type/Page/Parent 3 0 R/MediaBox [0 0 612 792]>>",
     "MediaBox", true, "[0 0 612 792]"},
    {"spaces trimmed", "<<  /Count   3  >>", "Count", true, "3"},
    {"key only in a nested dictionary", "<</Resources <</Font <</F1 5 0 R>> >> /Type /Page>>", "Font", false,
     ""},
    {"key after a nested dictionary", "<</Resources <</Font <</F1 5 0 R>> >> /Type /Page>>", "Type", true,
     "Page"},
    {"nested dictionary value whole", "<</Resources <</Font 5 0 R>>/Type /Page>>", "Resources", true,
     "<</Font 5 0 R>>"},
    {"key only inside a string", "<</Title (a /Type /Fake) /Author (x)>>", "Type", false, ""},
    {"escaped parenthesis does not end the string", "<</T (a\\) /Type /X) /K 1>>", "Type", false, ""},
    {"balanced parentheses inside a string", "<</T (a (b) /Type) /K 1>>", "K", true, "1"},
    {"string ending in an escaped backslash closes", "<</T (C:\\\\) /K 2>>", "K", true, "2"},
    {"a name value is no key", "<</Filter /FlateDecode /Length 12>>", "FlateDecode", false, ""},
    {"key after a name value", "<</Filter /FlateDecode /Length 12>>", "Length", true, "12"},
    {"array of names whole", "<</Filter [/A85 /Fl] /Length 5>>", "Filter", true, "[/A85 /Fl]"},
    {"slash inside a hex string", "<</ID <2F2F> /K 3>>", "K", true, "3"},
    {"keys compare with case", "<</Type /Page>>", "type", false, ""},
    {"a key that is a prefix", "<</Types 1 /Type 2>>", "Type", true, "2"},
    {"empty value at the end", "<</A>>", "A", true, ""},
    {"comment after a value", "<</Pages 2 0 R   % the tree\n>>", "Pages", true, "2 0 R"},
    {"comment between key and name value", "<</Type % a /Fake key\n/Page>>", "Type", true, "Page"},
    {"key only inside a comment", "<</A 1 % /Type /Page\n>>", "Type", false, ""},
};

class DictLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DictLookupTest, FindsTopLevelValues) {
    const LookupCase& c = GetParam();
    // Starting from "stale" shows that the lookup replaces the output on a hit and on a miss
    // alike, since a miss must leave it empty.
    QByteArray value = "stale";
    EXPECT_EQ(DictLookup(QByteArrayView(c.dict), c.key, value), c.found);
    EXPECT_EQ(value, QByteArray(c.value));
}

// Test names may hold only letters, digits and underscores, so every other byte of the row name
// becomes '_'; two rows whose names differ only in punctuation would then clash.
INSTANTIATE_TEST_SUITE_P(Cases, DictLookupTest, ::testing::ValuesIn(kLookups), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// One skip case: the text, the skip function to run on it, its expected result, and the offset
// where the cursor must end.
struct SkipCase {
    const char* text;
    bool (*skip)(const char*&, const char*);
    bool ok;
    int stop; // where the cursor ends, from the start of the text
};

// On success the cursor ends one past the closing byte: in `(a\)b)c` the escaped ')' at 3 is
// passed over and the one at 5 closes, so the cursor stops at 6. On failure it ends at the end of
// the text. Inside an array, "<<" opens a dictionary, so in "[ << ] >> ]x" the ']' at 5 does not
// close and the stop is 11. A '%' comment hides the rest of its line, so "] (" there is skipped.
TEST(Lexer, SkipFunctionsStopAfterTheMatchingByte) {
    const SkipCase cases[] = {
        {"(a\\)b)c", SkipLiteralString, true, 6},
        {"(a(b)c)d", SkipLiteralString, true, 7},
        {"(a\\\\)b)", SkipLiteralString, true, 5},
        {"(abc", SkipLiteralString, false, 4},
        {"<41 42>x", SkipHexString, true, 7},
        {"<41", SkipHexString, false, 3},
        {"[(]) <</A [1]>> <3E> [2]]x", SkipArray, true, 25},
        {"[ << ] >> ]x", SkipArray, true, 11},
        {"[[1]", SkipArray, false, 4},
        {"<</A <</B (>>)>> /C [>>]>>x", SkipDictionary, true, 26},
        {"<</A 1", SkipDictionary, false, 6},
        {"[1 % ] (\n2]x", SkipArray, true, 11},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        EXPECT_EQ(c.skip(p, c.text + std::strlen(c.text)), c.ok);
        EXPECT_EQ(p - c.text, c.stop);
    }
}

// Nesting exactly kMaxContainerDepth deep is still accepted and the cursor reaches the end; one
// level more makes the skip fail.
TEST(Lexer, NestingDeeperThanTheLimitFails) {
    const QByteArray deep = QByteArray(kMaxContainerDepth + 1, '[') + QByteArray(kMaxContainerDepth + 1, ']');
    const QByteArray fits = QByteArray(kMaxContainerDepth, '[') + QByteArray(kMaxContainerDepth, ']');
    const char* p = deep.constData();
    EXPECT_FALSE(SkipArray(p, p + deep.size()));
    p = fits.constData();
    EXPECT_TRUE(SkipArray(p, p + fits.size()));
    EXPECT_EQ(p, fits.constData() + fits.size());
}

// Leading white space is skipped, and so is the white space after a token: "  obj  <<" stops at 7,
// on the '<'. A delimiter gives an empty token and leaves the cursor on it, so the caller must
// step over it. A token that runs to the end of the text with nothing after it fails, and the
// cursor does not move.
TEST(Lexer, ReadTokenStopsAtDelimitersAndTheEnd) {
    struct Case {
        const char* text;
        bool ok;
        const char* token;
        int stop;
    } cases[] = {
        {"  obj  <<", true, "obj", 7},
        {"12 0 R", true, "12", 3},
        {" /Name", true, "", 1},
        {"abc", false, "", 0},
        {"endstream\n", true, "endstream", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        QByteArray token = "stale";
        EXPECT_EQ(ReadToken(p, c.text + std::strlen(c.text), token), c.ok);
        EXPECT_EQ(token, QByteArray(c.token));
        EXPECT_EQ(p - c.text, c.stop);
    }
}

// "endstreamx" is no match because a regular byte follows it. On a match the cursor lands at the
// start of the keyword. A keyword with no byte after it counts as cut off, and then the cursor
// stays where it started.
TEST(Lexer, FindEndStreamNeedsTheWholeKeyword) {
    const QByteArray text = "data endstreamx more\nendstream\nendobj";
    const char* p = text.constData();
    ASSERT_TRUE(FindEndStream(p, p + text.size()));
    EXPECT_EQ(p - text.constData(), text.indexOf("\nendstream\n") + 1);
    const QByteArray none = "data endstream";
    p = none.constData();
    EXPECT_FALSE(FindEndStream(p, p + none.size())); // nothing after it: cut off
    EXPECT_EQ(p, none.constData());
}

// Rows cover octal escapes of at most three digits ("\0053" gives byte 5 then '3'), "\x" and "\X"
// with one or two hex digits, and an unknown escape such as "\q", which just drops the backslash.
// A backslash before a newline keeps the newline. A lone backslash at the end is kept, and "\x"
// with no hex digit gives a plain 'x'.
TEST(Lexer, EscapesOfLiteralStrings) {
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"\\101", "A"},
        {"\\x41", "A"},
        {"\\X4", "\x04"},
        {"\\q", "q"},
        {"\\(\\)\\\\", "()\\"},
        {"a\\n\\r\\t\\b\\f", "a\n\r\t\b\f"},
        {"\\0053", QByteArray("\x05"
                              "3")},
        {"\\777", "\xFF"},
        {"\\\nx", "\nx"},
        {"end\\", "end\\"},
        {"\\xg", "xg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        QByteArray s = c.in;
        UnescapeString(s);
        EXPECT_EQ(s, c.out);
    }
}

// White space between hex digits is skipped, so "4 3" pairs into 0x43, 'C'. A final unpaired digit
// is dropped: "414" gives only "A".
TEST(Lexer, HexDecoders) {
    const QByteArray pairs = "41 42 4 3";
    EXPECT_EQ(HexToBytes(pairs.constData(), pairs.constData() + pairs.size()), "ABC");
    const QByteArray odd = "414";
    EXPECT_EQ(HexToBytes(odd.constData(), odd.constData() + odd.size()), "A");

    // The bounded form stops at ">" and never writes past its capacity.
    const QByteArray table = "<00 11 22 33>44";
    uint8_t out[3] = {0, 0, 0};
    const char* p = table.constData();
    // The capacity of 3 is filled with 00, 11 and 22, and 33 is read but not stored. The cursor
    // still goes past the '>', so the trailing "44" is never read.
    EXPECT_EQ(HexToBytes(p, p + table.size(), out, 3), 3);
    EXPECT_EQ(out[2], 0x22);
    EXPECT_EQ(p - table.constData(), table.indexOf('>') + 1);

    // Each group of four hex digits becomes one UTF-16 unit: "00410410" gives U+0041 and U+0410. A
    // shorter final group is taken at its own value, so "<0041 1>" gives 0x41 and 0x01. The count
    // is the number of bytes read (4, 1, 3, 0), and the cursor ends after the '>'.
    const struct {
        QByteArray text;
        QString units;
        int bytes;
    } units[] = {
        {"<00410410>", QStringLiteral("AА"), 4},
        {"<41>", QString(QChar(0x41)), 1},
        {"<0041 1>", QString(QChar(0x41)) + QChar(1), 3},
        {"<>", QString(), 0},
    };
    for (const auto& c : units) {
        SCOPED_TRACE(c.text.toStdString());
        QString s;
        int count = 0;
        const char* q = c.text.constData();
        EXPECT_TRUE(HexToUnits(q, q + c.text.size(), s, &count));
        EXPECT_EQ(s, c.units);
        EXPECT_EQ(count, c.bytes);
        EXPECT_EQ(q, c.text.constData() + c.text.size());
    }
}

// The Cyrillic test is narrower than the Unicode block: 'ў' and U+040F fall outside it while А to
// я, Ё and ё are inside. The punctuation set takes in space, dashes, '№' and guillemets but not
// '|' or '\'.
TEST(Lexer, CharacterClassesOfTheTextSide) {
    for (char16_t u : {u'А', u'я', u'Ё', u'ё'})
        EXPECT_TRUE(IsCyrillic(u));
    for (char16_t u : {u'ў', u'A', char16_t(0x40F)})
        EXPECT_FALSE(IsCyrillic(u));
    for (char16_t u : {u' ', u'—', u'–', u'№', u'«', u'%', u'.', u'`'})
        EXPECT_TRUE(IsPunctuation(u));
    for (char16_t u : {u'a', u'1', u'Я', u'|', u'\\'})
        EXPECT_FALSE(IsPunctuation(u));
    // Bytes above 127 are never white space, digits or letters, whatever the locale.
    for (int b = 128; b < 256; ++b)
        EXPECT_EQ(ByteClass(static_cast<char>(b)), 0) << b;
}

// A real may start or end with a dot and may carry a '+' sign. Reading stops at the first byte
// that is no part of a number, so "+12abc" gives 12, while a lone "-" fails.
TEST(Lexer, Numbers) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } reals[] = {{" 595.28]", true, 595.28}, {".5", true, 0.5}, {"-3.", true, -3},
                 {"+12abc", true, 12},       {"abc", false, 0}, {"-", false, 0}};
    for (const auto& c : reals) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        double v = -1;
        EXPECT_EQ(ReadReal(p, c.text + std::strlen(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    const char* big = "99999999999999999999";
    int32_t n = 0;
    // An integer too large for 32 bits still reads as true, but it is held at INT32_MAX.
    EXPECT_TRUE(ReadInteger(big, big + std::strlen(big), n));
    EXPECT_EQ(n, INT32_MAX);

    int32_t number = 0, generation = 0;
    EXPECT_TRUE(ParseReference(" 12 0 R ", number, generation));
    EXPECT_EQ(number, 12);
    // A reference must be exactly a number, a generation and "R", with only white space around
    // them. A negative number, trailing text and a number that overflows are all refused.
    for (const char* bad : {"12 R", "12 0", "12 0 R 1", "-1 0 R", "12 0 Rx", "99999999999 0 R"})
        EXPECT_FALSE(ParseReference(bad, number, generation)) << bad;
    int32_t strict = 0;
    // The strict form refuses fractions and anything outside int32. It accepts INT32_MIN with
    // white space around it.
    EXPECT_FALSE(ParseStrictInteger("1.5", strict));
    EXPECT_FALSE(ParseStrictInteger("2147483648", strict));
    EXPECT_TRUE(ParseStrictInteger(" -2147483648 ", strict));
    EXPECT_EQ(strict, INT32_MIN);
}

TEST(Geometry, PointsAndMatrices) {
    // Scale by 2, then move by (10, 20): the PDF product applies the left matrix first.
    const PDF_MATRIX scale = PDF_MATRIX::Make(2, 0, 0, 2, 0, 0);
    const PDF_MATRIX both = MultiplyMatrix(scale, TranslationMatrix(10, 20));
    PDF_POINT p{1, 1};
    TransformPoint(p, both);
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 22);
    // In the opposite order the move comes first: (1, 1) becomes (11, 21), then doubles to (22,
    // 42).
    const PDF_POINT q = TransformPoint(PDF_POINT{1, 1}, MultiplyMatrix(TranslationMatrix(10, 20), scale));
    EXPECT_FLOAT_EQ(q.x, 22);
    EXPECT_FLOAT_EQ(q.y, 42);
    // A rotation by 90 degrees: (1, 0) goes to (0, 1).
    const PDF_POINT r = TransformPoint(PDF_POINT{1, 0}, PDF_MATRIX::Make(0, 1, -1, 0, 0, 0));
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 1);

    // (3, 0) plus (0, 2) scaled by 2 is (3, 4), of length 5.
    EXPECT_FLOAT_EQ(VectorLength(VectorSum(PDF_POINT{3, 0}, ScaleVector(PDF_POINT{0, 2}, 2))), 5);
    // A zero vector has no direction, so the angle is kNoAngle rather than a number.
    EXPECT_EQ(VectorAngle(PDF_POINT{0, 0}, PDF_POINT{1, 0}), kNoAngle);
    EXPECT_FLOAT_EQ(VectorAngle(PDF_POINT{1, 0}, PDF_POINT{0, 3}), float(M_PI / 2));
    // Opposite directions give pi and parallel ones give 0, up to float rounding; the angle does
    // not depend on the vectors' lengths.
    EXPECT_FLOAT_EQ(VectorAngle(PDF_POINT{1, 1}, PDF_POINT{-2, -2}), 3.1415927f);
    EXPECT_NEAR(VectorAngle(PDF_POINT{1, 1}, PDF_POINT{2, 2}), 0, 1e-6);
}

} // namespace
