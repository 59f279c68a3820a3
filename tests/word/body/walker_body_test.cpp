// The body walker on XML fragments: which text reaches the paragraph list, what is counted and
// skipped, fields, formulas, containers and the script-span tracker.
#include "walker_fixture.h"

#include <gtest/gtest.h>

namespace norvelk::word::testing {
namespace {

// The default counter formulaChars with count 0 means cases that only check text also assert that
// no formula characters were counted.
struct BodyCase {
    const char* label;
    const char* body;
    const char* texts; // paragraph list joined by "|"
    DocCounter counter = formulaChars;
    int count = 0;
};

class Body : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Body, TextAndCounter) {
    const BodyCase& c = GetParam();
    WalkedDoc w;
    w.walk(c.body);
    EXPECT_EQ(w.texts(), QString::fromUtf8(c.texts));
    EXPECT_EQ(w.counter(c.counter), c.count);
}

// Wraps literal text in a paragraph with one run; the argument is pasted next to string literals,
// so it must be a literal itself.
#define P(text) "<w:p><w:r><w:t>" text "</w:t></w:r></w:p>"

// Revision content (w:ins, w:del, w:moveFrom, w:moveTo, w:delText) does not reach the text, yet
// each mark is counted; untyped breaks, carriage returns, column breaks and tabs become one blank,
// while text-wrapping and page breaks end the paragraph.
INSTANTIATE_TEST_SUITE_P(
    Cases, Body,
    ::testing::Values(
        BodyCase{"self_closing_paragraph", "<w:p/>" P("A"), "|A|"},
        BodyCase{"paragraph_in_ins", "<w:ins w:id=\"1\">" P("X") "</w:ins>" P("Y"), "Y|", revisionMarks, 1},
        BodyCase{"paragraph_in_del", "<w:del>" P("X") "</w:del>", "", revisionMarks, 1},
        BodyCase{"move_from_and_to", "<w:moveFrom>" P("X") "</w:moveFrom><w:moveTo>" P("X") "</w:moveTo>", "",
                 revisionMarks, 2},
        BodyCase{"inserted_run_and_deleted_text",
                 "<w:p><w:r><w:t>A</w:t><w:delText>gone</w:delText></w:r><w:ins><w:r><w:t>new</w:t></w:r>"
                 "</w:ins></w:p>",
                 "A|", revisionMarks, 2},
        BodyCase{"untyped_break_joins_lines", "<w:p><w:r><w:t>A</w:t><w:br/><w:t>B</w:t></w:r></w:p>",
                 "A B|"},
        BodyCase{"carriage_return_joins_lines", "<w:p><w:r><w:t>A</w:t><w:cr/><w:t>B</w:t></w:r></w:p>",
                 "A B|"},
        BodyCase{"typed_break_ends_paragraph",
                 "<w:p><w:r><w:t>A</w:t><w:br w:type=\"textWrapping\"/><w:t>B</w:t></w:r></w:p>", "A|B|"},
        BodyCase{"page_break_ends_paragraph",
                 "<w:p><w:r><w:t>A</w:t><w:br w:type=\"page\"/><w:t>B</w:t></w:r></w:p>", "A|B|"},
        BodyCase{"column_break_is_a_blank",
                 "<w:p><w:r><w:t>A</w:t><w:br w:type=\"column\"/><w:t>B</w:t></w:r></w:p>", "A B|"},
        BodyCase{"tab_and_no_break_hyphen",
                 "<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t><w:noBreakHyphen/><w:t>C</w:t></w:r></w:p>",
                 "A B-C|"},
        BodyCase{"custom_xml_skipped", "<w:customXml>" P("X") "</w:customXml>" P("A"), "A|", customXml, 1},
        BodyCase{"custom_xml_in_paragraph",
                 "<w:p><w:customXml><w:r><w:t>X</w:t></w:r></w:customXml><w:r><w:t>A</w:t></w:r></w:p>", "A|",
                 customXml, 1},
        BodyCase{"imported_document", "<w:altChunk r:id=\"rId9\"/>" P("A"), "A|", importedDocuments, 1},
        BodyCase{"sub_document", "<w:p><w:subDoc r:id=\"rId3\"/></w:p>", "|", subDocuments, 1},
        BodyCase{"section_properties_skipped", "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>" P("A"), "A|"},
        BodyCase{
            "content_control_block",
            "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/></w:docPartObj>"
            "</w:sdtPr><w:sdtContent>" P("A") P("B") "</w:sdtContent></w:sdt>",
            "A|B|"},
        BodyCase{"content_control_inline",
                 "<w:p><w:sdt><w:sdtContent><w:r><w:t>A</w:t></w:r></w:sdtContent></w:sdt>"
                 "<w:r><w:t>B</w:t></w:r></w:p>",
                 "AB|"},
        BodyCase{"hyperlink_smart_tag_dir_and_simple_field",
                 "<w:p><w:hyperlink r:id=\"rId1\"><w:r><w:t>A</w:t></w:r></w:hyperlink>"
                 "<w:smartTag w:element=\"x\"><w:r><w:t>B</w:t></w:r></w:smartTag>"
                 "<w:dir w:val=\"rtl\"><w:r><w:t>C</w:t></w:r></w:dir>"
                 "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>D</w:t></w:r></w:fldSimple></w:p>",
                 "ABCD|"},
        BodyCase{"unknown_paragraph_child_skipped",
                 "<w:p><w:bookmarkStart w:id=\"0\"/><w:proofErr/><w:ruby><w:r><w:t>X</w:t></w:r></w:ruby>"
                 "<w:r><w:t>A</w:t></w:r></w:p>",
                 "A|"},
        BodyCase{"alternate_content_text_passed_over",
                 "<w:p><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:r><w:t>C</w:t></w:r></mc:Choice>"
                 "<mc:Fallback><w:r><w:t>F</w:t></w:r></mc:Fallback></mc:AlternateContent>"
                 "<w:r><w:t>A</w:t></w:r></w:p>",
                 "A|"}),
    [](const auto& info) { return std::string(info.param.label); });

// The part ends inside an unclosed table cell; the walk stops without failing and the paragraph
// already holding "A" still ends.
TEST(Body, TruncatedPartEndsTheWalkQuietly) {
    WalkedDoc w;
    w.walk("<w:p><w:r><w:t>A</w:t></w:r><w:tbl><w:tr><w:tc><w:p>", false);
    EXPECT_EQ(w.texts(), "A|") << "the open paragraph still ends when the text runs out";
}

// Nesting far beyond any real document: the walk must neither exhaust the stack nor lose the
// text around the nest; what lies beyond the depth bound is passed over.
struct DeepCase {
    const char* label;
    const char* open;
    const char* close;
    // True for the inline nests, which are opened inside a paragraph; block nests stand at body
    // level.
    bool inParagraph;
};

class Deep : public ::testing::TestWithParam<DeepCase> {};

TEST_P(Deep, NestingIsBounded) {
    // 100000 levels, so a walk that recursed once per level would exhaust the stack.
    constexpr int kLevels = 100000;
    const DeepCase& c = GetParam();
    QByteArray body = P("До");
    if (c.inParagraph)
        body += "<w:p>";
    for (int i = 0; i < kLevels; ++i)
        body += c.open;
    body += "<w:p><w:r><w:t>X</w:t></w:r></w:p>";
    for (int i = 0; i < kLevels; ++i)
        body += c.close;
    if (c.inParagraph)
        body += "</w:p>";
    body += P("После");
    WalkedDoc w;
    w.walk(body, false); // the parser itself takes such nesting for a malformed part
    const QString texts = w.texts();
    // The text on both sides survives, the innermost X lies past the depth bound and is dropped,
    // and every pushed attribute frame is popped again.
    EXPECT_TRUE(texts.startsWith(QString::fromUtf8("До|")));
    EXPECT_TRUE(texts.endsWith(QString::fromUtf8("|После|")));
    EXPECT_FALSE(texts.contains(QLatin1Char('X')));
    EXPECT_EQ(w.doc.attrStack.topIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Deep,
    ::testing::Values(DeepCase{"hyperlinks", "<w:hyperlink>", "</w:hyperlink>", true},
                      DeepCase{"smart_tags", "<w:smartTag>", "</w:smartTag>", true},
                      DeepCase{"formulas", "<m:oMath>", "</m:oMath>", true},
                      DeepCase{"content_controls", "<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", false},
                      DeepCase{"tables_in_cells", "<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Body, SelfClosingParagraphKeepsPendingSpace) {
    WalkedDoc w;
    w.doc.pendingSpace = 3;
    w.walk("<w:p/>");
    EXPECT_FLOAT_EQ(w.doc.pendingSpace, 3);
    w.walk("<w:p><w:pPr><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr></w:p>");
    EXPECT_NEAR(w.doc.pendingSpace, 120 * TWIPS_TO_MM, 1e-4) << "the space after is carried on";
    EXPECT_EQ(w.doc.attrStack.topIndex(), 0);
}

// Complex fields: a known code is neither counted nor waits for its result; an unknown one
// counts, and counts as unfinished without a separator.
struct FieldCase {
    const char* label;
    const char* code;
    bool separator;
    int fields;     // complexFields after the walk
    int separators; // fieldSeparators after the walk
};

class Fields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Fields, Counts) {
    const FieldCase& c = GetParam();
    // The field is built from begin, the instruction text, an optional separate followed by a
    // result "1", and end, each in its own run.
    QByteArray body =
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">";
    body += c.code;
    body += "</w:instrText></w:r>";
    if (c.separator)
        body += "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>";
    body += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    WalkedDoc w;
    w.walk(body);
    EXPECT_EQ(w.counter(complexFields), c.fields);
    EXPECT_EQ(w.doc.fieldSeparators, c.separators);
}

// PAGE, TOC, a lower-case ref and the three-digit "123" are not counted, while "12", FORMTEXT and
// an empty code count as one field; fieldSeparators ends at 1 for an unknown code with a result, 0
// for a form field or empty code without one, and -1 for PAGE without a separator.
INSTANTIATE_TEST_SUITE_P(Cases, Fields,
                         ::testing::Values(FieldCase{"page_with_result", " PAGE ", true, 0, 0},
                                           FieldCase{"page_without_result", " PAGE \\* MERGEFORMAT ", false,
                                                     0, -1},
                                           FieldCase{"toc", " TOC \\o \"1-3\" \\h ", true, 0, 0},
                                           FieldCase{"ref_lower_case", " ref _Ref1 \\h ", true, 0, 0},
                                           FieldCase{"digit_code", "123", true, 0, 0},
                                           FieldCase{"two_digits_unknown", "12", true, 1, 1},
                                           FieldCase{"form_field_with_result", " FORMTEXT ", true, 1, 1},
                                           FieldCase{"form_field_without_result", " FORMTEXT ", false, 1, 0},
                                           FieldCase{"empty_code", "", false, 1, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// A field wholly inside a hyperlink is neither counted nor leaves a separator, the hyperlink flag
// is cleared at its end, and the field's result "A" is kept as text.
TEST(Fields, IgnoredInsideHyperlinks) {
    WalkedDoc w;
    w.walk("<w:p><w:hyperlink w:anchor=\"x\"><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
           "<w:r><w:instrText>FORMTEXT</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
           "<w:r><w:t>A</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink></w:p>");
    EXPECT_EQ(w.counter(complexFields), 0);
    EXPECT_EQ(w.doc.fieldSeparators, 0);
    EXPECT_FALSE(w.doc.inHyperlink);
    EXPECT_EQ(w.texts(), "A|");
}

// A display formula in m:oMathPara splits the paragraph around it: its characters are counted as
// formula characters but none reach the text, and mathDepth returns to 0.
TEST(Formulas, ShortFormulaReachesNoTextButEndsItsParagraph) {
    WalkedDoc w;
    w.walk("<w:p><w:r><w:t>Где</w:t></w:r><m:oMathPara><m:oMath><m:r><m:t>x+y=z</m:t></m:r></m:oMath>"
           "</m:oMathPara><w:r><w:t>далее</w:t></w:r></w:p>");
    EXPECT_EQ(w.texts(), QString::fromUtf8("Где|далее|"));
    EXPECT_GT(w.counter(formulaChars), 0);
    EXPECT_EQ(w.doc.mathDepth, 0);
}

// Inside an inline formula the numerator and denominator are joined with " / ", so the words of a
// fraction stay whole in paragraph 0.
TEST(Formulas, FractionsAndScriptsAreSeparatedAndWordsKept) {
    WalkedDoc w;
    w.walk("<w:p><m:oMath><m:f><m:num><m:r><m:t>Производительность</m:t></m:r></m:num><m:den><m:r>"
           "<m:t>Длительность</m:t></m:r></m:den></m:f></m:oMath></w:p>");
    const QString text = w.doc.paragraphs.text(0);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Производительность / Длительность"))) << text.toStdString();
    EXPECT_EQ(w.doc.paragraphs.count(), 2) << "an inline formula adds no paragraph end";
}

// A revision inside a formula is counted and its text dropped, leaving one empty paragraph.
TEST(Formulas, RevisionInsideFormulaCountedAndSkipped) {
    WalkedDoc w;
    w.walk("<w:p><m:oMath><w:ins><m:r><m:t>Удалённое</m:t></m:r></w:ins></m:oMath></w:p>");
    EXPECT_EQ(w.counter(revisionMarks), 1);
    EXPECT_EQ(w.texts(), "|");
}

// Alternate content: the first choice's drawings are walked and a fallback after it is not; a
// fallback without a choice gives its VML pictures.
struct AlternateCase {
    const char* label;
    const char* content;
    const char* pictures; // relationship ids of the recorded pictures
};

class Alternate : public ::testing::TestWithParam<AlternateCase> {};

TEST_P(Alternate, PicturesWalked) {
    WalkedDoc w;
    // The alternate content sits in a run followed by text, so the walk must resume after it and
    // still keep "A".
    w.walk(QByteArray("<w:p><w:r><mc:AlternateContent>") + GetParam().content +
           "</mc:AlternateContent><w:t>A</w:t></w:r></w:p>");
    QStringList ids;
    for (const SHAPE_DATA& s : w.doc.pictures)
        ids << QString::fromLatin1(s.relId);
    EXPECT_EQ(ids.join(QLatin1Char(',')), QString::fromLatin1(GetParam().pictures));
    EXPECT_EQ(w.texts(), "A|");
}

// A DrawingML picture whose relationship id comes from a:blip r:embed; the extent of 360000 EMU is
// 1 cm each way.
#define DML_PICTURE(id)                                                                                      \
    "<w:drawing><wp:inline><wp:extent cx=\"360000\" cy=\"360000\"/><wp:docPr id=\"1\" name=\"p\"/>"          \
    "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" id "\"/></pic:blipFill>"           \
    "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>"
// A VML picture whose relationship id comes from v:imagedata r:id.
#define VML_PICTURE(id)                                                                                      \
    "<w:pict><v:shape style=\"width:10pt;height:10pt\"><v:imagedata r:id=\"" id "\"/></v:shape></w:pict>"

// In only_first_choice a second mc:Choice is passed over like a fallback, so only rId1 is
// recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Alternate,
    ::testing::Values(
        AlternateCase{"choice_taken_fallback_passed_over",
                      "<mc:Choice Requires=\"wps\">" DML_PICTURE(
                          "rIdC") "</mc:Choice><mc:Fallback>" VML_PICTURE("rIdF") "</mc:Fallback>",
                      "rIdC"},
        AlternateCase{
            "only_first_choice",
            "<mc:Choice>" DML_PICTURE("rId1") "</mc:Choice><mc:Choice>" DML_PICTURE("rId2") "</mc:Choice>",
            "rId1"},
        AlternateCase{"fallback_alone", "<mc:Fallback>" VML_PICTURE("rIdF") "</mc:Fallback>", "rIdF"}),
    [](const auto& info) { return std::string(info.param.label); });

struct BackgroundCase {
    const char* label;
    const char* element;
    // Expected packed colour; red lands in the low byte, so "FF0000" gives 0x0000FF while the
    // symmetric "00FF00" stays 0x00FF00.
    uint32_t colorRef;
    bool drawing;
};

class Background : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(Background, PageColour) {
    const BackgroundCase& c = GetParam();
    WalkedDoc w;
    // Preset to a colour no case expects, so each case shows walkDocument wrote the page colour;
    // "auto" and a missing w:color both give white.
    w.doc.pageColor.setRgb(1, 2, 3);
    const QByteArray xml =
        QByteArray("<w:document>") + c.element + "<w:body>" P("A") "</w:body></w:document>";
    // The parser is driven by hand up to w:document so that walkDocument sees w:background ahead
    // of w:body.
    w.doc.parser.reset(xml);
    while (w.doc.parser.next())
        if (w.doc.parser.isStart() && w.doc.parser.name() == "w:document")
            w.doc.walkDocument();
    EXPECT_EQ(w.doc.pageColor.state, COLOR_GIVEN);
    EXPECT_EQ(w.doc.pageColor.colorRef(), c.colorRef);
    // The base attribute frame takes the page colour as its back colour.
    EXPECT_EQ(w.doc.attrStack.frame(0).backColor, w.doc.pageColor);
    EXPECT_EQ(w.doc.pageHasDrawing, c.drawing);
    EXPECT_EQ(w.texts(), "A|");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Background,
    ::testing::Values(BackgroundCase{"auto_is_white", "<w:background w:color=\"auto\"/>", 0xFFFFFF, false},
                      BackgroundCase{"missing_is_white", "<w:background/>", 0xFFFFFF, false},
                      BackgroundCase{"given", "<w:background w:color=\"FF0000\"/>", 0x0000FF, false},
                      BackgroundCase{"with_drawing",
                                     "<w:background w:color=\"00FF00\"><w:drawing><wp:anchor/></w:drawing>"
                                     "</w:background>",
                                     0x00FF00, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Traced over "E=mc2 и H2+": the superscript 2 sits at 4, giving (0,4,5); " и H" takes 5 to 8, so
// the subscript 2 and superscript + at 9 and 10 merge into (0,9,11); the next paragraph's "[1]"
// gives (1,0,3), each span ending one past its last character.
TEST(ScriptSpans, SuperscriptRangeRecordedAndClosedAtParagraphEnd) {
    WalkedDoc w;
    const char* sup = "<w:vertAlign w:val=\"superscript\"/>";
    const char* sub = "<w:vertAlign w:val=\"subscript\"/>";
    QByteArray body = "<w:p><w:r><w:t>E=mc</w:t></w:r>";
    body += QByteArray("<w:r><w:rPr>") + sup +
            "</w:rPr><w:t>2</w:t></w:r><w:r><w:t xml:space=\"preserve\"> и H</w:t></w:r>";
    body += QByteArray("<w:r><w:rPr>") + sub + "</w:rPr><w:t>2</w:t></w:r>";
    body += QByteArray("<w:r><w:rPr>") + sup + "</w:rPr><w:t>+</w:t></w:r></w:p>";
    body += QByteArray("<w:p><w:r><w:rPr>") + sup + "</w:rPr><w:t>[1]</w:t></w:r></w:p>";
    w.walk(body);
    ASSERT_EQ(w.doc.scriptSpans.size(), 3u) << w.texts().toStdString();
    const auto span = [&](int i) {
        const WORD_DEL_DATA& s = w.doc.scriptSpans[static_cast<std::size_t>(i)];
        return std::tuple(s.line, s.from, s.to);
    };
    EXPECT_EQ(span(0), std::tuple(0, 4, 5));
    EXPECT_EQ(span(1), std::tuple(0, 9, 11))
        << "subscript then superscript is one span, closed by the paragraph end";
    EXPECT_EQ(span(2), std::tuple(1, 0, 3));
}

// The a:br ends a paragraph after "Схема", the field's text "3" is kept and ends with its a:p, and
// the empty second a:p adds an empty paragraph, giving "Схема|3||".
TEST(DrawingMlText, ParagraphRunsBreaksAndFields) {
    WalkedDoc w;
    w.walkElement("<a:p><a:pPr/><a:r><a:rPr lang=\"ru-RU\" sz=\"1400\"/><a:t>Схема</a:t></a:r><a:br/>"
                  "<a:fld type=\"slidenum\"><a:rPr/><a:t>3</a:t></a:fld><a:endParaRPr/></a:p><a:p/>",
                  [](TWordDocument& d) {
                      d.walkDmlParagraph();
                      // The first call returns at the end of the first a:p, so one next() reaches
                      // the empty a:p for the second call.
                      ASSERT_TRUE(d.parser.next());
                      d.walkDmlParagraph();
                  });
    EXPECT_EQ(w.texts(), QString::fromUtf8("Схема|3||"));
    EXPECT_EQ(w.doc.attrStack.topIndex(), 0);
}

} // namespace
} // namespace norvelk::word::testing
