// The walker takes a run's properties again from the previous run when their bytes and the frame
// they apply to are the same. Every body here is walked twice: as written, and with each run's
// properties made unique (an attribute the readers ignore), so that nothing is ever taken again.
// Both walks must leave exactly the same paragraphs, counters, samples and parser state.
#include "walker_fixture.h"

#include <gtest/gtest.h>

namespace norvelk::word::testing {
namespace {

const QByteArray kStyles =
    R"(<w:style w:type="paragraph" w:styleId="Red"><w:rPr><w:color w:val="FF0000"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Plain"/>)"
    R"(<w:style w:type="character" w:styleId="Link"><w:name w:val="Hyperlink"/>)"
    R"(<w:rPr><w:color w:val="0000FF"/></w:rPr></w:style>)";

const QByteArray kNumbering =
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
    R"(<w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";

// Numbers every "<w:rPr>" and "<w:pPr>" start tag of the body.
QByteArray unique(QByteArray body) {
    int n = 0;
    for (const QByteArray& tag : {QByteArray("<w:rPr>"), QByteArray("<w:pPr>")}) {
        QByteArray out;
        for (qsizetype at = 0;;) {
            const qsizetype hit = body.indexOf(tag, at);
            if (hit < 0) {
                out += body.mid(at);
                break;
            }
            out += body.mid(at, hit - at) + tag.chopped(1) + " w:rsidX=\"" + QByteArray::number(++n) + "\">";
            at = hit + tag.size();
        }
        body = out;
    }
    return body;
}

struct Outcome {
    QString texts;
    std::vector<int> counters;
    std::vector<QString> samples;
    int openCount = 0;
    QByteArray lastStyleId;
};

Outcome walked(const QByteArray& body, bool wellFormed) {
    WalkedDoc w(kStyles, kNumbering);
    w.doc.mainTextStarted = true;
    w.walk(body, wellFormed);
    Outcome o;
    o.texts = w.texts();
    for (int c = 0; c < kCounterCount; ++c)
        o.counters.push_back(w.doc.props.counters[static_cast<std::size_t>(c)]);
    for (int s = 0; s < kSampleCount; ++s)
        o.samples.push_back(w.doc.props.sample(s));
    o.openCount = w.doc.parser.openCount();
    o.lastStyleId = w.doc.prevStyleId;
    return o;
}

QByteArray styledPara(const char* pStyle, const QByteArray& runs) {
    return QByteArray("<w:p><w:pPr><w:pStyle w:val=\"") + pStyle + "\"/></w:pPr>" + runs + "</w:p>";
}

QByteArray paraWith(const QByteArray& pPr, const QByteArray& runs) {
    return "<w:p><w:pPr>" + pPr + "</w:pPr>" + runs + "</w:p>";
}

QByteArray run(const QByteArray& rPr, const char* text) {
    return "<w:r><w:rPr>" + rPr + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

struct MemoCase {
    const char* label;
    QByteArray body;
    DocCounter counter; // a counter the case is about, with the value both walks must give
    int count;
    bool wellFormed = true;
};

class RunPropsMemo : public ::testing::TestWithParam<MemoCase> {};

TEST_P(RunPropsMemo, TakingPropertiesAgainChangesNothing) {
    const MemoCase& c = GetParam();
    const Outcome memo = walked(c.body, c.wellFormed);
    const Outcome fresh = walked(unique(c.body), c.wellFormed);
    EXPECT_EQ(memo.texts, fresh.texts);
    EXPECT_EQ(memo.counters, fresh.counters);
    EXPECT_EQ(memo.samples, fresh.samples);
    EXPECT_EQ(memo.openCount, fresh.openCount);
    EXPECT_EQ(memo.lastStyleId, fresh.lastStyleId);
    EXPECT_EQ(memo.counters[static_cast<std::size_t>(c.counter)], c.count);
}

const QByteArray kItalic = "<w:i/>";
const QByteArray kNumberedRed =
    R"(<w:pStyle w:val="Red"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunPropsMemo,
    ::testing::Values(
        // The same bytes over another paragraph style: the red one colours, the plain one not.
        MemoCase{"same_bytes_other_frame",
                 styledPara("Red", run(kItalic, "Красный ")) + styledPara("Plain", run(kItalic, "Чёрный ")) +
                     styledPara("Red", run(kItalic, "Снова ") + run(kItalic, "красный ")),
                 colouredChars, 19},
        // A property change is a revision mark every time it is met.
        MemoCase{"revision_counted_each_time",
                 styledPara("Plain", run(R"(<w:b/><w:rPrChange w:id="1"><w:rPr/></w:rPrChange>)", "a") +
                                         run(R"(<w:b/><w:rPrChange w:id="1"><w:rPr/></w:rPrChange>)", "b")),
                 revisionMarks, 2},
        // A hyperlink's own character style is not applied inside it.
        MemoCase{"hyperlink_style_inside_and_out",
                 styledPara("Plain", run(R"(<w:rStyle w:val="Link"/>)", "Снаружи ") +
                                         "<w:hyperlink r:id=\"rId9\">" +
                                         run(R"(<w:rStyle w:val="Link"/>)", "внутри") + "</w:hyperlink>" +
                                         run(R"(<w:rStyle w:val="Link"/>)", " и снова")),
                 colouredChars, 14},
        // Paragraph properties: the style they name, its colour, and the label of a numbered
        // paragraph, which is given (and counted on) every time.
        MemoCase{"paragraph_style_and_labels",
                 paraWith(kNumberedRed, run("", "Первый ")) + paraWith(kNumberedRed, run("", "Второй ")) +
                     styledPara("Plain", run("", "Обычный")) + paraWith(kNumberedRed, run("", "Третий ")) +
                     paraWith(kNumberedRed, run("", "Последний ")),
                 colouredChars, 27},
        MemoCase{"paragraph_revision_counted_each_time",
                 paraWith(R"(<w:pPrChange w:id="2"><w:pPr/></w:pPrChange>)", run("", "a")) +
                     paraWith(R"(<w:pPrChange w:id="2"><w:pPr/></w:pPrChange>)", run("", "b")),
                 revisionMarks, 2},
        // Properties that leave a child open are never taken again.
        MemoCase{"unclosed_child", styledPara("Plain", run("<w:b>", "раз") + run("<w:b>", "два")),
                 colouredChars, 0, false},
        MemoCase{"stray_end_tag",
                 styledPara("Plain", run("</w:b><w:i/>", "раз") + run("</w:b><w:i/>", "два")), colouredChars,
                 0}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace norvelk::word::testing
