// What one page yields: its geometry and text areas, the glyphs classified by zone and colour, the
// painted paths, a black-and-white raster of the page's lines and shapes (from which ruled tables
// and framed areas are found), and the text lines in reading order.
//
// The page data is the content interpreter's device while a page runs: it classifies each glyph as
// it is shown (the background under it depends on what was painted before), draws each painted
// path into the raster under the clip in force and keeps the page's images. After the content the
// page reader hands it the interpreter's glyphs and paths (the interpreter's takePage, or
// takeContent), and FinishGraphics and BuildLines work on them. ReadPage runs that sequence for
// one page: Reset, SetupPage, the interpreter with this as its device and setInterpreter, takePage,
// FinishGraphics. Every text line's text is appended to the document's paragraph list, with the
// line's table kind (kParaFramed, kParaInTable) as the entry's flags.
//
// Group numbers: a glyph in cell c of frame f has Group f × 65536 + c; in cell c of table t,
// (Frames.size() + t) × 65536 + c. Tables are numbered after the frames so that a table's cell
// never shares a number with a frame's (the walk would skip it as already read).
#pragma once

#include "pdf/content/content_device.h"
#include "pdf/content/graph_state.h"
#include "pdf/content/image.h"
#include "pdf/syntax/page_reader.h"
#include "records/doc_props.h"
#include "records/paragraph_list.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace norvelk::pdf {

class TPdfContentReader;
class TPdfDocument;

// Memory for a page's large buffers, the glyph grid and the raster: two megabytes each for an A4
// page, thirty-two for an A0 sheet. Blocks of kPageBufferHugeBytes or more are aligned to 2 MiB and
// offered to the kernel for huge pages where it has them, so that a fresh buffer is faulted in a
// handful of times instead of once per 4 KiB page; an A0 drawing spent most of its check in those
// faults. Throws std::bad_alloc when there is no memory.
void* allocatePageBuffer(size_t bytes);
void freePageBuffer(void* buffer) noexcept;
constexpr size_t kPageBufferHugeBytes = size_t(1) << 20;

template <class T> struct PageBufferAllocator {
    using value_type = T;
    PageBufferAllocator() = default;
    template <class U> PageBufferAllocator(const PageBufferAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocatePageBuffer(n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { freePageBuffer(p); }
    template <class U> bool operator==(const PageBufferAllocator<U>&) const { return true; }
};

// Glyph flags the page data sets (the interpreter's are in graph_state.h).
enum : uint32_t {
    kGlyphLowContrast = 0x40,
    kGlyphColoured = 0x80,
    kGlyphFramed = 0x100,
    kGlyphInTable = 0x200,
    kGlyphShaded = 0x400,
    kGlyphSideMargin = 0x800,
    kGlyphOffPage = 0x1000,
    kGlyphHeaderZone = 0x8000,
    kGlyphFooterZone = 0x10000,
    kGlyphSameColour = 0x400000,
};

// Text area margins: 2.5 mm in points.
constexpr float kAreaTolerance = 7.0866146f;
// Glyph indexes a text line keeps; a longer line still reads whole into its paragraph.
constexpr int kMaxLineGlyphs = 500;
// The largest raster and grid a page gets, in points (one pixel and one grid cell each). A0 is
// 2384 × 3370 points, about 8.03 million; no sheet of a thesis (A1 and A2 drawings included) is
// larger. The raster, the grid and the grey copy of a page this size take some 75 MB together,
// while a media box of 14,400 × 14,400 (the format's own limit) would ask for 1.9 GB. A larger
// page keeps its glyph classification but gets no raster, no tables or frames and no lines.
constexpr int64_t kMaxGridPoints = 8500000;
// A fill lighter than this (luminance 0.299 R + 0.587 G + 0.114 B, 0..255) is white paper: drawn
// white without an outline, and no shade under a table. Writers paint such fills under whole pages
// and cells.
constexpr double kWhiteFillLuminance = 250;
inline double ColorLuminance(PDF_COLOR c) {
    return 0.299 * c.R + 0.587 * c.G + 0.114 * c.B;
}
// Cells a table or frame group keeps: a glyph's group holds the cell index in its low 16 bits.
constexpr int kMaxGroupCells = 65536;
// Table and frame groups a page keeps, so that group index × 65536 stays an int32. A page of
// vector art whose every speck is a cell could otherwise overflow it; a real page has dozens.
constexpr int kMaxGroups = 32767;
// Cells inside cells that the reading-order walk follows by recursion. Table cells met inside a
// frame cell are one level; a glyph met deeper is left to the page's own walk, which enters it
// at depth 1.
constexpr int kMaxWalkDepth = 64;

// A cell of a ruled table or framed area, in page space.
struct PDF_RECT {
    float Left = 0;
    float Bottom = 0;
    float Right = 0;
    float Top = 0;
};

struct PDF_TEXT_LINE {
    int32_t ParaIndex = -1;            // its entry in the paragraph list
    bool Horizontal = true;            // read in rows
    bool InForm = false;               // its first glyph was shown inside a form XObject
    bool Masked = false;               // a stacked line (MaskStackedLines)
    int32_t Base = 0;                  // rounded y of the first glyph's origin (x for a vertical line)
    int32_t LineGroup = -1;            // Group of its glyphs, -1 outside tables and frames
    int32_t MaxSize = 0;               // largest glyph Size + 0.5, truncated
    std::vector<int32_t> GlyphIndexes; // at most kMaxLineGlyphs
    int32_t GlyphTotal = 0;
    int32_t TableKind = 0; // 2 framed area, 4 ruled table (both bits possible), else 0
};

// Where a text line of page `pageNo` lies, for the paragraph-list entry it becomes: its ordinal
// among the document's lines and its box in page space.
ParagraphOrigin lineOrigin(const PDF_TEXT_LINE& line, const std::vector<PDF_GLYPH>& glyphs, int pageNo,
                           int ordinal);

class TPdfPageData : public TPdfContentDevice {
  public:
    // The paragraph list grows over the whole document; the counters of `props` take the
    // oversized-picture counts of the page's images.
    TPdfPageData(DOC_PROPS& props, ParagraphList& paragraphs);
    ~TPdfPageData() override;

    // The reset values; frees glyphs, grid, raster, images and scratch.
    void Reset();
    // Geometry, text areas, raster and grid for a page whose setup the document's page loop gave;
    // the content parts are entered with AddContentPart.
    void SetupPage(int levelCode, const PDF_PAGE_SETUP& setup);
    void AddContentPart(int32_t number, int32_t generation, int32_t length, int32_t offset);
    // The index of the content part holding a byte offset of the page's content, -1 if none.
    int PartAt(int32_t offset) const;

    // One page as the document's page loop reads it: Reset, SetupPage, the page interpreted with
    // this page data as the interpreter's device, the interpreter's glyphs and painted paths taken
    // over, FinishGraphics. The lines are left to BuildLines. Throws what the interpreter throws.
    void ReadPage(TPdfContentReader& interpreter, TPdfDocument& doc, int levelCode,
                  const PDF_PAGE_SETUP& setup);

    // The interpreter whose painted paths so far decide a glyph's background.
    void setInterpreter(const TPdfContentReader* interpreter) { interpreter_ = interpreter; }

    // TPdfContentDevice: RecordGlyph's zones, colours and grid; RecordPath's raster drawing; the
    // raster clip; the page's image records.
    void recordGlyph(PDF_GLYPH& glyph, int index) override;
    void drawPath(const TPdfPath& path) override;
    void clipChanged(const QList<TPdfPath>& clipPaths) override;
    int drawImage(TPdfXObjectImage& image, const PDF_MATRIX& ctm, PDF_COLOR fillColor) override;
    bool imagePainted(int imageIndex, PDF_POINT pagePoint) const override;
    // The grey pixel of an image record under a page point; 255 outside it or without pixels.
    uint8_t imagePixel(int imageIndex, PDF_POINT pagePoint) const;

    // Without an interpreter (tests, tools): the glyph is classified as recordGlyph does and
    // appended to Glyphs; the path is appended to PaintedPaths and drawn as drawPath does when it
    // is neither a clip, a form marker nor an image. The backgrounds of later glyphs then come
    // from PaintedPaths.
    void RecordGlyph(PDF_GLYPH glyph);
    void RecordPath(const TPdfPath& path);

    // After the content: the interpreter's glyphs (with the flags it set after recording them,
    // such as covered) and painted paths become the page's.
    void takeContent(std::vector<PDF_GLYPH>&& glyphs, std::vector<TPdfPath>&& paintedPaths,
                     int64_t noFontBytes);
    // Grey, the cells, grouping, tables against frames, enclosing frames, membership.
    void FinishGraphics();
    // The reading-order walk for a group (-1 the whole page). False when it found no glyph.
    bool BuildLines(int group);
    // The stacked-line masking with Lines[lineIndex] as the current line.
    void MaskStackedLines(int lineIndex);
    // The text of a run of glyphs, with "|" between lines.
    QString RunText(const PDF_GLYPH* glyphs, int count) const;

    int32_t PageNo = 0;
    float UserUnit = 1;
    int32_t Rotate = 0;
    float MediaBox[4] = {0, 0, 0, 0};
    float Width = 0;
    float Height = 0;
    std::vector<PDF_PAGE_OBJ> ContentParts;
    std::vector<std::vector<PDF_RECT>> Tables;
    std::vector<std::vector<PDF_RECT>> Frames;
    std::vector<PDF_TEXT_LINE> Lines;
    std::vector<PDF_GLYPH> Glyphs;
    // GridWidth × (GridHeight + 1), glyph index per point cell, -1 empty
    std::vector<int32_t, PageBufferAllocator<int32_t>> Grid;
    int32_t GridWidth = 0;
    int32_t GridHeight = 0;
    int32_t DirCounts[4] = {0, 0, 0, 0}; // right, left, up, down
    QString HeaderText;
    int32_t HeaderWidth = 0;
    int32_t HeaderMinX = 100000;
    int32_t HeaderMaxX = 0;
    QString FooterText;
    int32_t FooterWidth = 0;
    int32_t FooterMinX = 100000;
    int32_t FooterMaxX = 0;
    bool LeftOk = false;
    bool RightOk = false;
    float ContentMinX = 3e10f;
    float ContentMinY = 3e10f;
    float ContentMaxX = -3e10f;
    float ContentTop = -3e10f;
    int64_t NoFontBytes = 0;
    float TextArea[4] = {0, 0, 0, 0}; // left, bottom, right, top
    float OuterArea[4] = {0, 0, 0, 0};
    float InnerArea[4] = {0, 0, 0, 0};
    bool Portrait = true;
    std::vector<uint32_t> GlyphFlags;
    std::vector<PDF_GLYPH> RunGlyphs;
    QImage Raster; // GridWidth × GridHeight, 32 bits per pixel
    std::vector<uint8_t> Gray;
    float RegionBox[4] = {0, 0, 0, 0};
    std::vector<TPdfPath> PaintedPaths;
    std::vector<PDF_IMAGE_DATA> Images;
    QSet<int32_t> Occupancy; // groups BuildLines has walked on this page
    int32_t LevelCode = 0;

    // The group of a table or frame cell and its rectangle. Frames are numbered first (frame f,
    // cell c is f × 65536 + c); table t follows them as (Frames.size() + t) × 65536 + c, so that
    // a table cell never shares its number with a frame cell.
    const PDF_RECT* groupCell(int32_t group) const;

  private:
    struct GridRect {
        int x0 = 0, r0 = 0, x1 = -1, r1 = -1; // columns and rows, inclusive
    };
    void endPainting();
    void drawIntoRaster(const TPdfPath& path);
    void findCells(std::vector<PDF_RECT>& cells);
    void groupCells(const std::vector<PDF_RECT>& cells);
    void encloseFrames();
    void assignMembership();
    bool walk(int32_t group, GridRect rect, int depth);
    GridRect cellRect(int32_t group) const;
    void flushLine();
    void markLine(PDF_TEXT_LINE& line);

    DOC_PROPS& props_;
    ParagraphList& paragraphs_;
    const TPdfContentReader* interpreter_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    // The last page's raster, kept for the next page of the same size: allocating two megabytes a
    // page and faulting them in cost more than clearing them.
    QImage spareRaster_;
    // Rows of the raster that drawing may have reached (inclusive; none while top > bottom). The
    // other rows are white paper, which the cell search and the clearing for the next page take
    // as read: most pages of a work draw a rule or two, or nothing, and going over two megabytes
    // of white twice a page was a tenth of reading a page of text.
    int inkTop_ = 0;
    int inkBottom_ = -1;
    int spareInkTop_ = 0; // the same for spareRaster_
    int spareInkBottom_ = -1;
    void markInk(int top, int bottom);
    void retireRaster();
    // The grid cells recordGlyph has set. A page's grid is made all -1 again by clearing these
    // rather than the whole grid, and kept for the next page of the same size.
    std::vector<size_t> gridTouched_;
    std::vector<int32_t, PageBufferAllocator<int32_t>> spareGrid_; // all -1
    void retireGrid();
    // The clip list last applied (shared with the interpreter's, so an unchanged list is known by
    // its data), and the intersection in raster pixels that drawing is limited to; none when
    // unclipped. Glyphs are tested against the interpreter's exact clip instead.
    QList<TPdfPath> clipPaths_;
    bool clipped_ = false;
    QPainterPath clipPixels_;
    std::vector<QPoint> points_; // drawing scratch
    // The filled paths and images painted so far, by the buckets of the page their boxes cover,
    // so that a glyph's background is found among the few shapes near it instead of all of the
    // page's (a chart has tens of thousands). Brought up to date from the painted-path list before
    // each glyph; a shape covering many buckets waits in `shadeLarge_` instead.
    void syncShades(const std::vector<TPdfPath>& paths);
    // The bucket column and row of a page coordinate, clamped to the page's buckets.
    int shadeColumn(float x) const;
    int shadeRow(float y) const;
    const std::vector<TPdfPath>* shadeSource_ = nullptr;
    size_t shadeSeen_ = 0;
    int shadeColumns_ = 0;
    int shadeRows_ = 0;
    std::vector<std::vector<int32_t>> shadeBuckets_;
    std::vector<int32_t> shadeLarge_;
    std::vector<int32_t> shadeImages_;
    // BuildLines: grid cells already read, the grid rectangle each group's glyphs cover, the line
    // being built.
    std::vector<uint8_t> visited_;
    std::unordered_map<int32_t, GridRect> groupGlyphBoxes_;
    // Glyphs per grid row and column: a page has a few dozen rows of text among some 840 rows,
    // and the walks pass over the empty ones.
    std::vector<int32_t> rowGlyphs_;
    std::vector<int32_t> columnGlyphs_;
    bool groupBoxesReady_ = false;
    bool lineOpen_ = false;
    PDF_TEXT_LINE line_;
    QString lineText_;
    int32_t linePrev_ = -1;
};

} // namespace norvelk::pdf
