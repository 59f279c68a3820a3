// The structure rules end to end on a small well-formed bachelor thesis and on
// variants of it that each break one rule.
#include "rules_test_util.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace norvelk;
using namespace norvelk::test;

namespace {

// Reads the fixture thesis line by line from the source tree; the variant test calls it once per
// variant, so each variant edits its own fresh copy.
QStringList thesis() {
    return readLines(QStringLiteral(NORVELK_SOURCE_DIR "/tests/fixtures/rules/thesis.txt"));
}

// Position of the first line exactly equal to the UTF-8 text, or -1 when there is none, narrowed
// to int to compare with the int positions held in StructureCheck::data.
int indexOf(const QStringList& lines, const char* text) {
    return static_cast<int>(lines.indexOf(QString::fromUtf8(text)));
}

// Structure counters that carry samples, by name, for readable failures.
const std::pair<DocCounter, const char*> kStructureCounters[] = {
    {badStructHeadings, "badStructHeadings"},
    {emptyStructElements, "emptyStructElements"},
    {smallStructElements, "smallStructElements"},
    {largeStructElements, "largeStructElements"},
    {structHeadingsMissingInContents, "structHeadingsMissingInContents"},
    {emptySections, "emptySections"},
    {smallSections, "smallSections"},
    {contentsEntriesWithoutHeading, "contentsEntriesWithoutHeading"},
    {headingsWithoutContentsEntry, "headingsWithoutContentsEntry"},
    {uncitedSources, "uncitedSources"},
    {citationsOfMissingSources, "citationsOfMissingSources"},
    {doubtfulSources, "doubtfulSources"},
};

// Every structure sample of the run against the expected ones; a counter not
// named must be empty.
void expectSamples(const StructureCheck& c, const std::map<DocCounter, QStringList>& expected,
                   const char* name) {
    // Walks the fixed table rather than the map, so a counter the run fills but the caller did not
    // name still fails against an empty expectation.
    for (const auto& [counter, counterName] : kStructureCounters) {
        const auto it = expected.find(counter);
        // A counter absent from expected is held to an empty list: its sample must equal quoted()
        // of no pieces and its count must be zero.
        const QStringList pieces = it == expected.end() ? QStringList() : it->second;
        EXPECT_EQ(c.sample(counter).toStdString(), quoted(pieces).toStdString())
            << name << ": " << counterName;
        // The counter must equal the number of expected pieces, so each offending element is
        // expected exactly once.
        EXPECT_EQ(c.counter(counter), pieces.size()) << name << ": " << counterName;
    }
}

// Remarks are joined one per line, so a mismatch shows every remark and a change in their order
// also fails.
std::string joined(const QStringList& l) {
    return l.join(QStringLiteral("\n")).toStdString();
}

// The unchanged fixture is the baseline every broken variant starts from.
TEST(Thesis, WellFormedThesisYieldsOnlyTheVolumeRemark) {
    const QStringList lines = thesis();
    // Fewer than 81 lines is taken as a missing or unreadable fixture, so the test stops here
    // instead of failing on every later expectation.
    ASSERT_GT(lines.size(), 80) << "fixture thesis.txt not found";
    StructureCheck c(lines);
    c.run();

    // The short volume is not reported as a remark; it shows up only as the smallThesisVolume
    // counter and its sample below.
    EXPECT_EQ(joined(c.remarks), "");
    expectSamples(c, {}, "thesis");
    EXPECT_EQ(c.counter(seriousStructureErrors), 0);
    // Twelve sources and twelve citations: in the clean thesis every source is cited and nothing
    // beyond the list is.
    EXPECT_EQ(c.counter(sourceCount), 12);
    EXPECT_EQ(c.data.citationCount, 12);
    EXPECT_EQ(c.data.sourceEntriesNotBibliographic, 0);
    // The appendix starts on the highest page named in the contents.
    EXPECT_EQ(c.data.appendixPage, 42);
    EXPECT_EQ(c.data.highestContentsPage, 42);

    // The thesis is short: 6864 characters from "РЕФЕРАТ" up to the appendix
    // (counted apart from the program), 7 pages of 900.
    constexpr int kBodyChars = 6864;
    // Pages are estimated by integer division: 6864 / 900 = 7.
    EXPECT_EQ(c.data.bodyChars, kBodyChars);
    EXPECT_EQ(c.counter(estimatedPages), kBodyChars / 900);
    EXPECT_EQ(c.counter(smallThesisVolume), 1);
    // The sample names the missing pages as 40 minus the estimate, here 40 - 7 = 33.
    EXPECT_EQ(c.sample(smallThesisVolume),
              QStringLiteral("Не хватает %1 стр. (сначала исправьте остальные замечания, если они есть)")
                  .arg(40 - kBodyChars / 900));

    // The title part and the list of sources are gone; the positions follow.
    const int title = indexOf(lines, "РЕФЕРАТ");
    // The sources heading and the appendix heading bound the block that is cut out of the
    // paragraph list.
    const int sources = indexOf(lines, "СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ");
    const int appendix = indexOf(lines, "ПРИЛОЖЕНИЕ А");
    // The list begins at "РЕФЕРАТ" and lacks the lines from the sources heading up to the appendix
    // heading, so its count is lines.size() - title - (appendix - sources).
    ASSERT_EQ(c.paragraphs.count(), lines.size() - title - (appendix - sources));
    EXPECT_EQ(c.paragraphs.text(0), QStringLiteral("РЕФЕРАТ"));
    EXPECT_EQ(c.data.posReferat, 0);
    EXPECT_EQ(c.data.posContents, indexOf(lines, "СОДЕРЖАНИЕ") - title);
    EXPECT_EQ(c.data.posIntroduction, indexOf(lines, "ВВЕДЕНИЕ") - title);
    EXPECT_EQ(c.data.posMainPart, indexOf(lines, "1 АНАЛИЗ ПРЕДМЕТНОЙ ОБЛАСТИ") - title);
    // Positions before the sources list shift only by title; the appendix position also loses the
    // cut sources block.
    EXPECT_EQ(c.data.posAppendixA, appendix - title - (appendix - sources));
    EXPECT_EQ(c.paragraphs.text(c.data.posAppendixA), QStringLiteral("ПРИЛОЖЕНИЕ А"));
    // The paragraph just before the appendix is the last line before the sources heading, which
    // shows that the cut joins those two.
    EXPECT_EQ(c.paragraphs.text(c.data.posAppendixA - 1), lines[sources - 1]);
}

// ---- broken variants ----------------------------------------------------------

const QString kOrder = QStringLiteral(
    "<font color=\"green\"/>* Нарушен порядок следования структурных элементов (реферат (аннотация), "
    "содержание, "
    "определения, обозначения и сокращения, введение, заключение, список использованных источников, "
    "приложение).<font color=\"black\"/>");
const QString kPagesDescending = QStringLiteral(
    "<font color=\"green\"/>* Проверьте нумерацию страниц в содержании и заголовок, идущий после "
    "содержания.<font color=\"black\"/>");
const QString kPagesMissing = QStringLiteral("<font color=\"green\"/>* В содержании отсутствуют номера "
                                             "страниц (возможно после содержания идет непонятный "
                                             "для программы заголовок).<font color=\"black\"/>");
const QString kMainPart = QStringLiteral(
    "<font color=\"green\"/>* Не определено начало основной части (возможно нужно обновить содержание). "
    "После "
    "введения должен идти первый раздел (глава) основной части (в том числе и в содержании).<font "
    "color=\"black\"/>");
const QString kTooMuchText = QStringLiteral(
    "<font color=\"green\"/>* До реферата (аннотации) введено слишком много текста.<font color=\"black\"/>");
// In the variants below each maroon remark comes with one serious structure error, while the green
// ones come with none.
const QString kWorkName =
    QStringLiteral("<font color=\"maroon\"/>*** Ошибка в наименовании работы.<font color=\"black\"/>");
const QString kNoTitle =
    QStringLiteral("<font color=\"maroon\"/>*** Отсутствует титульный лист.<font color=\"black\"/>");
const QString kTitleWrong =
    QStringLiteral("<font color=\"maroon\"/>*** Неправильно введен титульный лист.<font color=\"black\"/>");
const QString kUniversity = QStringLiteral(
    "<font color=\"maroon\"/>*** Допущены ошибки в названии университета на титульном листе.<font "
    "color=\"black\"/>");
const QString kAppendix = QStringLiteral(
    "<font color=\"maroon\"/>*** Оформите правильно заголовок приложения (\"ПРИЛОЖЕНИЕ А\").<font "
    "color=\"black\"/>");

// An ASSERT inside a void helper returns only from the helper: when the line is absent the test is
// marked failed and the list is left unchanged.
void replaceLine(QStringList& l, const char* from, const QString& to) {
    const qsizetype i = l.indexOf(QString::fromUtf8(from));
    ASSERT_GE(i, 0) << from;
    l[i] = to;
}

// Overload for targets written as UTF-8 literals.
void replaceLine(QStringList& l, const char* from, const char* to) {
    replaceLine(l, from, QString::fromUtf8(to));
}

// Replaces the paragraphs between two headings of the body.
void replaceSection(QStringList& l, const char* heading, const char* next, const QStringList& text) {
    // Only the first occurrence of each heading is used; the contents lines carry a tab and a page
    // number, so these plain headings find the body lines.
    const qsizetype a = l.indexOf(QString::fromUtf8(heading));
    const qsizetype b = l.indexOf(QString::fromUtf8(next));
    ASSERT_TRUE(a >= 0 && b > a) << heading;
    // Removes everything strictly between the two headings, keeping both, then inserts the new
    // text in order right after the first one.
    l.remove(a + 1, b - a - 1);
    for (qsizetype k = 0; k < text.size(); ++k)
        l.insert(a + 1 + k, text[k]);
}

// One broken copy of the fixture: mutate edits the lines, remarks are the exact remarks in order,
// samples the counters expected to be non-empty, serious the expected count of serious errors,
// executable an optional program path for the run.
struct Variant {
    const char* name;
    std::function<void(QStringList&)> mutate;
    QStringList remarks;
    std::map<DocCounter, QStringList> samples;
    int serious = 0;
    const char* executable = nullptr;
};

TEST(Thesis, EachBrokenVariantYieldsItsRemarks) {
    const QString sources = QStringLiteral("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ");
    const QStringList subsections = {
        QStringLiteral("1.1 обзор существующих подходов"), QStringLiteral("1.2 постановка задачи"),
        QStringLiteral("2.1 архитектура системы"),         QStringLiteral("2.2 модель данных"),
        QStringLiteral("3.1 программная реализация"),      QStringLiteral("3.2 результаты испытаний")};
    // Fields left out of an entry take their defaults: no serious errors and the executable path
    // of StructureCheck itself.
    const Variant variants[] = {
        {"introduction heading with a full stop",
         [](QStringList& l) { replaceLine(l, "ВВЕДЕНИЕ", "ВВЕДЕНИЕ."); },
         {kMainPart},
         {{badStructHeadings, {QStringLiteral("ВВЕДЕНИЕ")}}}},
        {"no conclusion heading",
         [](QStringList& l) { l.removeOne(QStringLiteral("ЗАКЛЮЧЕНИЕ")); },
         {kMainPart},
         {{badStructHeadings, {QStringLiteral("ЗАКЛЮЧЕНИЕ")}}}},
        {"list of sources under another heading",
         [](QStringList& l) { replaceLine(l, "СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ", "СПИСОК ЛИТЕРАТУРЫ"); },
         {},
         {{badStructHeadings, {sources}}}},
        {"abstract after the contents",
         [](QStringList& l) {
             // Moves the six lines from "РЕФЕРАТ" on to just before "ВВЕДЕНИЕ"; the introduction
             // is looked up after the removal, so the shifted index is used.
             const qsizetype a = l.indexOf(QStringLiteral("РЕФЕРАТ"));
             const QStringList block = l.mid(a, 6);
             l.remove(a, 6);
             const qsizetype intro = l.indexOf(QStringLiteral("ВВЕДЕНИЕ"));
             for (qsizetype k = 0; k < block.size(); ++k)
                 l.insert(intro + k, block[k]);
         },
         {kOrder},
         {}},
        {"abstract of two paragraphs",
         [](QStringList& l) {
             const qsizetype a = l.indexOf(QStringLiteral("РЕФЕРАТ"));
             // Keeps the heading and the two lines after it and drops the next three, leaving an
             // abstract of two paragraphs.
             l.remove(a + 3, 3);
         },
         {},
         {{smallStructElements, {QStringLiteral("РЕФЕРАТ")}}}},
        {"abstract over 2400 letters",
         [](QStringList& l) { l.insert(l.indexOf(QStringLiteral("СОДЕРЖАНИЕ")), letters(1800)); },
         {},
         {{largeStructElements, {QStringLiteral("РЕФЕРАТ")}}}},
        {"chapter heading over two paragraphs",
         [](QStringList& l) {
             // The chapter heading is split over two lines; expecting no remark and no sample
             // means a heading continued in the next paragraph is accepted.
             replaceLine(l, "2 ПРОЕКТИРОВАНИЕ СИСТЕМЫ", "2 ПРОЕКТИРОВАНИЕ");
             l.insert(l.indexOf(QStringLiteral("2 ПРОЕКТИРОВАНИЕ")) + 1, QStringLiteral("СИСТЕМЫ"));
         },
         {},
         {}},
        {"subsection heading with a final full stop",
         [](QStringList& l) {
             // The full stop makes the body heading differ from its contents entry, so each side
             // is reported without a partner; samples are in lower case.
             replaceLine(l, "1.1 Обзор существующих подходов", "1.1 Обзор существующих подходов.");
         },
         {},
         {{contentsEntriesWithoutHeading, {QStringLiteral("1.1 обзор существующих подходов")}},
          {headingsWithoutContentsEntry, {QStringLiteral("1.1 обзор существующих подходов.")}}}},
        {"numbered paragraph outside the table",
         [](QStringList& l) {
             // Dropping the {4} flag prefix from this numbered line makes it read as a body
             // heading that the contents does not list.
             replaceLine(l, "{4}1.2 Среднее время обработки заявки, часов",
                         "1.2 Среднее время обработки заявки, часов");
         },
         {},
         {{headingsWithoutContentsEntry, {QStringLiteral("1.2 среднее время обработки заявки, часов")}}}},
        {"small and empty sections",
         [](QStringList& l) {
             // The first section is left with one sentence and counts as small; the second holds
             // only a figure reference and counts as empty.
             replaceSection(
                 l, "2.1 Архитектура системы", "2.2 Модель данных",
                 {QStringLiteral("Система построена по трехуровневой схеме: клиентская часть работает в "
                                 "браузере, серверная часть обрабатывает запросы, а данные хранятся в "
                                 "реляционной базе [8; 9].")});
             replaceSection(l, "2.2 Модель данных", "3 РЕАЛИЗАЦИЯ И ИСПЫТАНИЯ",
                            {QStringLiteral("См. рисунок 4.")});
         },
         {},
         {{smallSections, {QStringLiteral("2.1 архитектура системы")}},
          {emptySections, {QStringLiteral("2.2 модель данных")}}}},
        {"descending page number",
         [](QStringList& l) { replaceLine(l, "2.2 Модель данных\t19", "2.2 Модель данных\t9"); },
         {kPagesDescending},
         {}},
        {"contents without page numbers",
         [](QStringList& l) {
             // Cuts each contents line at its first tab, so no page numbers remain; the loop ends
             // at the first later line that is exactly "ВВЕДЕНИЕ", the body heading.
             const qsizetype a = l.indexOf(QStringLiteral("СОДЕРЖАНИЕ"));
             for (qsizetype i = a + 1; l[i] != QStringLiteral("ВВЕДЕНИЕ"); ++i)
                 l[i] = l[i].section(QLatin1Char('\t'), 0, 0);
         },
         {kPagesMissing, kMainPart},
         {{structHeadingsMissingInContents,
           {QStringLiteral("ВВЕДЕНИЕ"), QStringLiteral("ЗАКЛЮЧЕНИЕ"), sources, QStringLiteral("ПРИЛОЖЕНИЕ")}},
          {emptyStructElements, {QStringLiteral("СОДЕРЖАНИЕ")}},
          // The bare "Введение" line of the contents is taken for the heading, so
          // the numbered lines of the contents are read as body headings too.
          {headingsWithoutContentsEntry, subsections + subsections}}},
        {"uncited source and citation past the list",
         [](QStringList& l) {
             // Changes the citation of source 12 to 25 everywhere, leaving 12 uncited and 25
             // beyond the list of twelve entries.
             for (QString& line : l)
                 line.replace(QStringLiteral("[11, 12]"), QStringLiteral("[11, 25]"));
         },
         {},
         {{uncitedSources, {QStringLiteral("12")}}, {citationsOfMissingSources, {QStringLiteral("25")}}}},
        {"source entry without a number",
         [](QStringList& l) {
             // Inserted just before the appendix heading, so it becomes the last entry of the
             // sources list, one with no number.
             l.insert(l.indexOf(QStringLiteral("ПРИЛОЖЕНИЕ А")),
                      QStringLiteral("Интернет-ресурсы по теме работы"));
         },
         {},
         {{doubtfulSources, {QStringLiteral("интернет-ресурсы по теме работы")}}}},
        {"appendix Б without А",
         [](QStringList& l) { replaceLine(l, "ПРИЛОЖЕНИЕ А", "ПРИЛОЖЕНИЕ Б"); },
         {kAppendix},
         {{badStructHeadings, {QStringLiteral("ПРИЛОЖЕНИЕ А")}}},
         1},
        {"too many paragraphs before the abstract",
         [](QStringList& l) {
             // Each insert at index 12 pushes the earlier ones down, giving 34 extra lines in a
             // row before the abstract.
             for (int k = 0; k < 34; ++k)
                 l.insert(12, QStringLiteral("Подпись"));
         },
         {kTooMuchText},
         {}},
        {"no title page",
         [](QStringList& l) { l.remove(0, l.indexOf(QStringLiteral("РЕФЕРАТ"))); },
         {kWorkName, kNoTitle},
         {},
         2},
        {"course work named on a thesis title page",
         [](QStringList& l) { replaceLine(l, "ВЫПУСКНАЯ КВАЛИФИКАЦИОННАЯ РАБОТА", "КУРСОВАЯ РАБОТА"); },
         {kWorkName},
         {},
         1},
        {"title page without the ministry line",
         [](QStringList& l) { l.removeFirst(); },
         {kUniversity, kTitleWrong},
         {},
         2},
        {"title page without the ministry line, checked by norvelk-check",
         [](QStringList& l) { l.removeFirst(); },
         {kTitleWrong},
         {},
         1,
         "/usr/bin/norvelk-check"},
    };

    // Every variant starts from a fresh read of the fixture, so the edits of one variant never
    // carry into the next.
    for (const Variant& v : variants) {
        QStringList lines = thesis();
        ASSERT_GT(lines.size(), 80) << "fixture thesis.txt not found";
        v.mutate(lines);
        StructureCheck c(lines);
        // The path is set only when a variant gives one; the last two variants differ only in this
        // path, and with it the university remark and one serious error disappear.
        if (v.executable)
            c.executable = QString::fromUtf8(v.executable);
        c.run();
        // Remarks must match exactly and in order, samples of every structure counter must match,
        // and so must the serious error count.
        EXPECT_EQ(joined(c.remarks), joined(v.remarks)) << v.name;
        expectSamples(c, v.samples, v.name);
        EXPECT_EQ(c.counter(seriousStructureErrors), v.serious) << v.name;
    }
}

} // namespace
