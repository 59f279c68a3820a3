// The per-page measures. Everything here is one or a few passes over the page's lines and glyphs:
// a page of a dense table holds tens of thousands of glyphs, and the PDF check as a whole has to
// keep up with a plain text extraction of the same file.
#include "pdf/layout/layout_measures.h"

#include "pdf/content/image.h"
#include "pdf/syntax/lexer.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>

namespace norvelk::pdf {

namespace {

// Points per millimetre.
constexpr float kPointsPerMm = 72.0f / 25.4f;

// ---- samples -----------------------------------------------------------------------------------

QString pagePrefix(const QString& sample, int pageNo) {
    return (sample.isEmpty() ? QStringLiteral("Стр. ") : QStringLiteral(", Стр. ")) + QString::number(pageNo);
}

bool validCounter(int counter) { return counter >= 0 && counter < kCounterCount; }

Place pagePlace(int pageNo) {
    Place place;
    place.scope = PlaceScope::page;
    place.page = pageNo;
    return place;
}

// The place of a run of flagged glyphs that starts with glyph `first`: the text line that holds
// that glyph, quoted from its entry; without one (a glyph off the page, or in a layer of scanned
// text that no line kept) the page alone: the run's glyphs in drawing order are no text to quote.
Place runPlace(const TPdfPageData& page, const ParagraphList& paragraphs, int32_t first) {
    for (const PDF_TEXT_LINE& line : page.Lines) {
        if (std::find(line.GlyphIndexes.begin(), line.GlyphIndexes.end(), first) == line.GlyphIndexes.end())
            continue;
        Place place = placeInEntry(paragraphs, line.ParaIndex);
        if (place.scope != PlaceScope::document)
            return place;
        break;
    }
    return pagePlace(page.PageNo);
}

// ---- letters -----------------------------------------------------------------------------------

// А..я: the letters the stamp test and the word split count; Ё and ё lie outside this range.
bool isBasicCyrillic(char16_t u) { return u >= 0x0410 && u <= 0x044F; }

// ---- margin judgement --------------------------------------------------------------------------

// A judged line is running text: more than this many characters...
constexpr int kJudgedMinLength = 20;
// ...of which more than this share are Cyrillic letters, so that formulas, tables of figures and
// Latin listings do not count against the margins.
constexpr double kJudgedCyrillicShare = 0.3;
// The 12.5 mm first-line indent of body text, in points.
constexpr float kIndent = 35.43307f;
// Lines set 10 mm further out than the margin (headings and lists pulled out), in points.
constexpr float kOutdent = 28.346458f;
// The share of the line's last advance that must reach the right edge: a line ends where its last
// character's ink does, a little before the full advance.
constexpr float kLastAdvanceShare = 0.8f;
// Below this many judged lines the page is too sparse for a verdict (a heading page, the end of a
// chapter).
constexpr int kMinJudgedLines = 6;
// More than this share of misaligned lines makes the left margin bad.
constexpr double kMaxMisalignedShare = 0.35;
// With no full line, fewer than this share of misaligned lines ending a sentence makes the right
// margin bad: ragged text rather than short last lines of paragraphs.
constexpr double kMinSentenceEndShare = 0.3;

bool isSentenceEnd(QChar c) {
    const char16_t u = c.unicode();
    return u == u'.' || u == u'!' || u == u'?' || u == u':' || u == u';';
}

bool inOpen(float x, float low, float high) { return x > low && x < high; }

// Whether a line starting at x keeps the left margin.
bool leftAligned(const TPdfPageData& page, float x) {
    const float o = page.OuterArea[0];
    const float n = page.InnerArea[0];
    if (page.LevelCode == 5)
        return x > o && x < n;
    return inOpen(x, o, n) || inOpen(x, o + kIndent, n + kIndent) || inOpen(x, o - kOutdent, n - kOutdent) ||
           inOpen(x, o - kOutdent + kIndent, n - kOutdent + kIndent);
}

struct MarginTally {
    int judged = 0;     // k
    int misaligned = 0; // i
    int full = 0;       // j
    int ragged = 0;     // c: misaligned lines ending a sentence short of the right edge
};

void judgeLine(const TPdfPageData& page, const PDF_TEXT_LINE& line, const ParagraphList& paragraphs,
               MarginTally& tally) {
    if (line.Masked || line.LineGroup != -1 || !line.Horizontal || line.GlyphIndexes.empty())
        return;
    if (line.ParaIndex < 0 || line.ParaIndex >= paragraphs.count())
        return;
    const QString text = paragraphs.text(line.ParaIndex).trimmed();
    if (text.size() <= kJudgedMinLength)
        return;
    qsizetype cyrillic = 0;
    for (QChar c : text)
        if (IsCyrillic(c.unicode()))
            ++cyrillic;
    if (static_cast<double>(cyrillic) <= kJudgedCyrillicShare * static_cast<double>(text.size()))
        return;
    const int glyphCount = static_cast<int>(page.Glyphs.size());
    const int firstIndex = line.GlyphIndexes.front();
    const int lastIndex = line.GlyphIndexes.back();
    if (firstIndex < 0 || firstIndex >= glyphCount || lastIndex < 0 || lastIndex >= glyphCount)
        return;
    ++tally.judged;

    bool misaligned = false;
    if (page.Portrait && !leftAligned(page, page.Glyphs[firstIndex].Origin.x)) {
        misaligned = true;
        ++tally.misaligned;
    }
    const PDF_GLYPH& last = page.Glyphs[lastIndex];
    const float r = last.Origin.x + kLastAdvanceShare * last.Advance;
    if (r >= page.InnerArea[2] && r <= page.OuterArea[2])
        ++tally.full;
    else if (misaligned && isSentenceEnd(text.back()))
        ++tally.ragged;
}

void judgeMargins(TPdfPageData& page, const ParagraphList& paragraphs) {
    MarginTally tally;
    for (int i = 0; i < static_cast<int>(page.Lines.size()); ++i) {
        judgeLine(page, page.Lines[static_cast<size_t>(i)], paragraphs, tally);
        page.MaskStackedLines(i);
    }
    page.LeftOk = true;
    page.RightOk = true;
    if (!page.Portrait || page.PageNo <= 1 || tally.judged <= kMinJudgedLines)
        return;
    const double k = tally.judged;
    if (tally.misaligned / k > kMaxMisalignedShare)
        page.LeftOk = false;
    if (tally.full == 0 && tally.misaligned > 0 &&
        static_cast<double>(tally.ragged) / tally.misaligned < kMinSentenceEndShare)
        page.RightOk = false;
}

// ---- drawing stamp -----------------------------------------------------------------------------

// The captions of the title block of a Russian technical drawing, as CAD programs place them; the
// last one is listed twice on purpose, it weighs double.
const std::array<QStringView, 26>& stampWords() {
    static const std::array<QStringView, 26> words = {
        u"Масса",        u"Масштаб",     u"Изм.",          u"Подп и дата",   u"Подп. и дата",
        u"№ докум.",     u"Подп.",       u"Дата",          u"Лит.",          u"Разраб.",
        u"Пров.",        u"Т.контр.",    u"Лист",          u"Листов",        u"Н.контр.",
        u"Утв.",         u"Инв № подл",  u"Инв. № подл.",  u"Взам. инв. №",  u"Взам инв №",
        u"Инв. № дубл.", u"Справ. №",    u"Перв. примен.", u"Копировал",     u"Формат",
        u"Утв.",
    };
    return words;
}

qsizetype shortestStampWord() {
    static const qsizetype shortest = [] {
        qsizetype n = 1000;
        for (QStringView w : stampWords())
            n = std::min(n, w.size());
        return n;
    }();
    return shortest;
}

// A run of form lines is a title block when more than this share of the stamp words occur in it.
constexpr double kStampHitShare = 0.15;
// A title block holds little text; this many letters or more in a run of form lines is real text
// drawn through forms (some converters put every page into one), which stays.
constexpr int kStampMaxLetters = 500;

struct StampState {
    int lowestCleared = -1;
    int highestCleared = -1;
    bool keptFormText = false;
};

void clearGlyphFlags(TPdfPageData& page, int index, StampState& state) {
    page.Glyphs[static_cast<size_t>(index)].Flags = 0;
    if (static_cast<size_t>(index) < page.GlyphFlags.size())
        page.GlyphFlags[static_cast<size_t>(index)] = 0;
    state.lowestCleared = state.lowestCleared < 0 ? index : std::min(state.lowestCleared, index);
    state.highestCleared = std::max(state.highestCleared, index);
}

// Lines [first, end) of the page form one run; `reachesEnd` when it ran to the page's last line.
void finishStampRun(TPdfPageData& page, ParagraphList& paragraphs, int first, int end, int hits,
                    StampState& state) {
    if (static_cast<double>(hits) / static_cast<double>(stampWords().size()) <= kStampHitShare)
        return;
    const int lineCount = static_cast<int>(page.Lines.size());
    const int paraFirst = std::max(page.Lines[static_cast<size_t>(first)].ParaIndex, 0);
    int paraEnd = end < lineCount ? page.Lines[static_cast<size_t>(end)].ParaIndex
                                  : page.Lines[static_cast<size_t>(lineCount - 1)].ParaIndex + 1;
    paraEnd = std::min(paraEnd, paragraphs.count());
    int letters = 0;
    for (int p = paraFirst; p < paraEnd && letters < kStampMaxLetters; ++p)
        for (QChar c : paragraphs.text(p))
            if (isBasicCyrillic(c.unicode()))
                ++letters;
    if (letters >= kStampMaxLetters) {
        state.keptFormText = true;
        return;
    }
    for (int p = paraFirst; p < paraEnd; ++p) {
        QString& text = paragraphs.text(p);
        for (QChar& c : text)
            if (c != QLatin1Char(' '))
                c = QLatin1Char('x');
    }
    const int glyphCount = static_cast<int>(page.Glyphs.size());
    for (int l = first; l < end; ++l)
        for (int32_t g : page.Lines[static_cast<size_t>(l)].GlyphIndexes)
            if (g >= 0 && g < glyphCount)
                clearGlyphFlags(page, g, state);
}

void removeDrawingStamps(TPdfPageData& page, ParagraphList& paragraphs) {
    StampState state;
    const int lineCount = static_cast<int>(page.Lines.size());
    int runStart = -1;
    int hits = 0;
    for (int l = 0; l <= lineCount; ++l) {
        const bool inForm = l < lineCount && page.Lines[static_cast<size_t>(l)].InForm;
        if (!inForm) {
            if (runStart >= 0)
                finishStampRun(page, paragraphs, runStart, l, hits, state);
            runStart = -1;
            continue;
        }
        if (runStart < 0) {
            runStart = l;
            hits = 0;
        }
        const int para = page.Lines[static_cast<size_t>(l)].ParaIndex;
        if (para < 0 || para >= paragraphs.count())
            continue;
        const QString text = paragraphs.text(para).trimmed();
        if (text.size() < shortestStampWord())
            continue;
        for (QStringView word : stampWords())
            if (text.contains(word))
                ++hits;
    }
    // Glyphs of the block that no line kept (past a line's stored indexes, or between the lines'
    // glyphs in drawing order) go as well, unless real text in forms lies in between.
    if (state.lowestCleared >= 0 && !state.keptFormText)
        for (int g = state.lowestCleared; g <= state.highestCleared; ++g)
            clearGlyphFlags(page, g, state);
}

// ---- graphic extents and margins ---------------------------------------------------------------

// R + G + B above this is white paper: white backgrounds and white-out boxes are not content.
constexpr int kNearWhiteSum = 700;

bool nearWhite(const PDF_COLOR& c) { return int(c.R) + int(c.G) + int(c.B) > kNearWhiteSum; }

void extendByGraphics(TPdfPageData& page) {
    for (const TPdfPath& path : page.PaintedPaths) {
        if (path.Flags & (kPathFormStart | kPathFormEnd))
            continue;
        if (path.ImageIndex < 0) {
            const bool filled = path.Flags & kPathFilled;
            const bool stroked = path.Flags & kPathStroked;
            if (filled && stroked ? nearWhite(path.FillColor) && nearWhite(path.StrokeColor)
                : filled          ? nearWhite(path.FillColor)
                : stroked         ? nearWhite(path.StrokeColor)
                                  : false)
                continue;
        }
        const float* box = path.Box;
        const bool clip = path.Flags & kPathClip;
        if (!clip) {
            page.ContentMinX = std::min(page.ContentMinX, box[0]);
            page.ContentMaxX = std::max(page.ContentMaxX, box[2]);
        }
        // A clip reaching past the outer box is the page's (or a form's) frame, not a drawing.
        if (clip && (box[3] > page.OuterArea[3] || box[1] < page.OuterArea[1]))
            continue;
        page.ContentMinY = std::min(page.ContentMinY, box[1]);
        page.ContentTop = std::max(page.ContentTop, box[3]);
    }
}

void judgeContentExtent(const TPdfPageData& page, DOC_PROPS& props) {
    if (page.PageNo <= 1)
        return;
    if (page.ContentMinY <= page.OuterArea[1])
        PageSample(props, badBottomMarginPages, page.PageNo);
    if (page.ContentTop >= page.OuterArea[3] || page.ContentTop <= page.InnerArea[3])
        PageSample(props, badTopMarginPages, page.PageNo);
    if (page.ContentMinX <= page.OuterArea[0] || page.ContentMaxX >= page.OuterArea[2])
        PageSample(props, graphicsInMargins, page.PageNo);
}

// ---- flag runs ---------------------------------------------------------------------------------

// The order in which a glyph's flags start runs: the measures a reader sees first come first.
constexpr std::array<uint32_t, 18> kFlagPriority = {
    kGlyphInvisible, kGlyphSmall,     kGlyphNarrow,      kGlyphWide,       kGlyphTranslucent, kGlyphLowContrast,
    kGlyphColoured,  kGlyphShaded,    kGlyphSideMargin,  kGlyphOffPage,    kGlyphOutsideClip, kGlyphCovered,
    kGlyphHeaderZone, kGlyphFooterZone, kGlyphTiny,      kGlyphSqueezed,   kGlyphTransparent, kGlyphSameColour,
};
constexpr std::array<uint32_t, 3> kContextPriority = {kGlyphInForm, kGlyphFramed, kGlyphInTable};

constexpr uint32_t priorityMask() {
    uint32_t m = 0;
    for (uint32_t f : kFlagPriority)
        m |= f;
    return m;
}

// Condition A: a run is worth a remark outside forms at this many long words or letters; in forms,
// where title blocks and drawings keep small captions, ten times as many.
constexpr int kLongWordLetters = 6; // a long word has more letters than this
constexpr int kRunMinLongWords = 5;
constexpr int kRunMinLetters = 50;
constexpr int kFormRunMinLongWords = 50;
constexpr int kFormRunMinLetters = 500;
// Condition B: coloured, shaded or covered text in forms is reported only when it is the bulk of a
// long document (a work printed entirely through forms), not for a coloured drawing.
constexpr int kBulkRunMinLongWords = 5000;
constexpr int kBulkRunMinLetters = 50000;

enum class RunCondition { Never, A, B, Always };

struct RunCounter {
    int counter = -1;
    RunCondition when = RunCondition::Never;
};

RunCounter counterFor(uint32_t flag, uint32_t context, int pageNo) {
    const bool form = context == kGlyphInForm;
    switch (flag) {
    case kGlyphSmall:
        return {smallFontChars, RunCondition::A};
    case kGlyphNarrow:
        return {narrowScaleChars, RunCondition::A};
    case kGlyphWide:
        return {wideScaleChars, RunCondition::A};
    case kGlyphTranslucent:
        return {transparentChars, RunCondition::A};
    case kGlyphLowContrast:
        return {lowContrastChars, RunCondition::A};
    case kGlyphColoured:
    case kGlyphShaded: {
        const bool coloured = flag == kGlyphColoured;
        if (form)
            return {coloured ? colouredChars : shadedChars, RunCondition::B};
        if (context == kGlyphInTable)
            return {coloured ? colouredTableChars : shadedTableChars, RunCondition::Always};
        if (context == 0)
            return {coloured ? colouredChars : shadedChars, RunCondition::Always};
        return {};
    }
    case kGlyphSideMargin:
        if (pageNo <= 1)
            return {};
        return {charsInMargins, RunCondition::Always};
    case kGlyphOffPage:
        return {charsOffPage, RunCondition::Always};
    case kGlyphCovered:
        return {objectsCoveringText, form ? RunCondition::B : RunCondition::Always};
    default:
        return {};
    }
}

struct WordMeasure {
    int letters = 0;   // L
    int longWords = 0; // W
};

// Words as the spell check cuts them: maximal runs of А..я, with Ё and ё read as Е and е.
WordMeasure measureWords(const QString& text) {
    WordMeasure m;
    int run = 0;
    auto endWord = [&] {
        m.letters += run;
        if (run > kLongWordLetters)
            ++m.longWords;
        run = 0;
    };
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (isBasicCyrillic(u) || u == 0x0401 || u == 0x0451)
            ++run;
        else
            endWord();
    }
    endWord();
    return m;
}

bool conditionHolds(RunCondition when, uint32_t context, const QString& text) {
    if (when == RunCondition::Always)
        return true;
    if (when == RunCondition::Never)
        return false;
    const WordMeasure m = measureWords(text);
    if (when == RunCondition::B)
        return m.longWords >= kBulkRunMinLongWords || m.letters >= kBulkRunMinLetters;
    if (context == kGlyphInForm)
        return m.longWords >= kFormRunMinLongWords || m.letters >= kFormRunMinLetters;
    return m.longWords >= kRunMinLongWords || m.letters >= kRunMinLetters;
}

// Each run takes one flag from every later glyph carrying it in the run's context; a later run of
// the same flag and context cannot start (its first glyph would have been taken), so a page sees at
// most one run per flag and context and the whole pass stays linear in the glyphs.
void consumeFlagRuns(TPdfPageData& page, DOC_PROPS& props, const ParagraphList& paragraphs) {
    const size_t n = std::min(page.GlyphFlags.size(), page.Glyphs.size());
    constexpr uint32_t kRunFlags = priorityMask();
    for (size_t i = 0; i < n;) {
        const uint32_t flags = page.GlyphFlags[i];
        if (!(flags & kRunFlags)) {
            ++i;
            continue;
        }
        uint32_t flag = 0;
        for (uint32_t f : kFlagPriority)
            if (flags & f) {
                flag = f;
                break;
            }
        uint32_t context = 0;
        for (uint32_t c : kContextPriority)
            if (flags & c) {
                context = c;
                break;
            }
        const bool zone = flag == kGlyphHeaderZone || flag == kGlyphFooterZone;
        const RunCounter rc = zone ? RunCounter{} : counterFor(flag, context, page.PageNo);
        // Runs that nobody reads only give their flag up; the glyphs are gathered for the others.
        const bool gather = zone || rc.counter >= 0;
        page.RunGlyphs.clear();
        for (size_t j = i; j < n; ++j) {
            uint32_t& f = page.GlyphFlags[j];
            if ((f & flag) && (context == 0 || (f & context))) {
                f &= ~flag;
                if (gather)
                    page.RunGlyphs.push_back(page.Glyphs[j]);
            }
        }
        if (!gather)
            continue;
        const int count = static_cast<int>(page.RunGlyphs.size());
        const QString text = page.RunText(page.RunGlyphs.data(), count);
        if (flag == kGlyphHeaderZone)
            page.HeaderText = text;
        else if (flag == kGlyphFooterZone)
            page.FooterText = text;
        else if (conditionHolds(rc.when, context, text))
            TextSample(props, rc.counter, page.PageNo, text, count,
                       props.takesPlace(rc.counter) && props.sample(rc.counter).size() < kSampleStopLength
                           ? runPlace(page, paragraphs, static_cast<int32_t>(i))
                           : Place{});
    }
    page.RunGlyphs.clear();
}

// ---- A4 and page numbers -----------------------------------------------------------------------

// A4 is 595.28 × 841.89 points; writers round the sides to a point either way, and a few scale
// them by a hair, so a little under a millimetre's slack on each side.
constexpr float kA4MinWidth = 594.4f;
constexpr float kA4MaxWidth = 596.2f;
constexpr float kA4MinHeight = 841.0f;
constexpr float kA4MaxHeight = 842.8f;

bool isA4(float w, float h) {
    auto fits = [](float a, float b) {
        return a >= kA4MinWidth && a <= kA4MaxWidth && b >= kA4MinHeight && b <= kA4MaxHeight;
    };
    return fits(w, h) || fits(h, w);
}

// A page number is centred within 5 mm of the text area's middle.
constexpr float kNumberCentreTolerance = 5.0f * kPointsPerMm;

bool isInteger(const QString& text) {
    bool ok = false;
    text.toInt(&ok, 10);
    return ok;
}

bool pageNumberFails(const TPdfPageData& page, const QString& zoneText, int32_t minX, int32_t width) {
    if (!page.Portrait || page.PageNo <= 1)
        return false;
    QString text = zoneText;
    text.remove(QLatin1Char(' '));
    text = text.trimmed();
    if (text.isEmpty())
        return true;
    const float middle = static_cast<float>(minX) + static_cast<float>(width) / 2.0f;
    const float areaMiddle = (page.TextArea[0] + page.TextArea[2]) / 2.0f;
    if (middle < areaMiddle - kNumberCentreTolerance || middle > areaMiddle + kNumberCentreTolerance)
        return true;
    return !isInteger(text);
}

void judgePageNumbers(const TPdfPageData& page, DOC_PROPS& props) {
    const bool postgraduate = page.LevelCode == 5;
    const QString& numberZone = postgraduate ? page.HeaderText : page.FooterText;
    const int32_t minX = postgraduate ? page.HeaderMinX : page.FooterMinX;
    const int32_t width = postgraduate ? page.HeaderWidth : page.FooterWidth;
    if (pageNumberFails(page, numberZone, minX, width))
        PageSample(props, postgraduate ? badHeaders : badFooters, page.PageNo);
    const QString& otherZone = postgraduate ? page.FooterText : page.HeaderText;
    if (page.PageNo > 1 && !otherZone.trimmed().isEmpty())
        PageSample(props, postgraduate ? badFooters : badHeaders, page.PageNo);
}

} // namespace

void PageSample(DOC_PROPS& props, int counter, int pageNo, int amount) {
    if (!validCounter(counter))
        return;
    QString& sample = props.sample(counter);
    if (sample.size() < kSampleStopLength) {
        sample += pagePrefix(sample, pageNo);
        props.addPlace(counter, pagePlace(pageNo));
    }
    props.counters[static_cast<size_t>(counter)] += amount;
}

void TextSample(DOC_PROPS& props, int counter, int pageNo, const QString& text, int glyphCount, Place place) {
    if (!validCounter(counter))
        return;
    QString& sample = props.sample(counter);
    if (sample.size() < kSampleStopLength) {
        sample += pagePrefix(sample, pageNo) + QStringLiteral(" \"") + text.left(kSamplePieceLength) +
                  QLatin1Char('"');
        props.addPlace(counter, place.scope == PlaceScope::document ? pagePlace(pageNo) : std::move(place));
    }
    props.counters[static_cast<size_t>(counter)] += glyphCount != 0 ? glyphCount : static_cast<int>(text.size());
}

void AnalysePage(TPdfPageData& page, DOC_PROPS& props, ParagraphList& paragraphs) {
    if (!page.Glyphs.empty()) {
        if (!page.BuildLines(-1))
            page.BuildLines(0);
        judgeMargins(page, paragraphs);
    }
    if (!page.Lines.empty())
        removeDrawingStamps(page, paragraphs);
    // Both judgements start false, so a page without text is reported under both: a scanned page
    // cannot be measured and is not accepted as text.
    if (!page.LeftOk)
        PageSample(props, badLeftMarginPages, page.PageNo);
    if (!page.RightOk)
        PageSample(props, badRightMarginPages, page.PageNo);
    extendByGraphics(page);
    judgeContentExtent(page, props);
    consumeFlagRuns(page, props, paragraphs);
    if (!isA4(page.Width, page.Height))
        PageSample(props, nonA4Pages, page.PageNo);
    judgePageNumbers(page, props);
    clearImages(page.Images);
}

} // namespace norvelk::pdf
