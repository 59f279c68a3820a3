// Objects parsed in place: their kinds and extents, stream extents by "Length" and by
// "endstream", the filter chain with its parameters, and copies of decoded objects.
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/hosted_document.h"
#include "pdf/syntax/pdf_writer.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <memory>

using namespace norvelk;
using namespace norvelk::pdf;
using namespace norvelk::pdf::testing;

namespace {

// Checks TPdfObject on text parsed in place and on objects of small hosted documents made by
// host() with PdfWriter. data() copies GetData over GetDataLength bytes and gives an empty array
// when GetData returns null, so raw and decoded streams compare the same way. The tests rely on
// decoding being lazy: LoadRef leaves DataReady false, and a filter failure surfaces as a
// LocationError from GetData, except Crypt, which LoadRef refuses at once. The cases cover direct
// object kinds, parsing that stays inside its bounds, LookupInt, stream extents, filter chains,
// copies, and the two constructors taking text.
QByteArray data(TPdfObject& o) {
    const char* d = o.GetData();
    return d ? QByteArray(d, o.GetDataLength()) : QByteArray();
}

// Parse sets Kind as soon as the object's start is recognised, so failures can still report a
// kind, as with the unclosed dictionary or the "7 0 obj" lacking its endobj. Number stays -1
// unless "N G obj" heads the text. "nonsense" parses as a null, while "true" fails with no kind.
TEST(PdfObject, KindsAndExtentsOfDirectObjects) {
    const struct {
        const char* text;
        bool ok;
        int32_t kind;
        const char* value;
        int32_t number;
    } cases[] = {
        {"(a(b)c) rest", true, OBJ_STRING, "(a(b)c)", -1},
        {"/Cambria#20Math/x", true, OBJ_NAME, "/Cambria#20Math", -1},
        {"<</A [1 2] /B <</C 3>>>> x", true, OBJ_DICTIONARY, "<</A [1 2] /B <</C 3>>>>", -1},
        {"<41 42> x", true, OBJ_STRING, "<41 42>", -1},
        {"[1 [2] (])] x", true, OBJ_ARRAY, "[1 [2] (])]", -1},
        {"null", true, OBJ_NULL, "null", -1},
        {"nonsense ", true, OBJ_NULL, "nonsense", -1},
        {"12 0 R", true, OBJ_INTEGER, "12", -1},
        {"-3.5]", true, OBJ_REAL, "-3.5", -1},
        {"\r\n 7 0 obj\n42\nendobj", true, OBJ_INTEGER, "42", 7},
        {"7 0 obj 42 8 0 obj 43 endobj", false, OBJ_INTEGER, "42", 7}, // a header without "endobj"
        {"7 0 objx 42 endobj", false, OBJ_NONE, "", -1},
        {"7 0 obj % entry point\n<</A 1>> % filler\nendobj", true, OBJ_DICTIONARY, "<</A 1>>", 7},
        {"true", false, OBJ_NONE, "", -1},
        {"<</A (x) ", false, OBJ_DICTIONARY, "", -1},
        {"", false, OBJ_NONE, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray text(c.text);
        TPdfObject o;
        const char* p = text.constData();
        EXPECT_EQ(o.Parse(p, p + text.size(), false), c.ok);
        EXPECT_EQ(o.Kind, c.kind);
        // Text and number are compared only on success, since a failed parse leaves them
        // unspecified here.
        if (c.ok) {
            EXPECT_EQ(o.GetText(), QByteArray(c.value));
            EXPECT_EQ(o.Number, c.number);
        }
    }
}

TEST(PdfObject, ParseStopsAtItsEnd) {
    // The same dictionary, cut before its closing brackets: the scan must not run on into them.
    const QByteArray text = "<</A 1 /B (x)>>";
    // Each prefix is copied into a fresh heap buffer, so the closing brackets of the full text are
    // not in memory after it. No prefix is a whole dictionary, so every Parse must fail and leave
    // p no further than the cut.
    for (qsizetype cut = 0; cut < text.size(); ++cut) {
        const std::unique_ptr<char[]> exact(new char[size_t(cut) + 1]);
        std::memcpy(exact.get(), text.constData(), size_t(cut));
        const char* p = exact.get();
        TPdfObject o;
        EXPECT_FALSE(o.Parse(p, p + cut, false)) << cut;
        EXPECT_LE(p, exact.get() + cut);
    }
}

// A missing key leaves the output untouched (77 stays). A reference "3 0 R" yields its leading 3,
// a name yields 0, and 70000 read into an int16_t is clamped to INT16_MAX.
TEST(PdfObject, LookupIntLeavesTheOutputWhenAbsent) {
    const QByteArray text = "<</Count 5 /Parent 3 0 R /Rotate -90 /Big 70000 /Name /X>>";
    const char* p = text.constData();
    TPdfObject o;
    ASSERT_TRUE(o.Parse(p, p + text.size(), true));
    int32_t v = 77;
    EXPECT_FALSE(o.LookupInt("Missing", v));
    EXPECT_EQ(v, 77);
    EXPECT_TRUE(o.LookupInt("Parent", v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(o.LookupInt("Rotate", v));
    EXPECT_EQ(v, -90);
    EXPECT_TRUE(o.LookupInt("Name", v));
    EXPECT_EQ(v, 0);
    int16_t small = 0;
    EXPECT_TRUE(o.LookupInt("Big", small));
    EXPECT_EQ(small, INT16_MAX);
}

struct ExtentCase {
    const char* name;
    QByteArray object;       // object 4, written as it is
    QByteArray lengthObject; // object 5, when the length is indirect
    bool ok;
    QByteArray raw;
};

// A direct Length that ends right before "endstream" is used. A wrong, oversized, negative or
// missing Length gives the data up to the keyword with the line end before it, so "abcdef" becomes
// "abcdef\n". An indirect length that loads as a number is taken as it is, giving "abc" without
// checking for the keyword. A CR LF after "stream" is skipped whole.
TEST(PdfObject, StreamExtents) {
    const ExtentCase cases[] = {
        {"direct length", "<< /Length 6 >>\nstream\nabcdef\nendstream", {}, true, "abcdef"},
        {"wrong direct length: up to the keyword, line end included",
         "<< /Length 3 >>\nstream\nabcdef\nendstream",
         {},
         true,
         "abcdef\n"},
        {"length past the buffer", "<< /Length 99999999 >>\nstream\nabcdef\nendstream", {}, true, "abcdef\n"},
        {"negative length", "<< /Length -4 >>\nstream\nabcdef\nendstream", {}, true, "abcdef\n"},
        {"no length", "<< >>\nstream\nabcdef\nendstream", {}, true, "abcdef\n"},
        {"indirect length taken as it is", "<< /Length 5 0 R >>\nstream\nabcdef\nendstream", "3", true,
         "abc"},
        {"indirect length past the buffer", "<< /Length 5 0 R >>\nstream\nabcdef\nendstream", "99999999",
         true, "abcdef\n"},
        // A length object that does not load gives no length: up to the keyword, as a wrong
        // direct length does, not an empty stream.
        {"indirect length object missing",
         "<< /Length 9 0 R >>\nstream\nabcdef\nendstream",
         {},
         true,
         "abcdef\n"},
        {"indirect length object holding no number", "<< /Length 5 0 R >>\nstream\nabcdef\nendstream",
         "/Three", true, "abcdef\n"},
        {"CR LF after the keyword", "<< /Length 3 >>\nstream\r\nabc\r\nendstream", {}, true, "abc"},
        {"no endstream anywhere", "<< /Length 3 >>\nstream\nabcdef\nendobj", {}, false, {}},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // rawObject writes the object text exactly as given, with its own header and endobj;
        // object 5 is added only when a case needs an indirect length.
        auto h = host([&](PdfWriter& w) {
            w.rawObject("4 0 obj\n" + c.object + "\nendobj\n");
            if (!c.lengthObject.isEmpty())
                w.put(5, c.lengthObject);
        });
        TPdfObject o(&h->doc);
        EXPECT_EQ(o.LoadRef(4, 0, false), c.ok);
        if (c.ok) {
            EXPECT_EQ(data(o), c.raw);
        }
    }
}

TEST(PdfObject, UnknownObjectAndWrongHeader) {
    auto h = host([](PdfWriter& w) {
        // The first raw object is listed as 4 but headed as 9; the second runs into another header
        // before any endobj.
        w.rawObject("9 0 obj\n(listed as 4, headed as 9)\nendobj\n");
        w.rawObject("5 0 obj\n<< /A 1 >>\n6 0 obj\n<< /B 2 >>\nendobj\n"); // no endobj
    });
    TPdfObject o(&h->doc);
    // An object number with no entry, or an entry whose generation differs, throws LocationError;
    // a listed object whose header disagrees only makes LoadRef return false.
    EXPECT_THROW(o.LoadRef(40, 0, false), LocationError);
    EXPECT_THROW(o.LoadRef(4, 1, false), LocationError); // the generation must match too
    EXPECT_FALSE(o.LoadRef(4, 0, false));
    EXPECT_FALSE(o.LoadRef(5, 0, false));
    EXPECT_TRUE(o.LoadRef(5, 0, true)); // the value itself is whole
}

TEST(PdfObject, FilterChain) {
    const QByteArray text = "The quick brown fox jumps over the lazy dog. The quick brown fox again.";
    // Two PNG rows of four bytes, the second tagged Up: it adds the first row byte by byte.
    const QByteArray rows("\x00\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
    const QByteArray unpredicted("\x01\x02\x03\x04\x02\x03\x04\x05", 8);
    const struct {
        const char* name;
        QByteArray dict;
        QByteArray raw;
        QByteArray expected;
    } cases[] = {
        {"ASCII85 then Flate gives the Flate output", "/Filter [/A85 /Fl]", Ascii85(Flate(text)), text},
        {"full names", "/Filter [/ASCII85Decode /FlateDecode]", Ascii85(Flate(text)), text},
        {"parameters of the second filter",
         "/Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>]", Ascii85(Flate(rows)),
         unpredicted},
        {"parameters under the short key", "/Filter /Fl /DP << /Predictor 12 /Columns 4 >>", Flate(rows),
         unpredicted},
        {"parameters by reference", "/Filter /Fl /DecodeParms 6 0 R", Flate(rows), unpredicted},
        {"filter by reference", "/Filter 7 0 R", Ascii85(Flate(text)), text},
    };
    // "A85" and "Fl" stand for the full filter names, and filters apply in the order listed. The
    // DecodeParms array lines up with the filters, with null for none. Objects 6 and 7 are written
    // in every host for the cases that refer to them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = host([&](PdfWriter& w) {
            w.put(4, PdfWriter::stream(c.dict, c.raw));
            w.put(6, "<< /Predictor 12 /Columns 4 >>");
            w.put(7, "[/A85 /Fl]");
        });
        TPdfObject o(&h->doc);
        ASSERT_TRUE(o.LoadRef(4, 0, false));
        EXPECT_FALSE(o.DataReady);
        EXPECT_EQ(data(o), c.expected);
        // Asking again gives the decoded bytes, not the raw ones.
        o.DecodeStream();
        EXPECT_EQ(data(o), c.expected);
    }
}

// Crypt anywhere in the chain is refused by LoadRef and marks the document protected; every other
// failure shows only when GetData decodes. The raw "zz not hex" makes AHx fail, object 6 is a
// parameter dictionary that never closes, and JBIG2Globals 4 0 R names the stream itself.
TEST(PdfObject, FilterFailures) {
    const struct {
        const char* name;
        QByteArray dict;
        bool protectedDocument;
        bool failsOnParse; // Crypt is refused as soon as the object is read
    } cases[] = {
        {"Crypt alone", "/Filter /Crypt", true, true},
        {"Crypt after FlateDecode", "/Filter [/FlateDecode /Crypt]", true, true},
        {"unknown filter", "/Filter /NoSuchDecode", false, false},
        {"five filters", "/Filter [/Fl /Fl /Fl /Fl /Fl]", false, false},
        {"a parameter that is not an integer", "/Filter /Fl /DecodeParms << /Predictor 1.5 >>", false, false},
        {"a parameter dictionary that does not close", "/Filter /Fl /DecodeParms 6 0 R", false, false},
        {"JBIG2Globals that is no reference", "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 5 >>",
         false, false},
        {"JBIG2Globals naming globals of their own",
         "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 4 0 R >>", false, false},
        {"a decoder that fails", "/Filter /AHx", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = host([&](PdfWriter& w) {
            w.put(4, PdfWriter::stream(c.dict, "zz not hex"));
            w.put(6, "[<< /Predictor 12 ]");
        });
        TPdfObject o(&h->doc);
        if (c.failsOnParse) {
            EXPECT_THROW(o.LoadRef(4, 0, false), LocationError);
        } else {
            ASSERT_TRUE(o.LoadRef(4, 0, false));
            EXPECT_THROW(o.GetData(), LocationError);
        }
        EXPECT_EQ(h->props.documentProtected, c.protectedDocument);
    }
}

// The copy and the assignment are made after decoding, and then the original is destroyed. Both
// must still hold the decoded bytes, the copy at an address different from the original's buffer.
TEST(PdfObject, CopiesOwnTheirDecodedBytes) {
    const QByteArray text = "decoded once, kept by every copy";
    auto h = host([&](PdfWriter& w) { w.put(4, PdfWriter::stream("/Filter /FlateDecode", Flate(text))); });
    auto original = std::make_unique<TPdfObject>(&h->doc, 4, 0);
    ASSERT_EQ(data(*original), text);
    TPdfObject copy(*original);
    TPdfObject assigned;
    assigned = *original;
    const char* before = original->GetData();
    original.reset();
    EXPECT_TRUE(copy.DataReady);
    EXPECT_NE(copy.GetData(), before);
    EXPECT_EQ(data(copy), text);
    EXPECT_EQ(data(assigned), text);
}

// A range holding a reference loads that object and takes its number; a range holding a direct
// object is parsed in place and keeps Number -1. Lookup of a name value gives it without its
// slash.
TEST(PdfObject, ConstructorsLoadReferencesAndParseText) {
    auto h = host([](PdfWriter& w) { w.put(4, "<< /Kind /Four >>"); });
    const QByteArray ref = " 4 0 R ";
    TPdfObject viaRef(&h->doc, ref.constData(), ref.constData() + ref.size());
    QByteArray v;
    EXPECT_TRUE(viaRef.Lookup("Kind", v));
    EXPECT_EQ(v, "Four");
    EXPECT_EQ(viaRef.Number, 4);
    const QByteArray direct = "<< /Kind /Direct >>";
    TPdfObject inPlace(&h->doc, direct.constData(), direct.constData() + direct.size());
    EXPECT_TRUE(inPlace.Lookup("Kind", v));
    EXPECT_EQ(v, "Direct");
    EXPECT_EQ(inPlace.Number, -1);
}

} // namespace
