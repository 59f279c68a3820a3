// The places of a Word document's findings through the whole run: a small DOCX with faults at
// known paragraphs and sections must give exactly those places, in the counters and in the
// numbered remarks, with the offsets of the paragraphs' "<w:p" in their parts.
#include "check/check_run.h"
#include "check/outcome_report.h"
#include "check/qt_print.h"
#include "support/docx_writer.h"
#include "support/spelling_stage.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace norvelk;
namespace wt = norvelk::word::testing;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The remark whose text begins with `start`, or nullptr.
const RemarkPlaces* remarkStarting(const CheckOutcome& out, const QString& start) {
    for (const RemarkPlaces& r : out.remarkPlaces)
        if (r.text.startsWith(start))
            return &r;
    return nullptr;
}

// The place of `places` whose quote holds `text`, or nullptr.
const Place* placeQuoting(const PlaceList& places, const QString& text) {
    for (const Place& p : places)
        if (p.quote.contains(text))
            return &p;
    return nullptr;
}

// The byte offset of the "<w:p" of the paragraph that holds `marker` in `xml`.
int64_t paragraphOffset(const QByteArray& xml, const QByteArray& marker) {
    const qsizetype at = xml.indexOf(marker);
    return at < 0 ? -1 : xml.lastIndexOf("<w:p>", at);
}

// The thesis: ten paragraphs in three sections; the third section (from paragraph 7) has a 50 mm
// left margin, paragraph 7 is red, the table cell (paragraph 8) is in 6 pt, paragraph 10 under
// heading "1.2" holds an unknown word, and the footer's page number is not centred.
struct WordThesis {
    QByteArray documentXml;
    QByteArray footerXml;
    QByteArray package;
};

WordThesis wordThesis() {
    wt::DocxWriter w;
    const QByteArray footer = "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>2</w:t></w:r></w:p>";
    const std::string footerId = w.addFooter(footer);
    const QByteArray standard = wt::sectPr(20, 10, 20, 30);
    const QByteArray sectionEnd = "<w:pPr>" + standard + "</w:pPr>";
    const QByteArray body =
        wt::para(u("РЕФЕРАТ").toUtf8()) +
        wt::para(u("Работа посвящена обработке данных предприятия и их хранению").toUtf8()) + "<w:p>" +
        sectionEnd + "<w:r><w:t>" + u("СОДЕРЖАНИЕ").toUtf8() + "</w:t></w:r></w:p>" +
        wt::para(u("ВВЕДЕНИЕ").toUtf8()) + wt::para(u("Введение в предмет работы и её задачи").toUtf8()) +
        "<w:p>" + sectionEnd + "<w:r><w:t>" + u("1.1 Первый раздел").toUtf8() + "</w:t></w:r></w:p>" +
        wt::para(u("Красный текст седьмого абзаца").toUtf8(), {}, "<w:color w:val=\"FF0000\"/>") +
        "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tr><w:tc>" +
        wt::para(u("Мелкий шрифт в ячейке таблицы").toUtf8(), {}, "<w:sz w:val=\"12\"/>") +
        "</w:tc></w:tr></w:tbl>" + wt::para(u("1.2 Второй раздел").toUtf8()) +
        wt::para(u("Здесь стоит слово абырвалгище посреди текста").toUtf8()) +
        wt::sectPr(20, 10, 20, 50,
                   "<w:footerReference w:type=\"default\" r:id=\"" + QByteArray::fromStdString(footerId) +
                       "\"/>");
    w.body(body);
    WordThesis t;
    t.documentXml = w.documentBytes();
    t.footerXml = wt::wordXml("w:ftr", footer);
    t.package = w.build();
    return t;
}

// The check of the thesis with the real stages, the spell check's statistics raised so that its
// remark is made from the words it found.
CheckOutcome checkThesis(const QByteArray& package) {
    const wt::TempDocx file(package, QStringLiteral("thesis.docx"));
    if (!file.ok())
        return {};
    const CheckStages stages = norvelk::testing::stagesWithUnknownWordsRemark();
    CheckInput input;
    input.path = file.path();
    input.kind = WorkKind::Kyr;
    return runCheck(input, stages);
}

TEST(WordPlaces, FaultsAtKnownParagraphsAndSectionsGiveThosePlaces) {
    const WordThesis thesis = wordThesis();
    const CheckOutcome out = checkThesis(thesis.package);
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Remarks) << out.message.toStdString();
    ASSERT_EQ(out.remarkPlaces.size(), size_t(out.memo.size() - 1));
    const QString body = u("word/document.xml");

    struct Case {
        const char* name;
        DocCounter counter;
        const char* remark; // the start of its remark
        PlaceScope scope;
        int paragraph;
        QString part;
        int64_t offset;
        int section;
        const char* heading;
        const char* quote; // held by the quote
    };
    const Case cases[] = {
        {"coloured run", colouredChars, "В документе много символов, цвет которых отличается",
         PlaceScope::paragraph, 7, body, paragraphOffset(thesis.documentXml, u("Красный").toUtf8()), 0,
         "1.1 Первый раздел", "Красный текст седьмого абзаца"},
        {"small font in a cell", smallFontChars, "** В документе много символов, размер которых меньше",
         PlaceScope::paragraph, 8, body, paragraphOffset(thesis.documentXml, u("Мелкий").toUtf8()), 0,
         "1.1 Первый раздел", "Мелкий шрифт в ячейке таблицы"},
        {"wide left margin", badLeftMarginPages, "Документ содержит страницы, размеры полей",
         PlaceScope::section, 7, body, paragraphOffset(thesis.documentXml, u("Красный").toUtf8()), 3,
         "1.1 Первый раздел", ""},
        {"page number off centre", badFooters, "* Нижние колонтитулы должны содержать", PlaceScope::paragraph,
         1, u("word/footer1.xml"), paragraphOffset(thesis.footerXml, "<w:t>2<"), 0, "", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlaceList& places = out.props.places[c.counter];
        ASSERT_EQ(places.size(), 1u);
        const RemarkPlaces* remark = remarkStarting(out, u(c.remark));
        ASSERT_NE(remark, nullptr);
        EXPECT_NE(std::find(remark->counters.begin(), remark->counters.end(), int(c.counter)),
                  remark->counters.end());
        ASSERT_EQ(remark->places.size(), 1u);
        EXPECT_FALSE(remark->documentWide);
        for (const Place* p : {&places.front(), &remark->places.front()}) {
            EXPECT_EQ(p->scope, c.scope);
            EXPECT_EQ(p->paragraph, c.paragraph);
            EXPECT_EQ(p->part, c.part);
            EXPECT_EQ(p->offset, c.offset);
            EXPECT_EQ(p->section, c.section);
            EXPECT_EQ(p->heading, u(c.heading));
            EXPECT_TRUE(p->quote.contains(u(c.quote))) << p->quote.toStdString();
            EXPECT_EQ(p->quote.isEmpty(), *c.quote == 0);
        }
    }
    // The offsets are those of the part's raw bytes: a comment goes in exactly there.
    EXPECT_TRUE(
        thesis.documentXml.mid(cases[0].offset)
            .startsWith("<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\">" +
                        u("Красный").toUtf8()));

    // The unknown word, at its first occurrence under its heading.
    const RemarkPlaces* spelling = remarkStarting(out, u("** В документе много незнакомых слов"));
    ASSERT_NE(spelling, nullptr);
    EXPECT_TRUE(spelling->counters.empty());
    const Place* word = placeQuoting(spelling->places, u("абырвалгище"));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->scope, PlaceScope::paragraph);
    EXPECT_EQ(word->paragraph, 10);
    EXPECT_EQ(word->offset, paragraphOffset(thesis.documentXml, u("абырвалгище").toUtf8()));
    EXPECT_EQ(word->heading, u("1.2 Второй раздел"));
}

// The JSON and the text carry the places; the memo stays as the run made it.
TEST(WordPlaces, JsonAndTextShowThePlacesBesideAnUnchangedMemo) {
    const CheckOutcome out = checkThesis(wordThesis().package);
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Remarks);
    const QJsonObject json = outcomeJson(u("thesis.docx"), u("kyr"), out, false);
    EXPECT_EQ(json[u("memo")].toArray().size(), out.memo.size());
    const QJsonArray remarks = json[u("remarks")].toArray();
    ASSERT_EQ(remarks.size(), out.memo.size() - 1);
    for (qsizetype i = 0; i < remarks.size(); ++i) {
        const QJsonObject r = remarks[i].toObject();
        EXPECT_EQ(r[u("number")].toInt(), i + 1);
        EXPECT_EQ(QString::number(i + 1) + u(". ") + r[u("text")].toString(), out.memo[i + 1]);
        // A remark has places, or says that it has none.
        EXPECT_NE(r[u("places")].toArray().isEmpty(), r[u("scope")].toString() != u("document"));
    }
    const QJsonObject coloured = json[u("counters")].toObject()[u("colouredChars")].toObject();
    const QJsonObject place = coloured[u("places")].toArray().first().toObject();
    EXPECT_EQ(place[u("scope")].toString(), u("paragraph"));
    EXPECT_EQ(place[u("paragraph")].toInt(), 7);
    EXPECT_EQ(place[u("part")].toString(), u("word/document.xml"));
    EXPECT_EQ(place[u("heading")].toString(), u("1.1 Первый раздел"));
    EXPECT_FALSE(place.contains(u("page")));
    EXPECT_FALSE(place.contains(u("box")));

    const QStringList plain = outcomeTextLines(out, false);
    EXPECT_EQ(plain, out.memo);
    const QStringList placed = outcomeTextLines(out, false, true);
    const qsizetype colouredLine =
        placed.indexOf(QRegularExpression(u("^\\d+\\. В документе много символов, цвет "
                                            "которых отличается от черного.*")));
    ASSERT_GT(colouredLine, 0);
    EXPECT_EQ(placed[colouredLine + 1],
              u("    абзац 7, раздел «1.1 Первый раздел»: «Красный текст седьмого абзаца»"));
    // Without the place lines the memo is what is left.
    QStringList memoOnly;
    for (const QString& line : placed)
        if (!line.startsWith(u("    ")))
            memoOnly << line;
    EXPECT_EQ(memoOnly, out.memo);
}

} // namespace
