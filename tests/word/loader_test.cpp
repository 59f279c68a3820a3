// The Word loader end to end on packages built by the test writer: the failures that end in
// parseFailed, title detection, the paragraph measures, and the text sink, colour, tail-text,
// drawing and clean-up services on a document object directly.
#include "support/docx_writer.h"

#include "records/errors.h"
#include "word/model/word_document.h"
#include "word/word_reader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norvelk;
using namespace norvelk::word;
using namespace norvelk::word::testing;

namespace {

// Ends nearly every body built here, since a body without section properties is one of the cases
// that must end in parseFailed.
const QByteArray kSect = sectPr(20, 10, 20, 30);

// Builds paragraphs "Абзац 1" to "Абзац n", each with `pPr`, except the one at the 1-based
// position `headingAt`, which holds `heading` with no properties; the default -1 replaces none
// because the count starts at 1. For example, body(70, indented, "ВВЕДЕНИЕ", 5) gives 69 indented
// paragraphs with the heading fifth, then kSect.
QByteArray body(int paragraphs, const QByteArray& pPr, const char* heading = nullptr, int headingAt = -1) {
    QByteArray b;
    for (int i = 1; i <= paragraphs; ++i)
        b += i == headingAt ? para(heading) : para("Абзац " + QByteArray::number(i), pPr);
    return b + kSect;
}

// The return value of loadWordBuffer is not read: every test looks at props.parseFailed on the
// returned document instead.
std::unique_ptr<TWordDocument> load(const QByteArray& package) {
    auto doc = std::make_unique<TWordDocument>();
    doc->loadWordBuffer(package);
    return doc;
}

} // namespace

TEST(Loader, FailuresEndInParseFailed) {
    const QByteArray good = DocxWriter().body(para("Текст") + kSect).build();
    // Keeps only the first half of a valid package, so the ZIP end record at the tail is gone.
    QByteArray truncated = good.left(good.size() / 2);
    struct Case {
        const char* name;
        QByteArray package;
    } cases[] = {
        {"not a ZIP", QByteArray("PK\x03\x04 this is not a package at all")},
        {"empty file", QByteArray()},
        {"truncated package", truncated},
        {"missing document.xml", DocxWriter().withoutDocument().build()},
        {"unclosed element in document.xml",
         DocxWriter().documentXml(wordXml("w:document", "<w:body>" + para("Текст") + kSect)).build()},
        {"document.xml is not XML", DocxWriter().documentXml("\x01\x02 garbage <<<").build()},
        {"no section properties", DocxWriter().body(para("Текст")).build()},
        {"malformed styles",
         DocxWriter().body(para("Текст") + kSect).styles("<w:style w:styleId=\"a\">").build()},
        {"missing document relationships",
         zipPackage({{"word/document.xml", wordXml("w:document", "<w:body>" + kSect + "</w:body>")}},
                    DocxWriter::Method::Stored)},
        {"referenced footer part missing",
         DocxWriter().body(para("Текст") + kSect).relationship("rId9", "footer", "footer9.xml").build()},
    };
    // Each damaged package must end in parseFailed; SCOPED_TRACE names the case that did not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(load(c.package)->props.parseFailed);
    }
    // The intact package, from which the truncated case was cut, must load, so each failure above
    // comes from its damage and not from the base body.
    EXPECT_FALSE(load(good)->props.parseFailed);
}

TEST(Loader, PathFailures) {
    TWordDocument doc;
    // An empty path throws NorvelkError, while a path to a missing file only sets parseFailed.
    EXPECT_THROW(doc.loadWordDocument(QString()), NorvelkError);
    doc.loadWordDocument(QStringLiteral("/nonexistent/folder/work.docx"));
    EXPECT_TRUE(doc.props.parseFailed);

    TempDocx file(DocxWriter().body(para("Введение") + para("Первый   абзац\tтекста") + kSect).build());
    ASSERT_TRUE(file.ok());
    TWordReader reader;
    reader.load(file.path());
    ASSERT_FALSE(reader.parseFailed());
    reader.analyse();
    // analyse keeps both paragraphs and folds the triple blank and the tab of the second into
    // single spaces.
    ASSERT_EQ(reader.paragraphs().count(), 2);
    EXPECT_EQ(reader.paragraphs().text(0), QStringLiteral("Введение"));
    EXPECT_EQ(reader.paragraphs().text(1), QStringLiteral("Первый абзац текста"));
}

TEST(Loader, MainTextStartsAtAHeadingOrThe61stParagraph) {
    // Every paragraph has a left indent of -0.2 mm; only those of the main text are counted.
    const QByteArray indented = "<w:ind w:left=\"-11\"/>";
    struct Case {
        const char* name;
        QByteArray body;
        int counted;
    } cases[] = {
        {"no heading: from the 61st of 70", body(70, indented), 10},
        {"no heading, 60 paragraphs", body(60, indented), 0},
        {"heading at the 5th", body(70, indented, "ВВЕДЕНИЕ", 5), 65},
        {"heading with blanks", body(70, indented, "  Реферат ", 10), 60},
        {"heading inside a longer line is none", body(70, indented, "Введение в тему", 5), 10},
    };
    // Counted paragraphs follow from where the main text starts. With 70 paragraphs and no heading
    // it starts at the 61st, giving 61..70 = 10. A heading at the 5th gives 6..70 = 65. " Реферат
    // " at the 10th still matches after trimming, giving 11..70 = 60. "Введение в тему" is no
    // heading, so the count falls back to 10, and 60 paragraphs give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = load(DocxWriter().body(c.body).build());
        ASSERT_FALSE(doc->props.parseFailed);
        EXPECT_EQ(doc->props[leftIndentParas], c.counted);
    }
}

TEST(Loader, ParagraphIndentsAndLineSpacing) {
    struct Case {
        const char* pPr;
        int left, right, spacing;
    } cases[] = {
        {"", 0, 0, 0},
        {"<w:ind w:left=\"-3\"/>", 0, 0, 0},  // -0.05 mm
        {"<w:ind w:left=\"-11\"/>", 1, 0, 0}, // -0.2 mm
        {"<w:ind w:right=\"-3\"/>", 0, 0, 0},
        {"<w:ind w:right=\"-11\"/>", 0, 1, 0},
        {"<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>", 0, 0, 0},
        {"<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", 0, 0, 0},
        {"<w:spacing w:line=\"120\" w:lineRule=\"auto\"/>", 0, 0, 1},
        {"<w:spacing w:line=\"179\" w:lineRule=\"exact\"/>", 0, 0, 1},
    };
    // Indents are in twentieths of a point, so -11 is about -0.2 mm and is counted while -3 is
    // not. Auto line spacing is in 240ths of a line: 240 and 360 pass, 120 is counted, and so is
    // an exact spacing of 179.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pPr);
        // Two measured paragraphs after the heading; an empty one is never measured.
        const QByteArray b = para("Введение") + para("Первый", c.pPr) + para("Второй", c.pPr) +
                             "<w:p><w:pPr>" + QByteArray(c.pPr) + "</w:pPr></w:p>" + kSect;
        auto doc = load(DocxWriter().body(b).build());
        ASSERT_FALSE(doc->props.parseFailed);
        // Doubled because the two non-empty paragraphs after the heading each add one.
        EXPECT_EQ(doc->props[leftIndentParas], 2 * c.left);
        EXPECT_EQ(doc->props[rightIndentParas], 2 * c.right);
        EXPECT_EQ(doc->props[lineSpacingParas], 2 * c.spacing);
    }
}

TEST(TextSink, WhiteSpaceFlagsAndParagraphEnds) {
    TWordDocument doc;
    doc.paragraphs.add(QString());
    TEXT_ATTR frame;
    // The tab, the no-break space and the em space each become one plain space.
    doc.addText(QStringLiteral("a\tb\u00A0c\u2003d"), frame);
    EXPECT_EQ(doc.paragraphs.text(0), QStringLiteral("a b c d"));
    EXPECT_EQ(doc.paragraphs.flags(0), 0);
    // Once tableStart is set, text added to the same paragraph marks it kParaInTable.
    doc.tableStart = 100;
    doc.addText(QStringLiteral("e"), frame);
    EXPECT_EQ(doc.paragraphs.flags(0), kParaInTable);
    doc.textBoxStart = 50;
    // "\r\n" closes the paragraph and opens an empty one, which takes both the table and the frame
    // flags from the current tableStart and textBoxStart.
    doc.addText(QStringLiteral("\r\n"), frame);
    ASSERT_EQ(doc.paragraphs.count(), 2);
    EXPECT_EQ(doc.paragraphs.flags(1), kParaInTable | kParaFramed);
    EXPECT_EQ(doc.paragraphs.text(1), QString());
}

TEST(TextSink, TailTextJoinsParagraphsFromTheEnd) {
    TWordDocument doc;
    for (const char* s : {"первый", "abc", "defgh", ""})
        doc.paragraphs.add(QString::fromUtf8(s));
    // The paragraphs join as "первый|abc|defgh|", the last empty one leaving a trailing "|".
    // tailText(n) keeps the last n characters: 6 gives "defgh|" and 5 gives "efgh|".
    EXPECT_EQ(doc.tailText(6), QStringLiteral("defgh|"));
    EXPECT_EQ(doc.tailText(5), QStringLiteral("defgh|").right(5));
    // A count longer than the 17-character joined text returns all of it.
    EXPECT_EQ(doc.tailText(50), QStringLiteral("первый|abc|defgh|"));
    TWordDocument empty;
    empty.paragraphs.add(QString());
    // A document with one empty paragraph yields an empty string, not a lone separator.
    EXPECT_EQ(empty.tailText(50), QString());
}

namespace {

ATTR_COLOR rgb(uint8_t r, uint8_t g, uint8_t b) {
    ATTR_COLOR c;
    c.setRgb(r, g, b);
    return c;
}
ATTR_COLOR autoColor() {
    ATTR_COLOR c;
    c.setAuto();
    return c;
}

} // namespace

TEST(TextSink, ResolveColors) {
    struct Case {
        const char* name;
        TEXT_ATTR frame;
        ATTR_COLOR text, back;
    };
    std::vector<Case> cases;
    TEXT_ATTR plain;
    plain.font.color = autoColor();
    plain.backColor = autoColor();
    // Automatic text and background resolve to black on white.
    cases.push_back({"automatic text on white", plain, rgb(0, 0, 0), rgb(255, 255, 255)});

    TEXT_ATTR solidDark = plain;
    // Paragraph-level shading (runLevel 0) with pattern 3 makes the shading colour the background,
    // and automatic text on it turns white.
    solidDark.shading.runLevel = 0;
    solidDark.shading.pattern = 3;
    solidDark.shading.color = rgb(20, 20, 20);
    cases.push_back(
        {"dark solid shading turns automatic text white", solidDark, rgb(255, 255, 255), rgb(20, 20, 20)});

    TEXT_ATTR darkGiven = solidDark;
    darkGiven.font.color = rgb(10, 10, 10);
    // An explicit text colour is kept on paragraph shading...
    cases.push_back({"given text stays on paragraph shading", darkGiven, rgb(10, 10, 10), rgb(20, 20, 20)});
    darkGiven.shading.runLevel = 1;
    // ...but on run-level shading the same dark text turns white.
    cases.push_back({"run shading turns given text white", darkGiven, rgb(255, 255, 255), rgb(20, 20, 20)});

    TEXT_ATTR clear = plain;
    clear.shading.runLevel = 0;
    // With pattern 2 the background is the fill and not the shading colour.
    clear.shading.pattern = 2;
    clear.shading.fill = rgb(200, 220, 240);
    cases.push_back({"clear shading takes the fill", clear, rgb(0, 0, 0), rgb(200, 220, 240)});

    TEXT_ATTR nearPct = plain;
    nearPct.shading.runLevel = 0;
    nearPct.shading.pattern = 5;
    nearPct.shading.color = rgb(100, 100, 100);
    nearPct.shading.fill = rgb(111, 111, 111);
    // With pattern 5, colour 100 and fill 111 resolve to their average, 105.
    cases.push_back({"near pattern colours average", nearPct, rgb(0, 0, 0), rgb(105, 105, 105)});

    TEXT_ATTR pct = nearPct;
    pct.shading.color = rgb(0, 0, 0);
    pct.shading.fill = rgb(255, 255, 255);
    // A 20 percent pattern of black on white gives 255 × 0.8 = 204 per channel.
    pct.shading.percent = 20;
    cases.push_back({"percentage pattern", pct, rgb(0, 0, 0), rgb(204, 204, 204)});

    TEXT_ATTR highlight = clear;
    highlight.highlight = rgb(255, 255, 0);
    // A highlight replaces the shading fill as the background.
    cases.push_back({"highlight wins", highlight, rgb(0, 0, 0), rgb(255, 255, 0)});

    TEXT_ATTR translucent = plain;
    translucent.backColor = rgb(0, 0, 0);
    // A background with alpha 0 is ignored, so the page white shows through.
    translucent.backColor.alpha = 0;
    cases.push_back({"transparent background shows the page", translucent, rgb(0, 0, 0), rgb(255, 255, 255)});

    // Each case resolves on a fresh document and compares the resolved colours as colour
    // references.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWordDocument doc;
        doc.resolveColors(c.frame);
        EXPECT_EQ(doc.textColor.colorRef(), c.text.colorRef());
        EXPECT_EQ(doc.backgroundColor.colorRef(), c.back.colorRef());
    }
}

TEST(DrawingRecord, SizeLimitsWrapAndRotation) {
    struct Case {
        const char* name;
        const char* relId;
        float width, height, rotation;
        int32_t wrap;
        float pageWidth;
        int outside, floating, floating2, recorded;
    } cases[] = {
        {"180 mm wide on A4 portrait", "rId5", 180, 100, 0, 1, 210, 1, 0, 0, 1},
        {"176 mm wide fits", "rId5", 176, 100, 0, 1, 210, 0, 0, 0, 1},
        {"rotated: height tested as width", "rId5", 100, 180, 90, 1, 210, 1, 0, 0, 1},
        {"landscape page allows 259 mm", "rId5", 250, 100, 0, 1, 297, 0, 0, 0, 1},
        {"in front of text", "rId5", 50, 50, 0, 7, 210, 0, 1, 0, 1},
        {"square wrap", "rId5", 50, 50, 0, 2, 210, 0, 0, 1, 1},
        {"shape is counted, not kept", "GeomShape", 180, 50, 0, 7, 210, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWordDocument doc;
        PAGE_DATA page;
        // The page height follows from the width: below 230 mm the page is portrait (210 × 297),
        // otherwise landscape (297 × 210). So 180 mm is too wide for A4 portrait, 176 mm fits, and
        // 250 mm fits the landscape page.
        page.pageSize = {c.pageWidth, c.pageWidth < 230 ? 297.0f : 210.0f};
        page.endPos = 1000;
        doc.sections = {page};
        doc.paragraphs.add(QStringLiteral("Рисунок"));
        TEXT_ATTR frame;
        frame.shape.relId = c.relId;
        frame.shape.extent = {c.width, c.height};
        // With a rotation of 90 the height, 180, is what gets tested against the width limit.
        frame.shape.rotation = c.rotation;
        frame.shape.wrap = c.wrap;
        doc.recordDrawing(frame);
        // The relId "GeomShape" marks a shape, whose counters are separate from the picture
        // counters; a shape is counted but not added to pictures.
        const bool shape = QByteArray(c.relId) == "GeomShape";
        EXPECT_EQ(doc.props[shape ? shapesOutsideText : picturesOutsideText], c.outside);
        EXPECT_EQ(doc.props[shape ? floatingShapes : floatingPictures], c.floating);
        EXPECT_EQ(doc.props[shape ? floatingShapes2 : floatingPictures2], c.floating2);
        ASSERT_EQ(static_cast<int>(doc.pictures.size()), c.recorded);
        if (c.recorded) {
            // A kept picture takes the text of the current paragraph.
            EXPECT_EQ(doc.pictures[0].text, QStringLiteral("Рисунок"));
        }
    }
}

TEST(DrawingRecord, CropsGiveTheUncroppedSize) {
    TWordDocument doc;
    PAGE_DATA page;
    page.pageSize = {210, 297};
    doc.sections = {page};
    TEXT_ATTR frame;
    frame.shape.relId = "rId1";
    frame.shape.extent = {100, 100};
    // Crop values are in thousandths of a percent: 25% is cut from each side, so the visible 100
    // mm is half of an uncropped 200 mm, and 50 mm is cut on the first side.
    frame.shape.crop = {25000, 0, 25000, 0}; // right and left quarters cut away
    doc.recordDrawing(frame);
    ASSERT_EQ(doc.pictures.size(), 1u);
    EXPECT_NEAR(doc.pictures[0].extent.x, 200, 0.01);
    EXPECT_NEAR(doc.pictures[0].crop[0], 50, 0.01);
    // 60% from each side adds up to more than 100%, so the crop is dropped and the extent stays at
    // 100 mm.
    frame.shape.crop = {60000, 0, 60000, 0}; // more than the whole picture: no crop
    doc.recordDrawing(frame);
    EXPECT_NEAR(doc.pictures[1].extent.x, 100, 0.01);
}

TEST(CleanUp, ScriptSpansAreCutFromParagraphs) {
    TWordDocument doc;
    const QString cited = QStringLiteral("Источник данных [1] подтверждает вывод");
    const QString longMark = QStringLiteral("Текст с надстрочным примечанием внутри");
    for (const QString& s : {QStringLiteral("x2"), cited, longMark, QStringLiteral("12")})
        doc.paragraphs.add(s);
    const int mark = static_cast<int>(cited.indexOf(QLatin1Char('[')));
    const int note = static_cast<int>(longMark.indexOf(QStringLiteral("примечанием")));
    // Each span is {paragraph, start, end}. mark..mark+3 covers "[1]" in the cited line, and
    // note..note+11 covers the word "примечанием".
    doc.scriptSpans = {{0, 1, 2}, {1, mark, mark + 3}, {2, note, note + 11}, {3, 1, 2}};
    doc.cleanUpParagraphs();
    // After clean-up "x2" is gone and the other three remain. The cut "[1]" leaves a single blank,
    // the longMark span leaves its text unchanged, "12" is kept as it was, and the span list is
    // emptied.
    ASSERT_EQ(doc.paragraphs.count(), 3);
    EXPECT_EQ(doc.paragraphs.text(0), QStringLiteral("Источник данных подтверждает вывод"));
    EXPECT_EQ(doc.paragraphs.text(1), longMark);
    EXPECT_EQ(doc.paragraphs.text(2), QStringLiteral("12"));
    EXPECT_TRUE(doc.scriptSpans.empty());
}

// The theme table is shared by the whole process; a second document without a
// theme part must start from the plain table, not from the first one's colours.
TEST(Loader, ThemeColoursDoNotCarryOverToTheNextDocument) {
    // The theme's colour scheme sets only dk1, to the value 123456, whose red byte is 0x12.
    const QByteArray theme =
        "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:themeElements><a:clrScheme name=\"t\"><a:dk1><a:srgbClr val=\"123456\"/></a:dk1>"
        "</a:clrScheme></a:themeElements></a:theme>";
    auto themed = load(DocxWriter().body(para("Текст") + kSect).theme(theme).build());
    ASSERT_FALSE(themed->props.parseFailed);
    ATTR_COLOR dk1;
    ASSERT_TRUE(themeColorBySchemeName("dk1", dk1));
    EXPECT_EQ(dk1.red, 0x12);

    // The second package has no theme part, so dk1 must come back with red 0 and not keep 0x12.
    auto plain = load(DocxWriter().body(para("Текст") + kSect).build());
    ASSERT_FALSE(plain->props.parseFailed);
    ASSERT_TRUE(themeColorBySchemeName("dk1", dk1));
    EXPECT_EQ(dk1.red, 0);
}

// A part named by many relationships is read and walked once (a thousand header relationships to
// one 10 MB part took 74 s), yet judged for each relationship as its kind asks: the same centred
// page number is a good footer and a header with text in it.
TEST(Loader, PartNamedByManyRelationshipsIsJudgedForEach) {
    constexpr int kSections = 40;
    DocxWriter w;
    w.member("word/header1.xml", wordXml("w:hdr", para("12", "<w:jc w:val=\"center\"/>")));
    QByteArray body;
    for (int i = 0; i < kSections; ++i) {
        const std::string n = std::to_string(i);
        w.relationship("rIdH" + n, "header", "header1.xml");
        // Each footer relationship names the same part through an absolute, upper-case target. The
        // load still succeeds, while a footer target with no part behind it ends in parseFailed,
        // so this target resolves to word/header1.xml.
        w.relationship("rIdF" + n, "footer", "/word/HEADER1.xml");
        const QByteArray refs = "<w:headerReference w:type=\"default\" r:id=\"rIdH" + QByteArray::number(i) +
                                "\"/><w:footerReference w:type=\"default\" r:id=\"rIdF" +
                                QByteArray::number(i) + "\"/>";
        const QByteArray section = sectPr(20, 10, 20, 30, refs);
        // Every section but the last ends with section properties placed in a paragraph's pPr; the
        // last one closes the body, giving 40 sections.
        body += i + 1 < kSections ? para("Раздел", section) : para("Раздел") + section;
    }
    // One part no section shows: it is judged, but counts for nothing.
    w.relationship("rIdUnused", "header", "header1.xml");
    auto doc = load(w.body(body).build());
    ASSERT_FALSE(doc->props.parseFailed);
    // One record per relationship: 40 headers, 40 footers and the unused one, all from the single
    // part.
    ASSERT_EQ(doc->headerFooters.size(), std::size_t(2 * kSections + 1));
    for (const FOOTER_DATA& part : doc->headerFooters) {
        // The same centred "12" counts as a page-number-only footer, but a header holding it does
        // not.
        EXPECT_EQ(part.pageNumberOnly, part.type == "footer" ? 1 : 0) << part.relId.constData();
        EXPECT_EQ(part.used, part.relId == "rIdUnused" ? 0 : 1) << part.relId.constData();
    }
    // Each of the 40 shown headers is counted as bad; none of the footers is.
    EXPECT_EQ(doc->props[badHeaders], kSections);
    EXPECT_EQ(doc->props[badFooters], 0);
    EXPECT_EQ(doc->sections.size(), std::size_t(kSections));
}

// XML parts are inflated only up to a size no real work reaches, per part and for the whole load;
// beyond it the load fails as for a document that cannot be read (a document.xml inflating to
// 999 MB from a 980 kB file took 2.9 GB). The limits themselves still load.
TEST(Loader, PartsLargerThanAnyWorkEndTheLoad) {
    const QByteArray head = wordXml("w:document", "<w:body>" + para("Текст") + kSect + "</w:body>");
    // Pads the document with blanks before </w:body> to exactly `size` bytes; `size` must be at
    // least the length of `head`.
    auto documentOf = [&](std::uint64_t size) {
        QByteArray xml = head;
        xml.insert(xml.lastIndexOf("</w:body>"), QByteArray(qsizetype(size) - xml.size(), ' '));
        return xml;
    };
    auto headerOf = [](std::uint64_t size) {
        QByteArray xml = wordXml("w:hdr", para("1"));
        xml.insert(xml.lastIndexOf("</w:hdr>"), QByteArray(qsizetype(size) - xml.size(), ' '));
        return xml;
    };
    const std::uint64_t part = TWordDocument::kMaxPartBytes;
    // Three headers of third + 1 bytes each add up to more than kMaxPackagePartBytes, since the
    // division rounds down.
    const std::uint64_t third = TWordDocument::kMaxPackagePartBytes / 3;
    struct Case {
        const char* name;
        std::function<QByteArray()> package;
        bool failed;
    } cases[] = {
        {"document.xml at the part limit", [&] { return DocxWriter().documentXml(documentOf(part)).build(); },
         false},
        {"document.xml one byte above",
         [&] { return DocxWriter().documentXml(documentOf(part + 1)).build(); }, true},
        {"header parts that together pass the load's limit",
         [&] {
             DocxWriter w;
             w.body(para("Текст") + kSect);
             const QByteArray header = headerOf(third + 1);
             for (int i = 1; i <= 3; ++i)
                 w.relationship("rIdH" + std::to_string(i), "header", "header" + std::to_string(i) + ".xml")
                     .member("word/header" + std::to_string(i) + ".xml", header);
             return w.build();
         },
         true},
        {"the same header part named three times is read once",
         [&] {
             DocxWriter w;
             // The same oversized header is named by three relationships; it is read once, so its
             // bytes count once toward the load's total.
             w.body(para("Текст") + kSect).member("word/header1.xml", headerOf(third + 1));
             for (int i = 1; i <= 3; ++i)
                 w.relationship("rIdH" + std::to_string(i), "header", "header1.xml");
             return w.build();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each package is built only when its case runs, so only one of the large buffers is held
        // at a time.
        EXPECT_EQ(load(c.package())->props.parseFailed, c.failed);
    }
}
