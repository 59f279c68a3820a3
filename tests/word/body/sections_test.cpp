// Sections: the page format and margin table for both level groups, gutter, header and footer
// distances, the header/footer references, and the section positions. The first pass runs on
// document.xml text directly, so that the section reader is tested apart from the body walk.
#include "support/docx_writer.h"

#include "word/model/word_document.h"

#include <gtest/gtest.h>

using namespace norvelk;
using namespace norvelk::word;
using namespace norvelk::word::testing;

namespace {

// Holds one field per section counter, in the order the expected braces below use; the defaulted
// == lets EXPECT_EQ compare all seven at once.
struct Counters {
    int nonA4 = 0, left = 0, right = 0, top = 0, bottom = 0, gutter = 0, distance = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
};

// gtest prints a mismatching Counters through this operator.
std::ostream& operator<<(std::ostream& os, const Counters& c) {
    return os << "{A4 " << c.nonA4 << " L " << c.left << " R " << c.right << " T " << c.top << " B "
              << c.bottom << " gutter " << c.gutter << " distance " << c.distance << "}";
}

// Reads the counters in the field order of Counters, so {0, 1, 0, ...} in a case means one bad
// left margin.
Counters countersOf(const DOC_PROPS& p) {
    return {p[nonA4Pages],           p[badLeftMarginPages], p[badRightMarginPages],    p[badTopMarginPages],
            p[badBottomMarginPages], p[gutterSections],     p[badHeaderFooterDistance]};
}

// A w:sectPr in twips, as Word writes it.
QByteArray sect(int w, int h, int left, int top, int right, int bottom, int gutter = 0, int header = 709,
                int footer = 709, const QByteArray& extra = {}) {
    auto n = [](int v) { return QByteArray::number(v); };
    // header and footer default to 709 twips (about 12.5 mm) and gutter to 0; extra is placed
    // first inside w:sectPr, before w:pgSz.
    return "<w:sectPr>" + extra + "<w:pgSz w:w=\"" + n(w) + "\" w:h=\"" + n(h) + "\"/><w:pgMar w:top=\"" +
           n(top) + "\" w:right=\"" + n(right) + "\" w:bottom=\"" + n(bottom) + "\" w:left=\"" + n(left) +
           "\" w:header=\"" + n(header) + "\" w:footer=\"" + n(footer) + "\" w:gutter=\"" + n(gutter) +
           "\"/></w:sectPr>";
}

// Runs the first pass over a body; the document must outlive the parser's views.
struct FirstPass {
    TWordDocument doc;
    // The wrapped document.xml text. It is kept in the struct so its bytes stay alive for the
    // parser, and so tests can find expected offsets in it.
    QByteArray xml;
    explicit FirstPass(const QByteArray& body, int level = 0, bool gutterAtTop = false) {
        // levelCode and gutterAtTop are set before readSections, which applies them to the margin
        // and gutter rules.
        doc.levelCode = level;
        doc.gutterAtTop = gutterAtTop;
        xml = wordXml("w:document", "<w:body>" + body + "</w:body>");
        // This only resets the parser; nothing is read until run().
        doc.parser.reset(xml);
    }
    void run() { doc.readSections(); }
};

// A4 in twips, and the margins Word writes for whole millimetres.
constexpr int kA4W = 11906, kA4H = 16838;
// At 56.7 twips per mm: 10 mm is 566.9, written as 567, and 25 and 30 mm round to 1418 and 1701 in
// the same way.
constexpr int mm10 = 567, mm20 = 1134, mm25 = 1418, mm30 = 1701;

struct MarginCase {
    const char* name;
    int level;
    QByteArray sectPr;
    bool gutterAtTop;
    Counters expected;
};

} // namespace

// Each case puts its sectPr after one paragraph and compares all seven counters. Level 0 accepts a
// left margin of 30 or 20 mm; level 5 accepts 25 but not 30. A margin within 0.2 mm passes: 1695
// twips is about 29.9 mm and passes, while 1718 is about 30.3 mm and fails. Landscape pages have
// their own required margins, so portrait margins on a landscape page flag left, right and bottom.
TEST(Sections, PageFormatMarginsGutterAndDistances) {
    // The gutter is added to the left margin unless gutterAtTop is set; then the left stays at 30
    // mm and gutterSections counts one. A header or a footer distance of 10 mm each adds one to
    // badHeaderFooterDistance. A sectPr with neither w:pgSz nor w:pgMar flags the page size, all
    // four margins and both distances.
    const MarginCase cases[] = {
        {"required portrait", 0, sect(kA4W, kA4H, mm30, mm20, mm10, mm20), false, {}},
        {"left 20 also allowed", 0, sect(kA4W, kA4H, mm20, mm20, mm10, mm20), false, {}},
        {"left 25", 0, sect(kA4W, kA4H, mm25, mm20, mm10, mm20), false, {0, 1, 0, 0, 0, 0, 0}},
        {"left 25, level 5", 5, sect(kA4W, kA4H, mm25, mm20, mm10, mm20), false, {}},
        {"left 30, level 5", 5, sect(kA4W, kA4H, mm30, mm20, mm10, mm20), false, {0, 1, 0, 0, 0, 0, 0}},
        {"left 29.9 within 0.2", 0, sect(kA4W, kA4H, 1695, mm20, mm10, mm20), false, {}},
        {"left 30.3 outside 0.2", 0, sect(kA4W, kA4H, 1718, mm20, mm10, mm20), false, {0, 1, 0, 0, 0, 0, 0}},
        {"all four wrong", 0, sect(kA4W, kA4H, mm10, mm10, mm20, mm10), false, {0, 1, 1, 1, 1, 0, 0}},
        {"landscape required", 0, sect(kA4H, kA4W, mm20, mm30, mm20, mm10), false, {}},
        {"landscape top 20", 0, sect(kA4H, kA4W, mm20, mm20, mm20, mm10), false, {}},
        {"landscape with portrait margins",
         0,
         sect(kA4H, kA4W, mm30, mm20, mm10, mm20),
         false,
         {0, 1, 1, 0, 1, 0, 0}},
        {"landscape level 5 top 25", 5, sect(kA4H, kA4W, mm20, mm25, mm20, mm10), false, {}},
        {"landscape level 5 top 30",
         5,
         sect(kA4H, kA4W, mm20, mm30, mm20, mm10),
         false,
         {0, 0, 0, 1, 0, 0, 0}},
        {"letter size", 0, sect(12240, 15840, mm30, mm20, mm10, mm20), false, {1, 0, 0, 0, 0, 0, 0}},
        {"left 20 plus gutter 10 is 30", 0, sect(kA4W, kA4H, mm20, mm20, mm10, mm20, mm10), false, {}},
        {"left 30 plus gutter 10 is 40",
         0,
         sect(kA4W, kA4H, mm30, mm20, mm10, mm20, mm10),
         false,
         {0, 1, 0, 0, 0, 0, 0}},
        {"gutter at top", 0, sect(kA4W, kA4H, mm30, mm20, mm10, mm20, mm10), true, {0, 0, 0, 0, 0, 1, 0}},
        {"header distance 10",
         0,
         sect(kA4W, kA4H, mm30, mm20, mm10, mm20, 0, mm10),
         false,
         {0, 0, 0, 0, 0, 0, 1}},
        {"both distances 10",
         0,
         sect(kA4W, kA4H, mm30, mm20, mm10, mm20, 0, mm10, mm10),
         false,
         {0, 0, 0, 0, 0, 0, 2}},
        {"no size, no margins", 0, "<w:sectPr><w:cols/></w:sectPr>", false, {1, 1, 1, 1, 1, 0, 2}},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.name);
        FirstPass pass(para("Текст") + c.sectPr, c.level, c.gutterAtTop);
        pass.run();
        // ASSERT_EQ returns from the whole test, so after a section-count failure the later cases
        // in the array are not run.
        ASSERT_EQ(pass.doc.sections.size(), 1u);
        EXPECT_EQ(countersOf(pass.doc.props), c.expected);
    }
}

TEST(Sections, GutterTakenIntoLeftMargin) {
    FirstPass pass(sect(kA4W, kA4H, mm20, mm20, mm10, mm20, mm10));
    pass.run();
    const PAGE_DATA& s = pass.doc.sections[0];
    // margins[2] holds the left margin with the gutter added, 20 + 10 = 30 mm, and gutter.x is
    // then zero.
    EXPECT_NEAR(s.margins[2], 30.0, 0.05);
    EXPECT_EQ(s.gutter.x, 0.0f);
    EXPECT_NEAR(s.pageSize.x, 210.0, 0.05);
    // 709 twips divided by 56.7 twips per mm is about 12.5 mm.
    EXPECT_NEAR(s.headerDistance, 12.5, 0.05);
}

TEST(Sections, PositionsCoverTheTextAndLookUpFindsTheFirstHolder) {
    // The first sectPr sits in a paragraph's w:pPr; the second ends w:body.
    const QByteArray first = "<w:p><w:pPr>" + sect(kA4W, kA4H, mm30, mm20, mm10, mm20) + "</w:pPr></w:p>";
    FirstPass pass(para("Раздел один") + first + para("Раздел два") +
                   sect(kA4H, kA4W, mm20, mm30, mm20, mm10));
    pass.run();
    const auto& s = pass.doc.sections;
    ASSERT_EQ(s.size(), 2u);
    // Positions are byte offsets into pass.xml, and the first section starts at 0 rather than at
    // w:body.
    EXPECT_EQ(s[0].startPos, 0);
    // The first section ends after the paragraph that holds its properties.
    const int firstEnd = static_cast<int>(pass.xml.indexOf("</w:p>", pass.xml.indexOf("<w:sectPr>")) + 6);
    // 6 is the length of "</w:p>", so endPos is one past the closing tag of the paragraph holding
    // the sectPr.
    EXPECT_EQ(s[0].endPos, firstEnd);
    EXPECT_EQ(s[1].startPos, s[0].endPos);
    // 9 is the length of "</w:body>", so the last section runs past the end of the body element.
    EXPECT_EQ(s[1].endPos, static_cast<int>(pass.xml.indexOf("</w:body>") + 9));

    // sectionAt returns the first section whose range holds the offset, ends included. Offset
    // endPos still belongs to the portrait section (210 mm wide) and endPos + 1 to the landscape
    // one (297). An offset beyond every section falls back to the first.
    EXPECT_NEAR(pass.doc.sectionAt(5).pageSize.x, 210, 0.1);
    EXPECT_NEAR(pass.doc.sectionAt(static_cast<std::size_t>(s[0].endPos)).pageSize.x, 210, 0.1);
    EXPECT_NEAR(pass.doc.sectionAt(static_cast<std::size_t>(s[0].endPos) + 1).pageSize.x, 297, 0.1);
    EXPECT_NEAR(pass.doc.sectionAt(1u << 30).pageSize.x, 210, 0.1);
}

// A w:sectPrChange inside w:sectPr counts one revision mark. Its nested w:sectPr is not taken as a
// section, so its 1 × 1 page size does not reach nonA4Pages.
TEST(Sections, ChangedSectionPropertiesAreNoSection) {
    const QByteArray change = "<w:sectPrChange w:id=\"1\"><w:sectPr><w:pgSz w:w=\"1\" w:h=\"1\"/></w:sectPr>"
                              "</w:sectPrChange>";
    FirstPass pass(para("Текст") + sect(kA4W, kA4H, mm30, mm20, mm10, mm20, 0, 709, 709, change));
    pass.run();
    ASSERT_EQ(pass.doc.sections.size(), 1u);
    EXPECT_EQ(pass.doc.props[revisionMarks], 1);
    EXPECT_EQ(pass.doc.props[nonA4Pages], 0);

    // The same change inside a paragraph's w:pPr but outside any w:sectPr counts no revision mark
    // in this pass.
    FirstPass outside("<w:p><w:pPr><w:rPr/>" + change + "</w:pPr></w:p>" +
                      sect(kA4W, kA4H, mm30, mm20, mm10, mm20));
    outside.run();
    EXPECT_EQ(outside.doc.sections.size(), 1u);
    EXPECT_EQ(outside.doc.props[revisionMarks], 0);
}

TEST(Sections, NoSectionOrOnlyASelfClosingOneFails) {
    for (const QByteArray& body : {para("Текст"), para("Текст") + "<w:sectPr/>"}) {
        FirstPass pass(body);
        // Both a body without w:sectPr and one with only an empty self-closing w:sectPr make
        // readSections throw, and no section is stored.
        EXPECT_THROW(pass.run(), NorvelkError);
        EXPECT_TRUE(pass.doc.sections.empty());
    }
}

namespace {

// used and firstOnly are the expected flags of the part whose relId is rId7.
struct RefCase {
    const char* name;
    const char* element; // w:headerReference or w:footerReference
    const char* type;
    bool titlePg;
    bool evenAndOdd;
    bool used;
    bool firstOnly;
};

} // namespace

// A first reference marks its part only with w:titlePg, and then as first-page-only. An even
// reference marks its part only when evenAndOddHeaders is set. Any other type is ignored. The rId6
// part is never referenced, so its used flag stays 0.
TEST(Sections, HeaderFooterReferencesMarkTheirParts) {
    const RefCase cases[] = {
        {"default footer", "w:footerReference", "default", false, false, true, false},
        {"first footer without title page", "w:footerReference", "first", false, false, false, false},
        {"first footer with title page", "w:footerReference", "first", true, false, true, true},
        {"even header without odd/even setting", "w:headerReference", "even", false, false, false, false},
        {"even header with odd/even setting", "w:headerReference", "even", false, true, true, false},
        {"unknown type", "w:headerReference", "odd", false, true, false, false},
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference and the optional w:titlePg go into w:sectPr ahead of w:pgSz.
        const QByteArray extra = QByteArray("<") + c.element + " w:type=\"" + c.type + "\" r:id=\"rId7\"/>" +
                                 (c.titlePg ? "<w:titlePg/>" : "");
        FirstPass pass(sect(kA4W, kA4H, mm30, mm20, mm10, mm20, 0, 709, 709, extra));
        pass.doc.evenAndOddHeaders = c.evenAndOdd;
        FOOTER_DATA other;
        other.relId = "rId6";
        FOOTER_DATA part;
        part.relId = "rId7";
        // Parts are matched by relId, not by position: the referenced one is at index 1.
        pass.doc.headerFooters = {other, part};
        pass.run();
        EXPECT_EQ(pass.doc.headerFooters[1].used != 0, c.used);
        EXPECT_EQ(pass.doc.headerFooters[1].firstPageOnly != 0, c.firstOnly);
        EXPECT_EQ(pass.doc.headerFooters[0].used, 0);
    }
}

// countHeaderFooters replaces the preset 9. It counts only parts that are used and hold more than
// a page number, with footers and headers counted apart. Here footer 0 counts, footer 1 holds only
// a number, footer 2 is unused, and both headers count, which gives 1 and 2.
TEST(Sections, OnlyUsedPartsWithMoreThanAPageNumberCount) {
    TWordDocument doc;
    auto part = [](const char* type, bool used, bool numberOnly) {
        FOOTER_DATA f;
        f.type = type;
        f.used = used;
        f.pageNumberOnly = numberOnly;
        return f;
    };
    doc.headerFooters = {part("footer", true, false), part("footer", true, true),
                         part("footer", false, false), part("header", true, false),
                         part("header", true, false)};
    doc.props[badFooters] = 9;
    doc.countHeaderFooters();
    EXPECT_EQ(doc.props[badFooters], 1);
    EXPECT_EQ(doc.props[badHeaders], 2);
}

TEST(Sections, WholeLoadCountsTheFooterAnalysis) {
    // A used footer with text besides the page number counts; an unused one never does.
    DocxWriter w;
    const std::string used = w.addFooter(para("Кафедра"));
    // This footer is added to the package but never referenced from a sectPr, so its extra text is
    // never counted.
    const std::string unused = w.addFooter(para("Лишний текст"));
    w.body(para("Текст") +
           sect(kA4W, kA4H, mm30, mm20, mm10, mm20, 0, 709, 709,
                "<w:footerReference w:type=\"default\" r:id=\"" + QByteArray::fromStdString(used) + "\"/>"));
    (void)unused;
    TWordDocument doc;
    // This test goes through the whole load; parseFailed must stay false before the counters mean
    // anything.
    doc.loadWordBuffer(w.build());
    ASSERT_FALSE(doc.props.parseFailed);
    EXPECT_EQ(doc.props[badFooters], 1);
    EXPECT_EQ(doc.props[badHeaders], 0);
}
