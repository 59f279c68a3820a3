// The measurement remarks, the unknown-words remark and the markup stripping.
#include "check/qt_print.h"
#include "check/remarks.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

#include <random>

using namespace norvelk;

namespace {

// One row of the measurement-remark table. `setup` fills the counters, `isWord` chooses between
// the Word and the PDF wording, the two codes go into the test data, and `expected` lists the
// remarks that must follow the existing "before" line, in order.
struct RemarkCase {
    const char* name;
    std::function<void(DOC_PROPS&)> setup;
    bool isWord;
    const char* levelCode;
    const char* kindCode;
    QStringList expected;
};

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Sets a counter and its sample together. With the default empty sample the remark still ends in
// ": .", as the EmptySampleStillGetsTheFullStop row expects.
void set(DOC_PROPS& p, DocCounter c, int value, const char* sample = "") {
    p[c] = value;
    p.sample(c) = QString::fromUtf8(sample);
}

// The header and footer texts come in pairs. The Word forms of the page-number texts start with
// "*" and the PDF forms do not, and the level code decides which of header and footer gets the
// empty-paragraph text.
const QString kHeaderEmpty = u("Верхние колонтитулы должны содержать один пустой абзац.");
const QString kFooterEmpty = u("Нижние колонтитулы должны содержать один пустой абзац.");
const QString kHeaderNumberWord = u("* Верхние колонтитулы должны содержать один абзац с номером страницы, "
                                    "выровненным по центру. На титульном листе номер страницы не ставится.");
const QString kHeaderNumberPdf = u("Номер страницы должен находиться внутри верхнего поля и располагаться по "
                                   "центру текста. На титульном листе номер страницы не ставится.");
const QString kFooterNumberWord = u("* Нижние колонтитулы должны содержать один абзац с номером страницы, "
                                    "выровненным по центру. На титульном листе номер страницы не ставится.");
const QString kFooterNumberPdf = u("Номер страницы должен находиться внутри нижнего поля и располагаться по "
                                   "центру текста. На титульном листе номер страницы не ставится.");

// Prefixes ending in ": ". A remark built from one of them is the prefix, then the counter's
// sample, then a full stop.
const QString kSmallFont = u("** В документе много символов, размер которых меньше 8 пт: ");
const QString kOffPage = u("** В документе много символов, расположенных за рамками страницы: ");
const QString kFloatingPictures = u("** Документ содержит плавающие рисунки. Встройте рисунки в текст: ");

// The rows sit on each side of a threshold. For example, small font at 10 is silent and at 11
// speaks, off-page characters speak from 11 to 49 but not at 50, and complex fields speak at 51
// but not at 50.
std::vector<RemarkCase> remarkCases() {
    return {
        {"NothingCountedNothingSaid", [](DOC_PROPS&) {}, true, "0", "", {}},
        {"SmallFontAt10IsTolerated",
         [](DOC_PROPS& p) { set(p, smallFontChars, 10, "\"a\""); },
         true,
         "0",
         "",
         {}},
        {"SmallFontAt11NamesTheLimit",
         [](DOC_PROPS& p) { set(p, smallFontChars, 11, "\"a\", \"b\""); },
         true,
         "0",
         "",
         {kSmallFont + u("\"a\", \"b\".")}},
        {"LargeFontNamesTheLimit",
         [](DOC_PROPS& p) { set(p, largeFontChars, 11, "\"x\""); },
         false,
         "0",
         "",
         {u("В документе много символов, размер которых превышает 18 пт: \"x\".")}},
        {"EmptySampleStillGetsTheFullStop",
         [](DOC_PROPS& p) { set(p, condensedChars, 11); },
         true,
         "0",
         "",
         {u("** В документе много уплотненных символов: .")}},
        {"WideScaleAt10IsTolerated", [](DOC_PROPS& p) { set(p, wideScaleChars, 10); }, true, "0", "", {}},
        {"ColouredTableCharsAt11",
         [](DOC_PROPS& p) { set(p, colouredTableChars, 11, "\"t\""); },
         true,
         "0",
         "",
         {u("В таблицах, имеющихся в документе, много символов, цвет которых отличается от черного: "
            "\"t\".")}},
        {"OffPageAt10", [](DOC_PROPS& p) { set(p, charsOffPage, 10); }, false, "0", "", {}},
        {"OffPageAt11",
         [](DOC_PROPS& p) { set(p, charsOffPage, 11, "Стр. 2"); },
         false,
         "0",
         "",
         {kOffPage + u("Стр. 2.")}},
        {"OffPageAt49", [](DOC_PROPS& p) { set(p, charsOffPage, 49); }, false, "0", "", {kOffPage + u(".")}},
        {"OffPageAt50MeansAWholePageIsOff",
         [](DOC_PROPS& p) { set(p, charsOffPage, 50); },
         false,
         "0",
         "",
         {}},
        {"OversizedPixelsNamesTheLimit",
         [](DOC_PROPS& p) { set(p, oversizedPicturePixels, 1, "\"рис\""); },
         true,
         "0",
         "",
         {u("*** Документ содержит рисунки большого размера (больше 16000000 пикселей): \"рис\".")}},
        {"FloatingPicturesOf500AreTolerated",
         [](DOC_PROPS& p) {
             set(p, floatingPictures, 3, "\"p\"");
             // A size of exactly 500 gives no remark even with three floating pictures counted, so
             // the size, not the count, is what is compared here.
             p.floatingPicturesSize = 500.0f;
         },
         true,
         "0",
         "",
         {}},
        {"FloatingPicturesOf500_5JoinBothSamples",
         [](DOC_PROPS& p) {
             set(p, floatingPictures, 3, "\"p\"");
             set(p, floatingPictures2, 0, "\"q\"");
             // At 500.5 the remark appears, and the floatingPictures2 sample is joined after "; "
             // even though that counter is 0.
             p.floatingPicturesSize = 500.5f;
         },
         true,
         "0",
         "",
         {kFloatingPictures + u("\"p\"; \"q\".")}},
        {"FloatingTextBoxesHaveNoSpaceAfterColon",
         [](DOC_PROPS& p) { set(p, floatingTextBoxes2, 1, "\"n\""); },
         true,
         "0",
         "",
         {u("** Документ содержит плавающие надписи. Встройте надписи в текст:; \"n\".")}},
        {"NegativeCountStillMeansPresent",
         [](DOC_PROPS& p) { set(p, customXml, -1); },
         true,
         "0",
         "",
         {u("** Документ содержит пользовательский XML, который не поддерживается.")}},
        {"ComplexFieldsAt50AreTolerated", [](DOC_PROPS& p) { set(p, complexFields, 50); }, true, "0", "", {}},
        {"ComplexFieldsAt51",
         [](DOC_PROPS& p) { set(p, complexFields, 51); },
         true,
         "0",
         "",
         {u("** Замечена подозрительная активность комплексных полей.")}},
        {"NonA4WordHasNoSample",
         [](DOC_PROPS& p) { set(p, nonA4Pages, 1, "ignored"); },
         true,
         "0",
         "",
         {u("Документ содержит страницы, размеры которых не соответствуют формату А4.")}},
        {"NonA4PdfShowsPages",
         [](DOC_PROPS& p) { set(p, nonA4Pages, 1, "Стр. 1"); },
         false,
         "0",
         "",
         {u("Документ содержит страницы, размеры которых не соответствуют формату А4: Стр. 1.")}},
        {"MarginsWordOneFixedRemark",
         [](DOC_PROPS& p) {
             set(p, badLeftMarginPages, 1, "L");
             set(p, badBottomMarginPages, 2, "B");
         },
         true,
         "0",
         "",
         {u("Документ содержит страницы, размеры полей на которых не соответствуют требованиям.")}},
        {"MarginsPdfOneRemarkPerSide",
         [](DOC_PROPS& p) {
             set(p, badBottomMarginPages, 2, "B");
             set(p, badLeftMarginPages, 1, "L");
         },
         false,
         "0",
         "",
         {u("Документ содержит страницы, размеры левого поля на которых не соответствуют требованиям или "
            "отступ "
            "первой строки абзаца не равен 1.25…1.27 см: L."),
          u("Документ содержит страницы, размеры нижнего поля на которых не соответствуют требованиям: B.")}},
        {"HeaderThenFooterBelowLevel5Word",
         [](DOC_PROPS& p) {
             set(p, badFooters, 1, "F");
             set(p, badHeaders, 1, "H");
         },
         true,
         "1",
         "",
         {kHeaderEmpty + u("H."), kFooterNumberWord + u("F.")}},
        {"HeaderThenFooterBelowLevel5Pdf",
         [](DOC_PROPS& p) {
             set(p, badFooters, 1);
             set(p, badHeaders, 1);
         },
         false,
         "0",
         "",
         {kHeaderEmpty + u("."), kFooterNumberPdf + u(".")}},
        {"FooterThenHeaderAtLevel5Word",
         [](DOC_PROPS& p) {
             set(p, badFooters, 1);
             set(p, badHeaders, 1);
         },
         true,
         "5",
         "",
         {kFooterEmpty + u("."), kHeaderNumberWord + u(".")}},
        {"FooterThenHeaderAtLevel5Pdf",
         [](DOC_PROPS& p) {
             set(p, badFooters, 1);
             set(p, badHeaders, 1);
         },
         false,
         "5",
         "",
         {kFooterEmpty + u("."), kHeaderNumberPdf + u(".")}},
        {"SmallVolumeOnlyForATheses",
         [](DOC_PROPS& p) { set(p, smallThesisVolume, 1, "\"12 стр.\""); },
         true,
         "0",
         "",
         {u("* Маленький объем ВКР: \"12 стр.\".")}},
        {"SmallVolumeIgnoredForAReport",
         [](DOC_PROPS& p) { set(p, smallThesisVolume, 1); },
         true,
         "0",
         "3",
         {}},
        {"NotPrintedCountersStaySilent",
         [](DOC_PROPS& p) {
             set(p, seriousStructureErrors, 5);
             set(p, sourceCount, 40);
             set(p, estimatedPages, 60);
             set(p, formulaChars, 100);
         },
         true,
         "0",
         "",
         {}},
        {"RemarksKeepTheTableOrder",
         [](DOC_PROPS& p) {
             set(p, doubtfulSources, 1, "\"d\"");
             set(p, missingToUnicode, 3);
             set(p, gutterSections, 1);
             set(p, lowContrastChars, 11);
         },
         false,
         "0",
         "",
         {u("** В документе много символов, цвет которых плохо различим от цвета фона: ."),
          u("Размер переплета в параметрах страницы должен равняться нулю."),
          u("*** Документ для проверки на заимствования непригоден!!! Отсутствуют таблицы перекодировки "
            "символов в "
            "Юникод."),
          u("* Разберитесь с источником (возможно, чего-то не хватает): \"d\".")}},
    };
}

// The rows come from remarkCases through the instantiation below.
class MeasurementRemarks : public ::testing::TestWithParam<RemarkCase> {};

// The list starts with "before" so that the expectation also proves addMeasurementRemarks appends
// after existing lines and leaves them alone.
TEST_P(MeasurementRemarks, Compose) {
    const RemarkCase& c = GetParam();
    DOC_PROPS props;
    c.setup(props);
    DOC_TEST_DATA data;
    data.levelCode = u(c.levelCode);
    data.kindCode = u(c.kindCode);
    QStringList remarks{u("before")};
    addMeasurementRemarks(remarks, props, data, c.isWord);
    EXPECT_EQ(remarks, QStringList{u("before")} + c.expected);
}

// Each instance is named after its row, so row names must be unique and made only of letters,
// digits and underscores, as in FloatingPicturesOf500_5JoinBothSamples.
INSTANTIATE_TEST_SUITE_P(Table, MeasurementRemarks, ::testing::ValuesIn(remarkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every remark row fires with every counter raised; a row that is dropped or
// duplicated shows up in the count.
TEST(MeasurementRemarksAll, EveryRowWithEveryCounterRaised) {
    // A value of 20 is above the tolerance of 10 that several rows allow, so rows with that limit
    // fire.
    DOC_PROPS props;
    for (int i = 0; i < kCounterCount; ++i)
        props.counters[static_cast<size_t>(i)] = 20;
    // Complex fields are tolerated at 50, so both field counters are raised to 51 to make their
    // rows fire.
    props[complexFields] = props[unfinishedComplexFields] = 51;
    // This is above the 500 at which floating pictures are still tolerated.
    props.floatingPicturesSize = 600;
    DOC_TEST_DATA data;
    data.levelCode = u("0");
    QStringList word, pdf;
    addMeasurementRemarks(word, props, data, true);
    addMeasurementRemarks(pdf, props, data, false);
    // 36 rows in the first table; 23 in the second, where Word gives one
    // margin remark and PDF four.
    EXPECT_EQ(word.size(), 36 + 23);
    // 59 plus 3 gives 62, because PDF's four per-side margin remarks take the place of Word's
    // single one.
    EXPECT_EQ(pdf.size(), 36 + 23 + 3);
    // The first and last lines pin the order of the rows at both ends of the tables.
    EXPECT_EQ(word.first(), u("** В документе много символов, цвет которых плохо различим от цвета фона: ."));
    EXPECT_EQ(word.last(), u("* Маленький объем ВКР: ."));
}

// Builds an unknown-word list from literal word and count pairs in the given order.
UnknownWordList words(std::initializer_list<std::pair<const char*, int>> list) {
    UnknownWordList out;
    for (const auto& [w, n] : list)
        out.push_back({QString::fromUtf8(w), n});
    return out;
}

// Keeps only the words, so comparing two results compares their order alone.
QStringList wordsOf(const UnknownWordList& list) {
    QStringList out;
    for (const auto& w : list)
        out << w.word;
    return out;
}

// Case three traced: "альфа" against "бета" is equal and not swapped, "альфа" against "гамма"
// swaps, giving гамма, бета, альфа. Case four: б passes а, в passes а, then г passes а, giving б,
// в, г, а.
TEST(UnknownWords, ExchangeSortPlacesEqualCountsItsOwnWay) {
    struct Case {
        UnknownWordList in;
        QStringList expected;
    } cases[] = {
        {{}, {}},
        {words({{"один", 1}}), {u("один")}},
        // A stable sort would keep "альфа" before "бета"; the exchanges move
        // "альфа" behind it.
        {words({{"альфа", 1}, {"бета", 1}, {"гамма", 2}}), {u("гамма"), u("бета"), u("альфа")}},
        {words({{"а", 1}, {"б", 3}, {"в", 3}, {"г", 2}}), {u("б"), u("в"), u("г"), u("а")}},
    };
    // The loop takes a non-const reference because sortUnknownWords reorders `c.in` in place.
    for (auto& c : cases) {
        sortUnknownWords(c.in);
        EXPECT_EQ(wordsOf(c.in), c.expected);
    }
}

// The exchange procedure itself, as users have come to know its order: every position against
// every later one, swapping when the later count is larger (as unsigned numbers).
void exchangeSort(UnknownWordList& words) {
    // Comparing as uint32_t makes a negative count rank above every positive one; for example, -1
    // compares as 4294967295.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j)
            if (static_cast<uint32_t>(words[i].count) < static_cast<uint32_t>(words[j].count))
                std::swap(words[i], words[j]);
}

// The order is found without the quadratic procedure: random lists, with few and many distinct
// counts, in ascending runs (long chains of larger counts) and in mixed order, must come out
// exactly as the procedure leaves them, equal counts included.
TEST(UnknownWords, OrderIsTheExchangeProceduresOnAnyList) {
    // The fixed seed makes every round repeatable, and a failing round is reported by its number.
    std::mt19937 random(18);
    for (int round = 0; round < 400; ++round) {
        // Lists hold 1 to 60 words. Odd rounds draw from at most 4 distinct counts, so there are
        // many ties, and even rounds draw from at most 40.
        const int n = 1 + int(random() % 60);
        const int distinct = 1 + int(random() % (round % 2 ? 4 : 40));
        // Every third round repeats rising runs; with distinct 3 the counts are 1, 2, 3, 1, 2, 3
        // and so on.
        const bool ascendingRuns = round % 3 == 0;
        UnknownWordList list;
        for (int i = 0; i < n; ++i) {
            const int count = ascendingRuns ? 1 + i % distinct : 1 + int(random() % distinct);
            // Each word is its index, so each element can be told apart when the two orders are
            // compared.
            list.push_back({QString::number(i), count});
        }
        // The copy is taken before either sort, so both orders start from the same list.
        UnknownWordList expected = list;
        exchangeSort(expected);
        sortUnknownWords(list);
        ASSERT_EQ(wordsOf(list), wordsOf(expected)) << "round " << round;
    }
}

// The cases agree with counting each word's length plus two toward a stop at 1000. 998 + 2 reaches
// 1000 and ends in an ellipsis, 997 + 2 = 999 ends in a full stop, and 498 + 2 twice reaches 1000,
// so "х" is never shown.
TEST(UnknownWords, JoinStopsAtTheRunningTotal) {
    const QString w997(997, QChar(0x0436));
    const QString w998(998, QChar(0x0436));
    const QString w498(498, QChar(0x0436));
    struct Case {
        const char* name;
        UnknownWordList in;
        QString expected;
    } cases[] = {
        {"empty", {}, QString()},
        {"two", words({{"абв", 2}, {"где", 1}}), u("абв, где.")},
        {"998 alone reaches 1000", {{w998, 1}}, w998 + QChar(0x2026)},
        {"998 first hides the rest", {{w998, 5}, {u("ещё"), 1}}, w998 + QChar(0x2026)},
        {"997 alone stays below", {{w997, 1}}, w997 + u(".")},
        {"two of 498 reach exactly 1000",
         {{w498, 1}, {w498, 1}, {u("х"), 1}},
         w498 + u(", ") + w498 + QChar(0x2026)},
    };
    // Each case prints its name, so a failure names the edge it broke.
    for (const auto& c : cases)
        EXPECT_EQ(joinUnknownWords(c.in), c.expected) << c.name;
}

// The cases sit in pairs about an edge. The first two differ only in a score of 29.9 against 30.0,
// the next two only in a dense mean of 20 against 21, and the last two show that nothing unknown
// and nothing checked give no remark.
TEST(UnknownWords, RemarkNeedsDensityAboveFiveAndScoreBelowThirty) {
    const QString prefix = u("** В документе много незнакомых слов. Возможно они написаны с ошибками: ");
    struct Case {
        const char* name;
        int wordsChecked, unknownWords;
        double densePercent, denseMean, score;
        bool expected;
    } cases[] = {
        {"F=280, score 29.9", 1000, 40, 20, 7, 29.9, true}, {"F=280, score 30", 1000, 40, 20, 7, 30.0, false},
        {"F=5 exactly", 1000, 1, 5, 20, 0, false},          {"F=5.25", 1000, 1, 5, 21, 0, true},
        {"nothing unknown", 1000, 0, 0, 0, 0, false},       {"no words checked", 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        DOC_TEST_DATA data;
        data.wordsChecked = c.wordsChecked;
        data.unknownWords = c.unknownWords;
        data.densePercent = c.densePercent;
        data.denseWindowMean = c.denseMean;
        data.unknownScore = c.score;
        // The list is given in rising count order. Its front is checked after every case, because
        // addUnknownWordsRemark sorts it whether or not a remark is made.
        UnknownWordList list = words({{"ашибка", 1}, {"ошыбка", 3}});
        QStringList remarks;
        addUnknownWordsRemark(remarks, data, list);
        if (c.expected) {
            EXPECT_EQ(remarks, QStringList{prefix + u("ошыбка, ашибка.")}) << c.name;
        } else {
            EXPECT_TRUE(remarks.isEmpty()) << c.name;
        }
        EXPECT_EQ(list.front().word, u("ошыбка")) << c.name; // sorted for the caller either way
    }
}

// From the cases: a "<" with a later ">" is removed together with all text up to that ">", a "<"
// with no ">" after it is kept with what follows, and a lone ">" stays. In "<<a>>" the first "<"
// closes at the first ">", so only the last ">" is left.
TEST(StripMarkup, RemovesTagsKeepsUnclosedOpening) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<font color=\"maroon\"/>*** Отсутствует титульный лист.<font color=\"black\"/>",
         "*** Отсутствует титульный лист."},
        {"", ""},
        {"без тегов", "без тегов"},
        {"a<b", "a<b"},
        {"a<b>c<d", "ac<d"},
        {"x > y <z>", "x > y "},
        {"<<a>>", ">"},
        {"<a><b><c>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripMarkup(u(c.in)), u(c.out)) << c.in;
    // The list overload strips each string in place.
    QStringList list{u("<i>а</i>"), u("б")};
    stripMarkup(list);
    EXPECT_EQ(list, (QStringList{u("а"), u("б")}));
}

// The sample here is 999 characters, one short of the stop, so the whole new piece ", \"абв\"" is
// still appended and the sample goes past 1000.
TEST(AddSample, PieceEdges) {
    DOC_PROPS props;
    DOC_TEST_DATA data;
    data.props = &props;
    // A sample one short of the stop still takes a whole piece.
    props.sample(emptySections) = QString(999, QLatin1Char('z'));
    addSample(data, emptySections, u("абв"));
    EXPECT_EQ(props.sample(emptySections), QString(999, QLatin1Char('z')) + u(", \"абв\""));
    // Counting by length counts the text as given, line breaks included.
    addSample(data, smallSections, u("а\r\nб"), false);
    EXPECT_EQ(props[smallSections], 4);
    EXPECT_EQ(props.sample(smallSections), u("\"а|б\""));
    // An index outside the record is ignored rather than written past its end.
    addSample(data, kCounterCount, u("x"));
    addSample(data, -1, u("x"));
    EXPECT_EQ(props.sample(kCounterCount), QString());
}

} // namespace
