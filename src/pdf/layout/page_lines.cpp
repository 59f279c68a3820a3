// Text lines in reading order. The grid holds one glyph per point cell, so reading order is a scan
// of the grid's rows (or columns for vertical text) instead of a sort of the glyphs: glyphs whose
// baselines round to the same point read as one line. A glyph of a table or framed cell interrupts
// the scan, and the cell is read whole, line by line, before the scan goes on.
#include "pdf/layout/page_data.h"

#include <algorithm>
#include <cmath>

namespace norvelk::pdf {

namespace {

// A gap between two glyphs of a line at or above this share of the previous glyph's space width
// is a word space. Writers set words apart by a whole space (0.25 em and more) and kern letters by
// far less than half of one.
constexpr float kWordGapShare = 0.6f;
// A masked line keeps its text when it holds a word longer than this (letters): formulas, indices
// and exponents have no long words, a line of small print that a larger line overlaps has.
constexpr int kLongWordLetters = 6;

int RoundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

bool HasLongWord(const QString& text) {
    int run = 0;
    for (QChar c : text) {
        run = c.isLetter() ? run + 1 : 0;
        if (run > kLongWordLetters)
            return true;
    }
    return false;
}

} // namespace

ParagraphOrigin lineOrigin(const PDF_TEXT_LINE& line, const std::vector<PDF_GLYPH>& glyphs, int pageNo,
                           int ordinal) {
    ParagraphOrigin origin;
    origin.line = ordinal;
    origin.page = pageNo;
    // The glyphs' advances along their direction and their size across it, from a fifth below
    // the baseline to four fifths above.
    float left = 0, bottom = 0, right = 0, top = 0;
    bool any = false;
    const auto take = [&](float x, float y) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        bottom = any ? std::min(bottom, y) : y;
        top = any ? std::max(top, y) : y;
        any = true;
    };
    for (const int32_t gi : line.GlyphIndexes) {
        if (gi < 0 || static_cast<size_t>(gi) >= glyphs.size())
            continue;
        const PDF_GLYPH& g = glyphs[static_cast<size_t>(gi)];
        const float ux = -g.Dir.y * g.Size, uy = g.Dir.x * g.Size; // "up" across the baseline
        const float ex = g.Origin.x + g.Dir.x * g.Advance, ey = g.Origin.y + g.Dir.y * g.Advance;
        take(g.Origin.x - 0.2f * ux, g.Origin.y - 0.2f * uy);
        take(g.Origin.x + 0.8f * ux, g.Origin.y + 0.8f * uy);
        take(ex - 0.2f * ux, ey - 0.2f * uy);
        take(ex + 0.8f * ux, ey + 0.8f * uy);
    }
    if (any) {
        origin.box = PlaceBox{left, bottom, right, top};
        origin.hasBox = true;
    }
    return origin;
}

TPdfPageData::GridRect TPdfPageData::cellRect(int32_t group) const {
    GridRect r;
    const PDF_RECT* cell = groupCell(group);
    if (cell) {
        r.x0 = std::max(0, RoundHalfUp(double(cell->Left) - MediaBox[0]));
        r.x1 = std::min(GridWidth - 1, RoundHalfUp(double(cell->Right) - MediaBox[0]));
        r.r0 = std::max(0, GridHeight - RoundHalfUp(double(cell->Top) - MediaBox[1]));
        r.r1 = std::min(GridHeight, GridHeight - RoundHalfUp(double(cell->Bottom) - MediaBox[1]));
    }
    // A glyph belongs to a cell by its centre but sits in the grid by its origin, which may lie a
    // little outside the cell; the walk covers every glyph of the group so that none is left.
    const auto it = groupGlyphBoxes_.find(group);
    if (it != groupGlyphBoxes_.end()) {
        const GridRect& g = it->second;
        if (r.x1 < r.x0 || r.r1 < r.r0) {
            r = g;
        } else {
            r.x0 = std::min(r.x0, g.x0);
            r.x1 = std::max(r.x1, g.x1);
            r.r0 = std::min(r.r0, g.r0);
            r.r1 = std::max(r.r1, g.r1);
        }
    }
    return r;
}

bool TPdfPageData::BuildLines(int group) {
    if (Grid.empty() || Glyphs.empty())
        return false;
    if (visited_.size() != Grid.size())
        visited_.assign(Grid.size(), 0);
    if (!groupBoxesReady_) {
        groupBoxesReady_ = true;
        rowGlyphs_.assign(size_t(GridHeight) + 1, 0);
        columnGlyphs_.assign(size_t(GridWidth), 0);
        // The glyphs that hold their grid cell (a later glyph in the same cell replaced an earlier).
        for (size_t gi = 0; gi < Glyphs.size(); ++gi) {
            const PDF_GLYPH& g = Glyphs[gi];
            const int x = RoundHalfUp(double(g.Origin.x) - MediaBox[0]);
            const int r = GridHeight - RoundHalfUp(double(g.Origin.y) - MediaBox[1]);
            if (x < 0 || x >= GridWidth || r < 0 || r > GridHeight || Grid[size_t(r) * GridWidth + x] != int32_t(gi))
                continue;
            ++rowGlyphs_[size_t(r)];
            ++columnGlyphs_[size_t(x)];
            if (g.Group < 0)
                continue;
            auto [it, fresh] = groupGlyphBoxes_.try_emplace(g.Group, GridRect{x, r, x, r});
            if (!fresh) {
                GridRect& b = it->second;
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.r0 = std::min(b.r0, r);
                b.r1 = std::max(b.r1, r);
            }
        }
    }
    if (Occupancy.contains(group))
        return false;
    Occupancy.insert(group);
    const GridRect page{0, 0, GridWidth - 1, GridHeight};
    return walk(group, group < 0 ? page : cellRect(group), 0);
}

void TPdfPageData::flushLine() {
    if (!lineOpen_)
        return;
    lineOpen_ = false;
    linePrev_ = -1;
    QString text = lineText_.trimmed();
    if (text.isEmpty())
        return;
    line_.ParaIndex = paragraphs_.count();
    ParagraphOrigin origin = lineOrigin(line_, Glyphs, PageNo, paragraphs_.count() + 1);
    origin.textLength = static_cast<int>(text.size());
    paragraphs_.add(std::move(text), line_.TableKind, std::move(origin));
    Lines.push_back(std::move(line_));
    line_ = PDF_TEXT_LINE();
}

bool TPdfPageData::walk(int32_t group, GridRect rect, int depth) {
    if (rect.x1 < rect.x0 || rect.r1 < rect.r0)
        return false;
    const uint32_t zones = kGlyphHeaderZone | kGlyphFooterZone;
    auto glyphAt = [&](int32_t x, int32_t r) -> int32_t {
        const size_t cell = size_t(r) * GridWidth + x;
        const int32_t gi = Grid[cell];
        if (gi < 0 || visited_[cell] || size_t(gi) >= Glyphs.size() || (Glyphs[size_t(gi)].Flags & zones))
            return -1;
        return gi;
    };
    // The reading direction: the most frequent of the four directions among the group's glyphs
    // here. A glyph that runs in none of them (a word set at 45°) has no say; when no glyph has,
    // nothing here reads in rows or columns, and taking it in either would cut every word into
    // single letters.
    int32_t counts[4] = {0, 0, 0, 0};
    int32_t others = 0;
    int32_t otherCounts[4] = {0, 0, 0, 0};
    for (int32_t r = rect.r0; r <= rect.r1; ++r) {
        if (rowGlyphs_[size_t(r)] == 0)
            continue;
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            const int32_t gi = glyphAt(x, r);
            if (gi < 0)
                continue;
            const PDF_GLYPH& g = Glyphs[size_t(gi)];
            const int d = g.Dir.x > 0.9f ? 0 : g.Dir.x < -0.9f ? 1 : g.Dir.y > 0.9f ? 2 : g.Dir.y < -0.9f ? 3 : -1;
            if (d < 0)
                continue;
            if (g.Group == group) {
                ++counts[d];
            } else {
                ++others;
                ++otherCounts[d];
            }
        }
    }
    int32_t total = counts[0] + counts[1] + counts[2] + counts[3];
    // A page whose every glyph lies in tables and frames is still read: its cells are entered as
    // the page's walk meets them, in the direction their glyphs run.
    if (total == 0 && group < 0 && others > 0) {
        std::copy(std::begin(otherCounts), std::end(otherCounts), counts);
        total = others;
    }
    if (total == 0)
        return false;
    const int dir = int(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
    const bool horizontal = dir < 2;

    bool read = false;
    auto take = [&](int32_t x, int32_t r) {
        const int32_t gi = glyphAt(x, r);
        if (gi < 0)
            return;
        const PDF_GLYPH& g = Glyphs[size_t(gi)];
        if (g.Group != group) {
            // A glyph of the page's own text met inside a cell is read by the page's walk; a cell
            // walked already has been read; past the depth bound the page's walk enters it later.
            if (g.Group < 0 || Occupancy.contains(g.Group) || depth >= kMaxWalkDepth)
                return;
            flushLine();
            Occupancy.insert(g.Group);
            if (walk(g.Group, cellRect(g.Group), depth + 1))
                read = true;
            return;
        }
        visited_[size_t(r) * GridWidth + x] = 1;
        read = true;
        if (!lineOpen_) {
            lineOpen_ = true;
            line_ = PDF_TEXT_LINE();
            lineText_.clear();
            line_.Horizontal = horizontal;
            line_.InForm = g.Flags & kGlyphInForm;
            line_.Base = RoundHalfUp(horizontal ? g.Origin.y : g.Origin.x);
            line_.LineGroup = g.Group;
            line_.TableKind = ((g.Flags & kGlyphFramed) ? 2 : 0) | ((g.Flags & kGlyphInTable) ? 4 : 0);
            line_.ParaIndex = paragraphs_.count();
            line_.GlyphIndexes.reserve(64);
        } else {
            // The previous glyph ends its advance further along the reading direction, whichever
            // way its own text runs: rows read left to right and columns bottom to top, so the
            // letters of text set upside down or downwards follow one another at their advance
            // too.
            const PDF_GLYPH& p = Glyphs[size_t(linePrev_)];
            const float gap =
                horizontal ? g.Origin.x - (p.Origin.x + p.Advance) : g.Origin.y - (p.Origin.y + p.Advance);
            if (gap >= kWordGapShare * p.SpaceWidth && g.Char != u' ' && !lineText_.endsWith(u' '))
                lineText_ += u' ';
        }
        line_.MaxSize = std::max(line_.MaxSize, static_cast<int32_t>(g.Size + 0.5f));
        lineText_ += QChar(g.Char);
        if (line_.GlyphTotal < kMaxLineGlyphs) {
            line_.GlyphIndexes.push_back(gi);
            ++line_.GlyphTotal;
        }
        linePrev_ = gi;
    };
    if (horizontal) {
        for (int32_t r = rect.r0; r <= rect.r1; ++r) {
            flushLine();
            if (rowGlyphs_[size_t(r)] == 0)
                continue;
            for (int32_t x = rect.x0; x <= rect.x1; ++x)
                take(x, r);
        }
    } else {
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            flushLine();
            if (columnGlyphs_[size_t(x)] == 0)
                continue;
            for (int32_t r = rect.r1; r >= rect.r0; --r)
                take(x, r);
        }
    }
    flushLine();
    return read;
}

void TPdfPageData::markLine(PDF_TEXT_LINE& line) {
    line.Masked = true;
    if (line.ParaIndex < 0 || line.ParaIndex >= paragraphs_.count())
        return;
    QString& text = paragraphs_.text(line.ParaIndex);
    if (HasLongWord(text))
        return;
    for (QChar& c : text)
        if (c != u' ')
            c = u'x';
}

void TPdfPageData::MaskStackedLines(int lineIndex) {
    if (lineIndex < 0 || size_t(lineIndex) >= Lines.size())
        return;
    PDF_TEXT_LINE& c = Lines[size_t(lineIndex)];
    PDF_TEXT_LINE* p = lineIndex > 0 ? &Lines[size_t(lineIndex) - 1] : nullptr;
    PDF_TEXT_LINE* n = size_t(lineIndex) + 1 < Lines.size() ? &Lines[size_t(lineIndex) + 1] : nullptr;
    if (p && p->LineGroup != c.LineGroup)
        p = nullptr;
    if (n && n->LineGroup != c.LineGroup)
        n = nullptr;
    if (p && p->Base - c.Base < c.MaxSize && p->MaxSize < c.MaxSize)
        markLine(*p);
    if (n && c.Base - n->Base < c.MaxSize && n->MaxSize < c.MaxSize)
        markLine(*n);
    if (p && n) {
        const int32_t d = p->Base - n->Base;
        if ((d < p->MaxSize && n->MaxSize < p->MaxSize && c.MaxSize < p->MaxSize) ||
            (d < n->MaxSize && p->MaxSize < n->MaxSize && c.MaxSize < n->MaxSize)) {
            markLine(c);
            markLine(*n);
        }
    }
}

QString TPdfPageData::RunText(const PDF_GLYPH* glyphs, int count) const {
    QString text;
    if (!glyphs || count <= 0)
        return text;
    text.reserve(count + count / 8);
    text += QChar(glyphs[0].Char);
    for (int i = 1; i < count; ++i) {
        const PDF_GLYPH& p = glyphs[i - 1];
        const PDF_GLYPH& g = glyphs[i];
        const double dx = double(g.Origin.x) - p.Origin.x, dy = double(g.Origin.y) - p.Origin.y;
        // Distance across the previous glyph's baseline.
        const double across = std::abs(double(p.Dir.x) * dy - double(p.Dir.y) * dx);
        if (across >= g.Size) {
            text += u'|';
        } else {
            const double gap = std::sqrt(dx * dx + dy * dy) - p.Advance;
            if (gap >= 0.5 * std::min(p.SpaceWidth, g.SpaceWidth))
                text += u' ';
        }
        text += QChar(g.Char);
    }
    return text;
}

} // namespace norvelk::pdf
