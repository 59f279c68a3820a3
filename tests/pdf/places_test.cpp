// The places of a PDF's findings through the whole run: a small PDF with faults on known pages
// must give exactly those pages, and the line of a word with its box and its heading.
#include "text_documents.h"

#include "check/check_run.h"
#include "check/qt_print.h"
#include "support/spelling_stage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvelk::pdf {
namespace {

using testing::BodyPage;
using testing::TextDocument;
using testing::TextPage;

QString u(const char* s) {
    return QString::fromUtf8(s);
}

const RemarkPlaces* remarkStarting(const CheckOutcome& out, const QString& start) {
    for (const RemarkPlaces& r : out.remarkPlaces)
        if (r.text.startsWith(start))
            return &r;
    return nullptr;
}

constexpr double kShiftedX = 150;  // 53 mm: a left margin no rule allows
constexpr double kWordLineY = 665; // the line with the unknown word on page 3

// Page 1 a title, page 2 body text with its number off centre, page 3 from heading "1.2" on set
// 150 pt from the left edge, with an unknown word in its fifth line and a centred number.
QByteArray threePages() {
    std::vector<QString> body;
    for (int i = 0; i < 30; ++i)
        body.push_back(u("Строка основного текста работы с достаточной длиной"));
    TextPage second = BodyPage(body);
    second.runs.push_back({100, 30, u("2")});

    TextPage third;
    third.runs.push_back({85.04, 770, u("1.2 Второй раздел")});
    for (int i = 0; i < 10; ++i) {
        const double y = 749 - 21 * i;
        third.runs.push_back({kShiftedX, y,
                              y == kWordLineY ? u("Здесь стоит слово абырвалгище посреди текста")
                                              : u("Строка смещённого текста работы с достаточной длиной")});
    }
    third.runs.push_back({324, 30, u("3")});
    return TextDocument({BodyPage({u("Отчет о научной работе")}), second, third});
}

CheckOutcome checkPdf(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("thesis.pdf"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    const CheckStages stages = norvelk::testing::stagesWithUnknownWordsRemark();
    CheckInput input;
    input.path = path;
    input.kind = WorkKind::Kyr;
    return runCheck(input, stages);
}

TEST(PdfPlaces, FaultsOnKnownPagesGiveThosePlaces) {
    const CheckOutcome out = checkPdf(threePages());
    ASSERT_EQ(out.kind, CheckOutcome::Kind::Remarks) << out.message.toStdString();

    struct Case {
        const char* name;
        DocCounter counter;
        const char* remark;
        const char* sample;
        int page;
        const char* heading;
    };
    const Case cases[] = {
        {"page number off centre", badFooters, "Номер страницы должен находиться внутри нижнего поля",
         "Стр. 2", 2, ""},
        {"wide left margin", badLeftMarginPages, "Документ содержит страницы, размеры левого поля", "Стр. 3",
         3, "1.2 Второй раздел"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out.props.sample(c.counter), u(c.sample));
        const PlaceList& places = out.props.places[c.counter];
        ASSERT_EQ(places.size(), 1u);
        const RemarkPlaces* remark = remarkStarting(out, u(c.remark));
        ASSERT_NE(remark, nullptr);
        ASSERT_EQ(remark->places.size(), 1u);
        for (const Place* p : {&places.front(), &remark->places.front()}) {
            EXPECT_EQ(p->scope, PlaceScope::page);
            EXPECT_EQ(p->page, c.page);
            EXPECT_EQ(p->heading, u(c.heading));
            EXPECT_EQ(p->paragraph, 0);
            EXPECT_TRUE(p->part.isEmpty());
            EXPECT_FALSE(p->hasBox);
        }
    }

    // The unknown word: its line on page 3, the line's box in page space, the heading above it.
    const RemarkPlaces* spelling = remarkStarting(out, u("** В документе много незнакомых слов"));
    ASSERT_NE(spelling, nullptr);
    const auto word = std::find_if(spelling->places.begin(), spelling->places.end(),
                                   [](const Place& p) { return p.quote.contains(u("абырвалгище")); });
    ASSERT_NE(word, spelling->places.end());
    EXPECT_EQ(word->scope, PlaceScope::line);
    EXPECT_EQ(word->page, 3);
    EXPECT_EQ(word->heading, u("1.2 Второй раздел"));
    EXPECT_EQ(word->quote, u("Здесь стоит слово абырвалгище посреди текста"));
    ASSERT_TRUE(word->hasBox);
    EXPECT_NEAR(word->box.left, kShiftedX, 1);
    EXPECT_LT(word->box.bottom, kWordLineY);
    EXPECT_GT(word->box.top, kWordLineY + 7);
    EXPECT_LT(word->box.top, kWordLineY + 14);
    // 39 letters of half an em at 14 pt and 5 spaces of a quarter.
    EXPECT_NEAR(word->box.right, kShiftedX + 39 * 7 + 5 * 3.5, 1);
}

} // namespace
} // namespace norvelk::pdf
