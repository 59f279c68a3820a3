// What one page yields: its geometry and text areas, the glyphs classified by zone and colour, the
// painted paths, a black-and-white raster of the page's lines and shapes (from which ruled tables
// and framed areas are found), and the text lines in reading order.
//
// The page data is the content interpreter's device while a page runs: it classifies each glyph as
// it is shown (the background under it depends on what was painted before), draws each painted
// path into the raster under the clip in force and keeps the page's images. After the content the
// page reader hands it the interpreter's glyphs and paths (takeContent), and FinishGraphics and
// BuildLines work on them. Every text line's text is appended to the document's paragraph list,
// with the line's table kind (kParaFramed, kParaInTable) as the entry's flags.
#pragma once

#include "pdf/content/content_device.h"
#include "pdf/content/graph_state.h"
#include "pdf/content/image.h"
#include "pdf/syntax/page_reader.h"
#include "records/doc_props.h"
#include "records/paragraph_list.h"

#include <QImage>
#include <QPainterPath>
#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

namespace norvelk::pdf {

class TPdfContentReader;

// Glyph flags the page data sets (the interpreter's are in graph_state.h).
enum : uint32_t {
    kGlyphLowContrast = 0x40,
    kGlyphColoured = 0x80,
    kGlyphFramed = 0x100,
    kGlyphInTable = 0x200,
    kGlyphShaded = 0x400,
    kGlyphSideMargin = 0x800,
    kGlyphOffPage = 0x1000,
    kGlyphOutsideClip = 0x2000,
    kGlyphHeaderZone = 0x8000,
    kGlyphFooterZone = 0x10000,
    kGlyphSameColour = 0x400000,
};

// Text area margins: 2.5 mm in points.
constexpr float kAreaTolerance = 7.0866146f;
// Glyph indexes a text line keeps; a longer line still reads whole into its paragraph.
constexpr int kMaxLineGlyphs = 500;

// A cell of a ruled table or framed area, in page space.
struct PDF_RECT {
    float Left = 0;
    float Bottom = 0;
    float Right = 0;
    float Top = 0;
};

struct PDF_TEXT_LINE {
    int32_t ParaIndex = -1; // its entry in the paragraph list
    bool Horizontal = true; // read in rows
    bool InForm = false;    // its first glyph was shown inside a form XObject
    bool Masked = false;    // a stacked line (MaskStackedLines)
    int32_t Base = 0;       // rounded y of the first glyph's origin (x for a vertical line)
    int32_t LineGroup = -1; // Group of its glyphs, -1 outside tables and frames
    int32_t MaxSize = 0;    // largest glyph Size + 0.5, truncated
    std::vector<int32_t> GlyphIndexes; // at most kMaxLineGlyphs
    int32_t GlyphTotal = 0;
    int32_t TableKind = 0; // 2 framed area, 4 ruled table (both bits possible), else 0
};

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

    // After the content: the interpreter's glyphs (with the flags it set after recording them,
    // such as covered) and painted paths become the page's.
    void takeContent(std::vector<PDF_GLYPH>&& glyphs, std::vector<TPdfPath>&& paintedPaths, int64_t noFontBytes);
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
    std::vector<int32_t> Grid; // GridWidth × (GridHeight + 1), glyph index per point cell, -1 empty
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

  private:
    DOC_PROPS& props_;
    ParagraphList& paragraphs_;
    const TPdfContentReader* interpreter_ = nullptr;
};

} // namespace norvelk::pdf
