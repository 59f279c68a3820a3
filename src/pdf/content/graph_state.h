// The graphics state of the content interpreter: paths in page space, the clip in force, colours,
// the text state and the matrices.
//
// Every point is mapped to page space when it is added, so a path never depends on a later "cm".
// Points and subpath starts are implicitly shared Qt lists: "q" copies the whole state, paths and
// clip list included, and a content stream that saves the state thousands of times in the middle
// of a large drawing then shares one copy of the points instead of making thousands.
#pragma once

#include "pdf/content/color_space.h"
#include "pdf/syntax/geometry.h"

#include <QList>
#include <QPainterPath>

#include <cstdint>
#include <memory>

namespace norvelk::pdf {

// Path flags.
enum : uint32_t {
    kPathFilled = 0x1,
    kPathEvenOdd = 0x2,
    kPathStroked = 0x4,
    kPathClip = 0x10,
    kPathFormStart = 0x4000,
    kPathFormEnd = 0x8000,
};

// Page-space coordinates are held within this magnitude. A page is at most 14,400 units wide (the
// format's limit on a page's size) times its user unit, so nothing a check measures lies this far
// out; the bound keeps products of hostile matrices ("1e30 0 0 1e30 0 0 cm" a few times) finite,
// so that every later conversion to an integer pixel or a 32-bit float is defined.
constexpr float kMaxCoordinate = 1e7f;
// Matrix entries are held within this magnitude for the same reason: scales of a few thousand occur
// (a form drawn from a 0.01-unit grid), 1e12 is far beyond any drawing and its products with
// coordinates stay inside the range of a double.
constexpr double kMaxMatrixEntry = 1e12;

// A value brought into [-limit, limit]; not-a-number becomes 0.
float ClampValue(double v, double limit);
// The PDF product a × b with every entry clamped to kMaxMatrixEntry.
PDF_MATRIX ConcatMatrix(const PDF_MATRIX& a, const PDF_MATRIX& b);
// A point mapped by a matrix, clamped to kMaxCoordinate.
PDF_POINT MapPoint(double x, double y, const PDF_MATRIX& m);
// A vector mapped by the linear part of a matrix (no translation), clamped to kMaxCoordinate.
PDF_POINT MapVector(double x, double y, const PDF_MATRIX& m);

class TPdfPath {
  public:
    virtual ~TPdfPath() = default;

    int32_t pointCount() const { return static_cast<int32_t>(Points.size()); }
    int32_t subpathCount() const { return static_cast<int32_t>(SubpathStarts.size()); }
    bool empty() const { return Points.isEmpty(); }
    // The points of subpath i: [first, last).
    int32_t subpathBegin(int i) const { return SubpathStarts[i]; }
    int32_t subpathEnd(int i) const { return i + 1 < subpathCount() ? SubpathStarts[i + 1] : pointCount(); }

    void moveTo(PDF_POINT p);
    // Starts a subpath at `from` first when there is none.
    void lineTo(PDF_POINT p, PDF_POINT from);
    // A closed subpath along the corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) mapped by `m`;
    // returns the first corner.
    PDF_POINT addBox(double x0, double y0, double x1, double y1, const PDF_MATRIX& m);
    // "h": a subpath of one point is dropped, one of two is left open, others get their first
    // point appended when the last differs.
    void closeLast();
    // Before a fill: a trailing one-point subpath is dropped and every subpath is closed.
    void closeAllForFill();
    // Before a stroke: a trailing one-point subpath is dropped.
    void dropTrailingPoint();
    void clear();
    void updateBox();
    // The path as a Qt path with its fill rule, for point-in-path tests and intersections.
    QPainterPath toPainterPath() const;
    // Replaces the points by the polygons of a Qt path.
    void assignFrom(const QPainterPath& shape);

    QList<int32_t> SubpathStarts;
    QList<PDF_POINT> Points;
    PDF_COLOR FillColor;
    PDF_COLOR StrokeColor;
    float Box[4] = {0, 0, 0, 0}; // left, bottom, right, top
    uint32_t Flags = 0;
    int32_t ImageIndex = -1; // the image record the path stands for, -1 for none
};

// Glyph flags the interpreter sets; the page data adds its own.
enum : uint32_t {
    kGlyphInvisible = 0x1,
    kGlyphSmall = 0x2,
    kGlyphNarrow = 0x8,
    kGlyphWide = 0x10,
    kGlyphTranslucent = 0x20,
    kGlyphOutsideClip = 0x2000,
    kGlyphCovered = 0x4000,
    kGlyphInForm = 0x20000,
    kGlyphTiny = 0x80000,
    kGlyphSqueezed = 0x100000,
    kGlyphTransparent = 0x200000,
};

struct PDF_GLYPH {
    PDF_POINT Dir;
    PDF_POINT Origin;
    PDF_POINT Center;
    char16_t Char = 0;
    float SpaceWidth = 0;
    float Advance = 0;
    float Size = 0;
    float Ascent = 0;
    float Descent = 0;
    float AscentRatio = 0.76f;
    int32_t Group = -1;
    PDF_COLOR Color;
    uint32_t Flags = 0;
};

class TPdfGraphState {
  public:
    virtual ~TPdfGraphState() = default;
    void reset() { *this = TPdfGraphState(); }
    // A clip is in force when the clip path has more than 3 points.
    bool clipActive() const { return ClipPath.pointCount() > 3; }
    // Whether the clip in force hides a page point: one outside it, or any point when clips met
    // in nothing. Compared in real numbers, as the glyph's centre is.
    bool clipHides(PDF_POINT p) const;
    // TextLinear and BaseDir from TextMatrix.
    void textMatrixChanged();

    float CharSpacing = 0;
    float WordSpacing = 0;
    float HorizScale = 1;
    float Leading = 0;
    int32_t FontIndex = -1;
    float FontSize = 1;
    int32_t RenderMode = 0;
    float Rise = 0; // kept, never applied
    bool CmSeen = false;
    int32_t StrokeSpace = 0;
    int32_t FillSpace = 0;
    // The spaces those indexes named when they were set. A form with its own resources inherits
    // the colour space of its caller, and the caller's index means another space, or none, in the
    // form's list; "sc" inside the form must still read the caller's space. Null for DeviceGray,
    // the initial space. The spaces live in lists that outlast the page.
    TPdfColorSpace* StrokeCs = nullptr;
    TPdfColorSpace* FillCs = nullptr;
    PDF_POINT CurrentPoint;
    TPdfPath Path;
    TPdfPath ClipPath;
    // ClipPath as a Qt path, made once per clip operator and shared by saved states.
    std::shared_ptr<const QPainterPath> ClipShape;
    // Clips that met in nothing (disjoint boxes, or one of no area met by another): every point is
    // clipped away until the state is restored, whatever clips follow. ClipPath is then empty.
    bool ClipEmpty = false;
    PDF_COLOR StrokeColor;
    PDF_COLOR FillColor;
    float LineWidth = 0;
    PDF_MATRIX TextMatrix;
    PDF_MATRIX LineMatrix;
    PDF_MATRIX TextLinear;
    PDF_POINT BaseDir;
    PDF_MATRIX CTM;
    QList<TPdfPath> ClipPaths;
};

} // namespace norvelk::pdf
