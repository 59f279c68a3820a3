// Text helpers of the paragraph list and the text forms the rules compare.
#include "records/errors.h"
#include "rules/text_helpers.h"
#include "rules_test_util.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace norvelk;
using namespace norvelk::rules;
using norvelk::test::makeList;

namespace {

struct StripCase {
    const char* name;
    const char* in;
    const char* out;
    int removed;
};

TEST(StripFormulas, RemovesFormulaFragmentsAndKeepsWords) {
    const StripCase cases[] = {
        // short Latin formula: nothing survives but the enclosing spaces
        {"latin formula", "a = b + c", "  ", 7},
        // a 7-letter run survives; the digits and the sign around it go
        {"seven-letter word", "формула 5=12", " формула ", 3},
        // a 6-letter run is not enough
        {"six-letter word", "расчет 5=12", "  ", 9},
        // a segment of 20 characters or more stays whatever it holds; the short
        // one after it goes, and the two added spaces make up for it
        {"long segment", "abcdefghij klmnopqrs=1", " abcdefghij klmnopqrs ", 0},
        {"no formula", "Обычный текст абзаца", " Обычный текст абзаца ", 0},
        {"operator symbols", "x → y ≤ z", "  ", 7},
    };
    for (const StripCase& c : cases) {
        QString t = QString::fromUtf8(c.in);
        const int removed = stripFormulas(t);
        EXPECT_EQ(t, QString::fromUtf8(c.out)) << c.name;
        EXPECT_EQ(removed, c.removed) << c.name;
    }
}

TEST(DropFormulaParagraphs, DeletesOnlyFormulaParagraphsWithEqualsSign) {
    ParagraphList list = makeList({QStringLiteral("a = b + c"), QStringLiteral("формула 5=12"),
                                   QStringLiteral("x + y"), QStringLiteral("{4}E = mc2")});
    dropFormulaParagraphs(list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.text(0), QStringLiteral("формула 5=12")); // the entry itself is left unchanged
    EXPECT_EQ(list.text(1), QStringLiteral("x + y"));        // no "=": never a formula paragraph
}

TEST(NormaliseParagraphs, TrimsDropsEmptyCollapsesSpaceAndReplacesYo) {
    ParagraphList list = makeList({QStringLiteral("  Ёлка \t\t  зелёная  "), QStringLiteral(" \u00a0 "),
                                   QStringLiteral("{4}a\u00a0\u00a0b\tc")});
    normaliseParagraphs(list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.text(0), QStringLiteral("Елка зеленая")); // the first character of a run stays
    EXPECT_EQ(list.text(1), QStringLiteral("a\u00a0b\tc"));
    EXPECT_EQ(list.flags(1), 4);
}

TEST(HoldsOtherSpace, AgreesWithQCharOnEveryCodeUnit) {
    // Alone, and at every position of a longer text, so that both the single-character and
    // the block-wise test see every code unit.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c(static_cast<char16_t>(u));
        const bool expected = c.isSpace() && u != 0x20;
        ASSERT_EQ(holdsOtherSpace(QStringView(&c, 1)), expected) << std::hex << unsigned(u);
        QString text(21, QChar(0x044F));
        text[u % 21] = c;
        ASSERT_EQ(holdsOtherSpace(text), expected) << std::hex << unsigned(u);
    }
    EXPECT_FALSE(holdsOtherSpace(QStringLiteral("Текст – «в кавычках» № 5, a b")));
    EXPECT_TRUE(holdsOtherSpace(QStringLiteral("Длинный текст перед\u2003пробелом")));
}

// The straightforward reading of the rule, against which the fast paths are held.
QString normalisedByDefinition(const QString& text) {
    QString out;
    bool inSpace = false;
    for (QChar c : text.trimmed()) {
        if (c.isSpace()) {
            if (!inSpace)
                out += c;
            inSpace = true;
            continue;
        }
        inSpace = false;
        out += c == QChar(0x0451) ? QChar(0x0435) : c == QChar(0x0401) ? QChar(0x0415) : c;
    }
    return out;
}

TEST(NormaliseParagraphs, MatchesTheRuleOnRandomTextsAndLeavesCopiesAlone) {
    // Texts of plain letters and blanks (where only doubled blanks change), with now and then
    // one other character that normalising changes, at any position.
    const char16_t plain[] = {u'a', u'я', u'б', u'в', u' ', u' ', 0x2013, u'.'};
    const char16_t odd[] = {0x0451, 0x0401, u'\t', 0x00A0, 0x2003, 0x3000};
    std::mt19937 rng(7);
    std::vector<QString> texts;
    for (int i = 0; i < 5000; ++i) {
        QString t;
        for (int n = static_cast<int>(rng() % 40); n > 0; --n)
            t += QChar(plain[rng() % std::size(plain)]);
        if (!t.isEmpty() && rng() % 3 == 0)
            t[rng() % t.size()] = QChar(odd[rng() % std::size(odd)]);
        texts.push_back(t);
    }
    std::vector<std::u16string> originals;
    ParagraphList list;
    for (const QString& t : texts) {
        originals.push_back(t.toStdU16String());
        list.add(t); // shares each text's buffer: normalising must not write through it
    }
    normaliseParagraphs(list);
    int k = 0;
    for (const QString& t : texts) {
        const QString expected = normalisedByDefinition(t);
        if (expected.isEmpty())
            continue;
        ASSERT_LT(k, list.count());
        ASSERT_EQ(list.text(k++), expected) << t.toStdString();
    }
    EXPECT_EQ(k, list.count());
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i].toStdU16String(), originals[i]);
}

TEST(FindParagraph, DirectionsModesAndBounds) {
    const ParagraphList l =
        makeList({QStringLiteral("введение"), QStringLiteral("приложение а"), QStringLiteral("введение."),
                  QStringLiteral("приложение б"), QStringLiteral("введение")});
    const QString intro = QStringLiteral("введение");
    const QString appendix = QStringLiteral("приложение");
    EXPECT_EQ(findParagraph(l, -5, -1, true, kFindEqual, intro), 0);
    EXPECT_EQ(findParagraph(l, 1, -1, true, kFindEqual, intro), 4); // "введение." is not it
    EXPECT_EQ(findParagraph(l, 1, 4, true, kFindEqual, intro), -1); // the end index is excluded
    EXPECT_EQ(findParagraph(l, -1, 0, false, kFindEqual, intro), 4);
    EXPECT_EQ(findParagraph(l, 3, 1, false, kFindEqual, intro),
              -1); // the end index is included, 0 is not reached
    EXPECT_EQ(findParagraph(l, 3, 0, false, kFindEqual, intro), 0);
    EXPECT_EQ(findParagraph(l, -1, 0, false, kFindPrefix, appendix), 3);
    EXPECT_EQ(findParagraph(l, 0, -1, true, kFindContains, QStringLiteral("ние.")), 2);
    EXPECT_EQ(findParagraph(ParagraphList(), -1, 0, false, kFindEqual, intro), -1);
}

TEST(MeasureRange, CountsNonEmptyEntriesLengthAndRussianLetters) {
    const ParagraphList l = makeList(
        {QStringLiteral("  Ёж  и ёжик "), QString(), QStringLiteral("abc    d"), QStringLiteral("Я")});
    const RangeMeasure m = measureRange(l, 0, 3);
    EXPECT_EQ(m.paragraphs, 2);
    // "Ёж и ёжик" (9) + "abc  d": four spaces lose every second one (6)
    EXPECT_EQ(m.chars, 9 + 6);
    EXPECT_EQ(m.letters, 7);
    EXPECT_EQ(measureRange(l, 3, 3).paragraphs, 0);
    EXPECT_EQ(measureRange(l, 2, -1).paragraphs, 0);
    EXPECT_EQ(measureRange(l, 3, 1).chars, 0);
    EXPECT_THROW(measureRange(l, 2, 5), NorvelkError);
}

TEST(NormaliseHeading, StripsPageNumbersLeadersAndSpaceBeforePunctuation) {
    const struct {
        const char* in;
        bool digits;
        const char* out;
    } cases[] = {
        {"1.1 обзор подходов ........ 12", true, "1.1 обзор подходов"},
        {"введение\t4", true, "введение"},
        {"глава 2 …", true, "глава 2"},
        {"глава 2", true, "глава"}, // a trailing number goes with the page numbers
        {"глава 2", false, "глава 2"},
        {"итоги , выводы ; план", false, "итоги выводы план"},
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseHeading(QString::fromUtf8(c.in), c.digits), QString::fromUtf8(c.out)) << c.in;
}

TEST(NumberingLevel, ReadsDotSeparatedIntegersLikeFormattedInput) {
    const struct {
        const char* in;
        int level;
        int bounded;
    } cases[] =
        {
            {"1 введение", 0, -1},   {"1. введение", 0, -1}, {"1.1 обзор", 1, 1},
            {"1.1. обзор", 1, 1},    {"2.3.4 пункт", 2, 2},  {"1.2.3.4.5.6 глубоко", 4, 4},
            {" 1. 2 пробелы", 1, 1}, // white space before an integer is skipped
            {"1001.1 год", 1, -1},   {"0.5 доля", 1, -1},    {"текст 1.1", 0, -1},
        };
    for (const auto& c : cases) {
        EXPECT_EQ(numberingLevel(QString::fromUtf8(c.in)), c.level) << c.in;
        EXPECT_EQ(boundedNumberingLevel(QString::fromUtf8(c.in)), c.bounded) << c.in;
    }
}

TEST(IsBibliographic, NeedsADigitOrBracketAndAMarker) {
    const struct {
        const char* in;
        bool expected;
    } cases[] = {
        {"1. Иванов И. И. Программирование. – М.: Наука, 2020. – 350 с.", true},
        {"2. Fowler M. Refactoring. Boston, 1999. 431 p.", true},
        {"3. ГОСТ 7.32-2017", true},
        {"Иванов И. И. Программирование. Наука", false}, // a marker but no digit or bracket
        {"4 просто текст", false},                       // a digit but no marker
        {"   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBibliographic(QString::fromUtf8(c.in).toLower()), c.expected) << c.in;
}

TEST(LeadingInteger, StandardConversion) {
    EXPECT_EQ(leadingInteger(QStringLiteral("  12. text")), 12);
    EXPECT_EQ(leadingInteger(QStringLiteral("-3")), -3);
    EXPECT_EQ(leadingInteger(QStringLiteral("text 5")), 0);
    EXPECT_EQ(leadingInteger(QStringLiteral("99999999999999")), INT_MAX);
}

TEST(WorkAbbrev, KindCodes) {
    EXPECT_EQ(workAbbrevFor(QStringLiteral("1")), QStringLiteral("КуП"));
    EXPECT_EQ(workAbbrevFor(QStringLiteral("2")), QStringLiteral("КуР"));
    EXPECT_EQ(workAbbrevFor(QStringLiteral("3")), QStringLiteral("НИР"));
    EXPECT_EQ(workAbbrevFor(QStringLiteral("14")), QStringLiteral("Пр8"));
    EXPECT_EQ(workAbbrevFor(QString()), QString());
    EXPECT_EQ(workAbbrevFor(QStringLiteral("7")), QString());
}

TEST(OwnExecutable, BothFrontEndsStandForTheProgram) {
    EXPECT_TRUE(isOwnExecutable(QStringLiteral("/usr/bin/norvelk")));
    EXPECT_TRUE(isOwnExecutable(QStringLiteral("/opt/x/Norvelk-Check")));
    EXPECT_TRUE(isOwnExecutable(QStringLiteral("C:/zorq/NORVELK.EXE")));
    EXPECT_FALSE(isOwnExecutable(QStringLiteral("/usr/bin/norvelk2")));
    EXPECT_FALSE(isOwnExecutable(QString()));
}

} // namespace
