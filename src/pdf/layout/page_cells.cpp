// The cell search on the page raster: the white regions enclosed by drawn lines and shapes are the
// cells of ruled tables and framed areas; cells that touch one another form a group; a group on a
// shaded shape or with few cells is a framed area, the others are tables. Glyphs then learn the
// cell they lie in.
//
// Everything here is linear in the raster's pixels or near-linear in the cells: the white regions
// are found as runs of white joined row to row (no recursion, no work list per pixel), and contact
// points and glyphs find their neighbours through bucket
// grids instead of testing every pair. A page of vector art (a chart, text set as outlines) has
// thousands of tiny regions, and a pairwise search would take seconds on it.
#include "pdf/layout/page_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace norvelk::pdf {

namespace {

// A white region whose box is smaller than the page's by more than this (points) in width or in
// height is a cell; the white page around everything is not, even with a 2-pixel border drawn
// round the raster and a stroke or two touching the edges.
constexpr float kPageRegionMargin = 10;
// Cells narrower or lower than this (points) are rules' gaps or specks: they touch others through
// the middles of their short sides, are never stored, and never make a frame score.
constexpr float kThinCell = 7;
// Contact points closer than this (points) join two cells: two cells either side of a ruled line
// drawn 2 pixels wide have corners 2 to 4 points apart, while the cells of two tables one blank
// line apart stay more than 7 points from one another.
constexpr float kContactReach = 7;
// What a stored cell is grown by on every side (points), so that a glyph whose centre lies on the
// cell's own border line still belongs to it.
constexpr float kCellGrowth = 2;
// Passes of the enclosing-frame search: a border round a frame round a frame round boxes is three;
// each pass takes at least one path, and twenty bound the work on a page of nested clips.
constexpr int kMaxEnclosingPasses = 20;
// Side of a bucket of the contact-point grid, points: at least kContactReach, so a point's
// neighbours lie in its own bucket or the eight around it.
constexpr float kContactBucket = 8;
// Side of a bucket of the cell index the glyphs look themselves up in, points.
constexpr float kCellBucket = 32;

// The first byte from `p` on that is not `v`, or `end`. Eight bytes are compared at a time: a page
// raster is white paper for most of every row, and the runs of white are what the cell search
// walks along.
const uint8_t* firstNot(const uint8_t* p, const uint8_t* end, uint8_t v) {
    const uint64_t word = 0x0101010101010101ull * v;
    while (end - p >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (chunk != word)
            break;
        p += 8;
    }
    while (p < end && *p == v)
        ++p;
    return p;
}

// The first byte from `p` on that is `v`, or `end`.
const uint8_t* firstOf(const uint8_t* p, const uint8_t* end, uint8_t v) {
    const void* hit = p < end ? std::memchr(p, v, size_t(end - p)) : nullptr;
    return hit ? static_cast<const uint8_t*>(hit) : end;
}

bool Thin(const PDF_RECT& r) {
    return r.Right - r.Left < kThinCell || r.Top - r.Bottom < kThinCell;
}

bool Holds(const float box[4], const PDF_RECT& r) {
    return r.Left >= box[0] && r.Right <= box[2] && r.Bottom >= box[1] && r.Top <= box[3];
}

bool Contains(const PDF_RECT& r, PDF_POINT p) {
    return p.x >= r.Left && p.x <= r.Right && p.y >= r.Bottom && p.y <= r.Top;
}

// A grid of buckets over the page holding item numbers, built in two counting passes (CSR).
class BucketGrid {
  public:
    BucketGrid(float left, float bottom, float width, float height, float side)
        : left_(left), bottom_(bottom), side_(side),
          columns_(std::max(1, static_cast<int>(std::ceil(width / side)) + 1)),
          rows_(std::max(1, static_cast<int>(std::ceil(height / side)) + 1)),
          starts_(size_t(columns_) * size_t(rows_) + 1, 0) {}

    int column(float x) const {
        return std::clamp(static_cast<int>(std::floor((x - left_) / side_)), 0, columns_ - 1);
    }
    int row(float y) const {
        return std::clamp(static_cast<int>(std::floor((y - bottom_) / side_)), 0, rows_ - 1);
    }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Counting pass: one call per (bucket, item); then place() in the same order fills.
    void count(int c, int r) { ++starts_[size_t(r) * columns_ + c + 1]; }
    void layOut() {
        for (size_t i = 1; i < starts_.size(); ++i)
            starts_[i] += starts_[i - 1];
        items_.assign(starts_.back(), 0);
        fill_.assign(starts_.begin(), starts_.end() - 1);
    }
    void place(int c, int r, int item) { items_[fill_[size_t(r) * columns_ + c]++] = item; }

    const int* begin(int c, int r) const { return items_.data() + starts_[size_t(r) * columns_ + c]; }
    const int* end(int c, int r) const { return items_.data() + starts_[size_t(r) * columns_ + c + 1]; }

  private:
    float left_, bottom_, side_;
    int columns_, rows_;
    std::vector<int> starts_;
    std::vector<int> fill_;
    std::vector<int> items_;
};

} // namespace

void TPdfPageData::FinishGraphics() {
    endPainting();
    Tables.clear();
    Frames.clear();
    // The walks' view of the groups is made anew from the membership below.
    groupGlyphBoxes_.clear();
    groupBoxesReady_ = false;
    std::vector<PDF_RECT> cells;
    findCells(cells);
    groupCells(cells);
    encloseFrames();
    assignMembership();
}

void TPdfPageData::findCells(std::vector<PDF_RECT>& cells) {
    const int w = GridWidth, h = GridHeight;
    Gray.clear();
    if (w <= 0 || h <= 0 || Raster.isNull())
        return;
    Gray.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(Raster.constScanLine(y));
        uint8_t* out = Gray.data() + size_t(y) * w;
        // Text is not drawn, so most rows of a page are white paper from edge to edge; rows no
        // drawing reached are known to be.
        const auto* bytes = reinterpret_cast<const uint8_t*>(line);
        if (y < inkTop_ || y > inkBottom_ ||
            firstNot(bytes, bytes + size_t(w) * sizeof(QRgb), 0xFF) == bytes + size_t(w) * sizeof(QRgb)) {
            std::fill(out, out + w, uint8_t(255));
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // Only black and white are ever drawn; the formula serves any other colour.
            const QRgb c = line[x];
            out[x] = c == 0xFFFFFFFFu ? uint8_t(255)
                     : c == 0xFF000000u
                         ? uint8_t(0)
                         : static_cast<uint8_t>((299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000);
        }
    }
    // A black border round the raster closes the cells that a page-wide frame leaves open at the
    // paper's edge.
    constexpr int kBorder = 2;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = Gray.data() + size_t(y) * w;
        if (y < kBorder || y >= h - kBorder) {
            std::fill(row, row + w, uint8_t(0));
        } else {
            std::fill(row, row + std::min(w, kBorder), uint8_t(0));
            std::fill(row + std::max(0, w - kBorder), row + w, uint8_t(0));
        }
    }

    // The white regions (4-connected pixels of 255) as runs of white along the rows, joined where
    // runs of neighbouring rows overlap. A page is mostly white paper, a few runs a row, so this
    // costs one pass over the pixels and a little per run, where filling pixel by pixel visited
    // every white pixel with its four neighbours.
    static constexpr uint8_t kWhite = 255;
    struct Run {
        int32_t y, x0, x1; // inclusive
        int32_t parent;
    };
    std::vector<Run> runs;
    auto root = [&](int32_t i) {
        while (runs[size_t(i)].parent != i) {
            runs[size_t(i)].parent = runs[size_t(runs[size_t(i)].parent)].parent;
            i = runs[size_t(i)].parent;
        }
        return i;
    };
    size_t previousBegin = 0, previousEnd = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = Gray.data() + size_t(y) * w;
        const size_t begin = runs.size();
        for (int x = 0; x < w;) {
            const uint8_t* white = firstOf(row + x, row + w, kWhite);
            if (white == row + w)
                break;
            const int x0 = static_cast<int>(white - row);
            x = static_cast<int>(firstNot(white, row + w, kWhite) - row);
            const int32_t self = static_cast<int32_t>(runs.size());
            runs.push_back({y, x0, x - 1, self});
        }
        const size_t end = runs.size();
        // Two pointers over the runs of this row and the row above, both in x order.
        size_t a = previousBegin;
        for (size_t b = begin; b < end && a < previousEnd;) {
            const Run& above = runs[a];
            const Run& here = runs[b];
            if (above.x1 < here.x0) {
                ++a;
            } else if (here.x1 < above.x0) {
                ++b;
            } else {
                const int32_t ra = root(static_cast<int32_t>(a)), rb = root(static_cast<int32_t>(b));
                if (ra != rb)
                    runs[size_t(std::max(ra, rb))].parent = std::min(ra, rb);
                if (above.x1 < here.x1)
                    ++a;
                else
                    ++b;
            }
        }
        previousBegin = begin;
        previousEnd = end;
    }

    // Boxes per region, in the order of each region's first pixel (row by row, left to right),
    // which is the order a scan starting a fill at each still-white pixel finds them in. A
    // region's root is its first run, since runs join under the lower index.
    std::vector<int32_t> index(runs.size(), -1);
    std::vector<std::array<int32_t, 4>> boxes; // min x, min y, max x, max y
    for (size_t i = 0; i < runs.size(); ++i) {
        const int32_t r = root(static_cast<int32_t>(i));
        int32_t& k = index[size_t(r)];
        const Run& run = runs[i];
        if (k < 0) {
            k = static_cast<int32_t>(boxes.size());
            boxes.push_back({run.x0, run.y, run.x1, run.y});
        } else {
            auto& b = boxes[size_t(k)];
            b[0] = std::min(b[0], run.x0);
            b[2] = std::max(b[2], run.x1);
            b[3] = std::max(b[3], run.y);
        }
    }
    for (const auto& b : boxes) {
        RegionBox[0] = MediaBox[0] + float(b[0]);
        RegionBox[1] = MediaBox[1] + float(h - b[3]);
        RegionBox[2] = MediaBox[0] + float(b[2]);
        RegionBox[3] = MediaBox[1] + float(h - b[1]);
        if (Width - (RegionBox[2] - RegionBox[0]) > kPageRegionMargin ||
            Height - (RegionBox[3] - RegionBox[1]) > kPageRegionMargin)
            cells.push_back({RegionBox[0], RegionBox[1], RegionBox[2], RegionBox[3]});
    }
}

void TPdfPageData::groupCells(const std::vector<PDF_RECT>& cells) {
    if (cells.empty())
        return;
    // Contact points: the middles of the short sides of a thin cell (a gap along a rule), the four
    // corners of any other.
    std::vector<PDF_POINT> points;
    std::vector<int> pointStart(cells.size() + 1);
    points.reserve(cells.size() * 4);
    for (size_t i = 0; i < cells.size(); ++i) {
        pointStart[i] = static_cast<int>(points.size());
        const PDF_RECT& r = cells[i];
        const float cx = (r.Left + r.Right) / 2, cy = (r.Bottom + r.Top) / 2;
        if (Thin(r)) {
            if (r.Right - r.Left < r.Top - r.Bottom) {
                points.push_back({cx, r.Bottom});
                points.push_back({cx, r.Top});
            } else {
                points.push_back({r.Left, cy});
                points.push_back({r.Right, cy});
            }
        } else {
            points.push_back({r.Left, r.Bottom});
            points.push_back({r.Right, r.Bottom});
            points.push_back({r.Right, r.Top});
            points.push_back({r.Left, r.Top});
        }
    }
    pointStart[cells.size()] = static_cast<int>(points.size());
    std::vector<int> cellOf(points.size());
    for (size_t i = 0; i < cells.size(); ++i)
        for (int k = pointStart[i]; k < pointStart[i + 1]; ++k)
            cellOf[size_t(k)] = static_cast<int>(i);

    BucketGrid grid(MediaBox[0], MediaBox[1], Width, Height, kContactBucket);
    for (const PDF_POINT& p : points)
        grid.count(grid.column(p.x), grid.row(p.y));
    grid.layOut();
    for (size_t k = 0; k < points.size(); ++k)
        grid.place(grid.column(points[k].x), grid.row(points[k].y), static_cast<int>(k));

    // Shaded-shape candidates for telling tables from frames: filled paths that are not white
    // (a white page or cell background is no shade) and images.
    std::vector<int> shades;
    for (size_t i = 0; i < PaintedPaths.size(); ++i) {
        const TPdfPath& p = PaintedPaths[i];
        if (!(p.Flags & kPathFilled) || (p.Flags & (kPathClip | kPathFormStart | kPathFormEnd)))
            continue;
        if (p.ImageIndex < 0 && ColorLuminance(p.FillColor) > kWhiteFillLuminance)
            continue;
        shades.push_back(static_cast<int>(i));
    }

    std::vector<uint8_t> used(cells.size(), 0);
    std::vector<int> members;
    const float reach2 = kContactReach * kContactReach;
    for (size_t first = 0; first < cells.size(); ++first) {
        if (used[first])
            continue;
        members.clear();
        members.push_back(static_cast<int>(first));
        used[first] = 1;
        for (size_t m = 0; m < members.size(); ++m) {
            const int c = members[m];
            for (int k = pointStart[size_t(c)]; k < pointStart[size_t(c) + 1]; ++k) {
                const PDF_POINT p = points[size_t(k)];
                const int bc = grid.column(p.x), br = grid.row(p.y);
                for (int r = std::max(0, br - 1); r <= std::min(grid.rows() - 1, br + 1); ++r) {
                    for (int col = std::max(0, bc - 1); col <= std::min(grid.columns() - 1, bc + 1); ++col) {
                        for (const int* q = grid.begin(col, r); q != grid.end(col, r); ++q) {
                            const int d = cellOf[size_t(*q)];
                            if (used[size_t(d)])
                                continue;
                            const float dx = points[size_t(*q)].x - p.x, dy = points[size_t(*q)].y - p.y;
                            if (dx * dx + dy * dy <= reach2) {
                                used[size_t(d)] = 1;
                                members.push_back(d);
                            }
                        }
                    }
                }
            }
        }
        float box[4] = {cells[first].Left, cells[first].Bottom, cells[first].Right, cells[first].Top};
        for (int c : members) {
            box[0] = std::min(box[0], cells[size_t(c)].Left);
            box[1] = std::min(box[1], cells[size_t(c)].Bottom);
            box[2] = std::max(box[2], cells[size_t(c)].Right);
            box[3] = std::max(box[3], cells[size_t(c)].Top);
        }
        // Cells inside a group's box that touch none of its cells (a box drawn inside a table cell,
        // the boxes of a framed scheme) belong to it as well; such a group is a framed area.
        bool grew = false;
        if (members.size() > 1) {
            const float g[4] = {box[0] - kContactReach, box[1] - kContactReach, box[2] + kContactReach,
                                box[3] + kContactReach};
            const int c0 = grid.column(g[0]), c1 = grid.column(g[2]), r0 = grid.row(g[1]),
                      r1 = grid.row(g[3]);
            for (int r = r0; r <= r1; ++r) {
                for (int col = c0; col <= c1; ++col) {
                    for (const int* q = grid.begin(col, r); q != grid.end(col, r); ++q) {
                        const int d = cellOf[size_t(*q)];
                        if (used[size_t(d)])
                            continue;
                        bool inside = true;
                        for (int k = pointStart[size_t(d)]; k < pointStart[size_t(d) + 1] && inside; ++k)
                            inside = points[size_t(k)].x >= g[0] && points[size_t(k)].x <= g[2] &&
                                     points[size_t(k)].y >= g[1] && points[size_t(k)].y <= g[3];
                        if (inside) {
                            used[size_t(d)] = 1;
                            members.push_back(d);
                            grew = true;
                        }
                    }
                }
            }
        }
        std::sort(members.begin(), members.end());

        if (Frames.size() + Tables.size() >= size_t(kMaxGroups))
            continue;
        std::vector<PDF_RECT> stored;
        for (int c : members) {
            const PDF_RECT& r = cells[size_t(c)];
            if (r.Right - r.Left <= kThinCell && r.Top - r.Bottom <= kThinCell)
                continue;
            if (stored.size() >= size_t(kMaxGroupCells))
                break;
            stored.push_back(
                {r.Left - kCellGrowth, r.Bottom - kCellGrowth, r.Right + kCellGrowth, r.Top + kCellGrowth});
        }
        if (stored.empty())
            continue;
        bool frame = grew || members.size() < 4;
        if (!frame) {
            for (int s : shades) {
                const TPdfPath& p = PaintedPaths[size_t(s)];
                if (p.Box[2] < box[0] || p.Box[0] > box[2] || p.Box[3] < box[1] || p.Box[1] > box[3])
                    continue;
                // The shape must hold a cell and cover it: the borders of a whole table written as
                // one filled path of thin rectangles have the table's box but shade nothing.
                std::unique_ptr<QPainterPath> shape;
                for (int c : members) {
                    const PDF_RECT& r = cells[size_t(c)];
                    if ((r.Right - r.Left <= kThinCell && r.Top - r.Bottom <= kThinCell) || !Holds(p.Box, r))
                        continue;
                    if (p.ImageIndex >= 0) {
                        frame = true;
                        break;
                    }
                    if (!shape)
                        shape = std::make_unique<QPainterPath>(p.toPainterPath());
                    if (shape->contains(QPointF((r.Left + r.Right) / 2, (r.Bottom + r.Top) / 2))) {
                        frame = true;
                        break;
                    }
                }
                if (frame)
                    break;
            }
        }
        (frame ? Frames : Tables).push_back(std::move(stored));
    }
}

void TPdfPageData::encloseFrames() {
    if (Frames.empty())
        return;
    std::vector<uint8_t> taken(PaintedPaths.size(), 0);
    bool tookBefore = true;
    for (int pass = 0; pass < kMaxEnclosingPasses && tookBefore; ++pass) {
        tookBefore = false;
        int best = 0;
        int newGroup = -1;
        // A path's box must be at least as large as the smallest scoring cell to hold one.
        float minW = 3e30f, minH = 3e30f;
        for (const auto& group : Frames)
            for (const PDF_RECT& r : group)
                if (!Thin(r)) {
                    minW = std::min(minW, r.Right - r.Left);
                    minH = std::min(minH, r.Top - r.Bottom);
                }
        for (size_t i = 0; i < PaintedPaths.size(); ++i) {
            if (taken[i])
                continue;
            const float* b = PaintedPaths[i].Box;
            if (b[2] - b[0] < minW || b[3] - b[1] < minH)
                continue;
            int score = 0;
            for (const auto& group : Frames)
                for (const PDF_RECT& r : group)
                    if (!Thin(r) && Holds(b, r))
                        ++score;
            if (score <= best)
                continue;
            taken[i] = 1;
            tookBefore = true;
            best = score;
            const PDF_RECT cell{b[0] - kCellGrowth, b[1] - kCellGrowth, b[2] + kCellGrowth,
                                b[3] + kCellGrowth};
            if (newGroup < 0) {
                if (Frames.size() + Tables.size() >= size_t(kMaxGroups))
                    return;
                newGroup = static_cast<int>(Frames.size());
                Frames.push_back({cell});
            } else {
                Frames[size_t(newGroup)][0] = cell;
            }
        }
    }
}

const PDF_RECT* TPdfPageData::groupCell(int32_t group) const {
    if (group < 0)
        return nullptr;
    const size_t index = size_t(group) >> 16, cell = size_t(group) & 0xFFFF;
    const std::vector<PDF_RECT>* list = nullptr;
    if (index < Frames.size())
        list = &Frames[index];
    else if (index - Frames.size() < Tables.size())
        list = &Tables[index - Frames.size()];
    return list && cell < list->size() ? &(*list)[cell] : nullptr;
}

void TPdfPageData::assignMembership() {
    if (!Frames.empty() || !Tables.empty()) {
        BucketGrid index(MediaBox[0], MediaBox[1], Width, Height, kCellBucket);
        // Entries are (group number); frames come first and in order, so the first cell in a
        // bucket that holds the glyph is the one the membership rule names.
        std::vector<int32_t> groups;
        std::vector<const PDF_RECT*> rects;
        auto each = [&](auto&& visit) {
            for (size_t f = 0; f < Frames.size(); ++f)
                for (size_t c = 0; c < Frames[f].size(); ++c)
                    visit(static_cast<int32_t>((f << 16) + c), Frames[f][c]);
            for (size_t t = 0; t < Tables.size(); ++t)
                for (size_t c = 0; c < Tables[t].size(); ++c)
                    visit(static_cast<int32_t>(((Frames.size() + t) << 16) + c), Tables[t][c]);
        };
        each([&](int32_t g, const PDF_RECT& r) {
            for (int row = index.row(r.Bottom); row <= index.row(r.Top); ++row)
                for (int col = index.column(r.Left); col <= index.column(r.Right); ++col)
                    index.count(col, row);
        });
        index.layOut();
        each([&](int32_t g, const PDF_RECT& r) {
            const int item = static_cast<int>(groups.size());
            groups.push_back(g);
            rects.push_back(&r);
            for (int row = index.row(r.Bottom); row <= index.row(r.Top); ++row)
                for (int col = index.column(r.Left); col <= index.column(r.Right); ++col)
                    index.place(col, row, item);
        });
        const uint32_t firstTable = static_cast<uint32_t>(Frames.size());
        for (PDF_GLYPH& g : Glyphs) {
            const PDF_POINT c = g.Center;
            const int col = index.column(c.x), row = index.row(c.y);
            for (const int* q = index.begin(col, row); q != index.end(col, row); ++q) {
                if (!Contains(*rects[size_t(*q)], c))
                    continue;
                g.Group = groups[size_t(*q)];
                g.Flags |= (uint32_t(g.Group) >> 16) < firstTable ? kGlyphFramed : kGlyphInTable;
                break;
            }
        }
    }
    GlyphFlags.resize(Glyphs.size());
    for (size_t i = 0; i < Glyphs.size(); ++i)
        GlyphFlags[i] = Glyphs[i].Flags;
}

} // namespace norvelk::pdf
