/*
 * Turns a reader's measurement counters into remark lines, sorts and lists unknown words, and
 * removes markup from finished remarks. The measurement remarks go through one RemarkWriter. Each
 * of its calls appends one text line and, when a sources vector is given, one record of the
 * counters and their places. The unknown-word remark appends its own record the same way, and only
 * when it adds its text, so a caller that starts both lists aligned keeps one record per remark in
 * the same order. The remark order is fixed by the order of the tests below, and changing it
 * reorders the output and the records together.
 */
#include "check/remarks.h"

#include "records/limits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace norvelk {

namespace {

// Pictures above this many pixels are counted by the picture pass and the PDF
// image measure; the remark names the number.
constexpr int kMaxPicturePixels = 16000000;
// Floating pictures smaller than this in total are tolerated.
constexpr float kFloatingPicturesMinSize = 500.0f;
// Unknown-word remark: the density figure must exceed this ...
constexpr double kDensityThreshold = 5.0;
// ... and the score must stay below this one.
constexpr double kUnknownScoreLimit = 30.0;
// The joined list of unknown words stops once its running total reaches this.
constexpr int kUnknownWordsTextLimit = 1000;

// Two places count as the same only when all eight fields match, the quote included; places that
// differ only in offset or quote are both kept.
bool samePlace(const Place& a, const Place& b) {
    return a.scope == b.scope && a.paragraph == b.paragraph && a.section == b.section && a.page == b.page &&
           a.line == b.line && a.offset == b.offset && a.part == b.part && a.quote == b.quote;
}

// Holds references to the output list and the measurements, so it must not outlive them; with a
// null `sources` it writes text only.
class RemarkWriter {
  public:
    RemarkWriter(QStringList& out, const DOC_PROPS& props, std::vector<RemarkPlaces>* sources)
        : out_(out), props_(props), sources_(sources) {}

    // The raw counter value that each threshold test below compares; DOC_PROPS is indexed directly
    // by the counter.
    int value(DocCounter c) const { return props_[c]; }

    // Form S: text, the counter's sample, ".".
    void s(DocCounter c, const QString& text) {
        // The counter's sample text goes between the remark text and the closing period, so every
        // text passed to `s` ends with ": " or a similar lead-in.
        out_ << text + props_.sample(c) + QLatin1Char('.');
        record({c});
    }
    // Form S2: text, the first sample, "; ", the second sample, ".".
    void s2(DocCounter a, DocCounter b, const QString& text) {
        out_ << text + props_.sample(a) + QStringLiteral("; ") + props_.sample(b) + QLatin1Char('.');
        record({a, b});
    }
    // Form F: the text alone, made from the counters named.
    void f(std::initializer_list<DocCounter> counters, const QString& text) {
        out_ << text;
        record(counters);
    }

  private:
    // The remark's own record beside its text: the counters it was made from and their places.
    void record(std::initializer_list<DocCounter> counters) {
        // Without a sources vector no record is built, so callers that only want text pay nothing
        // for places.
        if (!sources_)
            return;
        RemarkPlaces r;
        // All places of the first counter are kept as they are, duplicates among themselves
        // included. A later counter adds only places not already collected. Example: s2(a, b) with
        // a at P1, P2 and b at P2, P3 records P1, P2, P3.
        for (DocCounter c : counters) {
            r.counters.push_back(c);
            // A place two counters share (a section with two bad margins) is named once.
            for (const Place& p : props_.places[static_cast<size_t>(c)])
                if (r.counters.size() == 1 || std::none_of(r.places.begin(), r.places.end(),
                                                           [&p](const Place& q) { return samePlace(p, q); }))
                    r.places.push_back(p);
        }
        // Pushed right after the text line, so each call adds exactly one line and one record.
        sources_->push_back(std::move(r));
    }

    // Bound at construction; the writer only appends to this list.
    QStringList& out_;
    const DOC_PROPS& props_;
    std::vector<RemarkPlaces>* sources_;
};

// Each test compares a counter with a fixed bound, mostly more than 10 or more than 0, or with a
// bound from `limits`. A counter at or under its bound gives no remark and no record.
void addCharacterAndElementRemarks(RemarkWriter& w, const DOC_PROPS& props) {
    using namespace limits;
    if (w.value(lowContrastChars) > 10)
        w.s(lowContrastChars,
            QStringLiteral("** В документе много символов, цвет которых плохо различим от цвета фона: "));
    if (w.value(tablesOverflowingTextBoxes) > 0)
        w.s(tablesOverflowingTextBoxes,
            QStringLiteral("** Обнаружены таблицы, встроенные в надписи. Размеры этих "
                           "таблиц выходят за границы надписей: "));
    if (w.value(smallFontChars) > 10)
        w.s(smallFontChars, QStringLiteral("** В документе много символов, размер которых меньше ") +
                                QString::number(minCharSizePt) + QStringLiteral(" пт: "));
    if (w.value(largeFontChars) > 10)
        w.s(largeFontChars, QStringLiteral("В документе много символов, размер которых превышает ") +
                                QString::number(maxCharSizePt) + QStringLiteral(" пт: "));
    if (w.value(condensedChars) > 10)
        w.s(condensedChars, QStringLiteral("** В документе много уплотненных символов: "));
    if (w.value(narrowScaleChars) > 10)
        w.s(narrowScaleChars,
            QStringLiteral("** В документе много символов, у которых масштаб шрифта меньше 70%: "));
    if (w.value(wideScaleChars) > wideScaleRemarkThreshold)
        w.s(wideScaleChars,
            QStringLiteral("В документе много символов, у которых масштаб шрифта больше 130%: "));
    if (w.value(transparentChars) > 10)
        w.s(transparentChars, QStringLiteral("** В документе много прозрачных и полупрозрачных символов: "));
    if (w.value(colouredChars) > colouredCharsThreshold)
        w.s(colouredChars,
            QStringLiteral("В документе много символов, цвет которых отличается от черного: "));
    if (w.value(shadedChars) > shadedCharsThreshold)
        w.s(shadedChars,
            QStringLiteral("В документе много символов, цвет фона которых отличается от белого: "));
    if (w.value(colouredTableChars) > colouredTableCharsThreshold)
        w.s(colouredTableChars,
            QStringLiteral("В таблицах, имеющихся в документе, много символов, цвет которых "
                           "отличается от черного: "));
    if (w.value(shadedTableChars) > shadedTableCharsThreshold)
        w.s(shadedTableChars, QStringLiteral("В таблицах, имеющихся в документе, много символов, цвет фона "
                                             "которых отличается от белого: "));
    if (w.value(charsInMargins) > 10)
        w.s(charsInMargins, QStringLiteral("В документе много символов, расположенных на полях страницы: "));
    // Fires only for 11 through 49 characters off the page; at 50 or more this test gives no
    // remark.
    if (w.value(charsOffPage) > 10 && w.value(charsOffPage) < 50)
        w.s(charsOffPage,
            QStringLiteral("** В документе много символов, расположенных за рамками страницы: "));
    if (w.value(picturesOutsideText) > 0)
        w.s(picturesOutsideText, QStringLiteral("* Документ содержит рисунки, выходящие за рамки текста: "));
    if (w.value(oversizedPictureFiles) > 0)
        w.s(oversizedPictureFiles,
            QStringLiteral("*** Документ содержит рисунки большого размера (больше 40 Mb): "));
    if (w.value(oversizedPicturePixels) > 0)
        w.s(oversizedPicturePixels,
            QStringLiteral("*** Документ содержит рисунки большого размера (больше ") +
                QString::number(kMaxPicturePixels) + QStringLiteral(" пикселей): "));
    // Needs both a nonzero count across the two picture counters and a total size above 500.
    // Example: counts 0 and 3 with size 499.5 give nothing. When it fires, both samples are named
    // and the places of both counters are merged.
    if (w.value(floatingPictures) + w.value(floatingPictures2) > 0 &&
        props.floatingPicturesSize > kFloatingPicturesMinSize)
        w.s2(floatingPictures, floatingPictures2,
             QStringLiteral("** Документ содержит плавающие рисунки. Встройте рисунки в текст: "));
    if (w.value(graphicsInMargins) > 10)
        w.s(graphicsInMargins,
            QStringLiteral("В документе много графических объектов (рисунки, обрамления таблиц "
                           "и др.), расположенных на полях страницы: "));
    if (w.value(shapesOutsideText) > 0)
        w.s(shapesOutsideText,
            QStringLiteral("Документ содержит графические фигуры, выходящие за рамки текста: "));
    if (w.value(objectsCoveringText) > 10)
        w.s(objectsCoveringText,
            QStringLiteral("** Документ содержит графические объекты, закрывающие собой текст: "));
    if (w.value(floatingShapes) + w.value(floatingShapes2) > 0)
        w.s2(floatingShapes, floatingShapes2,
             QStringLiteral("** Документ содержит плавающие графические фигуры. Встройте фигуры в текст: "));
    if (w.value(smallTextBoxes) > 10)
        w.s(smallTextBoxes,
            QStringLiteral("Документ содержит мелкие надписи. Увеличьте их размер или удалите: "));
    if (w.value(textBoxesOutsideText) > 0)
        w.s(textBoxesOutsideText,
            QStringLiteral("** Документ содержит надписи, выходящие за границы текста: "));
    if (w.value(floatingTextBoxes) + w.value(floatingTextBoxes2) > 0)
        w.s2(floatingTextBoxes, floatingTextBoxes2,
             QStringLiteral("** Документ содержит плавающие надписи. Встройте надписи в текст:"));
    // These document-wide findings use form F, with no sample; any nonzero value fires the remark.
    if (w.value(customXml) != 0)
        w.f({customXml},
            QStringLiteral("** Документ содержит пользовательский XML, который не поддерживается."));
    if (w.value(importedDocuments) != 0)
        w.f({importedDocuments},
            QStringLiteral(
                "** Документ содержит ссылки на импортированные документы. Встройте эти документы в текст."));
    if (w.value(revisionMarks) != 0)
        w.f({revisionMarks},
            QStringLiteral(
                "** Документ содержит элементы рецензирования. Примените, или отмените исправления."));
    if (w.value(subDocuments) != 0)
        w.f({subDocuments},
            QStringLiteral(
                "** Документ содержит ссылки на вложенные документы. Встройте эти документы в текст."));
    if (w.value(embeddedWordDocuments) != 0)
        w.f({embeddedWordDocuments}, QStringLiteral("** Документ содержит ссылки на внедренные документы MS "
                                                    "Word. Встройте эти документы в текст."));
    if (w.value(lowTableRows) != 0)
        w.s(lowTableRows, QStringLiteral("** Высота строк в таблицах должна быть не менее 8 мм.: "));
    if (w.value(exactTableRows) != 0)
        w.s(exactTableRows,
            QStringLiteral("** Замечена подозрительная высота строк в таблицах документа. "
                           "Переключите указание высоты строк из режима \"Точно\" на \"Минимум\": "));
    if (w.value(wrappedTables) != 0)
        w.s(wrappedTables, QStringLiteral("** Документ содержит таблицы с включенным обтеканием текстом: "));
    if (w.value(tablesOutsideText) != 0)
        w.s(tablesOutsideText,
            QStringLiteral("* Документ содержит таблицы, выходящие за рамки текста страницы: "));
    // Complex fields are tolerated up to 50; only a count of 51 or more is reported.
    if (w.value(complexFields) > 50)
        w.f({complexFields}, QStringLiteral("** Замечена подозрительная активность комплексных полей."));
    if (w.value(unfinishedComplexFields) > 50)
        w.f({unfinishedComplexFields},
            QStringLiteral("** Замечена подозрительная активность незаконченных комплексных полей."));
}

// With level 5 the header must carry the page number, so the wording names the number (Word) or
// its position (PDF). Otherwise the header must hold one empty paragraph.
void addHeaderRemark(RemarkWriter& w, bool level5, bool isWord) {
    if (w.value(badHeaders) == 0)
        return;
    if (!level5)
        w.s(badHeaders, QStringLiteral("Верхние колонтитулы должны содержать один пустой абзац."));
    else if (isWord)
        w.s(badHeaders,
            QStringLiteral("* Верхние колонтитулы должны содержать один абзац с номером страницы, "
                           "выровненным по центру. На титульном листе номер страницы не ставится."));
    else
        w.s(badHeaders,
            QStringLiteral("Номер страницы должен находиться внутри верхнего поля и располагаться по "
                           "центру текста. На титульном листе номер страницы не ставится."));
}

// The mirror of the header remark: at level 5 the footer must be empty, and at other levels it
// carries the page number.
void addFooterRemark(RemarkWriter& w, bool level5, bool isWord) {
    if (w.value(badFooters) == 0)
        return;
    if (level5)
        w.s(badFooters, QStringLiteral("Нижние колонтитулы должны содержать один пустой абзац."));
    else if (isWord)
        w.s(badFooters,
            QStringLiteral("* Нижние колонтитулы должны содержать один абзац с номером страницы, "
                           "выровненным по центру. На титульном листе номер страницы не ставится."));
    else
        w.s(badFooters,
            QStringLiteral("Номер страницы должен находиться внутри нижнего поля и располагаться по "
                           "центру текста. На титульном листе номер страницы не ставится."));
}

void addPageAndStructureRemarks(RemarkWriter& w, const DOC_TEST_DATA& data, bool isWord) {
    if (w.value(nonA4Pages) > 0) {
        // Word gets a remark with no sample. The other reader names its sample pages.
        if (isWord)
            w.f({nonA4Pages},
                QStringLiteral("Документ содержит страницы, размеры которых не соответствуют формату А4."));
        else
            w.s(nonA4Pages,
                QStringLiteral("Документ содержит страницы, размеры которых не соответствуют формату А4: "));
    }
    // For Word, any bad margin gives one combined remark whose record merges the places of all
    // four counters. Otherwise each nonzero counter gets its own remark. Example: left 2 and top 1
    // give two remarks there, but one remark for Word.
    const int marginSum = w.value(badLeftMarginPages) + w.value(badRightMarginPages) +
                          w.value(badTopMarginPages) + w.value(badBottomMarginPages);
    if (marginSum > 0) {
        if (isWord) {
            w.f({badLeftMarginPages, badRightMarginPages, badTopMarginPages, badBottomMarginPages},
                QStringLiteral(
                    "Документ содержит страницы, размеры полей на которых не соответствуют требованиям."));
        } else {
            if (w.value(badLeftMarginPages) != 0)
                w.s(badLeftMarginPages,
                    QStringLiteral(
                        "Документ содержит страницы, размеры левого поля на которых не соответствуют "
                        "требованиям или отступ первой строки абзаца не равен 1.25…1.27 см: "));
            if (w.value(badRightMarginPages) != 0)
                w.s(badRightMarginPages,
                    QStringLiteral(
                        "Документ содержит страницы, размеры правого поля на которых не соответствуют "
                        "требованиям, или нет знаков препинаний в конце коротких строк, или не "
                        "используется выравнивание текста по ширине: "));
            if (w.value(badTopMarginPages) != 0)
                w.s(badTopMarginPages,
                    QStringLiteral("Документ содержит страницы, размеры верхнего поля на которых "
                                   "не соответствуют требованиям: "));
            if (w.value(badBottomMarginPages) != 0)
                w.s(badBottomMarginPages,
                    QStringLiteral("Документ содержит страницы, размеры нижнего поля на "
                                   "которых не соответствуют требованиям: "));
        }
    }
    if (w.value(gutterSections) > 0)
        w.f({gutterSections},
            QStringLiteral("Размер переплета в параметрах страницы должен равняться нулю."));
    if (w.value(badHeaderFooterDistance) > 0)
        w.f({badHeaderFooterDistance}, QStringLiteral("Размеры колонтитулов должны быть 1,25 см."));

    // The postgraduate rules put the page number in the header, the others in
    // the footer; the part that must hold the number is reported second.
    const bool level5 = data.levelCode == QLatin1String("5");
    if (level5) {
        addFooterRemark(w, level5, isWord);
        addHeaderRemark(w, level5, isWord);
    } else {
        addHeaderRemark(w, level5, isWord);
        addFooterRemark(w, level5, isWord);
    }

    if (w.value(leftIndentParas) > 0)
        w.s(leftIndentParas, QStringLiteral("Левый отступ в абзацах должен быть равен 0 см.: "));
    if (w.value(rightIndentParas) > 0)
        w.s(rightIndentParas, QStringLiteral("Правый отступ в абзацах должен быть равен 0 см.: "));
    if (w.value(lineSpacingParas) > 0)
        w.s(lineSpacingParas,
            QStringLiteral(
                "Междустрочный интервал в абзацах должен быть равен 1,5 строки (в таблицах одинарный): "));
    if (w.value(missingToUnicode) > 0)
        w.f({missingToUnicode},
            QStringLiteral("*** Документ для проверки на заимствования непригоден!!! Отсутствуют таблицы "
                           "перекодировки символов в Юникод."));
    if (w.value(badStructHeadings) > 0)
        w.s(badStructHeadings,
            QStringLiteral("Отсутствуют или неправильно оформлены заголовки структурных элементов: "));
    if (w.value(emptyStructElements) > 0)
        w.s(emptyStructElements, QStringLiteral("** Обнаружены пустые структурные элементы: "));
    if (w.value(smallStructElements) > 0)
        w.s(smallStructElements,
            QStringLiteral("* Обнаружены небольшие структурные элементы (проверяется кол-во "
                           "символов и кол-во абзацев (кол-во источников)): "));
    if (w.value(largeStructElements) > 0)
        w.s(largeStructElements, QStringLiteral("* Обнаружены слишком большие структурные элементы: "));
    if (w.value(structHeadingsMissingInContents) > 0)
        w.s(structHeadingsMissingInContents,
            QStringLiteral("* В содержании отсутствуют структурные заголовки: "));
    if (w.value(emptySections) > 0)
        w.s(emptySections, QStringLiteral("** Обнаружены пустые разделы, подразделы, пункты, подпункты: "));
    if (w.value(smallSections) > 0)
        w.s(smallSections, QStringLiteral("* Обнаружены небольшие разделы, подразделы, пункты, подпункты "
                                          "(возможно, сделано слишком сильное дробление текста): "));
    if (w.value(contentsEntriesWithoutHeading) > 0)
        w.s(contentsEntriesWithoutHeading,
            QStringLiteral("* Приведите в соответствие заголовки в содержании и "
                           "основной части (возможно, в конце заголовка стоит точка): "));
    if (w.value(headingsWithoutContentsEntry) > 0)
        w.s(headingsWithoutContentsEntry,
            QStringLiteral("* Приведите в соответствие заголовки в основной части и содержании: "));
    if (w.value(uncitedSources) > 0)
        w.s(uncitedSources, QStringLiteral("* Укажите ссылки на использованные источники: "));
    if (w.value(citationsOfMissingSources) > 0)
        w.s(citationsOfMissingSources, QStringLiteral("* Удалите ссылки на отсутствующие источники: "));
    if (w.value(doubtfulSources) > 0)
        w.s(doubtfulSources, QStringLiteral("* Разберитесь с источником (возможно, чего-то не хватает): "));
    // Reported only when the kind code is empty.
    if (w.value(smallThesisVolume) > 0 && data.kindCode.isEmpty())
        w.s(smallThesisVolume, QStringLiteral("* Маленький объем ВКР: "));
}

} // namespace

// Character and element remarks always come before page and structure remarks; the writer appends
// after anything already in `remarks`.
void addMeasurementRemarks(QStringList& remarks, const DOC_PROPS& props, const DOC_TEST_DATA& data,
                           bool isWord, std::vector<RemarkPlaces>* sources) {
    RemarkWriter w(remarks, props, sources);
    addCharacterAndElementRemarks(w, props);
    addPageAndStructureRemarks(w, data, isWord);
}

// The exchange procedure compares each position i with every later one and swaps whenever the
// later count is larger: pass i thus walks the chain of left-to-right maxima above count(i), and
// the swaps rotate that chain, each member moving to the next member's place and the last (the
// first largest count) to i. Done naively that is n²/2 comparisons even when nothing moves: ten
// seconds for 200,000 distinct unknown words. Here a tree of maxima finds each chain member in
// O(log n). A chain's counts rise by at least one per member and its last member stays at i for
// good, so a chain is never longer than the count placed at i: all chains together are no longer
// than the number of unknown-word occurrences, and the whole order costs O((n + occurrences) log n).
void sortUnknownWords(UnknownWordList& words) {
    // With zero or one word there is nothing to compare.
    const std::size_t n = words.size();
    if (n < 2)
        return;
    auto countAt = [&words](std::size_t i) { return static_cast<uint32_t>(words[i].count); };
    // The leaf count is the smallest power of two at least n. Example: n = 5 gives 8 leaves and a
    // 16-entry tree with its root at index 1.
    std::size_t leaves = 1;
    while (leaves < n)
        leaves <<= 1;
    // maxima[k]: the largest count below node k; leaves past the end hold 0, which no count
    // exceeds by being compared.
    std::vector<uint32_t> maxima(2 * leaves, 0);
    for (std::size_t i = 0; i < n; ++i)
        maxima[leaves + i] = countAt(i);
    // Built bottom-up: node k's children are 2k and 2k + 1, so each parent is filled after both of
    // its children.
    for (std::size_t k = leaves - 1; k > 0; --k)
        maxima[k] = std::max(maxima[2 * k], maxima[2 * k + 1]);
    // Must be called for every position whose word changed, so each node's maximum on the path to
    // the root matches the current counts.
    auto update = [&](std::size_t i) {
        std::size_t k = leaves + i;
        maxima[k] = countAt(i);
        for (k >>= 1; k > 0; k >>= 1)
            maxima[k] = std::max(maxima[2 * k], maxima[2 * k + 1]);
    };
    // The first position at or after `from` whose count exceeds `floor`, or n.
    auto firstAbove = [&](std::size_t from, uint32_t floor) {
        // Prunes a subtree that lies wholly before `from` or whose maximum is not above `floor`.
        // It descends left first, so the first leaf found is the smallest qualifying position. A
        // padding leaf holds 0, which is never above a floor, so it is never returned.
        auto search = [&](auto& self, std::size_t node, std::size_t lo, std::size_t hi) -> std::size_t {
            if (hi <= from || maxima[node] <= floor)
                return n;
            if (hi - lo == 1)
                return lo;
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::size_t left = self(self, 2 * node, lo, mid);
            return left != n ? left : self(self, 2 * node + 1, mid, hi);
        };
        // The min keeps the "none found" answer at n.
        return std::min(search(search, 1, 0, leaves), n);
    };

    std::vector<std::size_t> chain;
    // Example: counts 2, 5, 3, 7. Pass 0 finds a chain at positions 1 (5) and 3 (7) and leaves 7,
    // 2, 3, 5, which is what the pairwise exchange produces. Equal counts never join a chain,
    // because only a strictly larger count is found. The last position has no later one and is
    // skipped.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        chain.clear();
        uint32_t champion = countAt(i);
        for (std::size_t j = firstAbove(i + 1, champion); j < n; j = firstAbove(j + 1, champion)) {
            chain.push_back(j);
            champion = countAt(j);
        }
        if (chain.empty())
            continue;
        // The word at i is moved out and carried through the chain. Each swap leaves the carried
        // word at that chain position and picks up the one there; the final one picked up is the
        // largest, and it lands at i.
        WordCount held = std::move(words[i]);
        for (std::size_t j : chain) {
            std::swap(held, words[j]);
            // The tree is updated right after each move so that the next pass searches the counts
            // as they now stand.
            update(j);
        }
        words[i] = std::move(held);
        update(i);
    }
}

namespace {

// How many of the sorted words the remark names, and whether it stopped on its length.
struct ShownWords {
    std::size_t count = 0;
    bool stoppedOnTotal = false;
};

// Each word costs its length plus 2 for the separator. The word that brings the total to 1000 or
// more is still shown. Example: 8-letter words add 10 each, so the 100th stops the list with 100
// shown.
ShownWords shownUnknownWords(const UnknownWordList& sorted) {
    qsizetype total = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        total += sorted[i].word.size() + 2;
        if (total >= kUnknownWordsTextLimit)
            return {i + 1, true};
    }
    // Everything fit, and an empty list gives a count of zero.
    return {sorted.size(), false};
}

} // namespace

// Uses the same cut as the places record, so the text names exactly the words whose places are
// recorded.
QString joinUnknownWords(const UnknownWordList& sorted) {
    QString joined;
    const ShownWords shown = shownUnknownWords(sorted);
    const bool stoppedOnTotal = shown.stoppedOnTotal;
    for (std::size_t i = 0; i < shown.count; ++i) {
        joined += sorted[i].word;
        // When the list was cut, separators go only between shown words, so the ellipsis follows
        // the last word directly.
        if (i + 1 < shown.count || !stoppedOnTotal)
            joined += QStringLiteral(", ");
    }
    // No words give an empty string with no closing period.
    if (joined.isEmpty())
        return joined;
    if (stoppedOnTotal) {
        joined += QChar(0x2026);
    } else {
        // The uncut list always ends with ", ", which is replaced by a period. Example: "a", "b"
        // become "a, b.".
        joined.chop(2);
        joined += QLatin1Char('.');
    }
    return joined;
}

// The words are sorted even when no remark follows, so the caller always gets them back in remark
// order.
void addUnknownWordsRemark(QStringList& remarks, const DOC_TEST_DATA& data, UnknownWordList& words,
                           std::vector<RemarkPlaces>* sources, const ParagraphList* paragraphs) {
    sortUnknownWords(words);
    // Example: mean 2, percent 3 and 10 unknown words out of 100 checked give 60 / 2 = 30, above
    // the threshold of 5.
    const double density =
        data.denseWindowMean * data.densePercent * data.unknownWords / (data.wordsChecked * 0.02);
    // Written so that a figure that is not a number (no words checked) also
    // gives no remark.
    if (!(density > kDensityThreshold))
        return;
    const QString joined = joinUnknownWords(words);
    // Written the same way as the density test, so a score that is not a number also gives no
    // remark.
    if (!(data.unknownScore < kUnknownScoreLimit))
        return;
    remarks << QStringLiteral("** В документе много незнакомых слов. Возможно они написаны с ошибками: ") +
                   joined;
    if (!sources)
        return;
    // The places of the words the remark names, each at its first occurrence.
    RemarkPlaces r;
    // Recomputed with the same cut as the joined text, so the places follow the named words in
    // their sorted order.
    const std::size_t shown = shownUnknownWords(words).count;
    // At most kMaxPlacesPerCounter places are kept. A word without a paragraph entry, or any word
    // when no paragraph list was given, adds no place.
    for (std::size_t i = 0; i < shown && r.places.size() < std::size_t(kMaxPlacesPerCounter); ++i) {
        const WordCount& w = words[i];
        if (paragraphs && w.entry >= 0)
            r.places.push_back(placeInEntry(*paragraphs, w.entry, w.pos, w.word.size()));
    }
    // Pushed even with no places, so the remark still has its one record.
    sources->push_back(std::move(r));
}

// Each round removes the first "<" through the next ">" after it. Example: "a<b>c<d" gives "ac<d",
// and "<<x>>" gives ">" because the first "<" pairs with the first ">".
QString stripMarkup(QString text) {
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        text.remove(open, close - open + 1);
    }
    return text;
}

// Replaces each remark in place; the list's length and order stay the same.
void stripMarkup(QStringList& remarks) {
    for (QString& r : remarks)
        r = stripMarkup(r);
}

} // namespace norvelk
