// The annotated copy of a DOCX package: comments inserted at recorded paragraph offsets, nothing
// else of the document changed, the package's lists told of a new comments part, an existing one
// extended with ids of its own.
#include "support/docx_writer.h"
#include "word/package/zip.h"
#include "word/word_reader.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace norvelk;
using namespace norvelk::word;
using namespace norvelk::word::testing;

namespace {

// A text box inside a run: its paragraph nests inside the outer one.
const QByteArray kTextBoxParagraph =
    "<w:p><w:r><w:t>Рамка снаружи</w:t></w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" +
    para("Текст в рамке") + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";

// Two sections. The sectPr inside the fourth paragraph's properties ends the first, which holds
// the justified paragraph, an empty one, the text-box paragraph and that fourth paragraph. The
// body-level sectPr ends the second, which holds only the last paragraph.
QByteArray sampleBody() {
    return para("Первый абзац", "<w:jc w:val=\"both\"/>") + "<w:p/>" + kTextBoxParagraph +
           para("Конец раздела", "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>") +
           para("Второй раздел") + sectPr(20, 10, 20, 30);
}

// A place is a byte offset into the named part's XML, which defaults to the main document.
Place paragraphAt(qsizetype offset, const QString& quote,
                  const QString& part = QStringLiteral("word/document.xml")) {
    Place p;
    p.scope = PlaceScope::paragraph;
    p.part = part;
    p.offset = offset;
    p.quote = quote;
    return p;
}

// A remark without places counts as being about the whole document.
RemarkPlaces remark(int number, const QString& text, PlaceList places) {
    RemarkPlaces r;
    r.number = number;
    r.text = text;
    r.places = std::move(places);
    r.documentWide = r.places.empty();
    return r;
}

// Looks a member up with backslashes in place of slashes. A missing member or an unopenable
// package gives "<missing>", which no expected content equals.
QByteArray member(const QByteArray& package, const char* name) {
    TMyDeZip zip;
    QByteArray bytes;
    if (!zip.openBuffer(package) || !zip.extract(QString::fromLatin1(name).replace('/', '\\'), bytes))
        return "<missing>";
    return bytes;
}

// Removing range markers and reference runs should give back the original XML, which is how the
// first test checks that nothing else changed.
QByteArray stripMarks(QByteArray xml) {
    static const QRegularExpression marks(QStringLiteral(
        "<w:commentRange(Start|End) w:id=\"\\d+\"/>|<w:r><w:commentReference w:id=\"\\d+\"/></w:r>"));
    return QString::fromUtf8(xml).remove(marks).toUtf8();
}

// The document text that comment `id` spans.
QByteArray spanned(const QByteArray& xml, int id) {
    // Returns the text between the start and end markers with every tag stripped, or "<no range>"
    // when either marker is missing or the end comes first.
    const QByteArray n = QByteArray::number(id);
    const qsizetype start = xml.indexOf("<w:commentRangeStart w:id=\"" + n + "\"/>");
    const qsizetype end = xml.indexOf("<w:commentRangeEnd w:id=\"" + n + "\"/>");
    if (start < 0 || end < start)
        return "<no range>";
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return QString::fromUtf8(xml.mid(start, end - start)).remove(tags).toUtf8();
}

// "<parse failed>" stands in for a rejected package, so it never equals the texts of a package the
// reader accepts.
QStringList paragraphTexts(const QByteArray& package) {
    TWordReader reader;
    reader.loadBytes(package);
    if (reader.parseFailed())
        return {QStringLiteral("<parse failed>")};
    reader.analyse();
    QStringList texts;
    for (int i = 0; i < reader.paragraphs().count(); ++i)
        texts << reader.paragraphs().text(i);
    return texts;
}

TEST(WordAnnotate, CommentsGoAtTheRecordedParagraphsAndNothingElseChanges) {
    DocxWriter writer;
    writer.body(sampleBody());
    writer.member("word/media/image1.png", QByteArray(2000, 'x'));
    const QByteArray original = writer.build();
    const QByteArray xml = writer.documentBytes();
    // Offsets come from documentBytes(), the same bytes that build() packs, so they point into the
    // packaged document.xml. Each lies past the XML declaration, hence the check that it is
    // greater than 0.
    const qsizetype first = xml.indexOf("<w:p>");
    const qsizetype empty = xml.indexOf("<w:p/>");
    const qsizetype framed = xml.indexOf(kTextBoxParagraph);
    ASSERT_TRUE(first > 0 && empty > 0 && framed > 0);

    Place section;
    section.scope = PlaceScope::section;
    section.section = 2;
    // Places take ids from 0 in order: remark 1 gets 0 and 1, remark 2 gets 2, the document-wide
    // remark 3 gets 3 and remark 4 gets 4, five comments in all. The header place points into a
    // part this package does not contain.
    const std::vector<RemarkPlaces> remarks = {
        remark(1, QStringLiteral("***Цветной текст."),
               {paragraphAt(framed, QStringLiteral("Рамка & <снаружи>")),
                paragraphAt(40, QStringLiteral("колонтитул"), QStringLiteral("word/header1.xml"))}),
        remark(2, QStringLiteral("2. Поля раздела."), {section}),
        remark(3, QStringLiteral("Мал объём."), {}),
        remark(4, QStringLiteral("Пустой абзац."), {paragraphAt(empty, {})}),
    };
    QByteArray copy;
    ASSERT_TRUE(annotateWordCopy(original, remarks, copy));

    const QByteArray annotated = member(copy, "word/document.xml");
    QByteArray expected = xml;
    // The copy opens the empty paragraph so that it can hold the range markers.
    expected.replace("<w:p/>", "<w:p></w:p>");
    EXPECT_EQ(stripMarks(annotated), expected);
    // Ids from 0 in the order of the places; the range spans its paragraph's whole content, the
    // text box's paragraph with it, and starts after the paragraph's properties.
    EXPECT_EQ(spanned(annotated, 0), "Рамка снаружиТекст в рамке");
    EXPECT_EQ(spanned(annotated, 1), "Первый абзац");  // a header's place: the body's first
    EXPECT_EQ(spanned(annotated, 2), "Второй раздел"); // the section's first paragraph
    EXPECT_EQ(spanned(annotated, 3), "Первый абзац");  // about the whole work
    EXPECT_EQ(spanned(annotated, 4), "");
    EXPECT_TRUE(annotated.contains("<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:commentRangeStart w:id=\"1\"/>"));

    const QByteArray comments = member(copy, "word/comments.xml");
    // There are five comments for four remarks because remark 1 has two places.
    EXPECT_EQ(comments.count("<w:comment "), 5);
    EXPECT_EQ(comments.count("w:author=\"Norvelk\""), 5);
    // Each comment's text is prefixed with its remark number. The quote sits in a w:t of its own
    // inside guillemets, with XML special characters escaped.
    EXPECT_TRUE(comments.contains("<w:t xml:space=\"preserve\">1. ***Цветной текст.</w:t>"));
    EXPECT_TRUE(comments.contains("<w:t xml:space=\"preserve\">«Рамка &amp; &lt;снаружи&gt;»</w:t>"));
    EXPECT_TRUE(comments.contains(">2. Поля раздела.<")) << "a number already there is not repeated";
    EXPECT_TRUE(member(copy, "word/_rels/document.xml.rels")
                    .contains("relationships/comments\" Target=\"comments.xml\""));
    EXPECT_TRUE(member(copy, "[Content_Types].xml").contains("PartName=\"/word/comments.xml\""));
    EXPECT_EQ(member(copy, "word/media/image1.png"), member(original, "word/media/image1.png"));

    // The reader sees the same paragraphs in the copy.
    EXPECT_EQ(paragraphTexts(copy), paragraphTexts(original));
}

// The body has a bookmark with id 12 and the package an existing comment with id 7. The new
// comment is expected to take 13, past both.
TEST(WordAnnotate, ExtendsExistingCommentsWithIdsOfTheirOwn) {
    const QByteArray existing =
        wordXml("w:comments", "<w:comment w:id=\"7\" w:author=\"Руководитель\"><w:p/></w:comment>");
    DocxWriter writer;
    writer.body("<w:bookmarkStart w:id=\"12\" w:name=\"a\"/>" + para("Текст") +
                "<w:bookmarkEnd w:id=\"12\"/>" + sectPr(20, 10, 20, 30));
    writer.member("word/comments.xml", existing);
    writer.relationship("rIdC", "comments", "comments.xml");
    const QByteArray original = writer.build();
    // The test writer's package lists no override for the part; the copy adds one.
    QByteArray copy;
    ASSERT_TRUE(annotateWordCopy(original, {remark(1, QStringLiteral("Замечание."), {})}, copy));

    const QByteArray comments = member(copy, "word/comments.xml");
    EXPECT_TRUE(comments.contains("<w:comment w:id=\"7\" w:author=\"Руководитель\">"));
    EXPECT_TRUE(comments.contains("<w:comment w:id=\"13\" w:author=\"Norvelk\""));
    EXPECT_EQ(comments.count("<w:comment "), 2);
    // The comments relationship is already present, so the rels part is expected byte for byte
    // unchanged.
    EXPECT_EQ(member(copy, "word/_rels/document.xml.rels"), member(original, "word/_rels/document.xml.rels"));
    EXPECT_EQ(spanned(member(copy, "word/document.xml"), 13), "Текст");
}

// The self-closing comments root must be opened up, with its prolog and attributes kept as
// written. With no comment ids in use, the new comment takes 0.
TEST(WordAnnotate, FillsAnEmptyCommentsPartClosedAtOnce) {
    DocxWriter writer;
    writer.body(para("Текст") + sectPr(20, 10, 20, 30));
    writer.member("word/comments.xml", "<?xml version=\"1.0\"?><w:comments xmlns:w=\"urn:w\" />");
    writer.relationship("rIdC", "comments", "comments.xml");
    QByteArray copy;
    ASSERT_TRUE(annotateWordCopy(writer.build(), {remark(1, QStringLiteral("Замечание."), {})}, copy));
    const QByteArray comments = member(copy, "word/comments.xml");
    EXPECT_TRUE(
        comments.startsWith("<?xml version=\"1.0\"?><w:comments xmlns:w=\"urn:w\" ><w:comment w:id=\"0\""));
    EXPECT_TRUE(comments.endsWith("</w:comment></w:comments>"));
}

// With only the body-level sectPr, the copy inserts a paragraph at the start of the body to carry
// the range. The reader must still see the same paragraphs.
TEST(WordAnnotate, ABodyWithoutParagraphsGetsOneForTheComments) {
    const QByteArray original = DocxWriter().body(sectPr(20, 10, 20, 30)).build();
    QByteArray copy;
    ASSERT_TRUE(annotateWordCopy(original, {remark(1, QStringLiteral("Пусто."), {})}, copy));
    const QByteArray xml = member(copy, "word/document.xml");
    EXPECT_TRUE(
        xml.contains("<w:body><w:p><w:commentRangeStart w:id=\"0\"/><w:commentRangeEnd w:id=\"0\"/>"));
    EXPECT_EQ(paragraphTexts(copy), paragraphTexts(original));
}

// Each of the 10,000 places carries a 120-letter quote, and the remark itself has a 1,000-letter
// text.
TEST(WordAnnotate, TenThousandPlacesInOneParagraphStayBounded) {
    DocxWriter writer;
    writer.body(para("Текст") + sectPr(20, 10, 20, 30));
    const QByteArray original = writer.build();
    const qsizetype offset = writer.documentBytes().indexOf("<w:p>");
    PlaceList places(10000, paragraphAt(offset, QString(120, QChar(u'ф'))));
    QByteArray copy;
    ASSERT_TRUE(annotateWordCopy(original, {remark(1, QString(1000, QChar(u'ы')), places)}, copy));
    // 64 KB per hundred places, with the parts the copy rewrites as they were.
    const qsizetype rewritten = member(original, "word/document.xml").size() +
                                member(original, "[Content_Types].xml").size() +
                                member(original, "word/_rels/document.xml.rels").size();
    // Allowed growth is 64 × 1024 × 100 = 6,553,600 bytes for the 10,000 places. On top of that
    // come the original sizes of document.xml, the content types and the document rels, since the
    // copy rewrites those parts.
    EXPECT_LE(copy.size(), original.size() + 64 * 1024 * 100 + rewritten);
    EXPECT_EQ(member(copy, "word/comments.xml").count("<w:comment "), 10000);
    EXPECT_EQ(paragraphTexts(copy), paragraphTexts(original));
}

// With no remarks, members must match one for one and in order, comparing their raw stored data
// and their names.
TEST(WordAnnotate, WithoutRemarksTheCopyHasTheSameMembers) {
    const QByteArray original = DocxWriter().body(para("Текст") + sectPr(20, 10, 20, 30)).build();
    QByteArray copy;
    ASSERT_TRUE(annotateWordCopy(original, {}, copy));
    TMyDeZip a, b;
    ASSERT_TRUE(a.openBuffer(original) && b.openBuffer(copy));
    ASSERT_EQ(a.count(), b.count());
    for (qsizetype i = 0; i < a.count(); ++i) {
        TMyDeZip::TRawMember x, y;
        ASSERT_TRUE(a.rawMember(i, x) && b.rawMember(i, y));
        EXPECT_EQ(x.data, y.data);
        EXPECT_EQ(x.name, y.name);
    }
}

// The output is cleared on failure, as the stale starting value shows. The second package has a
// document root with no w:body.
TEST(WordAnnotate, RefusesWhatItCannotCarry) {
    QByteArray copy = "stale";
    EXPECT_FALSE(annotateWordCopy("not a package", {remark(1, QStringLiteral("x"), {})}, copy));
    EXPECT_TRUE(copy.isEmpty());
    const QByteArray noBody = DocxWriter().documentXml(wordXml("w:document", "")).build();
    EXPECT_FALSE(annotateWordCopy(noBody, {remark(1, QStringLiteral("x"), {})}, copy));
}

} // namespace
