// The per-page measures on pages built in memory, at growing glyph counts, to show that they grow
// linearly with the page: a page of a dense table or a drawing holds tens of thousands of glyphs.
//
// The worst case for the flag runs: every glyph carries every flag a run starts on, and the glyphs
// cycle through the three contexts and none, so the page has the largest number of runs there can
// be. Every line is drawn in a form and half of them name title-block captions, so the drawing-stamp
// test examines the whole page too. The timed part is AnalysePage as the load calls it (reading
// order, margins, stamps, extents, flag runs, page numbers); setting the page up is not timed.
// There is no peer for a page in memory; the whole PDF check against pdftotext is bench_pdf_check.
#include "pdf/layout/layout_measures.h"
#include "pdf/layout/page_data.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace norvelk;
using namespace norvelk::pdf;

namespace {

constexpr uint32_t kEveryRunFlag = kGlyphInvisible | kGlyphSmall | kGlyphNarrow | kGlyphWide | kGlyphTranslucent |
                                   kGlyphCovered | kGlyphTiny | kGlyphSqueezed | kGlyphTransparent;
constexpr uint32_t kContexts[] = {kGlyphInForm, kGlyphFramed, kGlyphInTable, 0};

struct Page {
    DOC_PROPS props;
    ParagraphList paragraphs;
    TPdfPageData data{props, paragraphs};
};

// Rows of 256 five-point glyphs 2 points apart, 6 points between rows: 32,768 glyphs fill 128 rows
// of an A4 page, each glyph in a grid cell of its own.
std::unique_ptr<Page> buildPage(int glyphCount) {
    auto page = std::make_unique<Page>();
    PDF_PAGE_SETUP setup;
    setup.PageNumber = 2;
    setup.Geometry.MediaBox[2] = 595.28f;
    setup.Geometry.MediaBox[3] = 841.89f;
    page->data.SetupPage(3, setup);
    const QString caption = QStringLiteral("Изм. Лист № докум. Подп. Дата Разраб. Пров. Т.контр. ");
    const QString body = QStringLiteral("Результаты исследования показали устойчивую зависимость ");
    std::vector<PDF_GLYPH> glyphs;
    glyphs.reserve(static_cast<size_t>(glyphCount));
    constexpr int kPerRow = 256;
    for (int i = 0; i < glyphCount; ++i) {
        const int row = i / kPerRow;
        const int col = i % kPerRow;
        const QString& text = row % 2 ? body : caption;
        PDF_GLYPH g;
        g.Dir = {1, 0};
        g.Origin = {40 + 2.0f * col, 800 - 6.0f * row};
        g.Center = {g.Origin.x + 1.0f, g.Origin.y + 1.5f};
        g.Char = text.at(col % text.size()).unicode();
        g.Advance = 2;
        g.SpaceWidth = 1.25f;
        g.Size = 5;
        g.Ascent = 3.5f;
        g.Descent = 1;
        g.Color = PDF_COLOR{200, 30, 30, 255};
        g.Flags = kEveryRunFlag | kGlyphInForm | kContexts[i % 4];
        page->data.recordGlyph(g, i);
        glyphs.push_back(g);
    }
    page->data.takeContent(std::move(glyphs), {}, 0);
    page->data.FinishGraphics();
    return page;
}

void BM_AnalysePage(benchmark::State& state) {
    const int glyphCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Page> page = buildPage(glyphCount);
        state.ResumeTiming();
        AnalysePage(page->data, page->props, page->paragraphs);
        benchmark::DoNotOptimize(page->props.counters.data());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(glyphCount);
    state.SetItemsProcessed(state.iterations() * glyphCount);
}
BENCHMARK(BM_AnalysePage)->RangeMultiplier(4)->Range(1 << 9, 1 << 15)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
