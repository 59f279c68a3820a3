// The page data while a page runs: geometry and text areas, the classification of each glyph as it
// is shown, and the drawing of painted paths into the page raster under the clip in force.
#include "pdf/layout/page_data.h"

#include "pdf/content/content_interpreter.h"
#include "records/limits.h"

#include <QPen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace norvelk::pdf {

namespace {

constexpr float kPointsPerMm = 72.0f / 25.4f;

// The nominal text areas, millimetres from the page's lower left corner: left, bottom, right edge,
// top edge. Postgraduate works (level 5) have a 25 mm left margin, the others 30 mm; landscape
// pages turn the areas of the usual A4 sheet.
constexpr int kPostgraduateLevel = 5;
constexpr float kAreaPostPortrait[4] = {25, 20, 200, 277};
constexpr float kAreaPostLandscape[4] = {20, 10, 277, 185};
constexpr float kAreaPortrait[4] = {30, 20, 200, 277};
constexpr float kAreaLandscape[4] = {20, 10, 277, 180};

// Pen width of every outline in the raster, pixels. Two pixels close the joints of ruled tables
// whose lines meet at a fraction of a point, which a one-pixel pen leaves open.
constexpr int kPenWidth = 2;
// How far drawing may reach past the points of a path, pixels: half the pen, its square caps and
// bevel joins stay within one pen width; four are room to spare.
constexpr int kInkMargin = 4 * kPenWidth;
// A filled and stroked path lighter than this gets a white brush, otherwise a black one.
constexpr double kLightFillLuminance = 100;
// A dark fill narrower or lower than this (points) is a rule and drawn solid black; a larger one
// becomes an outlined white box, so that the text on it still falls into a cell.
constexpr float kRuleThickness = 7;
// Colour distance (Euclidean, RGB 0..255) below which text is hard to read on its background, and
// below which it has the background's own colour.
constexpr double kLowContrastDistance = 100;
constexpr double kSameColourDistance = 20;

bool InBox(const float box[4], PDF_POINT p) {
    return p.x >= box[0] && p.x <= box[2] && p.y >= box[1] && p.y <= box[3];
}

// Side of a bucket of the background index, points: a line of body text is some 12 points high,
// a table cell or a shaded box a few lines, so a bucket meets a handful of shapes.
constexpr double kShadeBucket = 32;
// A shape covering more buckets than this (a quarter of an A4 page) is kept in the short list of
// large shapes that every glyph looks at, rather than entered in hundreds of buckets.
constexpr int kShadeLargeBuckets = 128;

int RoundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// The size of a huge page on x86-64 and arm64 kernels, the alignment large page buffers get.
constexpr size_t kHugePageBytes = size_t(2) << 20;

} // namespace

void* allocatePageBuffer(size_t bytes) {
    if (bytes < kPageBufferHugeBytes) {
        if (void* p = std::malloc(std::max<size_t>(bytes, 1)))
            return p;
        throw std::bad_alloc();
    }
    if (bytes > SIZE_MAX - kHugePageBytes)
        throw std::bad_alloc();
    const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* p = nullptr;
#if defined(__unix__)
    if (posix_memalign(&p, kHugePageBytes, rounded) != 0)
        p = nullptr;
#if defined(MADV_HUGEPAGE)
    // Only advice: where the kernel has no huge pages the buffer is faulted in as usual.
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
#else
    p = std::malloc(rounded);
#endif
    if (!p)
        throw std::bad_alloc();
    return p;
}

void freePageBuffer(void* buffer) noexcept {
    std::free(buffer);
}

TPdfPageData::TPdfPageData(DOC_PROPS& props, ParagraphList& paragraphs)
    : props_(props), paragraphs_(paragraphs) {}

TPdfPageData::~TPdfPageData() {
    endPainting();
}

void TPdfPageData::endPainting() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

void TPdfPageData::Reset() {
    endPainting();
    PageNo = 0;
    UserUnit = 1;
    Rotate = 0;
    std::fill(std::begin(MediaBox), std::end(MediaBox), 0.f);
    Width = Height = 0;
    ContentParts.clear();
    Tables.clear();
    Frames.clear();
    Lines.clear();
    Glyphs.clear();
    retireGrid();
    GridWidth = GridHeight = 0;
    std::fill(std::begin(DirCounts), std::end(DirCounts), 0);
    HeaderText.clear();
    HeaderWidth = 0;
    HeaderMinX = 100000;
    HeaderMaxX = 0;
    FooterText.clear();
    FooterWidth = 0;
    FooterMinX = 100000;
    FooterMaxX = 0;
    LeftOk = RightOk = false;
    ContentMinX = ContentMinY = 3e10f;
    ContentMaxX = ContentTop = -3e10f;
    NoFontBytes = 0;
    std::fill(std::begin(TextArea), std::end(TextArea), 0.f);
    std::fill(std::begin(OuterArea), std::end(OuterArea), 0.f);
    std::fill(std::begin(InnerArea), std::end(InnerArea), 0.f);
    Portrait = true;
    GlyphFlags.clear();
    RunGlyphs.clear();
    retireRaster();
    Gray.clear();
    std::fill(std::begin(RegionBox), std::end(RegionBox), 0.f);
    PaintedPaths.clear();
    clearImages(Images);
    Occupancy.clear();
    clipPaths_.clear();
    clipped_ = false;
    shadeSource_ = nullptr;
    shadeSeen_ = 0;
    clipPixels_ = QPainterPath();
    visited_.clear();
    groupGlyphBoxes_.clear();
    groupBoxesReady_ = false;
    lineOpen_ = false;
    lineText_.clear();
    linePrev_ = -1;
}

void TPdfPageData::SetupPage(int levelCode, const PDF_PAGE_SETUP& setup) {
    endPainting();
    LevelCode = levelCode;
    PageNo = setup.PageNumber;
    UserUnit = setup.Geometry.UserUnit;
    Rotate = setup.Geometry.Rotate;
    std::copy(std::begin(setup.Geometry.MediaBox), std::end(setup.Geometry.MediaBox), MediaBox);
    ContentParts = setup.ContentParts;
    Width = std::abs(MediaBox[2] - MediaBox[0]);
    Height = std::abs(MediaBox[3] - MediaBox[1]);
    Portrait = Width < Height;

    // The areas are measured from the media box's lower left corner, which is (0, 0) on nearly
    // every page; a box that starts elsewhere ([100 100 695 942]) keeps its text inside the areas.
    const float* mm = levelCode == kPostgraduateLevel ? (Portrait ? kAreaPostPortrait : kAreaPostLandscape)
                                                      : (Portrait ? kAreaPortrait : kAreaLandscape);
    const float origin[4] = {MediaBox[0], MediaBox[1], MediaBox[0], MediaBox[1]};
    for (int i = 0; i < 4; ++i) {
        TextArea[i] = origin[i] + mm[i] * kPointsPerMm;
        const float out = (i < 2 ? -1.f : 1.f) * kAreaTolerance;
        OuterArea[i] = TextArea[i] + out;
        InnerArea[i] = TextArea[i] - out;
    }

    // A hostile box can be as large as the clamp on coordinates allows; such a page gets no raster.
    const double w = std::floor(double(Width) + 0.5), h = std::floor(double(Height) + 0.5);
    retireGrid();
    retireRaster();
    GridWidth = GridHeight = 0;
    if (w >= 1 && h >= 1 && w * h <= double(kMaxGridPoints)) {
        GridWidth = static_cast<int32_t>(w);
        GridHeight = static_cast<int32_t>(h);
        // A raster kept from the last page is white but for the rows it was drawn on.
        int dirtyTop = 0, dirtyBottom = GridHeight - 1;
        if (spareRaster_.width() == GridWidth && spareRaster_.height() == GridHeight) {
            Raster = std::move(spareRaster_);
            dirtyTop = std::max(0, spareInkTop_);
            dirtyBottom = std::min(GridHeight - 1, spareInkBottom_);
        } else {
            const qsizetype bytesPerLine = qsizetype(GridWidth) * qsizetype(sizeof(QRgb));
            void* buffer = nullptr;
            try {
                buffer = allocatePageBuffer(size_t(bytesPerLine) * size_t(GridHeight));
            } catch (const std::bad_alloc&) {
                buffer = nullptr; // no raster, as for a page too large to have one
            }
            if (buffer)
                Raster = QImage(
                    static_cast<uchar*>(buffer), GridWidth, GridHeight, bytesPerLine, QImage::Format_RGB32,
                    [](void* p) { freePageBuffer(p); }, buffer);
        }
        spareRaster_ = QImage();
        spareInkTop_ = 0;
        spareInkBottom_ = -1;
        if (Raster.isNull()) {
            GridWidth = GridHeight = 0;
        } else {
            for (int y = dirtyTop; y <= dirtyBottom; ++y) {
                auto* line = reinterpret_cast<QRgb*>(Raster.scanLine(y));
                std::fill(line, line + GridWidth, QRgb(0xFFFFFFFFu));
            }
            const size_t cells = size_t(GridWidth) * size_t(GridHeight + 1);
            Grid = std::move(spareGrid_);
            spareGrid_.clear();
            if (Grid.size() != cells)
                Grid.assign(cells, -1);
            painter_ = std::make_unique<QPainter>(&Raster);
            painter_->setRenderHint(QPainter::Antialiasing, false);
        }
    }
    clipPaths_.clear();
    clipped_ = false;
    shadeSource_ = nullptr;
    shadeSeen_ = 0;
}

void TPdfPageData::ReadPage(TPdfContentReader& interpreter, TPdfDocument& doc, int levelCode,
                            const PDF_PAGE_SETUP& setup) {
    Reset();
    SetupPage(levelCode, setup);
    interpreter.setDevice(this);
    setInterpreter(&interpreter);
    interpreter.readPage(doc, setup);
    NoFontBytes = interpreter.noFontBytes();
    interpreter.takePage(Glyphs, PaintedPaths);
    FinishGraphics();
}

void TPdfPageData::AddContentPart(int32_t number, int32_t generation, int32_t length, int32_t offset) {
    ContentParts.push_back({number, generation, offset, length});
}

int TPdfPageData::PartAt(int32_t offset) const {
    for (size_t i = 0; i < ContentParts.size(); ++i) {
        const PDF_PAGE_OBJ& p = ContentParts[i];
        if (offset >= p.Offset && int64_t(offset) < int64_t(p.Offset) + p.Length)
            return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Glyphs.

void TPdfPageData::recordGlyph(PDF_GLYPH& glyph, int index) {
    const bool space = glyph.Char == u' ';
    const PDF_POINT o = glyph.Origin;

    // Zones. The first page is the title page, whose layout has rules of its own.
    if (PageNo > 1) {
        const PDF_POINT corner{o.x + 2 * (glyph.Center.x - o.x), o.y + 2 * (glyph.Center.y - o.y)};
        if (InBox(OuterArea, o) && InBox(OuterArea, corner)) {
            ContentMinY = std::min(ContentMinY, o.y);
            ContentTop = std::max(ContentTop, o.y + glyph.Size * glyph.AscentRatio);
        } else if (!space) {
            auto addToZone = [&](QString& text, int32_t& minX, int32_t& maxX, int32_t& width) {
                text += QChar(glyph.Char);
                const int32_t x = static_cast<int32_t>(o.x);
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                width = static_cast<int32_t>(double(maxX) - minX + glyph.Advance);
            };
            if (o.x < MediaBox[0] || o.y < MediaBox[1] || o.x > MediaBox[0] + Width ||
                o.y > MediaBox[1] + Height) {
                glyph.Flags |= kGlyphOffPage;
            } else if (o.y + glyph.Ascent < TextArea[1]) {
                glyph.Flags |= kGlyphFooterZone;
                addToZone(FooterText, FooterMinX, FooterMaxX, FooterWidth);
            } else if (o.y - glyph.Descent > TextArea[3]) {
                glyph.Flags |= kGlyphHeaderZone;
                addToZone(HeaderText, HeaderMinX, HeaderMaxX, HeaderWidth);
            } else {
                glyph.Flags |= kGlyphSideMargin;
            }
        }
    }
    // Background: the last painted shape under the glyph's centre. An image under it greys the text
    // colour as well, so that text printed on a photograph is compared in grey.
    const std::vector<TPdfPath>& paths = interpreter_ ? interpreter_->paintedPaths() : PaintedPaths;
    syncShades(paths);
    const PDF_POINT c = glyph.Center;
    int32_t last = -1;
    if (shadeColumns_ > 0) {
        const int col = shadeColumn(c.x);
        const int row = shadeRow(c.y);
        const std::vector<int32_t>& bucket = shadeBuckets_[size_t(row) * shadeColumns_ + col];
        for (size_t k = bucket.size(); k-- > 0;)
            if (InBox(paths[size_t(bucket[k])].Box, c)) {
                last = bucket[k];
                break;
            }
    }
    for (size_t k = shadeLarge_.size(); k-- > 0 && shadeLarge_[k] > last;)
        if (InBox(paths[size_t(shadeLarge_[k])].Box, c)) {
            last = shadeLarge_[k];
            break;
        }
    PDF_COLOR background{255, 255, 255, 255};
    PDF_COLOR text = glyph.Color;
    if (last >= 0) {
        const TPdfPath& p = paths[size_t(last)];
        if (p.ImageIndex >= 0) {
            const uint8_t v = imagePixel(p.ImageIndex, c);
            background = {v, v, v, 255};
        } else {
            background = p.FillColor;
        }
    }
    for (int32_t i : shadeImages_)
        if (InBox(paths[size_t(i)].Box, c)) {
            const uint8_t grey = static_cast<uint8_t>(std::min(255, RoundHalfUp(ColorLuminance(text))));
            text = {grey, grey, grey, text.A};
            break;
        }
    if (!space) {
        if (text.R > limits::blackLimit || text.G > limits::blackLimit || text.B > limits::blackLimit)
            glyph.Flags |= kGlyphColoured;
        if (background.R < limits::whiteLimit || background.G < limits::whiteLimit ||
            background.B < limits::whiteLimit)
            glyph.Flags |= kGlyphShaded;
        const double dr = double(text.R) - background.R, dg = double(text.G) - background.G,
                     db = double(text.B) - background.B;
        const double distance = std::sqrt(dr * dr + dg * dg + db * db);
        if (distance < kLowContrastDistance)
            glyph.Flags |= distance > kSameColourDistance ? kGlyphLowContrast : kGlyphSameColour;
    }

    // Grid: one glyph per point cell, rows from the top.
    const uint32_t unread =
        uint32_t(kGlyphInvisible) | kGlyphOutsideClip | kGlyphHeaderZone | kGlyphFooterZone;
    if (!Grid.empty() && !(glyph.Flags & unread)) {
        const int x = RoundHalfUp(double(o.x) - MediaBox[0]);
        const int y = RoundHalfUp(double(o.y) - MediaBox[1]);
        if (x >= 0 && x < GridWidth && y >= 0 && y <= GridHeight) {
            const size_t cell = size_t(GridHeight - y) * size_t(GridWidth) + size_t(x);
            if (Grid[cell] < 0)
                gridTouched_.push_back(cell);
            Grid[cell] = index;
            if (glyph.Dir.x > 0.9f)
                ++DirCounts[0];
            else if (glyph.Dir.x < -0.9f)
                ++DirCounts[1];
            else if (glyph.Dir.y > 0.9f)
                ++DirCounts[2];
            else if (glyph.Dir.y < -0.9f)
                ++DirCounts[3];
        }
    }
}

int TPdfPageData::shadeColumn(float x) const {
    return std::clamp(static_cast<int>(std::floor((double(x) - MediaBox[0]) / kShadeBucket)), 0,
                      shadeColumns_ - 1);
}

int TPdfPageData::shadeRow(float y) const {
    return std::clamp(static_cast<int>(std::floor((double(y) - MediaBox[1]) / kShadeBucket)), 0,
                      shadeRows_ - 1);
}

void TPdfPageData::syncShades(const std::vector<TPdfPath>& paths) {
    if (&paths != shadeSource_ || paths.size() < shadeSeen_) {
        shadeSource_ = &paths;
        shadeSeen_ = 0;
        shadeColumns_ = std::max(1, static_cast<int>(std::ceil(double(Width) / kShadeBucket)));
        shadeRows_ = std::max(1, static_cast<int>(std::ceil(double(Height) / kShadeBucket)));
        shadeBuckets_.resize(size_t(shadeColumns_) * size_t(shadeRows_));
        for (auto& b : shadeBuckets_)
            b.clear();
        shadeLarge_.clear();
        shadeImages_.clear();
    }
    for (; shadeSeen_ < paths.size(); ++shadeSeen_) {
        const TPdfPath& p = paths[shadeSeen_];
        if ((p.Flags & (kPathClip | kPathFormStart | kPathFormEnd)) || !(p.Flags & kPathFilled))
            continue;
        const int32_t index = static_cast<int32_t>(shadeSeen_);
        if (p.ImageIndex >= 0)
            shadeImages_.push_back(index);
        const int c0 = shadeColumn(p.Box[0]), c1 = shadeColumn(p.Box[2]);
        const int r0 = shadeRow(p.Box[1]), r1 = shadeRow(p.Box[3]);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kShadeLargeBuckets) {
            shadeLarge_.push_back(index);
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int col = c0; col <= c1; ++col)
                shadeBuckets_[size_t(r) * shadeColumns_ + col].push_back(index);
    }
}

void TPdfPageData::RecordGlyph(PDF_GLYPH glyph) {
    recordGlyph(glyph, static_cast<int>(Glyphs.size()));
    Glyphs.push_back(glyph);
}

// ---------------------------------------------------------------------------------------------
// Paths, clips and images.

void TPdfPageData::drawPath(const TPdfPath& path) {
    drawIntoRaster(path);
}

void TPdfPageData::RecordPath(const TPdfPath& path) {
    PaintedPaths.push_back(path);
    if (!(path.Flags & (kPathClip | kPathFormStart | kPathFormEnd)) && path.ImageIndex < 0)
        drawIntoRaster(path);
}

void TPdfPageData::drawIntoRaster(const TPdfPath& path) {
    if (!painter_)
        return;
    const bool filled = path.Flags & kPathFilled, stroked = path.Flags & kPathStroked;
    const int n = path.pointCount();
    if ((!filled && !stroked) || n == 0 || (filled && !stroked && n <= 3))
        return;
    const QPen blackPen(Qt::black, kPenWidth);
    const double luminance = ColorLuminance(path.FillColor);
    if (filled && stroked) {
        painter_->setPen(blackPen);
        painter_->setBrush(luminance > kLightFillLuminance ? Qt::white : Qt::black);
    } else if (stroked) {
        painter_->setPen(blackPen);
        painter_->setBrush(Qt::NoBrush);
    } else if (luminance > kWhiteFillLuminance) {
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(Qt::white);
    } else if (path.Box[2] - path.Box[0] < kRuleThickness || path.Box[3] - path.Box[1] < kRuleThickness) {
        painter_->setPen(blackPen);
        painter_->setBrush(Qt::black);
    } else {
        painter_->setPen(blackPen);
        painter_->setBrush(Qt::white);
    }
    const Qt::FillRule rule = (path.Flags & kPathEvenOdd) ? Qt::OddEvenFill : Qt::WindingFill;
    const bool polygons = filled && n > 3;
    for (int s = 0; s < path.subpathCount(); ++s) {
        const int32_t b = path.subpathBegin(s);
        // A filled subpath ends on its closing point, which the polygon repeats by itself.
        const int32_t e = polygons ? path.subpathEnd(s) - 1 : path.subpathEnd(s);
        if (e <= b)
            continue;
        points_.clear();
        int top = INT_MAX, bottom = INT_MIN;
        for (int32_t k = b; k < e; ++k) {
            const PDF_POINT& p = path.Points[k];
            points_.emplace_back(RoundHalfUp(double(p.x) - MediaBox[0]),
                                 RoundHalfUp(double(Height) - (double(p.y) - MediaBox[1])));
            top = std::min(top, points_.back().y());
            bottom = std::max(bottom, points_.back().y());
        }
        markInk(top, bottom);
        if (polygons)
            painter_->drawPolygon(points_.data(), static_cast<int>(points_.size()), rule);
        else if (points_.size() == 1)
            painter_->drawPoint(points_[0]);
        else
            painter_->drawPolyline(points_.data(), static_cast<int>(points_.size()));
    }
}

void TPdfPageData::markInk(int top, int bottom) {
    // Far-off points are clamped to the raster's rows before the margin is added.
    top = std::clamp(top, -kInkMargin, GridHeight + kInkMargin) - kInkMargin;
    bottom = std::clamp(bottom, -kInkMargin, GridHeight + kInkMargin) + kInkMargin;
    inkTop_ = inkTop_ > inkBottom_ ? top : std::min(inkTop_, top);
    inkBottom_ = std::max(inkBottom_, bottom);
}

void TPdfPageData::retireRaster() {
    if (!Raster.isNull()) {
        spareRaster_ = std::move(Raster);
        spareInkTop_ = inkTop_;
        spareInkBottom_ = inkBottom_;
    }
    Raster = QImage();
    inkTop_ = 0;
    inkBottom_ = -1;
}

void TPdfPageData::retireGrid() {
    if (!Grid.empty()) {
        for (size_t cell : gridTouched_)
            Grid[cell] = -1;
        spareGrid_ = std::move(Grid);
    }
    Grid.clear();
    gridTouched_.clear();
}

void TPdfPageData::clipChanged(const QList<TPdfPath>& clipPaths) {
    // "Q" restores a saved list that shares its data with the one applied before: nothing to do.
    if (clipPaths.constData() == clipPaths_.constData() && clipPaths.size() == clipPaths_.size())
        return;
    clipPaths_ = clipPaths;
    QPainterPath joined;
    bool any = false;
    for (const TPdfPath& c : clipPaths) {
        if (c.pointCount() <= 3)
            continue;
        QPainterPath shape;
        shape.setFillRule((c.Flags & kPathEvenOdd) ? Qt::OddEvenFill : Qt::WindingFill);
        for (int s = 0; s < c.subpathCount(); ++s) {
            const int32_t b = c.subpathBegin(s), e = c.subpathEnd(s);
            for (int32_t k = b; k < e; ++k) {
                const QPointF q(RoundHalfUp(double(c.Points[k].x) - MediaBox[0]),
                                RoundHalfUp(double(Height) - (double(c.Points[k].y) - MediaBox[1])));
                if (k == b)
                    shape.moveTo(q);
                else
                    shape.lineTo(q);
            }
            shape.closeSubpath();
        }
        joined = any ? joined.intersected(shape) : shape;
        any = true;
    }
    const QRectF bounds = joined.boundingRect();
    clipped_ = any && !joined.isEmpty() && bounds.width() > 0 && bounds.height() > 0;
    clipPixels_ = clipped_ ? joined : QPainterPath();
    if (painter_) {
        if (clipped_)
            painter_->setClipPath(clipPixels_);
        else
            painter_->setClipping(false);
    }
}

int TPdfPageData::drawImage(TPdfXObjectImage& image, const PDF_MATRIX& ctm, PDF_COLOR fillColor) {
    const uint32_t pageIndex = PageNo > 0 ? uint32_t(PageNo - 1) : 0;
    return recordImage(image, ctm, fillColor, pageIndex, Images, props_);
}

uint8_t TPdfPageData::imagePixel(int imageIndex, PDF_POINT pagePoint) const {
    if (imageIndex < 0 || size_t(imageIndex) >= Images.size())
        return 255;
    const PDF_IMAGE_DATA& im = Images[size_t(imageIndex)];
    if (!im.hasPixels() || im.pixelWidth <= 0 || im.pixelHeight <= 0 || !(im.boxWidth > 0) ||
        !(im.boxHeight > 0))
        return 255;
    const double col = std::floor((double(pagePoint.x) - im.boxLeft) / im.boxWidth * im.pixelWidth);
    const double row =
        std::floor((double(im.boxBottom) + im.boxHeight - pagePoint.y) / im.boxHeight * im.pixelHeight);
    if (!(col >= 0 && col < im.pixelWidth && row >= 0 && row < im.pixelHeight))
        return 255;
    return im.pixelAt(static_cast<int32_t>(col), static_cast<int32_t>(row));
}

bool TPdfPageData::imagePainted(int imageIndex, PDF_POINT pagePoint) const {
    return imagePixel(imageIndex, pagePoint) != 255;
}

void TPdfPageData::takeContent(std::vector<PDF_GLYPH>&& glyphs, std::vector<TPdfPath>&& paintedPaths,
                               int64_t noFontBytes) {
    Glyphs = std::move(glyphs);
    PaintedPaths = std::move(paintedPaths);
    NoFontBytes = noFontBytes;
}

} // namespace norvelk::pdf
