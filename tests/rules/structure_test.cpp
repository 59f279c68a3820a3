// Structural elements, contents, sources and the title page on small
// paragraph lists that each show one rule.
#include "rules_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace norvelk;
using namespace norvelk::test;

namespace {

// Converts a UTF-8 literal so the Cyrillic headings and remarks in the tables compare equal to the
// QString text the rules produce.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Three paragraphs of running text, enough for any element.
QStringList body(int paragraphs = 3) {
    // Each paragraph is letters(150) plus a full stop: 150 Cyrillic letters with a space after
    // every fifth, which is enough text for any element to pass the size rules.
    QStringList l;
    for (int i = 0; i < paragraphs; ++i)
        l << letters(150) + QLatin1Char('.');
    return l;
}

// The remarks of the title-page rules, without their colour tags.
QStringList titleRemarks(const StructureCheck& c) {
    // Keeps only remarks containing one of three word stems, in their original order, so remarks
    // from the contents or size rules do not disturb the title-page comparisons.
    QStringList out;
    for (const QString& r : c.plainRemarks())
        if (r.contains(u("титул")) || r.contains(u("наименовании")) || r.contains(u("университета")))
            out << r;
    return out;
}

// Compares the whole plain remark exactly, so a remark that only contains the text, or has extra
// words, does not count.
bool hasRemark(const StructureCheck& c, const char* text) {
    for (const QString& r : c.plainRemarks())
        if (r == u(text))
            return true;
    return false;
}

// Counts exact matches so tests can tell a remark given once from one repeated for each breach.
int remarkCount(const StructureCheck& c, const char* text) {
    int n = 0;
    for (const QString& r : c.plainRemarks())
        n += r == u(text) ? 1 : 0;
    return n;
}

// Must match the plain remark character by character, including the closing full stop, or
// remarkCount finds nothing.
const char* const kOrderRemark =
    "* Нарушен порядок следования структурных элементов (реферат (аннотация), содержание, определения, "
    "обозначения "
    "и сокращения, введение, заключение, список использованных источников, приложение).";

// ---- headings -------------------------------------------------------------------

TEST(Headings, AbstractStartIsTheEarlierOfReferatAndAnnotation) {
    // Each case runs with the default level "0" and no kind; start names the heading expected at
    // index 0 once the title part is gone.
    const struct {
        const char* name;
        QStringList lines;
        const char* start; // the heading that opens the abstract; the title part before it is removed
    } cases[] = {
        {"referat first", {u("титул"), u("РЕФЕРАТ"), u("текст"), u("АННОТАЦИЯ"), u("СОДЕРЖАНИЕ")}, "РЕФЕРАТ"},
        {"annotation first",
         {u("титул"), u("Аннотация"), u("текст"), u("Реферат"), u("СОДЕРЖАНИЕ")},
         "Аннотация"},
        {"annotation only", {u("титул"), u("текст"), u("АННОТАЦИЯ"), u("СОДЕРЖАНИЕ")}, "АННОТАЦИЯ"},
        {"neither", {u("титул"), u("РЕФЕРАТ."), u("СОДЕРЖАНИЕ")}, nullptr},
    };
    for (const auto& c : cases) {
        StructureCheck s(c.lines);
        s.run();
        // When an abstract heading is found, every paragraph before it is removed, so its start is
        // index 0; "annotation first" shows that the earlier of the two headings wins even though
        // "Реферат" follows.
        if (c.start) {
            EXPECT_EQ(s.data.posAbstractStart, 0) << c.name;
            EXPECT_EQ(s.paragraphs.text(0), u(c.start)) << c.name;
        } else {
            // "РЕФЕРАТ." with a final full stop is not taken as the heading, so nothing is
            // removed, the list keeps its original size and bodyChars stays -1.
            EXPECT_EQ(s.data.posAbstractStart, -1) << c.name;
            EXPECT_EQ(s.data.bodyChars, -1) << c.name;
            EXPECT_EQ(s.paragraphs.count(), c.lines.size()) << c.name;
        }
        // The bad-headings sample starts with the quoted combined abstract heading exactly when no
        // abstract heading was found.
        EXPECT_EQ(s.sample(badStructHeadings).startsWith(u("\"РЕФЕРАТ (АННОТАЦИЯ)\"")), c.start == nullptr)
            << c.name;
    }
}

TEST(Headings, IntroductionBeforeTheContentsIsNotFound) {
    StructureCheck s({u("титул"), u("РЕФЕРАТ"), u("ВВЕДЕНИЕ"), u("текст"), u("СОДЕРЖАНИЕ"), u("ЗАКЛЮЧЕНИЕ")});
    s.run();
    // An introduction heading is only accepted after the contents, so one placed before it leaves
    // posIntroduction at -1 and is listed among bad headings.
    EXPECT_EQ(s.data.posIntroduction, -1);
    EXPECT_TRUE(s.sample(badStructHeadings).contains(u("\"ВВЕДЕНИЕ\"")));
}

TEST(Headings, PostgraduateContentsHeadingIsOglavlenie) {
    StructureCheck s({u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ"), u("ВВЕДЕНИЕ")}, u("5"));
    s.run();
    // At level "5" the contents heading must be ОГЛАВЛЕНИЕ, so СОДЕРЖАНИЕ is not found and the
    // expected heading appears both as a bad heading and as an empty element.
    EXPECT_EQ(s.data.posContents, -1);
    EXPECT_TRUE(s.sample(badStructHeadings).contains(u("\"ОГЛАВЛЕНИЕ\"")));
    EXPECT_TRUE(s.sample(emptyStructElements).contains(u("\"ОГЛАВЛЕНИЕ\"")));
    // a thesis of level 5 needs no appendix А
    EXPECT_FALSE(s.sample(badStructHeadings).contains(u("ПРИЛОЖЕНИЕ А")));
}

TEST(Headings, OrderRemarkAppearsOnce) {
    // abstract, introduction, contents; and the conclusion before the introduction
    StructureCheck s({u("титул"), u("РЕФЕРАТ"), u("текст"), u("ЗАКЛЮЧЕНИЕ"), u("ВВЕДЕНИЕ"), u("СОДЕРЖАНИЕ"),
                      u("введение"), u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ")});
    s.run();
    // Two separate breaches of the order still give exactly one order remark.
    EXPECT_EQ(remarkCount(s, kOrderRemark), 1);

    // A correctly ordered document must give no order remark, so the remark above is due to the
    // order and not to some other difference.
    StructureCheck good({u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ"), u("ВВЕДЕНИЕ"), u("ЗАКЛЮЧЕНИЕ"),
                         u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"), u("ПРИЛОЖЕНИЕ А")});
    good.run();
    EXPECT_EQ(remarkCount(good, kOrderRemark), 0);
}

TEST(Headings, NoStructureLeavesTheTitlePageUnchecked) {
    StructureCheck s({u("Какой-то текст"), u("Еще текст")});
    s.run();
    // Looks at the raw remark with its maroon colour tags, unlike the plainRemarks helpers, and
    // expects it to be the first remark.
    EXPECT_EQ(
        s.remarks.first(),
        u("<font color=\"maroon\"/>*** Не определена структура документа. Титульный лист не проверен.<font "
          "color=\"black\"/>"));
    // With no structure found the title page is skipped, so the work-name remark must be absent
    // and only one serious error is counted.
    EXPECT_FALSE(hasRemark(s, "*** Ошибка в наименовании работы."));
    EXPECT_EQ(s.counter(seriousStructureErrors), 1);
}

// ---- sizes of elements ----------------------------------------------------------

TEST(ElementSizes, AbstractByParagraphsAndLetters) {
    const struct {
        const char* name;
        QStringList text;
        const char* heading; // РЕФЕРАТ counts Russian letters, ABSTRACT characters
        // Worked thresholds from the cases: three paragraphs with 350 letters pass and 349 are
        // small, 2400 pass and 2401 are large, two paragraphs are small even with 2000 letters,
        // and under 100 letters is empty.
        DocCounter expected; // smallThesisVolume stands for "no remark"
    } cases[] = {
        {"2 paragraphs, 2000 letters", {letters(1000), letters(1000)}, "РЕФЕРАТ", smallStructElements},
        {"3 paragraphs, 2401 letters",
         {letters(801), letters(800), letters(800)},
         "РЕФЕРАТ",
         largeStructElements},
        {"3 paragraphs, 350 letters",
         {letters(150), letters(100), letters(100)},
         "РЕФЕРАТ",
         smallThesisVolume},
        {"3 paragraphs, 349 letters",
         {letters(149), letters(100), letters(100)},
         "РЕФЕРАТ",
         smallStructElements},
        {"2400 letters", {letters(800), letters(800), letters(800)}, "РЕФЕРАТ", smallThesisVolume},
        {"99 letters", {letters(99)}, "РЕФЕРАТ", emptyStructElements},
        {"no text", {}, "РЕФЕРАТ", emptyStructElements},
        {"Latin text has no Russian letters",
         {u("Latin text ") + QString(400, QLatin1Char('x'))},
         "РЕФЕРАТ",
         emptyStructElements},
        {"English abstract counts characters",
         {QString(150, QLatin1Char('x')), QString(150, QLatin1Char('y')), QString(150, QLatin1Char('z'))},
         "ABSTRACT",
         smallThesisVolume},
    };
    // Exactly one of these three counters must list the heading; smallThesisVolume is none of
    // them, so a case expecting it requires all three samples to leave the heading out.
    const DocCounter sizeCounters[] = {emptyStructElements, smallStructElements, largeStructElements};
    for (const auto& c : cases) {
        QStringList lines = {u("титул"), u(c.heading)};
        lines << c.text << u("СОДЕРЖАНИЕ");
        // The English case also gets a РЕФЕРАТ heading, inserted right after the title line; only
        // the quoted ABSTRACT is looked for in the samples.
        if (QByteArray(c.heading) == "ABSTRACT")
            lines.insert(1, u("РЕФЕРАТ"));
        StructureCheck s(lines);
        s.run();
        for (DocCounter k : sizeCounters) {
            const bool expected = k == c.expected;
            EXPECT_EQ(s.sample(k).contains(u("\"") + u(c.heading) + u("\"")), expected) << c.name << " " << k;
        }
    }
}

TEST(ElementSizes, ContentsByNumberOfEntries) {
    const struct {
        int entries;
        DocCounter expected; // smallThesisVolume: no remark
    } cases[] = {{4, emptyStructElements},
                 {5, smallStructElements},
                 {10, smallStructElements},
                 {11, smallThesisVolume}};
    for (const auto& c : cases) {
        QStringList lines = {u("титул"), u("РЕФЕРАТ"), u("текст"), u("СОДЕРЖАНИЕ")};
        // Each entry is text, a tab and a page number rising with i, so no page-order remark
        // interferes; 4 entries are empty, 5 to 10 small and 11 enough.
        for (int i = 1; i <= c.entries; ++i)
            lines << u("Раздел номер %1\t%2").arg(i).arg(i + 3);
        lines << u("ВВЕДЕНИЕ") << body();
        StructureCheck s(lines);
        s.run();
        // Every entry line must become exactly one contents entry, or the size counts above would
        // be off.
        EXPECT_EQ(s.state->contents.size(), static_cast<size_t>(c.entries));
        EXPECT_EQ(s.sample(emptyStructElements).contains(u("СОДЕРЖАНИЕ")), c.expected == emptyStructElements)
            << c.entries;
        EXPECT_EQ(s.sample(smallStructElements).contains(u("СОДЕРЖАНИЕ")), c.expected == smallStructElements)
            << c.entries;
    }
}

TEST(ElementSizes, IntroductionAndConclusion) {
    const struct {
        const char* name;
        QStringList text;
        DocCounter expected;
    } cases[] = {
        {"empty", {}, emptyStructElements},
        {"99 letters", {letters(50), letters(49)}, emptyStructElements},
        {"two paragraphs", {letters(300), letters(300)}, smallStructElements},
        {"349 letters", {letters(149), letters(100), letters(100)}, smallStructElements},
        {"enough", {letters(150), letters(100), letters(100)}, smallThesisVolume},
    };
    for (const auto& c : cases) {
        // The contents lists the introduction, a chapter and the conclusion with pages, so the
        // main part can be found; the ASSERT below stops the case early if it is not.
        QStringList lines = {u("титул"),      u("РЕФЕРАТ"),          u("СОДЕРЖАНИЕ"),
                             u("Введение 3"), u("1 Глава первая 4"), u("Заключение 9"),
                             u("ВВЕДЕНИЕ")};
        // The same text follows both ВВЕДЕНИЕ and ЗАКЛЮЧЕНИЕ, so both elements get one size; the
        // list of sources closes the conclusion.
        lines << c.text << u("1 ГЛАВА ПЕРВАЯ") << body() << u("ЗАКЛЮЧЕНИЕ") << c.text
              << u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ");
        StructureCheck s(lines);
        s.run();
        ASSERT_GT(s.data.posMainPart, 0) << c.name;
        // The quoted heading must be in the expected sample and absent from the other, for both
        // headings in each case.
        for (const char* h : {"ВВЕДЕНИЕ", "ЗАКЛЮЧЕНИЕ"}) {
            const QString q = u("\"") + u(h) + u("\"");
            EXPECT_EQ(s.sample(emptyStructElements).contains(q), c.expected == emptyStructElements)
                << c.name << h;
            EXPECT_EQ(s.sample(smallStructElements).contains(q), c.expected == smallStructElements)
                << c.name << h;
        }
    }
}

// ---- volume of a thesis -----------------------------------------------------------

TEST(Volume, SmallerOfContentsAndTextEstimates) {
    const struct {
        const char* name;
        const char* level;
        int appendixPage; // 0: no appendix entry in the contents
        // Running text is written as Cyrillic letters in paragraphs of at most 1000, so 40000
        // gives 40 paragraphs.
        int bodyLetters;  // letters of running text after the abstract heading, besides ~90 of headings
        bool abstract;
        const char* sample; // empty: no remark
    } cases[] = {
        {"bachelor, appendix on page 35, long text", "0", 35, 40000, true, "Не хватает 5 стр."},
        {"master, appendix on page 35", "1", 35, 60000, true, "Не хватает 13 стр."},
        {"bachelor, appendix on page 45, short text", "0", 45, 9000, true, "Не хватает 30 стр."},
        {"bachelor, long enough", "0", 45, 40000, true, ""},
        {"postgraduate has no minimum", "5", 10, 100, true, ""},
        {"without an abstract only the contents count", "0", 45, 100, false, ""},
    };
    for (const auto& c : cases) {
        QStringList lines = {u("титул")};
        if (c.abstract)
            lines << u("РЕФЕРАТ");
        // Level "5" needs ОГЛАВЛЕНИЕ as its contents heading; every other level here uses
        // СОДЕРЖАНИЕ.
        lines << u(QByteArray(c.level) == "5" ? "ОГЛАВЛЕНИЕ" : "СОДЕРЖАНИЕ") << u("Введение 3");
        if (c.appendixPage > 0)
            lines << u("Приложение А Схемы %1").arg(c.appendixPage);
        lines << u("ВВЕДЕНИЕ");
        for (int left = c.bodyLetters; left > 0; left -= 1000)
            lines << QString(std::min(left, 1000), QChar(0x0442));
        // without a list of sources the appendix line of the contents would be taken for the appendix
        lines << u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ") << u("ПРИЛОЖЕНИЕ А");
        StructureCheck s(lines, u(c.level));
        s.run();
        // The appendix page comes from the trailing number of the contents appendix line, and is 0
        // when the contents has no such line.
        EXPECT_EQ(s.data.appendixPage, c.appendixPage) << c.name;
        if (*c.sample) {
            EXPECT_EQ(s.counter(smallThesisVolume), 1) << c.name;
            // Cases one and three differ in which estimate is smaller: 9000 letters plus about 90
            // of headings give (9090)/900 = 10 pages, below the contents page 45, while 40000
            // letters leave the contents page 35 as the smaller one.
            EXPECT_EQ(s.sample(smallThesisVolume),
                      u(c.sample) + u(" (сначала исправьте остальные замечания, если они есть)"))
                << c.name;
        } else {
            EXPECT_EQ(s.counter(smallThesisVolume), 0) << c.name;
            EXPECT_TRUE(s.sample(smallThesisVolume).isEmpty()) << c.name;
        }
        // estimatedPages must equal the body and formula characters divided by 900 with integer
        // division, in every case including the ones without an abstract.
        EXPECT_EQ(s.counter(estimatedPages), (s.data.bodyChars + s.counter(formulaChars)) / 900) << c.name;
    }
}

// ---- contents -------------------------------------------------------------------

TEST(Contents, EntriesLevelsPagesAndJoinedLines) {
    // Covers dot leaders, a two-level number, an entry split over two lines and an appendix with a
    // lower-case letter.
    StructureCheck s({u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ"), u("Введение ............ 3"),
                      u("1.1 Обзор методов ............ 12"), u("2 Проектирование системы"),
                      u("учета заявок 14"), u("Приложение а Схемы 20"), u("ВВЕДЕНИЕ"),
                      u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"), u("ПРИЛОЖЕНИЕ А")});
    s.run();
    const auto& e = s.state->contents;
    // The two lines of the chapter entry join into one, giving four entries from five lines.
    ASSERT_EQ(e.size(), 4u);
    // Entry text is lower-cased and loses its dot leaders and page number.
    EXPECT_EQ(e[0].text, u("введение"));
    EXPECT_EQ(e[1].text, u("1.1 обзор методов"));
    // The level follows the dots in the number: "1.1" is level 1, "2" is level 0.
    EXPECT_EQ(e[1].level, 1);
    EXPECT_EQ(e[2].text, u("2 проектирование системы учета заявок"));
    EXPECT_EQ(e[2].level, 0);
    // The last entry carries the highest page, 20, and "Приложение а" with a lower-case letter
    // still sets the appendix page.
    EXPECT_EQ(s.data.highestContentsPage, 20);
    EXPECT_EQ(s.data.appendixPage, 20);
    // The first heading is the first entry after the introduction entry, at index 1.
    EXPECT_EQ(s.state->firstHeading, u("1.1 обзор методов"));
    EXPECT_EQ(s.state->firstHeadingIndex, 1);
}

TEST(Contents, PageNumberRemarks) {
    const char* const descending =
        "* Проверьте нумерацию страниц в содержании и заголовок, идущий после содержания.";
    const char* const missing = "* В содержании отсутствуют номера страниц (возможно после содержания идет "
                                "непонятный для программы заголовок).";
    // Equal pages in a row (5, 5) are accepted; only a drop such as 3, 5, 4 gives the page-order
    // remark, and no numbers or only zeros give the missing-numbers remark.
    const struct {
        const char* name;
        QStringList entries;
        bool descending;
        bool missing;
    } cases[] = {
        {"ascending", {u("Введение 3"), u("1 Глава 5"), u("2 Глава 5")}, false, false},
        {"3, 5, 4", {u("Введение 3"), u("1 Глава 5"), u("2 Глава 4")}, true, false},
        {"no page numbers", {u("Введение"), u("1 Глава"), u("2 Глава")}, false, true},
        {"page 0 is no page number", {u("Введение 0"), u("1 Глава 0")}, false, true},
    };
    for (const auto& c : cases) {
        QStringList lines = {u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ")};
        lines << c.entries << u("ВВЕДЕНИЕ");
        StructureCheck s(lines);
        s.run();
        EXPECT_EQ(remarkCount(s, descending), c.descending ? 1 : 0) << c.name;
        EXPECT_EQ(remarkCount(s, missing), c.missing ? 1 : 0) << c.name;
    }
}

TEST(Contents, RequiredHeadings) {
    // No appendix in the body: "ПРИЛОЖЕНИЕ" is not required. "Заключение и выводы"
    // begins with the heading but is longer, so it does not count.
    StructureCheck s({u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ"), u("Введение 3"), u("Заключение и выводы 9"),
                      u("ВВЕДЕНИЕ"), u("ЗАКЛЮЧЕНИЕ")});
    s.run();
    // The sample lists the missing headings quoted, in this order; no appendix in the body means
    // ПРИЛОЖЕНИЕ is not required.
    EXPECT_EQ(s.sample(structHeadingsMissingInContents),
              quoted({u("ЗАКЛЮЧЕНИЕ"), u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ")}));

    // An appendix in the body needs appendix А in the contents.
    StructureCheck a({u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ"), u("Введение 3"), u("Заключение 9"),
                      u("Список использованных источников 10"), u("Приложение Б 12"), u("ВВЕДЕНИЕ"),
                      u("ЗАКЛЮЧЕНИЕ"), u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"), u("ПРИЛОЖЕНИЕ А")});
    a.run();
    // An entry for appendix Б does not stand in for appendix А, so ПРИЛОЖЕНИЕ is still reported
    // missing.
    EXPECT_EQ(a.sample(structHeadingsMissingInContents), quoted({u("ПРИЛОЖЕНИЕ")}));
}

// A body with a contents of chapters and sections and the given body between
// the introduction and the conclusion.
QStringList withContents(const QStringList& contents, const QStringList& between) {
    // The contents always starts with the introduction and ends with the conclusion on page 30;
    // the body has three paragraphs after each of ВВЕДЕНИЕ and ЗАКЛЮЧЕНИЕ and no list of sources.
    QStringList l = {u("титул"), u("РЕФЕРАТ"), u("СОДЕРЖАНИЕ"), u("Введение 3")};
    l << contents << u("Заключение 30") << u("ВВЕДЕНИЕ") << body() << between << u("ЗАКЛЮЧЕНИЕ") << body();
    return l;
}

TEST(Contents, MainPartStartsWithTheFirstEntryAfterTheIntroduction) {
    const struct {
        const char* name;
        QStringList between;
        int offset; // index of the start within `between`, -1 when not found
    } cases[] = {
        {"same text", {u("1 Анализ области"), letters(400)}, 0},
        {"chapter over two paragraphs", {u("1 Анализ"), u("области"), letters(400)}, 0},
        {"глава over two paragraphs", {u("Глава 1"), u("Анализ области"), letters(400)}, -1},
        // compared in normalised form: a final full stop does not hide the start
        {"heading with a full stop", {u("1 Анализ области."), letters(400)}, 0},
        {"heading not there", {letters(400)}, -1},
    };
    for (const auto& c : cases) {
        StructureCheck s(withContents({u("1 Анализ области 5"), u("1.1 Обзор 6")}, c.between));
        s.run();
        // after the title line is removed: the introduction heading and three paragraphs
        const int expected = c.offset < 0 ? -1 : s.data.posIntroduction + 4 + c.offset;
        // The start lies four paragraphs after the introduction heading, past the heading and its
        // three body paragraphs, plus the offset; a "Глава 1" split over two paragraphs is not
        // matched against a numbered entry.
        EXPECT_EQ(s.data.posMainPart, expected) << c.name;
    }
    // A "глава" contents entry is matched over two body paragraphs.
    StructureCheck g(
        withContents({u("Глава 1 Анализ области 5"), u("Глава 2 Проект 9")},
                     {u("Глава 1"), u("Анализ области"), letters(400), u("Глава 2 Проект"), letters(400)}));
    // With "Глава" entries the split heading is matched, no entry lacks a heading, and
    // contents[1], the first chapter after the introduction, records one joined paragraph.
    g.run();
    EXPECT_GT(g.data.posMainPart, 0);
    EXPECT_TRUE(g.sample(contentsEntriesWithoutHeading).isEmpty());
    EXPECT_EQ(g.state->contents[1].joined, 1);
}

TEST(Contents, NumberedBodyParagraphsAgainstTheContents) {
    const QStringList contents = {u("1 Анализ области 5"), u("1.1 Обзор решений 6"),
                                  u("1.2 Постановка задачи 8")};
    const QStringList between = {u("1 Анализ области"),
                                 u("1.1 Обзор решений"),
                                 letters(400),
                                 u("1.2 Постановка"),
                                 u("задачи"), // a heading over two paragraphs
                                 letters(400),
                                 u("{4}2.1 Строка таблицы с номером"),
                                 u("{2}2.2 Надпись с номером пункта"),
                                 u("1001.1 Число больше тысячи в тексте"),
                                 u("5 Пунктов программы испытаний"),
                                 u("2.1Без пробела после номера"),
                                 u("1.5 мм"), // fewer than 7 letters
                                 u("1.3 Пункт вне содержания")};
    // Of the numbered paragraphs between the headings, the flagged ones ({4} and {2}), the number
    // over a thousand, the numbered phrase, the number without a space and the short "1.5 мм" are
    // all left out.
    StructureCheck s(withContents(contents, between));
    s.run();
    // Only the numbered paragraph with no contents entry is reported, lower-cased and quoted.
    EXPECT_EQ(s.sample(headingsWithoutContentsEntry), quoted({u("1.3 пункт вне содержания")}));
    // The heading split over two paragraphs still matches its entry, so no entry is reported as
    // lacking a heading.
    EXPECT_TRUE(s.sample(contentsEntriesWithoutHeading).isEmpty());
}

TEST(Contents, SectionSizes) {
    const QStringList contents = {u("1 Анализ 5"), u("1.1 Обзор 6"), u("1.2 Задачи 8"), u("1.3 Выводы 9"),
                                  u("2 Проект 10")};
    const QStringList between = {u("1 Анализ"),   u("1.1 Обзор"), letters(99),
                                 u("1.2 Задачи"), letters(299),   u("1.3 Выводы"),
                                 letters(300),    u("2 Проект"),  letters(500)};
    StructureCheck s(withContents(contents, between));
    s.run();
    // Worked sizes: 99 letters make a section empty, 299 make it small, and 300 or 500 are enough.
    EXPECT_EQ(s.sample(emptySections), quoted({u("1.1 обзор")}));
    EXPECT_EQ(s.sample(smallSections), quoted({u("1.2 задачи")}));

    // A chapter followed directly by its first section is not judged; one with
    // a little text of its own is.
    StructureCheck t(withContents(contents, QStringList{u("1 Анализ"), letters(20)} + between.mid(1)));
    t.run();
    // Twenty letters under the chapter heading make the chapter itself judged, and it is reported
    // empty before its first section.
    EXPECT_EQ(t.sample(emptySections), quoted({u("1 анализ"), u("1.1 обзор")}));
}

// ---- sources --------------------------------------------------------------------

QStringList sourceEntries(int n) {
    // Entry i is "i." followed by a full bibliographic description, so every entry counts as a
    // numbered source.
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << u("%1. Автор А. А. Книга номер %1. – М.: Наука, 2020. – 100 с.").arg(i);
    return l;
}

// The title page of the thesis fixture: it passes the title-page rules.
QStringList goodTitle() {
    // Takes the fixture lines before the first paragraph that is exactly "РЕФЕРАТ"; with no such
    // line indexOf gives -1 and mid returns the whole file.
    const QStringList t = readLines(QStringLiteral(NORVELK_SOURCE_DIR "/tests/fixtures/rules/thesis.txt"));
    return t.mid(0, t.indexOf(QStringLiteral("РЕФЕРАТ")));
}

// The good title page keeps title-page remarks out; the elements between the title and the sources
// are headings only, apart from the given text.
QStringList withSources(const QStringList& text, const QStringList& entries, const QStringList& after = {}) {
    QStringList l = goodTitle();
    l << u("РЕФЕРАТ") << u("СОДЕРЖАНИЕ") << u("ВВЕДЕНИЕ");
    l << text << u("ЗАКЛЮЧЕНИЕ") << u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ") << entries << after;
    return l;
}

TEST(Sources, CitationsInSquareBrackets) {
    const struct {
        const char* text;
        int count;
        std::vector<int> marked;
    } cases[] = {
        {"как показано в [3].", 1, {3}},
        {"см. [5-7]", 3, {5, 6, 7}},
        {"см. [5 – 7]", 3, {5, 6, 7}},
        {"см. [7-5]", 0, {}},
        {"см. [12, с. 45]", 1, {12}},
        {"[3] и [5-7]", 4, {3, 5, 6, 7}},
        {"[2; 4, 9]", 3, {2, 4, 9}},
        {"лишняя ] скобка [8]", 1, {8}},
        {"незакрытая [4", 0, {}},
        {"[1001] и [0] и [-2]", 0, {}},
        {"[]", 0, {}},
    };
    // Twenty sources exist, so every number from 1 to 20 can be marked; ranges mark each number,
    // reversed ranges nothing, numbers after a comma with a page are dropped, and values outside 1
    // to 1000 never count.
    for (const auto& c : cases) {
        StructureCheck s(withSources({u(c.text)}, sourceEntries(20)));
        s.run();
        EXPECT_EQ(s.data.citationCount, c.count) << c.text;
        // Gathers the set bits of cited from 1 to 1000 in rising order, to compare with the
        // expected list.
        std::vector<int> marked;
        for (int v = 1; v <= 1000; ++v)
            if (s.state->cited.test(static_cast<size_t>(v)))
                marked.push_back(v);
        EXPECT_EQ(marked, c.marked) << c.text;
    }
}

// The scan as the rules word it: delete the text up to each bracket dealt with, search again from
// the start. Items here are plain numbers, so an item's value is its leading digits.
std::vector<int> citationsByDeletion(QString t) {
    std::vector<int> cited;
    while (t.contains(QLatin1Char('['))) {
        // a and b locate the first "[" and the first "]" in what is left of the text.
        const qsizetype a = t.indexOf(QLatin1Char('[')) + 1; // 1-based, 0 when absent
        const qsizetype b = t.indexOf(QLatin1Char(']')) + 1;
        // An opening bracket before a closing one: drop spaces and both brackets, split at commas,
        // keep each item's leading digits when they lie in 1 to 1000, then delete the bracketed
        // span.
        if (a < b) {
            QString c = t.mid(a - 1, b - a + 1);
            c.remove(QLatin1Char(' '));
            c.remove(0, 1);
            if (!c.isEmpty())
                c.chop(1);
            c.replace(QLatin1Char(','), QLatin1Char('\n'));
            // A range item such as "5-7" gives only 5 here; the random texts use no dashes, so
            // this is enough.
            for (const QString& item : c.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                qsizetype digits = 0;
                while (digits < item.size() && item[digits].isDigit())
                    ++digits;
                const int v = item.left(digits).toInt();
                if (v >= 1 && v <= 1000)
                    cited.push_back(v);
            }
            t.remove(a - 1, b - a + 1);
        } else if (b > 0) {
            // A closing bracket comes first: delete everything up to and including it. Example:
            // "]x[2]" becomes "[2]", which then yields 2.
            t.remove(0, b);
        } else {
            // No closing bracket is left: delete through the opening bracket; the loop ends once
            // no "[" remains, and each pass removes at least one character.
            t.remove(0, a);
        }
    }
    return cited;
}

// Brackets in any order and nesting give what deleting the dealt-with text gives: the scan keeps
// cursors instead (a paragraph of a million "]" before one "[" took 30 s when it searched again
// from each cursor), and must land on the same brackets.
TEST(Sources, CitationScanMatchesTheScanByDeletion) {
    // A fixed seed gives the same 300 texts on every run, each 1 to 24 characters long.
    std::mt19937 random(18);
    // Two opening and three closing brackets among digits, a comma, a space and x, so unmatched
    // and nested brackets are frequent.
    const QString alphabet = u("[[]]]12, x");
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = 1 + int(random() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[qsizetype(random() % alphabet.size())];
        const std::vector<int> expected = citationsByDeletion(text);
        StructureCheck s(withSources({text}, sourceEntries(20)));
        s.run();
        ASSERT_EQ(s.data.citationCount, int(expected.size())) << text.toStdString();
        // Only 1, 2, 12 and 21 are checked; 21 lies beyond the twenty sources and must still be
        // marked.
        for (int v : {1, 2, 12, 21})
            EXPECT_EQ(s.state->cited.test(size_t(v)), std::count(expected.begin(), expected.end(), v) > 0)
                << text.toStdString() << " " << v;
    }
}

TEST(Sources, UncitedAndMissingSources) {
    StructureCheck s(withSources({u("Обзор [1-19] и еще [25]."), letters(400)}, sourceEntries(20)));
    s.run();
    EXPECT_EQ(s.counter(sourceCount), 20);
    // [1-19] leaves source 20 uncited, and [25] cites a number past the twenty entries.
    EXPECT_EQ(s.sample(uncitedSources), u("\"20\""));
    EXPECT_EQ(s.sample(citationsOfMissingSources), u("\"25\""));
}

TEST(Sources, NumberingOfEntries) {
    const QStringList entries = {u("1. Иванов И. И. Книга. – М.: Наука, 2020. – 100 с."),
                                 u("2. Петров П. П. Книга. – М.: Наука, 2021. – 120 с."),
                                 u("4. Сидоров С. С. Книга. – М.: Наука, 2022. – 90 с."),
                                 u("Без номера и описания"), u("3 просто текст")};
    StructureCheck s(withSources({u("[1], [2], [3], [4]")}, entries));
    s.run();
    EXPECT_EQ(s.counter(sourceCount), 3); // 4 is out of sequence; "3 просто текст" continues it
    // The paragraph without a number counts as not bibliographic and is listed, lower-cased, as
    // doubtful.
    EXPECT_EQ(s.data.sourceEntriesNotBibliographic, 1);
    EXPECT_EQ(s.sample(doubtfulSources), u("\"без номера и описания\""));
    EXPECT_EQ(s.sample(citationsOfMissingSources), u("\"4\""));

    // With just 1, 2 and 4 nothing continues after 2, so only two sources count.
    StructureCheck t(withSources({u("[1], [2]")}, {entries[0], entries[1], entries[2]}));
    t.run();
    EXPECT_EQ(t.counter(sourceCount), 2);
}

TEST(Sources, SizeOfTheListAndItsRemoval) {
    // Builds one paragraph citing every source from 1 to n as a single range.
    const auto citeAll = [](int n) { return u("Все источники [1-%1].").arg(n); };
    const struct {
        const char* name;
        const char* kind;
        int entries;
        QString text;
        bool small;
        bool removed;
    } cases[] = {
        {"thesis, 8 sources", "", 8, citeAll(8), true, false},
        {"thesis, 4 sources", "", 4, citeAll(4), true, false},
        {"thesis, 11 cited sources", "", 11, citeAll(11), false, true},
        {"thesis, 11 sources, 6 cited", "", 11, u("[1-6]"), false, false},
        {"thesis, 11 sources, 7 cited", "", 11, u("[1-7]"), false, false}, // 4 uncited: not fewer than m = 2
        {"course work, 5 cited sources", "2", 5, citeAll(5), false, true},
        {"course work, 4 sources", "2", 4, citeAll(4), true, false},
    };
    for (const auto& c : cases) {
        const QStringList lines =
            withSources({c.text}, sourceEntries(c.entries), {u("ПРИЛОЖЕНИЕ А"), u("текст")});
        // The kind "2" sets a course work, which accepts 5 sources where a thesis with no kind
        // needs 11.
        StructureCheck s(lines, u("0"), u(c.kind));
        s.run();
        EXPECT_EQ(s.sample(smallStructElements).contains(u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ")), c.small)
            << c.name;
        // Paragraphs removed by the check beyond the title part; a removed list takes its heading
        // and every entry, hence entries + 1.
        const int removed = static_cast<int>(lines.size() - goodTitle().size()) - s.paragraphs.count();
        EXPECT_EQ(removed, c.removed ? c.entries + 1 : 0) << c.name;
        // After the list is removed, posAppendixA must still point at the appendix heading, so
        // positions are moved along with the removal.
        EXPECT_EQ(s.paragraphs.text(s.data.posAppendixA), u("ПРИЛОЖЕНИЕ А")) << c.name;
    }
}

TEST(Sources, TextBeforeTheAbstract) {
    const char* const remark = "* До реферата (аннотации) введено слишком много текста.";
    const struct {
        const char* name;
        int paragraphs;
        int length;
        bool remark;
        bool removed;
    } cases[] = {
        {"45 short paragraphs", 45, 20, false, true},
        {"46 short paragraphs", 46, 20, true, true},
        {"3 paragraphs of 500 characters", 3, 500, false, true},
        {"3 paragraphs of 501 characters", 3, 501, true, false},
    };
    // Worked limits: 45 short paragraphs pass and 46 give the remark, 3 of 500 characters pass and
    // 3 of 501 give it; only the last case keeps the text before the abstract.
    for (const auto& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.paragraphs; ++i)
            lines << QString(c.length, QChar(0x0442));
        lines << u("РЕФЕРАТ") << body() << u("СОДЕРЖАНИЕ") << u("ВВЕДЕНИЕ");
        StructureCheck s(lines);
        s.run();
        EXPECT_EQ(remarkCount(s, remark), c.remark ? 1 : 0) << c.name;
        // The text before the abstract is removed even when the remark is given for 46 short
        // paragraphs.
        EXPECT_EQ(s.paragraphs.text(0) == u("РЕФЕРАТ"), c.removed) << c.name;
        // When removed, the abstract is 0, its three paragraphs 1 to 3 and the contents 4;
        // otherwise the leading paragraphs shift it by their count.
        EXPECT_EQ(s.data.posContents, c.removed ? 4 : c.paragraphs + 4) << c.name;
    }
}

TEST(Sources, AppendicesWithoutAppendixA) {
    StructureCheck s(withSources({u("[1-11]")}, sourceEntries(11),
                                 {u("ПРИЛОЖЕНИЕ Б"), u("текст"), u("ПРИЛОЖЕНИЕ В"), u("текст")}));
    s.run();
    // Appendices Б and В without А give the serious appendix remark once, not once per appendix.
    EXPECT_EQ(remarkCount(s, "*** Оформите правильно заголовок приложения (\"ПРИЛОЖЕНИЕ А\")."), 1);
    EXPECT_EQ(s.counter(seriousStructureErrors), 1);
    EXPECT_EQ(s.data.posAppendixA, -1);
    EXPECT_EQ(s.paragraphs.text(s.data.posFirstAppendix), u("ПРИЛОЖЕНИЕ Б"));
    EXPECT_TRUE(s.sample(badStructHeadings).contains(u("\"ПРИЛОЖЕНИЕ А\"")));

    // Appendix А found behind Б when searching backwards; "приложениеа" counts too.
    StructureCheck a(withSources({u("[1-11]")}, sourceEntries(11),
                                 {u("Приложение А (обязательное)"), u("текст"), u("ПРИЛОЖЕНИЕ Б")}));
    // Appendix А placed before Б is found, and its heading may carry extra words after the letter.
    a.run();
    EXPECT_EQ(a.counter(seriousStructureErrors), 0);
    // posAppendixA points at the heading paragraph as written, not lower-cased.
    EXPECT_EQ(a.paragraphs.text(a.data.posAppendixA), u("Приложение А (обязательное)"));
}

// ---- title page and the name of the work ------------------------------------------

// A title part of the given paragraphs, then the elements of a work.
QStringList withTitle(const QStringList& title) {
    // The given title paragraphs come first; the abstract with three paragraphs, the contents and
    // the introduction follow.
    QStringList l = title;
    l << u("РЕФЕРАТ") << body() << u("СОДЕРЖАНИЕ") << u("ВВЕДЕНИЕ");
    return l;
}

TEST(TitlePage, NumberOfMatchedLines) {
    const char* const many = "*** Отсутствует или неправильно введен титульный лист (много несоответствий).";
    const char* const wrong = "*** Неправильно введен титульный лист.";
    const char* const none = "*** Отсутствует титульный лист.";
    // Nineteen words, each "слово" followed by a different Cyrillic letter, so no word matches a
    // line meant for another.
    QStringList words;
    for (int i = 1; i <= 19; ++i)
        words << u("слово%1").arg(QChar(0x0430 + i)); // no line holds another
    const struct {
        int matched;
        const char* remark;
    } cases[] = {{0, none},  {2, none},   {3, many},     {8, many},
                 {9, wrong}, {16, wrong}, {17, nullptr}, {19, nullptr}};
    // Worked mapping: 0 to 2 matched lines give the missing-title remark, 3 to 8 the
    // many-mismatches remark, 9 to 16 the wrong-title remark, and 17 or more none.
    for (const auto& c : cases) {
        QStringList title = {u("выпускная квалификационная работа")};
        for (int i = 0; i < c.matched; ++i)
            title << words[i];
        StructureCheck s(withTitle(title));
        // Replaces the word list before run so only these nineteen words are looked for.
        s.words = words;
        s.run();
        QStringList expected;
        if (c.remark)
            expected << u(c.remark);
        EXPECT_EQ(titleRemarks(s), expected) << c.matched;
        EXPECT_EQ(s.counter(seriousStructureErrors), c.remark ? 1 : 0) << c.matched;
    }
}

// The title page as paragraphs, one per line of the word list, leaving some out.
QStringList titleFromWords(const QStringList& words, const QStringList& leaveOut) {
    QStringList l;
    // Each word-list entry becomes one upper-cased paragraph of its part before the first ";";
    // leaveOut is compared against the whole entry.
    for (const QString& w : words)
        if (!leaveOut.contains(w))
            l << w.section(QLatin1Char(';'), 0, 0).toUpper();
    return l;
}

TEST(TitlePage, PostgraduateAllowancesAndTheInstitutionName) {
    const QStringList words = titleWords();
    // Expects the resource word list to hold 19 entries after blank lines are dropped.
    ASSERT_EQ(words.size(), 19);
    const QStringList allowances = {u("министерство"), u("науки"), u("российской"),
                                    u("федерации"),    u("тему"),  u("нормоконтролер")};
    QStringList title = titleFromWords(words, allowances);

    // At level "5" the six left-out lines are allowed, so the same title gives no remark.
    StructureCheck pg(withTitle(QStringList{u("научно-квалификационная работа")} + title), u("5"));
    pg.run();
    // "СОДЕРЖАНИЕ" is no contents heading at level 5, but the abstract starts the title part
    EXPECT_EQ(titleRemarks(pg), QStringList());
    EXPECT_EQ(pg.counter(seriousStructureErrors), 0);

    // At level "0" the same omissions give the university-name remark and the wrong-title remark,
    // in this order.
    StructureCheck ba(withTitle(QStringList{u("выпускная квалификационная работа")} + title), u("0"));
    ba.run();
    EXPECT_EQ(titleRemarks(ba),
              QStringList({u("*** Допущены ошибки в названии университета на титульном листе."),
                           u("*** Неправильно введен титульный лист.")}));

    // Lines missing after the faculty line are no fault of the institution's name.
    StructureCheck after(withTitle(QStringList{u("выпускная квалификационная работа")} +
                                   titleFromWords(words, {u("тему"), u("нормоконтролер")})));
    // Leaving out only the two lines after the faculty line gives no remark at level "0".
    after.run();
    EXPECT_EQ(titleRemarks(after), QStringList());

    // With either of these executable paths the university-name remark drops out while the
    // wrong-title remark stays.
    for (const char* exe : {"/usr/bin/norvelk", "/usr/local/bin/NORVELK-CHECK"}) {
        StructureCheck own(withTitle(QStringList{u("выпускная квалификационная работа")} + title), u("0"));
        own.executable = u(exe);
        own.run();
        EXPECT_EQ(titleRemarks(own), QStringList({u("*** Неправильно введен титульный лист.")})) << exe;
    }
}

TEST(TitlePage, WorkName) {
    const struct {
        const char* name;
        const char* kind;
        const char* level;
        QStringList title;
        const char* remark;
        int serious;
    } cases[] = {
        {"thesis name over two paragraphs",
         "",
         "0",
         {u("ВЫПУСКНОЙ КВАЛИФИКАЦИОННОЙ"), u("РАБОТЕ")},
         nullptr,
         0},
        {"thesis name over three paragraphs",
         "",
         "0",
         {u("ВЫПУСКНАЯ"), u("КВАЛИФИКАЦИОННАЯ"), u("РАБОТА")},
         "<font color=\"maroon\"/>*** Ошибка в наименовании работы.<font color=\"black\"/>",
         1},
        {"postgraduate", "", "5", {u("Научно-квалификационная работа")}, nullptr, 0},
        {"course project named as course work",
         "1",
         "0",
         {u("Пояснительная записка к курсовой работе")},
         "<font color=\"green\"/>* Ошибка в наименовании работы.<font color=\"black\"/>",
         0},
        {"course project", "1", "0", {u("Пояснительная записка к курсовому проекту")}, nullptr, 0},
        {"research report", "3", "0", {u("Отчет о научно-исследовательской работе")}, nullptr, 0},
        {"practice report, second phrase",
         "14",
         "0",
         {u("ОТЧЕТ"), u("о производственной практике")},
         nullptr,
         0},
    };
    for (const auto& c : cases) {
        // The kind codes "1", "3" and "14" choose the course project, research report and practice
        // report names checked here.
        StructureCheck s(withTitle(c.title), u(c.level), u(c.kind));
        // An empty word list always adds the missing-title remark after the work-name remark and
        // counts one more serious error.
        s.words = {};
        s.run();
        // The empty word list gives the remark on the missing title page last.
        QStringList expected;
        if (c.remark)
            expected << stripTags(u(c.remark));
        // The plain missing-title remark comes last, after any work-name remark.
        expected << u("*** Отсутствует титульный лист.");
        EXPECT_EQ(titleRemarks(s), expected) << c.name;
        if (c.remark) {
            // A course project named as a course work gets the green minor remark, which adds no
            // serious error, unlike the maroon one.
            EXPECT_TRUE(s.remarks.contains(u(c.remark))) << c.name; // with its colour
        }
        // A work name over three paragraphs is rejected, while two paragraphs are accepted.
        EXPECT_EQ(s.counter(seriousStructureErrors), c.serious + 1) << c.name;
    }
}

// ---- the public entry ------------------------------------------------------------

TEST(CheckStructureEntry, RunsWithoutAnApplicationAndWithoutRecord) {
    // Without DOC_PROPS nothing is counted, but positions and remarks still come.
    ParagraphList list = makeList({u("титул"), u("РЕФЕРАТ"), u("ВВЕДЕНИЕ")});
    // DOC_TEST_DATA is left without props, so the entry point must run with nothing to count into.
    DOC_TEST_DATA data;
    data.levelCode = u("0");
    QStringList remarks;
    // Calls the public entry directly instead of through StructureCheck, with the real title word
    // list.
    CheckStructure(list, data, remarks, titleWords());
    EXPECT_EQ(data.posReferat, 0); // the title line was removed, positions follow
    EXPECT_EQ(data.posIntroduction, 1);
    EXPECT_FALSE(remarks.isEmpty());
}

} // namespace
