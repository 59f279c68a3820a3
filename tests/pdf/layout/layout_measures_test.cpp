// The per-page measures on pages built in memory: glyphs go through the page data's device method as
// the interpreter hands them over, then FinishGraphics and AnalysePage run as in the load.
#include "pdf/layout/layout_measures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvelk::pdf {
namespace {

// Points per millimetre, since a PDF point is 1/72 inch: 30 mm becomes 30 × 72 / 25.4 ≈ 85.04 pt.
constexpr float kMm = 72.0f / 25.4f;
// A4 (210 × 297 mm) in points: 210 × kMm ≈ 595.28 and 297 × kMm ≈ 841.89.
constexpr float kA4Width = 595.28f;
constexpr float kA4Height = 841.89f;
// kRed differs from kBlack only in its first channel, and it is the colour the coloured-text cases
// below expect to be counted.
constexpr PDF_COLOR kBlack{0, 0, 0, 255};
constexpr PDF_COLOR kRed{200, 0, 0, 255};

// Text running left to right, each glyph `advance` wide, with a word space of a quarter of its size.
PDF_GLYPH makeGlyph(char16_t c, float x, float y, float size, float advance, uint32_t flags, PDF_COLOR color) {
    PDF_GLYPH g;
    // Every glyph runs horizontally, so a line's glyphs differ only in Origin.x.
    g.Dir = {1, 0};
    g.Origin = {x, y};
    // For size 12 and advance 6 at (90, 700), the centre is (93, 703.6), the ascent 8.4, the
    // descent 2.4 and the space width 3.
    g.Center = {x + advance / 2, y + size * 0.3f};
    g.Char = c;
    g.SpaceWidth = size * 0.25f;
    g.Advance = advance;
    g.Size = size;
    g.Ascent = size * 0.7f;
    g.Descent = size * 0.2f;
    g.Color = color;
    g.Flags = flags;
    return g;
}

// page is built from props and paragraphs. They are declared above it, so they are constructed
// first; moving page above them would hand it objects not yet built.
struct TestPage {
    DOC_PROPS props;
    ParagraphList paragraphs;
    TPdfPageData page{props, paragraphs};
    // Glyphs and paths collect here until analyse() moves them into page; nothing is passed over
    // before that.
    std::vector<PDF_GLYPH> glyphs;
    std::vector<TPdfPath> paths;

    // Only the media box's upper corner is set, so the page runs from the setup's default origin
    // to width × height. Level 5 is the level the postgraduate cases use.
    explicit TestPage(int pageNo, int level = 3, float width = kA4Width, float height = kA4Height) {
        PDF_PAGE_SETUP setup;
        setup.PageNumber = pageNo;
        setup.Geometry.MediaBox[2] = width;
        setup.Geometry.MediaBox[3] = height;
        page.SetupPage(level, setup);
    }

    // Returns the index of the first glyph written; spaces advance without a glyph.
    int text(const QString& s, float x, float y, float size = 12, float advance = 6, uint32_t flags = 0,
             PDF_COLOR color = kBlack) {
        // The returned index is the glyph count before this call, so callers can pick out this
        // run's glyphs in glyphs or in page.Glyphs after analysis.
        const int first = static_cast<int>(glyphs.size());
        for (QChar c : s) {
            // A space writes no glyph, but x still moves by one advance at the bottom of the loop,
            // so words keep their gap.
            if (c != QLatin1Char(' ')) {
                PDF_GLYPH g = makeGlyph(c.unicode(), x, y, size, advance, flags, color);
                // The index given is the glyph's position in the vector later moved into the page
                // by takeContent, so the page's per-glyph data lines up with that vector.
                page.recordGlyph(g, static_cast<int>(glyphs.size()));
                glyphs.push_back(g);
            }
            x += advance;
        }
        return first;
    }

    // A line whose last glyph's ink (0.8 of its advance) ends at `right`.
    void lineTo(const QString& s, float x, float right, float y) {
        // The last glyph's origin lies at x + (n − 1)·advance and its ink ends 0.8·advance later,
        // so advance = (right − x)/(n − 1 + 0.8). kBodyLine has n = 55, so a line from 30 mm
        // (85.04 pt) to kFullLine (566.93 pt) gets 481.89 / 54.8 ≈ 8.79 pt.
        const float advance = (right - x) / (static_cast<float>(s.size()) - 1 + 0.8f);
        text(s, x, y, 12, advance);
    }

    void analyse() {
        // The glyphs and paths are handed over first, then graphics are finished, then the page is
        // judged. Glyph indices taken before this call still address page.Glyphs afterwards.
        page.takeContent(std::move(glyphs), std::move(paths), 0);
        page.FinishGraphics();
        AnalysePage(page, props, paragraphs);
    }
};

// ---- samples -------------------------------------------------------------------------------------

TEST(LayoutSamples, PageAndTextFormsAndTheirLimits) {
    DOC_PROPS props;
    // A third argument adds that many to the counter instead of one: 1 + 3 gives the 4 checked
    // below, while the sample names each page once.
    PageSample(props, nonA4Pages, 1);
    PageSample(props, nonA4Pages, 7, 3);
    EXPECT_EQ(props.sample(nonA4Pages), QStringLiteral("Стр. 1, Стр. 7"));
    EXPECT_EQ(props[nonA4Pages], 4);

    // A glyph count of 0 makes the counter take the text's length (60). The sample keeps only the
    // first 50 characters of it in quotes, and the next call adds 12, for 72.
    TextSample(props, smallFontChars, 2, QString(60, QChar(0x0436)), 0);
    TextSample(props, smallFontChars, 3, QStringLiteral("мелко"), 12);
    EXPECT_EQ(props.sample(smallFontChars),
              QStringLiteral("Стр. 2 \"") + QString(50, QChar(0x0436)) + QStringLiteral("\", Стр. 3 \"мелко\""));
    EXPECT_EQ(props[smallFontChars], 60 + 12) << "the text's length when no glyph count is given";

    // Once the sample holds 1000 characters it takes nothing more; the counter still grows.
    DOC_PROPS full;
    // Each call adds one page entry, so the loop stops at the first call that brings the sample to
    // the stop length.
    for (int page = 1; full.sample(badHeaders).size() < kSampleStopLength; ++page)
        PageSample(full, badHeaders, page);
    const QString stopped = full.sample(badHeaders);
    const int before = full[badHeaders];
    // Once the sample is full, both calls still add to the counter (1 and 5) but leave the sample
    // text exactly as it was.
    PageSample(full, badHeaders, 999);
    TextSample(full, badHeaders, 999, QStringLiteral("текст"), 5);
    EXPECT_EQ(full.sample(badHeaders), stopped);
    EXPECT_EQ(full[badHeaders], before + 1 + 5);
}

// ---- margins ---------------------------------------------------------------------------------------

const QString kBodyLine = QStringLiteral("Результаты исследования показали устойчивую зависимость");

// One margin case is eight identical lines from leftMm to rightEnd. leftOk and rightOk are the
// verdicts the page must reach, and sentenceEnd appends a full stop to every line.
struct MarginCase {
    const char* name;
    int level;
    float leftMm;    // where every line starts
    float rightEnd;  // where every line's ink ends, points
    bool sentenceEnd;
    bool leftOk;
    bool rightOk;
};

class LayoutMargins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(LayoutMargins, JudgesEightLinesOfBodyText) {
    const MarginCase& c = GetParam();
    // Page 2, because the verdict test below shows that page 1 is not judged at all.
    TestPage t(2, c.level);
    const QString line = kBodyLine + (c.sentenceEnd ? QStringLiteral(".") : QString());
    // Lines start at y 700 and sit 20 pt apart, down to y 560.
    for (int i = 0; i < 8; ++i)
        t.lineTo(line, c.leftMm * kMm, c.rightEnd, 700 - 20 * i);
    t.analyse();
    EXPECT_EQ(t.page.LeftOk, c.leftOk);
    EXPECT_EQ(t.page.RightOk, c.rightOk);
    // Each failing side counts the page once and names it in the sample; a passing side leaves the
    // counter at 0 and the sample empty.
    EXPECT_EQ(t.props[badLeftMarginPages], c.leftOk ? 0 : 1);
    EXPECT_EQ(t.props.sample(badLeftMarginPages), c.leftOk ? QString() : QStringLiteral("Стр. 2"));
    EXPECT_EQ(t.props[badRightMarginPages], c.rightOk ? 0 : 1);
}

// kFullLine is 200 mm ≈ 566.93 pt and kShortLine is 150 mm ≈ 425.20 pt.
constexpr float kFullLine = 200 * kMm;   // right edge of the text area
constexpr float kShortLine = 150 * kMm;  // well short of it

// At level 3 a left edge at 20, 30, 34 or 42.5 mm passes, while 26 or 50 mm fails. At level 5, 25
// mm passes and 30 mm fails. The lambda names each instance after its case, which is why the names
// contain only letters.
INSTANTIATE_TEST_SUITE_P(
    Windows, LayoutMargins,
    ::testing::Values(MarginCase{"AtThirtyMm", 3, 30, kFullLine, false, true, true},
                      MarginCase{"IndentedTwelveAndAHalf", 3, 42.5f, kFullLine, false, true, true},
                      MarginCase{"TenMmFurtherOut", 3, 20, kFullLine, false, true, true},
                      MarginCase{"TenMmOutWithIndent", 3, 34, kFullLine, false, true, true},
                      MarginCase{"BetweenTheWindows", 3, 50, kFullLine, false, false, true},
                      MarginCase{"InsideTheOuterMargin", 3, 26, kFullLine, false, false, true},
                      // Short, misaligned lines that do not end sentences: ragged on the right.
                      MarginCase{"RaggedRight", 3, 50, kShortLine, false, false, false},
                      // Short lines ending sentences are paragraph ends, not a ragged margin.
                      MarginCase{"ShortSentenceEnds", 3, 50, kShortLine, true, false, true},
                      MarginCase{"PostgraduateAtTwentyFive", 5, 25, kFullLine, false, true, true},
                      MarginCase{"PostgraduateAtThirty", 5, 30, kFullLine, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutMarginsVerdict, NeedsSevenLinesAndAPageAfterTheFirst) {
    // Six lines on page 2, and eight lines on page 1, both at the 50 mm left edge and short right
    // end that fail both sides in RaggedRight. Both pass here, because neither page gets a
    // verdict.
    for (const auto& [pageNo, lines] : {std::pair{2, 6}, std::pair{1, 8}}) {
        TestPage t(pageNo);
        for (int i = 0; i < lines; ++i)
            t.lineTo(kBodyLine, 50 * kMm, kShortLine, 700 - 20 * i);
        t.analyse();
        EXPECT_TRUE(t.page.LeftOk) << "page " << pageNo << ", " << lines << " lines";
        EXPECT_TRUE(t.page.RightOk) << "page " << pageNo << ", " << lines << " lines";
    }
}

// A page after the first with only a small picture in its middle: nothing was judged, so both side
// margins are reported, and the content's top lies below the inner area's top.
TEST(LayoutExtents, PageWithOnlyASmallPicture) {
    TestPage t(2);
    TPdfPath picture;
    // The picture spans x 250..350 and y 400..450. The asserts below take its x minimum and its y
    // maximum as the content's left and top, since y grows upward.
    picture.addBox(250, 400, 350, 450, PDF_MATRIX{});
    picture.Flags = kPathFilled;
    // A filled path with an image index stands for a picture rather than a drawn shape.
    picture.ImageIndex = 0;
    picture.updateBox();
    t.paths.push_back(picture);
    t.analyse();
    // The left and right samples are reported because no text was judged on this page. The top is
    // reported because the content's top (450) lies far below the text area.
    EXPECT_EQ(t.props.sample(badLeftMarginPages), QStringLiteral("Стр. 2"));
    EXPECT_EQ(t.props.sample(badRightMarginPages), QStringLiteral("Стр. 2"));
    EXPECT_EQ(t.props.sample(badTopMarginPages), QStringLiteral("Стр. 2"));
    EXPECT_EQ(t.props[badBottomMarginPages], 0);
    EXPECT_EQ(t.props[graphicsInMargins], 0);
    EXPECT_FLOAT_EQ(t.page.ContentMinX, 250);
    EXPECT_FLOAT_EQ(t.page.ContentTop, 450);
}

TEST(LayoutExtents, GraphicsReachingTheMargins) {
    struct Case {
        const char* name;
        float box[4];
        uint32_t flags;
        PDF_COLOR fill;
        int bottom, top, sides;
    };
    // The black rule at x 20 is counted in the side margins. The dark box reaching y 10 breaks the
    // bottom margin, while its top at 785 keeps the top margin. The near-white box and the
    // page-size clip cover every edge, yet add no side or bottom count; they report the top as the
    // low rule does.
    const Case cases[] = {
        {"rule into the left margin", {20, 400, 300, 402}, kPathStroked, kBlack, 0, 1, 1},
        {"white box into the margin", {20, 30, 580, 830}, kPathFilled, PDF_COLOR{255, 255, 250, 255}, 0, 1, 0},
        {"dark box down to the bottom edge", {100, 10, 300, 785}, kPathFilled, kBlack, 1, 0, 0},
        {"page-size clip", {0, 0, kA4Width, kA4Height}, kPathClip, kBlack, 0, 1, 0},
    };
    for (const Case& c : cases) {
        TestPage t(3);
        TPdfPath path;
        path.addBox(c.box[0], c.box[1], c.box[2], c.box[3], PDF_MATRIX{});
        path.Flags = c.flags;
        path.FillColor = c.fill;
        // The stroke colour is set to the same value as the fill, so the stroked rule and the
        // filled boxes alike carry c.fill.
        path.StrokeColor = c.fill;
        path.updateBox();
        t.paths.push_back(path);
        t.analyse();
        EXPECT_EQ(t.props[badBottomMarginPages], c.bottom) << c.name;
        EXPECT_EQ(t.props[badTopMarginPages], c.top) << c.name;
        EXPECT_EQ(t.props[graphicsInMargins], c.sides) << c.name;
    }
}

// ---- A4 --------------------------------------------------------------------------------------------

TEST(LayoutPaper, A4EitherWayRoundPassesLetterIsSampled) {
    struct Case {
        float width, height;
        QString sample;
    };
    // A4 passes turned either way, and so does 595 × 842, which is 0.11 pt off. Letter and a
    // height of 850 (8.11 pt off) are sampled as non-A4.
    const Case cases[] = {
        {kA4Width, kA4Height, QString()},
        {kA4Height, kA4Width, QString()},
        {595, 842, QString()},
        {612, 792, QStringLiteral("Стр. 1")},
        {kA4Width, 850, QStringLiteral("Стр. 1")},
    };
    for (const Case& c : cases) {
        TestPage t(1, 3, c.width, c.height);
        t.analyse();
        EXPECT_EQ(t.props.sample(nonA4Pages), c.sample) << c.width << " x " << c.height;
    }
}

// ---- flag runs -------------------------------------------------------------------------------------

struct RunCase {
    // counter is kept as an int: it is cast to DocCounter to read the count, and passed as it is
    // to sample().
    const char* name;
    QString text;
    uint32_t flags;
    PDF_COLOR color;
    int counter;
    bool counted;
};

class LayoutFlagRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(LayoutFlagRuns, CountsWhatTheConditionLetsThrough) {
    const RunCase& c = GetParam();
    TestPage t(2);
    // A plain 12 pt line written first gives the page ordinary body text for the run at y 600 to
    // stand apart from.
    t.text(QStringLiteral("Обычный текст страницы"), 90, 700);
    // The run is set at size 6 with an advance of 3, small enough for the cases flagged
    // kGlyphSmall.
    const int first = t.text(c.text, 90, 600, 6, 3, c.flags, c.color);
    // count is the run's glyph count without spaces: kFiveLongWords gives 12 + 12 + 12 + 11 + 10 =
    // 57, while its sample is cut to its first 50 characters, spaces included.
    const int count = static_cast<int>(t.glyphs.size()) - first;
    t.analyse();
    if (c.counted) {
        EXPECT_EQ(t.props[static_cast<DocCounter>(c.counter)], count);
        EXPECT_EQ(t.props.sample(c.counter), QStringLiteral("Стр. 2 \"") + c.text.left(50) + QLatin1Char('"'));
    } else {
        EXPECT_EQ(t.props[static_cast<DocCounter>(c.counter)], 0);
        EXPECT_TRUE(t.props.sample(c.counter).isEmpty());
    }
    // After analysis every glyph's small, coloured and covered bits are cleared, whether or not
    // the run was counted.
    for (uint32_t f : t.page.GlyphFlags)
        EXPECT_EQ(f & (uint32_t(kGlyphSmall) | uint32_t(kGlyphColoured) | uint32_t(kGlyphCovered)), 0u) << "every run's flag is consumed";
}

// Five long small words (57 letters) are counted, but three (36 letters) are not.
const QString kFiveLongWords = QStringLiteral("документация исследование результатами определение технологии");
const QString kThreeLongWords = QStringLiteral("документация исследование результатами");

// kGlyphInForm stops the small, coloured and covered counts; kGlyphFramed stops the coloured one.
// kGlyphInTable sends coloured text to colouredTableChars. The short-word case has 2 + 16 × 3 = 50
// letters.
INSTANTIATE_TEST_SUITE_P(
    Conditions, LayoutFlagRuns,
    ::testing::Values(
        RunCase{"FiveLongSmallWords", kFiveLongWords, kGlyphSmall, kBlack, smallFontChars, true},
        RunCase{"ThreeLongSmallWords", kThreeLongWords, kGlyphSmall, kBlack, smallFontChars, false},
        // Ё counts as Е: "ёж" and "лёд" stay whole, and the 50 letters are reached.
        RunCase{"FiftyLettersInShortWords",
                QStringLiteral("ёж кот дом сад лес пол мир луч сок час дым лёд год шаг ряд сыр вал"), kGlyphSmall,
                kBlack, smallFontChars, true},
        RunCase{"FiveLongWordsInAForm", kFiveLongWords, kGlyphSmall | kGlyphInForm, kBlack, smallFontChars,
                false},
        RunCase{"OneColouredWord", QStringLiteral("важно"), 0, kRed, colouredChars, true},
        RunCase{"ColouredTableCell", QStringLiteral("итого"), kGlyphInTable, kRed, colouredTableChars, true},
        RunCase{"ColouredInAFrame", QStringLiteral("итого"), kGlyphFramed, kRed, colouredChars, false},
        RunCase{"ColouredDrawingInAForm", kFiveLongWords, kGlyphInForm, kRed, colouredChars, false},
        RunCase{"CoveredText", QStringLiteral("текст"), kGlyphCovered, kBlack, objectsCoveringText, true},
        RunCase{"CoveredInAForm", QStringLiteral("текст"), kGlyphCovered | kGlyphInForm, kBlack,
                objectsCoveringText, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A run in a context takes the later glyphs of its flag in that context only; a run without one
// takes every later glyph of its flag, table cells included. So coloured table text counts apart
// only when it comes before the page's other coloured text.
TEST(LayoutFlagRunsContexts, TableRunsBeforePlainRuns) {
    struct Case {
        const char* name;
        bool tableFirst;
        int tableChars;
        int plainChars;
        QString plainSample;
    };
    const Case cases[] = {
        {"table cell first", true, 6, 12, QStringLiteral("Стр. 2 \"красный|снова\"")},
        {"plain text first", false, 0, 18, QStringLiteral("Стр. 2 \"красный|ячейка|снова\"")},
    };
    for (const Case& c : cases) {
        TestPage t(2);
        // The run written first is also the higher one on the page (720 above 650), so writing
        // order and reading order agree.
        const float cellY = c.tableFirst ? 720 : 650;
        const float plainY = c.tableFirst ? 650 : 720;
        if (c.tableFirst)
            t.text(QStringLiteral("ячейка"), 90, cellY, 12, 6, kGlyphInTable, kRed);
        t.text(QStringLiteral("красный"), 90, plainY, 12, 6, 0, kRed);
        if (!c.tableFirst)
            t.text(QStringLiteral("ячейка"), 90, cellY, 12, 6, kGlyphInTable, kRed);
        t.text(QStringLiteral("снова"), 90, 600, 12, 6, 0, kRed);
        t.analyse();
        // Table first: "ячейка" gives 6 table glyphs, and "красный" plus "снова" give 7 + 5 = 12
        // plain ones. Plain first: the cell joins the plain run, for 7 + 6 + 5 = 18, and the
        // sample lists all three, separated by "|".
        EXPECT_EQ(t.props[colouredTableChars], c.tableChars) << c.name;
        EXPECT_EQ(t.props[colouredChars], c.plainChars) << c.name;
        EXPECT_EQ(t.props.sample(colouredChars), c.plainSample) << c.name;
    }
}

// ---- page numbers ------------------------------------------------------------------------------

struct NumberCase {
    const char* name;
    int level;
    QString footer;  // centred under the text area
    QString header;  // centred above it
    int badHeaders;
    int badFooters;
};

class LayoutPageNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LayoutPageNumbers, ZonesOfPageFive) {
    const NumberCase& c = GetParam();
    TestPage t(5, c.level);
    // middle is the text area's horizontal centre. centred() places the first origin 6·(n − 1)/2
    // to its left, so "- 5 -" (n = 5) starts at middle − 12 and ends at middle + 12.
    const float middle = (t.page.TextArea[0] + t.page.TextArea[2]) / 2;
    auto centred = [&](const QString& s, float y) {
        t.text(s, middle - 6 * (static_cast<float>(s.size()) - 1) / 2, y, 12, 6);
    };
    // The footer sits at y 30 near the bottom edge, and the header at y 815 near the top of the
    // 841.89 pt page.
    if (!c.footer.isEmpty())
        centred(c.footer, 30);
    if (!c.header.isEmpty())
        centred(c.header, 815);
    t.analyse();
    EXPECT_EQ(t.props[badHeaders], c.badHeaders);
    EXPECT_EQ(t.props[badFooters], c.badFooters);
}

// At level 3 a bare number in the footer passes, and so do digits split by a space. Dashes, words,
// or no number at all fail the footer, and any header text fails the header. At level 5 the number
// belongs in the header, so a footer number fails both.
INSTANTIATE_TEST_SUITE_P(
    Zones, LayoutPageNumbers,
    ::testing::Values(NumberCase{"FooterNumber", 3, QStringLiteral("5"), QString(), 0, 0},
                      NumberCase{"NoNumber", 3, QString(), QString(), 0, 1},
                      NumberCase{"DashesAroundTheNumber", 3, QStringLiteral("- 5 -"), QString(), 0, 1},
                      NumberCase{"DigitsSplitByASpace", 3, QStringLiteral("1 2"), QString(), 0, 0},
                      NumberCase{"WordsInTheFooter", 3, QStringLiteral("Глава"), QString(), 0, 1},
                      NumberCase{"RunningHeadAboveTheText", 3, QStringLiteral("5"), QStringLiteral("Отчёт"), 1, 0},
                      // A postgraduate work numbers its pages in the header.
                      NumberCase{"PostgraduateFooterNumber", 5, QStringLiteral("5"), QString(), 1, 1},
                      NumberCase{"PostgraduateHeaderNumber", 5, QString(), QStringLiteral("5"), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutPageNumbersPlace, OffCentreNumberFailsFirstPageIsExempt) {
    {
        TestPage t(4);
        // The number lies at x 500, far right of the text area's centre.
        t.text(QStringLiteral("4"), 500, 30);
        t.analyse();
        EXPECT_EQ(t.props.sample(badFooters), QStringLiteral("Стр. 4"));
    }
    {
        // Page 1, with nothing on it, reports no missing number in either zone.
        TestPage t(1);
        t.analyse();
        EXPECT_EQ(t.props[badFooters], 0);
        EXPECT_EQ(t.props[badHeaders], 0);
    }
}

// ---- drawing stamps ----------------------------------------------------------------------------

TEST(LayoutDrawingStamp, TitleBlockInFormsLeavesTheParagraphs) {
    TestPage t(2);
    // This 12 pt body line at y 700 is the only text that should survive as a paragraph.
    t.text(QStringLiteral("Схема алгоритма обработки данных"), 90, 700);
    const int stampFirst = static_cast<int>(t.glyphs.size());
    float y = 200;
    for (const QString& caption : {QStringLiteral("Изм. Лист"), QStringLiteral("№ докум. Подп. Дата"),
                                   QStringLiteral("Разраб. Иванов")}) {
        // In the left margin, where each glyph would count under charsInMargins.
        t.text(caption, 20, y, 8, 2.5f, kGlyphInForm | kGlyphSmall);
        y -= 15;
    }
    const int stampEnd = static_cast<int>(t.glyphs.size());
    t.analyse();

    // Each stamp glyph ends with no flags at all, so none reaches a per-flag count.
    for (int g = stampFirst; g < stampEnd; ++g)
        EXPECT_EQ(t.page.Glyphs[static_cast<size_t>(g)].Flags, 0u) << "glyph " << g;
    EXPECT_EQ(t.props[charsInMargins], 0);
    // The paragraphs are copied first, because AnalyseDocument rewrites its list in place and
    // t.paragraphs should stay as AnalysePage left it.
    ParagraphList list = t.paragraphs;
    AnalyseDocument(list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.text(0), QStringLiteral("Схема алгоритма обработки данных"));
}

TEST(LayoutDrawingStamp, FormTextWithFewCaptionsOrMuchTextStays) {
    // Three captions are too few for a title block.
    {
        TestPage t(2);
        t.text(QStringLiteral("Изм. Лист Дата"), 300, 200, 8, 4, kGlyphInForm);
        t.analyse();
        ASSERT_EQ(t.paragraphs.count(), 1);
        EXPECT_EQ(t.paragraphs.text(0), QStringLiteral("Изм. Лист Дата"));
    }
    // Real text drawn through forms: the captions are in it, but so are 500 letters and more.
    {
        TestPage t(2);
        t.text(QStringLiteral("Изм. Лист Дата Подп. Разраб."), 90, 750, 8, 4, kGlyphInForm);
        for (int i = 0; i < 12; ++i)
            t.text(kBodyLine, 90, 730 - 15 * i, 8, 4, kGlyphInForm);
        t.analyse();
        ASSERT_EQ(t.paragraphs.count(), 13);
        EXPECT_EQ(t.paragraphs.text(0), QStringLiteral("Изм. Лист Дата Подп. Разраб."));
    }
}

// ---- the document's paragraph list -------------------------------------------------------------

QStringList textsOf(const ParagraphList& list) {
    QStringList out;
    for (const Paragraph& p : list.items())
        out << p.text;
    return out;
}

struct DocumentCase {
    const char* name;
    std::vector<QString> in;
    QStringList out;
};

class LayoutDocument : public ::testing::TestWithParam<DocumentCase> {};

// The list is filled in order and then rewritten in place, and its texts are compared as a whole.
TEST_P(LayoutDocument, RewritesTheParagraphs) {
    const DocumentCase& c = GetParam();
    ParagraphList list;
    for (const QString& t : c.in)
        list.add(t);
    AnalyseDocument(list);
    EXPECT_EQ(textsOf(list), c.out);
}

const QString kSoftHyphen = QString(QChar(0x00AD));

// A line ending in a hyphen joins the next when the joined word is known, and a lone page number
// between the two halves is dropped. Once a source list heading has been met, a wrapped entry
// joins the next line until an appendix heading. If the heading is the first paragraph, nothing is
// joined.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, LayoutDocument,
    ::testing::Values(
        DocumentCase{"BlankedOutEntriesGo",
                     {QStringLiteral("Начало"), QStringLiteral("xx x"), QStringLiteral(" "), QStringLiteral("Конец")},
                     {QStringLiteral("Начало"), QStringLiteral("Конец")}},
        DocumentCase{"HyphenatedWordJoins",
                     {QStringLiteral("Результаты исследо-"), QStringLiteral("вания показали")},
                     {QStringLiteral("Результаты исследования показали")}},
        DocumentCase{"UnknownWordStaysApart",
                     {QStringLiteral("Результаты абырва-"), QStringLiteral("лгщшз показали")},
                     {QStringLiteral("Результаты абырва-"), QStringLiteral("лгщшз показали")}},
        // A page number between the two halves goes with the join.
        DocumentCase{"PageNumberBetweenTheHalves",
                     {QStringLiteral("Результаты исследо-"), QStringLiteral("15"), QStringLiteral("вания показали")},
                     {QStringLiteral("Результаты исследования показали")}},
        DocumentCase{"JoinedLineJoinsAgain",
                     {QStringLiteral("Результаты исследо-"), QStringLiteral("вания показа-"),
                      QStringLiteral("ли зависимость")},
                     {QStringLiteral("Результаты исследования показали зависимость")}},
        // The document hyphenates with a soft hyphen; a plain hyphen then ends no word.
        DocumentCase{"SoftHyphenIsTheMark",
                     {QStringLiteral("Результаты исследо") + kSoftHyphen, QStringLiteral("вания показали устойчи") + kSoftHyphen,
                      QStringLiteral("вую зависимость темпера") + kSoftHyphen, QStringLiteral("туры от давления"),
                      QStringLiteral("Результаты исследо-"), QStringLiteral("вания")},
                     {QStringLiteral("Результаты исследования показали устойчивую зависимость температуры от давления"),
                      QStringLiteral("Результаты исследо-"), QStringLiteral("вания")}},
        DocumentCase{"WrappedSourceEntry",
                     {QStringLiteral("Введение"), QStringLiteral("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"),
                      QStringLiteral("12. Иванов И. И. Теория упругости. – М.: Наука,"),
                      QStringLiteral("2015. – 200 с."), QStringLiteral("13. Петров П. П. Механика. – СПб., 2010."),
                      QStringLiteral("14 Сидоров С. С. Прочность"), QStringLiteral("материалов. – М., 2001."),
                      QStringLiteral("ПРИЛОЖЕНИЕ А"), QStringLiteral("1 Исходные данные"), QStringLiteral("таблица")},
                     {QStringLiteral("Введение"), QStringLiteral("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"),
                      QStringLiteral("12. Иванов И. И. Теория упругости. – М.: Наука, 2015. – 200 с."),
                      QStringLiteral("13. Петров П. П. Механика. – СПб., 2010."),
                      QStringLiteral("14 Сидоров С. С. Прочность материалов. – М., 2001."), QStringLiteral("ПРИЛОЖЕНИЕ А"),
                      QStringLiteral("1 Исходные данные"), QStringLiteral("таблица")}},
        // Without appendix А the list runs to the end, but an appendix heading is never swallowed.
        DocumentCase{"AppendixHeadingStaysOutOfTheLastEntry",
                     {QStringLiteral("Введение"), QStringLiteral("Список использованных источников"),
                      QStringLiteral("1. Иванов И. И. Теория. – М., 2015."), QStringLiteral("ПРИЛОЖЕНИЕ Б"),
                      QStringLiteral("Текст")},
                     {QStringLiteral("Введение"), QStringLiteral("Список использованных источников"),
                      QStringLiteral("1. Иванов И. И. Теория. – М., 2015."), QStringLiteral("ПРИЛОЖЕНИЕ Б"),
                      QStringLiteral("Текст")}},
        // A titled appendix А ends the list as well, so the numbered lines of its listing stay apart.
        DocumentCase{"TitledAppendixEndsTheList",
                     {QStringLiteral("Введение"), QStringLiteral("Список использованных источников"),
                      QStringLiteral("1. Иванов И. И. Теория. – М., 2015."),
                      QStringLiteral("ПРИЛОЖЕНИЕ А. Листинг программы"), QStringLiteral("1 using System;"),
                      QStringLiteral("namespace Demo")},
                     {QStringLiteral("Введение"), QStringLiteral("Список использованных источников"),
                      QStringLiteral("1. Иванов И. И. Теория. – М., 2015."),
                      QStringLiteral("ПРИЛОЖЕНИЕ А. Листинг программы"), QStringLiteral("1 using System;"),
                      QStringLiteral("namespace Demo")}},
        DocumentCase{"ListHeadingFirstLeavesItAlone",
                     {QStringLiteral("Список использованных источников"), QStringLiteral("1. Иванов И. И. Теория."),
                      QStringLiteral("М., 2015.")},
                     {QStringLiteral("Список использованных источников"), QStringLiteral("1. Иванов И. И. Теория."),
                      QStringLiteral("М., 2015.")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace norvelk::pdf
