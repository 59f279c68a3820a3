// The content-stream interpreter: reads a page's content (and, recursively, the content of the
// form XObjects it draws) and turns it into one glyph record per character shown and one painted
// path per path filled, stroked or used as a clip. It does not render; a TPdfContentDevice
// receives the glyphs, paths, clips and images as they come.
//
// As a TPdfPageReader it reads every page of a document: it loads the page's fonts and colour
// spaces from its "Resources", runs the content and keeps the page's glyphs and painted paths
// until the next page. The per-page and per-document state of the interpretation (operand stack,
// saved states, resource lists, the Unicode counts) lives here, not in the document.
#pragma once

#include "pdf/content/color_space.h"
#include "pdf/content/content_device.h"
#include "pdf/content/graph_state.h"
#include "pdf/content/image.h"
#include "pdf/content/xobject.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/page_reader.h"
#include "pdf/syntax/pdf_object.h"

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

namespace norvelk::pdf {

// Operands kept on the stack. Operators take theirs from the top, so only the newest few ever
// matter; what piles up below are the operands of operators the interpreter does not handle
// (marked content: two per "BDC", and a tagged thesis has thousands of tagged runs per page). When
// the stack reaches this size its older half is dropped.
constexpr size_t kMaxOperands = 1000000;
// Saved graphics states. Writers nest "q" a few dozen levels; a saved state costs a few hundred
// bytes (its paths are shared), so 65,536 levels stay under 40 MB. Deeper "q" are counted but not
// saved, and as many "Q" then restore nothing.
constexpr size_t kMaxSavedStates = 65536;
// Form XObjects inside one another. Writers nest forms two or three deep (a page drawn as a form
// that holds a figure that holds a logo); a form that draws itself stops here.
constexpr int kMaxFormDepth = 16;
// Form XObjects run on one page. A chart whose markers are forms draws a few thousand; the bound
// stops forms that each draw themselves twice from doubling 2^16 times inside the depth limit
// (each run clips to its box, some 60 microseconds).
constexpr int kMaxFormRunsPerPage = 10000;
// Glyphs and painted paths kept for one page. A dense page holds a few thousand characters and a
// detailed drawing tens of thousands of paths; past a million the page is taken as hostile (each
// new path is tested against every glyph) and fails with a location failure.
constexpr size_t kMaxGlyphsPerPage = 1000000;
constexpr size_t kMaxPaintedPathsPerPage = 1000000;
// The work the page's paths and clips may cost. A path's work is a point per point plus the
// length of its segments in points (the raster has a pixel a point, and filling, stroking and
// clipping each visit every row or pixel a segment runs over); a clip also costs the points of the
// clips in force, which are intersected again whenever the clip changes. The busiest page of the
// corpus costs 1.3 million; a million segments zigzagging over the page cost six hundred million,
// and filling, stroking or clipping with them took a minute. Past the budget every further path is
// taken as the box it could cover, filled, and every further clip as letting everything through,
// so that the check goes on at the cost of a few operations a path.
constexpr int64_t kMaxPathWorkPerPage = 50'000'000;
// A clip costs far more a point than a drawn path: the device makes its raster clip from it (a
// zigzag clip of 80,000 segments, within the budget by its length, took 17 s there alone), and
// intersecting it with the clips in force finds every crossing. Each point of an intersection
// counts this much work, and a clip of more points than kMaxClipPoints, or an intersection of
// more, spends the budget at once. The clips of real pages are rectangles and outlines of a few
// hundred points.
constexpr int64_t kClipIntersectionWork = 64;
constexpr int64_t kMaxClipPoints = 4'096;
// The longest string, array or dictionary operand a content stream may hold. A glyph is at most
// four bytes of a string and a byte at most four characters of it (an octal escape), so a string
// of more than this, written as writers write text, shows more glyphs than a page may keep; it is
// refused before it is copied, not after it was copied whole twice and its glyphs made. A line of
// text is a few hundred bytes.
constexpr qsizetype kMaxContentOperandBytes = qsizetype(16 * kMaxGlyphsPerPage);
// The minimum character size of the measurement limits, in points.
constexpr float kMinCharSize = 8.0f;

class TPdfContentReader : public TPdfPageReader {
  public:
    explicit TPdfContentReader(TPdfContentDevice* device = nullptr);
    ~TPdfContentReader() override;

    // TPdfPageReader: resets the page state, loads the page's resources and runs its content.
    void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& page) override;
    // Turns the Unicode counts into the document's missingToUnicode counter.
    void finishDocument(TPdfDocument& doc) override;

    // The steps of readPage, for callers that set up a page themselves.
    void beginPage(TPdfDocument& doc);
    // Loads the fonts, colour spaces and XObjects of a resource dictionary (its text or a
    // reference to it) as the page's resources.
    void loadPageResources(QByteArrayView resources);
    // Where the content about to run comes from, for the inline images it holds.
    void setContentSource(const PDF_CONTENT_SOURCE& source) { source_ = source; }
    // Interprets a content stream. NorvelkError passes through; any other failure becomes a
    // location failure.
    void RunContent(const char* data, qsizetype length);
    void RunContent(const QByteArray& data) { RunContent(data.constData(), data.size()); }
    void endPage();

    void ResetState();
    void PushState();
    void PopState();

    const std::vector<PDF_GLYPH>& glyphs() const { return glyphs_; }
    const std::vector<TPdfPath>& paintedPaths() const { return paintedPaths_; }
    const TPdfGraphState& state() const { return state_; }
    int64_t noFontBytes() const { return noFontBytes_; }
    // The work the page's paths and clips have cost so far (kMaxPathWorkPerPage).
    int64_t pathWork() const { return pathWork_; }
    const PDF_UNICODE_COUNTS& unicodeCounts() const { return unicodeCounts_; }
    void setDevice(TPdfContentDevice* device) { device_ = device ? device : &silent_; }
    // Hands the page's glyphs and painted paths to the page data once the content has run, so that
    // the page's analysis works on them without a copy; the interpreter's lists are left empty.
    void takePage(std::vector<PDF_GLYPH>& glyphs, std::vector<TPdfPath>& paintedPaths) {
        glyphs.swap(glyphs_);
        paintedPaths.swap(paintedPaths_);
        glyphs_.clear();
        paintedPaths_.clear();
    }

  private:
    // The resource lists in use: the page's, or a form's while it runs.
    struct Resources {
        TPdfListFont* fonts = nullptr;
        TPdfListCMap* cmaps = nullptr;
        TPdfListCs* spaces = nullptr;
        TPdfListXObject* xobjects = nullptr;
    };
    // The page's own lists.
    struct PageResources {
        explicit PageResources(TPdfDocument* doc) : fonts(doc), cmaps(doc), spaces(doc), xobjects(doc) {}
        TPdfListFont fonts;
        TPdfListCMap cmaps;
        TPdfListCs spaces;
        TPdfListXObject xobjects;
    };
    using Handler = void (TPdfContentReader::*)();
    struct OperatorEntry {
        const char* name;
        Handler handler;
    };
    static const OperatorEntry kOperators[];
    static const size_t kOperatorCount;
    static Handler findOperator(const QByteArray& token);

    void run(const char* data, qsizetype length);
    void push(QByteArray operand);
    QByteArray pop();
    double popNumber();
    PDF_MATRIX popMatrix();

    // The colour "SC"/"sc" give in a space (DeviceGray when null), alpha 255.
    PDF_COLOR readColor(TPdfColorSpace* space);

    // Text.
    void setTextMatrix(const PDF_MATRIX& lineMatrix);
    void moveText(double tx, double ty);
    void nextLine();
    void showString(const QByteArray& operand);
    void decodeString(const QByteArray& operand);
    void shiftText(double tx);

    // Paths.
    void addLine(double x, double y);
    void addCurve(PDF_POINT p1, PDF_POINT p2, PDF_POINT p3);
    void paint(uint32_t bits);
    void clip(bool evenOdd);
    void applyClip(TPdfPath path);
    // Counts a path's work, with `inForce` for the clips it is intersected with, against the
    // page's budget; past it a painted path becomes its filled box.
    void chargePathWork(TPdfPath& path, int64_t inForce);
    void recordPath(TPdfPath& path);
    void coverGlyphs(const TPdfPath& path);
    void appendPainted(const TPdfPath& path);
    void appendMarker(uint32_t flag);

    // XObjects.
    void drawXObject(const QByteArray& name);
    void runForm(TPdfXObjectForm& form);
    void recordImagePath(int index);

    // Operators.
    void opBT();
    void opTd();
    void opTD();
    void opTm();
    void opTStar();
    void opTc();
    void opTw();
    void opTL();
    void opTs();
    void opTz();
    void opTf();
    void opTr();
    void opTj();
    void opQuote();
    void opDoubleQuote();
    void opTJ();
    void opq();
    void opQ();
    void opcm();
    void opw();
    void opIgnore1();
    void opd();
    void opCS();
    void opcs();
    void opSC();
    void opsc();
    void opG();
    void opg();
    void opRG();
    void oprg();
    void opK();
    void opk();
    void opm();
    void opl();
    void opc();
    void opv();
    void opy();
    void opre();
    void oph();
    void opn();
    void opS();
    void ops();
    void opf();
    void opfStar();
    void opB();
    void opBStar();
    void opb();
    void opbStar();
    void opW();
    void opWStar();
    void opDo();
    void opBI();

    TPdfContentDevice silent_;
    TPdfContentDevice* device_;
    TPdfDocument* doc_ = nullptr;

    PdfOperandStack operands_;
    TPdfGraphState state_;
    std::vector<TPdfGraphState> saved_;
    size_t unsavedDepth_ = 0; // "q" past kMaxSavedStates not yet matched by "Q"
    size_t stateFloor_ = 0;   // saved states below this belong to the form's caller
    int compatDepth_ = 0;
    int formDepth_ = 0; // CurrentForm: forms now running
    int formRuns_ = 0;
    float formBox_[4] = {0, 0, 0, 0};
    std::unique_ptr<PageResources> pageResources_;
    Resources current_;
    QByteArray textBytes_;
    // The stream being read, for the inline-image operator: the position after the operator (which
    // "BI" moves past its image) and the end.
    const char* cursor_ = nullptr;
    const char* end_ = nullptr;
    PDF_CONTENT_SOURCE source_;

    std::vector<PDF_GLYPH> glyphs_;
    std::vector<TPdfPath> paintedPaths_;
    int64_t pathWork_ = 0; // against kMaxPathWorkPerPage
    bool pathWorkSpent_ = false;
    int64_t noFontBytes_ = 0;
    PDF_UNICODE_COUNTS unicodeCounts_;
};

} // namespace norvelk::pdf
