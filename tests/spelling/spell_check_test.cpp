// The spell check's scan: words, initials, abbreviations, classification,
// the window statistics and the order of the unknown-word list.
#include "mini_dict.h"

#include "spelling/spell_check.h"

#include <gtest/gtest.h>

using namespace norvelk;

namespace {

// Knows "слово" and "слова" only.
const TRuDict& wordDict() {
    static const auto dict =
        miniDict({}, {QStringLiteral(" о а |")}, {{QStringLiteral("слов"), -1, 0, 1, 0}});
    return *dict;
}

struct ScanResult {
    bool ok = false;
    DOC_TEST_DATA data;
    UnknownWordList unknown;
};

ScanResult check(const QStringList& paragraphs, UnknownWordList unknown = {}) {
    ParagraphList list;
    for (const QString& p : paragraphs)
        list.add(p);
    ScanResult r;
    r.unknown = std::move(unknown);
    QString error;
    r.ok = SpellCheck(wordDict(), list, r.data, r.unknown, error);
    EXPECT_TRUE(error.isEmpty());
    return r;
}

QString listText(const UnknownWordList& l) {
    QStringList parts;
    for (const WordCount& wc : l)
        parts << wc.word + QLatin1Char(':') + QString::number(wc.count);
    return parts.join(u' ');
}

TEST(SpellCheck, WordsInitialsAbbreviationsAndLongRuns) {
    const QString longRun = QStringLiteral("Ж") + QString(42, u'ж');
    struct Case {
        const char* name;
        QStringList text;
        int checked;
        int unknownWords;
        int longLength;
        QString unknown;
    };
    const Case cases[] = {
        {"plain words", {QStringLiteral("слово, слова; Кзыв слово")}, 4, 1, 0, QStringLiteral("кзыв:1")},
        {"repeats count each time",
         {QStringLiteral("слово кзыв Кзыв слово"), QStringLiteral("КЗЫВЫ")},
         5,
         3,
         0,
         QStringLiteral("кзыв:2 кзывы:1")},
        // Both initials are skipped and the surname after them is forgiven,
        // but it stays in the list.
        {"two initials before a surname",
         {QStringLiteral("слово слово А. Б. Кзыв слово слово")},
         5,
         0,
         0,
         QStringLiteral("кзыв:1")},
        {"surname before initials",
         {QStringLiteral("слово Кзыв А. Б. слово слово")},
         4,
         0,
         0,
         QStringLiteral("кзыв:1")},
        {"known word after initials forgives the next one",
         {QStringLiteral("слово слово А. Б. слово Кзыв слово слово")},
         6,
         0,
         0,
         QStringLiteral("кзыв:1")},
        {"only one word is forgiven",
         {QStringLiteral("слово А. Кзыв Кзыв слово")},
         4,
         1,
         0,
         QStringLiteral("кзыв:2")},
        // A run of 43 letters is unknown without a lookup, kept as written.
        {"43-letter run",
         {QStringLiteral("слово ") + longRun + QStringLiteral(" слово")},
         3,
         1,
         43,
         longRun + QStringLiteral(":1")},
        {"42-letter run is looked up",
         {QStringLiteral("слово ") + QString(42, u'ж') + QStringLiteral(" слово")},
         3,
         1,
         0,
         QString(42, u'ж') + QStringLiteral(":1")},
        // Three capitals are an abbreviation away from the ends of the text.
        {"abbreviation inside", {QStringLiteral("слово слово ВУЗ слово слово")}, 4, 0, 0, QString()},
        {"abbreviation in the first 6 characters",
         {QStringLiteral("1 ВУЗ слово слово слово")},
         4,
         1,
         0,
         QStringLiteral("вуз:1")},
        {"abbreviation just past the first 6",
         {QStringLiteral("12 ВУЗ слово слово слово")},
         3,
         0,
         0,
         QString()},
        {"abbreviation in the last 6 characters",
         {QStringLiteral("слово слово слово ВУЗ 1")},
         4,
         1,
         0,
         QStringLiteral("вуз:1")},
        {"short-word abbreviation rules",
         {QStringLiteral("слово слово ыы. Ы) Ыыы. х2 5-й ыы/ Fы ичный слово-ичный слово слово")},
         6,
         1,
         0,
         QStringLiteral("ичный:1")},
        {"paragraphs join with a line break",
         {QStringLiteral("слово"), QStringLiteral("слова")},
         2,
         0,
         0,
         QString()},
        // "ё" is no word character.
        {"ё splits a word", {QStringLiteral("словоёслова")}, 2, 0, 0, QString()},
        {"no words", {QStringLiteral("123 abc")}, 1, 0, 0, QString()},
    };
    for (const Case& c : cases) {
        const ScanResult r = check(c.text);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.data.wordsChecked, c.checked) << c.name;
        EXPECT_EQ(r.data.unknownWords, c.unknownWords) << c.name;
        EXPECT_EQ(r.data.longWordsLength, c.longLength) << c.name;
        EXPECT_EQ(listText(r.unknown), c.unknown) << c.name;
    }
}

TEST(SpellCheck, LongWordFactor) {
    const ScanResult r = check({QStringLiteral("слово ") + QString(43, u'ж') + QStringLiteral(" слово")});
    EXPECT_DOUBLE_EQ(r.data.longWordFactor, 43 * 0.05);
    const ScanResult plain = check({QStringLiteral("слово кзыв")});
    EXPECT_DOUBLE_EQ(plain.data.longWordFactor, 1.0);
}

QString words(int count, int unknownEvery, int clusterStart = -1, int clusterLength = 0) {
    QStringList w;
    for (int i = 0; i < count; ++i) {
        const bool inCluster = i >= clusterStart && i < clusterStart + clusterLength;
        const bool unknown = inCluster || (unknownEvery > 0 && i % unknownEvery == unknownEvery - 1);
        // Distinct unknown words, so that each is looked up.
        w << (unknown ? QStringLiteral("кзыв") + QString(i % 30 + 1, u'ы') + QString(i / 30, u'ъ')
                      : QStringLiteral("слово"));
    }
    return w.join(u' ');
}

TEST(SpellCheck, WindowStatistics) {
    // Ten unknown words spread evenly over a hundred: never six in a window.
    const ScanResult spread = check({words(100, 10)});
    EXPECT_EQ(spread.data.wordsChecked, 100);
    EXPECT_EQ(spread.data.unknownWords, 10);
    EXPECT_EQ(spread.data.densePercent, 0.0);
    EXPECT_EQ(spread.data.denseWindowSum, 0.0);
    EXPECT_EQ(spread.data.unknownScore, 0.0);

    // The same ten in a row: from the sixth on, each window holds 6..10, and
    // the ten stay in the window for 40 more words.
    const ScanResult dense = check({words(100, 0, 20, 10)});
    EXPECT_EQ(dense.data.unknownWords, 10);
    // Windows: 6,7,8,9,10 at words 25..29, then 10 up to word 69, then 9..6 at 70..73.
    const double sum = 6 + 7 + 8 + 9 + 10 * 41 + 9 + 8 + 7 + 6;
    const int k = 5 + 40 + 4;
    EXPECT_DOUBLE_EQ(dense.data.denseWindowSum, sum);
    EXPECT_DOUBLE_EQ(dense.data.denseWindowMean, sum / k);
    EXPECT_DOUBLE_EQ(dense.data.densePercent, k / 100.0 * 100);
    EXPECT_DOUBLE_EQ(dense.data.unknownScore, 1.0 * (sum / k) * k * 10 / (100 * 0.02));
}

TEST(SpellCheck, MergesInRussianCaseSensitiveOrder) {
    const QString capitalRun = QStringLiteral("Ж") + QString(42, u'ж');
    // Code-unit order would put the capital before every small letter; the
    // Russian order files it under "ж".
    UnknownWordList before{{QStringLiteral("яыыы"), 5}};
    const ScanResult r =
        check({QStringLiteral("слово яыыы аыыы ") + capitalRun + QStringLiteral(" жыыы аыыы зыыы")}, before);
    EXPECT_EQ(listText(r.unknown),
              QStringLiteral("яыыы:6 аыыы:2 ") + capitalRun + QStringLiteral(":1 жыыы:1 зыыы:1"));
}

TEST(SpellCheck, EmptyParagraphListFails) {
    ParagraphList empty;
    DOC_TEST_DATA data;
    UnknownWordList unknown;
    QString error;
    EXPECT_FALSE(SpellCheck(wordDict(), empty, data, unknown, error));
    EXPECT_EQ(data.wordsChecked, 0);
}

} // namespace
