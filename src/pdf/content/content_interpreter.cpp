/*
 * Interprets one page's content stream at a time. In run, operands collect on a stack and each
 * operator name is found by binary search in a sorted table and dispatched to a handler. The
 * handlers update a graphics state and build paths in page coordinates. Text operators turn each
 * decoded code into glyph records carrying geometry and flags. Painted paths and clips are
 * recorded, and each drawn shape marks any earlier glyph it hides as covered. q/Q save and restore
 * the state, with a depth cap and a floor, so form XObjects run recursively with their own
 * resources cannot pop their caller's states. A per-page path-work budget reduces paths to their
 * boxes once spent. readPage brackets everything with beginPage and endPage, and run throws unless
 * a page is begun.
 */
#include "pdf/content/content_interpreter.h"

#include "pdf/fonts/value_reader.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace norvelk::pdf {

namespace {

// Numbers of operands are held within this magnitude, so that a written "1e400" or a hundred
// digits never reach a 32-bit float out of its range.
constexpr double kMaxOperandValue = 1e30;
// The "re" clamp: writers draw page-filling backgrounds as rectangles of 100,000 points and more
// (the white field behind a scanned page); the box is cut to this window before mapping, so the
// raster and the covering test see a page-sized shape.
constexpr float kRectMinCorner = -2000;
constexpr float kRectMaxCorner = 3000;
// Example with an identity CTM: a rectangle at (-50000, -50000) of 100000 by 100000 leaves the
// window, so x and y rise to -2000 and both sides fall to 5000, giving the box -2000..3000. The
// window is tested on mapped corners, but the cut is made on the user-space operands.
constexpr float kRectMaxSide = 5000;
// The covering test's thresholds: a graphic reaching less than this far (half a stroke plus the
// smaller side of a fill) is a rule or a hair line, not something that hides text; a stroke's own
// band counts only above kMinStrokeReach (a 6-point pen).
constexpr double kMinCoverReach = 6;
constexpr double kMinStrokeReach = 3;
// Widths of the flag table, as fractions of the nominal scale.
constexpr double kNarrowScale = 0.7;
constexpr double kSqueezedScale = 0.3;
constexpr double kWideScale = 1.6;
// Below the minimum size by more than this the size is "small"; by this much or more, "tiny".
constexpr float kSmallMargin = 0.1f;
constexpr float kTinyMargin = 3.0f;
// Alpha bands of the translucency flags.
constexpr int kTranslucentFrom = 51;
constexpr int kTranslucentTo = 199;
// Text of a glyph without a measured font box: the usual share of the box above the baseline.
constexpr float kDefaultAscentRatio = 0.76f;

// The work of drawing, filling or clipping with a path (kMaxPathWorkPerPage).
int64_t PathWork(const TPdfPath& path) {
    // Work is the point count plus, for each segment, its larger axis extent in whole units.
    // Example: a path of two points from (0,0) to (300,40) costs 2 + 300 = 302. Segments join
    // consecutive points inside one subpath only, never the end of one subpath to the start of the
    // next.
    int64_t work = path.pointCount();
    for (int s = 0; s < path.subpathCount(); ++s) {
        for (int32_t k = path.subpathBegin(s) + 1; k < path.subpathEnd(s); ++k) {
            const PDF_POINT a = path.Points[k - 1], b = path.Points[k];
            work += int64_t(std::max(std::fabs(double(b.x) - a.x), std::fabs(double(b.y) - a.y)));
        }
    }
    return work;
}

// The path's box as a closed rectangle, with the path's flags, colours and image.
void TakeBox(TPdfPath& path, const float box[4]) {
    // The original points are dropped. moveTo plus four appended points give five points, the last
    // repeating the first, so the ring is closed explicitly. The box is read as x0, y0, x1, y1.
    TPdfPath rect;
    rect.Flags = path.Flags;
    rect.FillColor = path.FillColor;
    rect.StrokeColor = path.StrokeColor;
    rect.ImageIndex = path.ImageIndex;
    rect.moveTo({box[0], box[1]});
    rect.Points.append({box[2], box[1]});
    rect.Points.append({box[2], box[3]});
    rect.Points.append({box[0], box[3]});
    rect.Points.append({box[0], box[1]});
    rect.updateBox();
    path = std::move(rect);
}

// Tab through carriage return, no-break space, the typographic spaces up to zero-width space, and
// the ideographic space all count, so every kind of blank becomes a plain space in the glyph
// records.
bool IsWhiteSpaceChar(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x3000;
}

double Length(PDF_POINT v) {
    return std::hypot(double(v.x), double(v.y));
}

// Edges count as inside. The box is min x, min y, max x, max y.
bool InBox(const float box[4], PDF_POINT p) {
    return p.x >= box[0] && p.x <= box[2] && p.y >= box[1] && p.y <= box[3];
}

// Whether p lies within `reach` of the segment a-b, measured across it: the rectangle of the
// segment widened by the reach on both sides.
bool InBand(PDF_POINT a, PDF_POINT b, PDF_POINT p, double reach) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    // A zero-length segment has no direction to measure across, so it never holds the point.
    if (len2 <= 0)
        return false;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double t = (px * dx + py * dy) / len2;
    // Points past either end are outside, so the band has square ends and no round caps.
    if (t < 0 || t > 1)
        return false;
    // Example: a=(0,0), b=(10,0), p=(5,2) gives t=0.5 and across = |5*0 - 2*10| / 10 = 2.
    const double across = std::abs(px * dy - py * dx) / std::sqrt(len2);
    return across <= reach;
}

// Steps over one comment, up to its line end.
void SkipComment(const char*& p, const char* end) {
    // The line end itself is left in place, and the reading loop then skips it as whitespace.
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
}

} // namespace

// The operator table, sorted by name (byte order) for a binary search.
const TPdfContentReader::OperatorEntry TPdfContentReader::kOperators[] = {
    {"\"", &TPdfContentReader::opDoubleQuote},
    {"'", &TPdfContentReader::opQuote},
    {"B", &TPdfContentReader::opB},
    {"B*", &TPdfContentReader::opBStar},
    {"BI", &TPdfContentReader::opBI},
    {"BT", &TPdfContentReader::opBT},
    {"CS", &TPdfContentReader::opCS},
    {"Do", &TPdfContentReader::opDo},
    {"ET", &TPdfContentReader::opBT},
    {"F", &TPdfContentReader::opf},
    {"G", &TPdfContentReader::opG},
    {"J", &TPdfContentReader::opIgnore1},
    {"K", &TPdfContentReader::opK},
    {"M", &TPdfContentReader::opIgnore1},
    {"Q", &TPdfContentReader::opQ},
    {"RG", &TPdfContentReader::opRG},
    {"S", &TPdfContentReader::opS},
    {"SC", &TPdfContentReader::opSC},
    {"SCN", &TPdfContentReader::opSC},
    {"T*", &TPdfContentReader::opTStar},
    {"TD", &TPdfContentReader::opTD},
    {"TJ", &TPdfContentReader::opTJ},
    {"TL", &TPdfContentReader::opTL},
    {"Tc", &TPdfContentReader::opTc},
    {"Td", &TPdfContentReader::opTd},
    {"Tf", &TPdfContentReader::opTf},
    {"Tj", &TPdfContentReader::opTj},
    {"Tm", &TPdfContentReader::opTm},
    {"Tr", &TPdfContentReader::opTr},
    {"Ts", &TPdfContentReader::opTs},
    {"Tw", &TPdfContentReader::opTw},
    {"Tz", &TPdfContentReader::opTz},
    {"W", &TPdfContentReader::opW},
    {"W*", &TPdfContentReader::opWStar},
    {"b", &TPdfContentReader::opb},
    {"b*", &TPdfContentReader::opbStar},
    {"c", &TPdfContentReader::opc},
    {"cm", &TPdfContentReader::opcm},
    {"cs", &TPdfContentReader::opcs},
    {"d", &TPdfContentReader::opd},
    {"f", &TPdfContentReader::opf},
    {"f*", &TPdfContentReader::opfStar},
    {"g", &TPdfContentReader::opg},
    {"gs", &TPdfContentReader::opIgnore1},
    {"h", &TPdfContentReader::oph},
    {"i", &TPdfContentReader::opIgnore1},
    {"j", &TPdfContentReader::opIgnore1},
    {"k", &TPdfContentReader::opk},
    {"l", &TPdfContentReader::opl},
    {"m", &TPdfContentReader::opm},
    {"n", &TPdfContentReader::opn},
    {"q", &TPdfContentReader::opq},
    {"re", &TPdfContentReader::opre},
    {"rg", &TPdfContentReader::oprg},
    {"ri", &TPdfContentReader::opIgnore1},
    {"s", &TPdfContentReader::ops},
    {"sc", &TPdfContentReader::opsc},
    {"scn", &TPdfContentReader::opsc},
    {"v", &TPdfContentReader::opv},
    {"w", &TPdfContentReader::opw},
    {"y", &TPdfContentReader::opy},
};
// The binary search in findOperator relies on kOperators staying sorted by byte order. An entry
// out of order makes lookups near it miss, and the operator is then pushed as an operand.
const size_t TPdfContentReader::kOperatorCount = std::size(kOperators);

TPdfContentReader::Handler TPdfContentReader::findOperator(const QByteArray& token) {
    const std::string_view key(token.constData(), static_cast<size_t>(token.size()));
    const OperatorEntry* begin = kOperators;
    const OperatorEntry* end = kOperators + kOperatorCount;
    const OperatorEntry* it = std::lower_bound(
        begin, end, key, [](const OperatorEntry& e, std::string_view k) { return e.name < k; });
    // Names are compared exactly and by length, so "S" does not match "SC".
    return (it != end && it->name == key) ? it->handler : nullptr;
}

// A null device is replaced by the reader's own silent_ device, so device_ is never null and the
// handlers call it without checks.
TPdfContentReader::TPdfContentReader(TPdfContentDevice* device) : device_(device ? device : &silent_) {}

TPdfContentReader::~TPdfContentReader() = default;

void TPdfContentReader::readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& page) {
    beginPage(doc);
    try {
        QByteArray resources;
        // Resources are looked up through the page tree, so a page without its own entry uses an
        // ancestor's.
        if (page.PageDict && doc.LookupInherited(*page.PageDict, "Resources", resources))
            loadPageResources(resources);
        // The content and its parts are kept for opBI, which reads inline images relative to them.
        source_ = {page.Content.constData(), page.ContentParts};
        if (!page.Content.isEmpty())
            RunContent(page.Content);
    } catch (...) {
        endPage();
        throw;
    }
    endPage();
}

void TPdfContentReader::finishDocument(TPdfDocument& doc) {
    // unicodeCounts_ is not reset in beginPage, so the coverage covers every page read by this
    // reader.
    UnicodeCoverage(unicodeCounts_, doc.Props);
}

// Resets all per-page state. current_ points into pageResources_, so it stays valid only until
// endPage resets both.
void TPdfContentReader::beginPage(TPdfDocument& doc) {
    doc_ = &doc;
    compatDepth_ = 0;
    operands_.clear();
    saved_.clear();
    unsavedDepth_ = 0;
    stateFloor_ = 0;
    formDepth_ = 0;
    formRuns_ = 0;
    std::fill(std::begin(formBox_), std::end(formBox_), 0.f);
    ResetState();
    glyphs_.clear();
    paintedPaths_.clear();
    pathWork_ = 0;
    pathWorkSpent_ = false;
    noFontBytes_ = 0;
    source_ = {};
    pageResources_ = std::make_unique<PageResources>(&doc);
    current_ = {&pageResources_->fonts, &pageResources_->cmaps, &pageResources_->spaces,
                &pageResources_->xobjects};
}

void TPdfContentReader::endPage() {
    // current_ is cleared before pageResources_ is freed, so it never points at freed tables.
    current_ = {};
    pageResources_.reset();
    source_ = {};
    textBytes_.clear();
}

void TPdfContentReader::loadPageResources(QByteArrayView resources) {
    if (!pageResources_)
        throw NORVELK_LOCATION_ERROR();
    // The entry is either a reference to a dictionary object, or an inline dictionary that must
    // contain "<<". Anything else throws.
    QByteArray text = TrimPdfSpace(resources).toByteArray();
    int32_t number = 0, generation = 0;
    if (ParseReference(text, number, generation)) {
        TPdfObject object(doc_, number, generation);
        if (object.Kind != OBJ_DICTIONARY)
            throw NORVELK_LOCATION_ERROR();
        text = object.GetText();
    } else if (!text.contains("<<")) {
        throw NORVELK_LOCATION_ERROR();
    }
    PageResources& r = *pageResources_;
    LoadFonts(r.fonts, r.cmaps, text);
    r.spaces.loadResources(text);
    r.xobjects.loadResources(text);
}

void TPdfContentReader::ResetState() {
    state_.reset();
}

void TPdfContentReader::PushState() {
    // Past kMaxSavedStates only a counter rises, and the matching Q just lowers it. A state
    // changed inside such deep nesting is therefore not undone by its Q.
    if (saved_.size() >= kMaxSavedStates) {
        ++unsavedDepth_;
    } else {
        saved_.push_back(state_);
    }
    // CmSeen starts false after each q, so opDo can tell whether a cm came after the latest q.
    state_.CmSeen = false;
}

void TPdfContentReader::PopState() {
    // A form's content cannot restore the states its caller saved.
    if (saved_.size() + unsavedDepth_ <= stateFloor_)
        return;
    // Pops are matched first to the uncounted pushes, the most recent ones, before any saved state
    // is restored.
    if (unsavedDepth_ > 0) {
        --unsavedDepth_;
        return;
    }
    if (saved_.empty())
        return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

// ---------------------------------------------------------------------------------------------
// The reading loop.

void TPdfContentReader::RunContent(const char* data, qsizetype length) {
    try {
        run(data, length);
    } catch (const NorvelkError&) {
        throw;
    } catch (...) {
        // Any exception other than NorvelkError, such as an allocation failure inside Qt, leaves
        // as a location error, so callers catch one type.
        throw NORVELK_LOCATION_ERROR();
    }
}

void TPdfContentReader::push(QByteArray operand) {
    if (operands_.size() >= kMaxOperands)
        operands_.erase(operands_.begin(), operands_.begin() + static_cast<std::ptrdiff_t>(kMaxOperands / 2));
    operands_.push_back(std::move(operand));
}

QByteArray TPdfContentReader::pop() {
    // An operator with too few operands throws, which ends the page.
    if (operands_.empty())
        throw NORVELK_LOCATION_ERROR();
    QByteArray v = std::move(operands_.back());
    operands_.pop_back();
    return v;
}

double TPdfContentReader::popNumber() {
    const QByteArray s = pop();
    const char* p = s.constData();
    double v = 0;
    if (!ReadReal(p, p + s.size(), v))
        throw NORVELK_LOCATION_ERROR();
    // NaN becomes 0, and the clamp turns "-5e40" into -1e30.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -kMaxOperandValue, kMaxOperandValue);
}

PDF_MATRIX TPdfContentReader::popMatrix() {
    double v[6];
    // Operands come off in reverse, so v[0] ends up as the first one written and v[5] as the last.
    for (int i = 5; i >= 0; --i)
        v[i] = popNumber();
    auto f = [](double x) { return ClampValue(x, kMaxMatrixEntry); };
    return PDF_MATRIX::Make(f(v[0]), f(v[1]), f(v[2]), f(v[3]), f(v[4]), f(v[5]));
}

void TPdfContentReader::run(const char* data, qsizetype length) {
    if (!data || length <= 0)
        return;
    if (!current_.fonts)
        throw NORVELK_LOCATION_ERROR(); // no page begun
    const char* p = data;
    const char* const end = data + length;
    // The caller's position is saved because runForm re-enters run for a form's content.
    const char* savedCursor = cursor_;
    const char* savedEnd = end_;
    cursor_ = p;
    end_ = end;
    QByteArray token;
    while (p < end) {
        while (p < end && IsPdfSpace(*p))
            ++p;
        if (p >= end)
            break;
        const char c = *p;
        if (IsPdfDelimiter(c)) {
            const char* start = p;
            // Every '%' comment in the content is skipped here, whatever its words.
            if (c == '%') {
                // Writers leave comments in content ("%%EOF" of a page assembled from pieces);
                // their words are no operators.
                SkipComment(p, end);
                continue;
            }
            bool closed = true;
            if (c == '(') {
                closed = SkipLiteralString(p, end);
            } else if (c == '/') {
                ++p;
                while (p < end && !IsTokenEnd(*p))
                    ++p;
                // Inside BX/EX nothing is pushed, so the unknown operators there leave no operands
                // behind.
                if (compatDepth_ == 0) {
                    // Resource names are compared with their escapes resolved, as the resource
                    // lists hold them.
                    const QByteArrayView name(start + 1, p - start - 1);
                    push(name.contains('#') ? DecodeName(name) : name.toByteArray());
                }
                continue;
            } else if (c == '<' && p + 1 < end && p[1] == '<') {
                closed = SkipDictionary(p, end);
            } else if (c == '<') {
                closed = SkipHexString(p, end);
            } else if (c == '[') {
                closed = SkipArray(p, end);
            } else {
                // Stray closing delimiters and braces are stepped over one byte at a time.
                ++p;
                continue;
            }
            if (!closed) {
                // A string that runs to the end of the content is cut short; an array or a
                // dictionary that never closes is a structural fault.
                if (c != '(')
                    throw NORVELK_LOCATION_ERROR();
                p = end;
            }
            // Strings, arrays and dictionaries are pushed as raw text and parsed only by the
            // operator that takes them. Oversized ones throw.
            if (p - start > kMaxContentOperandBytes)
                throw NORVELK_LOCATION_ERROR();
            if (compatDepth_ == 0)
                push(QByteArray(start, p - start));
            continue;
        }
        const char* start = p;
        while (p < end && !IsTokenEnd(*p))
            ++p;
        token = QByteArray(start, p - start);
        if (token == "BX") {
            ++compatDepth_;
            continue;
        }
        if (token == "EX") {
            // An EX without a matching BX is ignored rather than driving the depth negative.
            if (compatDepth_ > 0)
                --compatDepth_;
            continue;
        }
        if (compatDepth_ != 0)
            continue;
        // Numbers stay text until popNumber parses them.
        if (IsNumberChar(token[0])) {
            push(token);
            continue;
        }
        // No operator name is longer than three bytes, so longer words are never looked up. Words
        // not in the table, such as true or null, become operands.
        const Handler handler = token.size() <= 3 ? findOperator(token) : nullptr;
        if (!handler) {
            push(token);
            continue;
        }
        cursor_ = p;
        (this->*handler)();
        p = cursor_; // "BI" moves the position past its image
    }
    cursor_ = savedCursor;
    end_ = savedEnd;
}

// ---------------------------------------------------------------------------------------------
// Text state and positioning.

void TPdfContentReader::setTextMatrix(const PDF_MATRIX& lineMatrix) {
    state_.LineMatrix = lineMatrix;
    state_.TextMatrix = lineMatrix;
    state_.textMatrixChanged();
}

void TPdfContentReader::moveText(double tx, double ty) {
    // The shift applies to the line matrix, not the text matrix. Example with unit scale: line
    // start (72, 700) with Td 0 -14 moves to (72, 686), however much text was shown on the line.
    setTextMatrix(ConcatMatrix(
        PDF_MATRIX::Make(1, 0, 0, 1, ClampValue(tx, kMaxMatrixEntry), ClampValue(ty, kMaxMatrixEntry)),
        state_.LineMatrix));
}

void TPdfContentReader::nextLine() {
    moveText(0, -double(state_.Leading));
}

void TPdfContentReader::shiftText(double tx) {
    // Only the text matrix moves, so the next Td or T* still counts from the start of the line.
    state_.TextMatrix =
        ConcatMatrix(PDF_MATRIX::Make(1, 0, 0, 1, ClampValue(tx, kMaxMatrixEntry), 0), state_.TextMatrix);
}

void TPdfContentReader::opBT() {
    // Text matrices here carry the CTM folded in (Tm is concatenated with it too), so their e and
    // f are page coordinates.
    setTextMatrix(state_.CTM);
}
void TPdfContentReader::opTd() {
    const double ty = popNumber();
    const double tx = popNumber();
    moveText(tx, ty);
}
void TPdfContentReader::opTD() {
    const double ty = popNumber();
    const double tx = popNumber();
    // Example: TD 0 -14 sets the leading to 14, so a later T* steps down 14 as well.
    state_.Leading = ClampValue(-ty, kMaxOperandValue);
    moveText(tx, ty);
}
void TPdfContentReader::opTm() {
    setTextMatrix(ConcatMatrix(popMatrix(), state_.CTM));
}
void TPdfContentReader::opTStar() {
    nextLine();
}
void TPdfContentReader::opTc() {
    state_.CharSpacing = ClampValue(popNumber(), kMaxOperandValue);
}
void TPdfContentReader::opTw() {
    state_.WordSpacing = ClampValue(popNumber(), kMaxOperandValue);
}
void TPdfContentReader::opTL() {
    state_.Leading = ClampValue(popNumber(), kMaxOperandValue);
}
void TPdfContentReader::opTs() {
    state_.Rise = ClampValue(popNumber(), kMaxOperandValue);
}
void TPdfContentReader::opTz() {
    // The percentage becomes a fraction: Tz 100 gives 1.0.
    state_.HorizScale = ClampValue(popNumber() / 100, kMaxOperandValue);
}
void TPdfContentReader::opTf() {
    // The size is on top of the stack, the name below it. A name not found gives an index that
    // showString treats as no font.
    state_.FontSize = ClampValue(popNumber(), kMaxOperandValue);
    const QByteArray name = pop();
    state_.FontIndex = FindFont(*current_.fonts, name);
}
void TPdfContentReader::opTr() {
    // Clamped before the cast so a huge value cannot overflow the integer conversion.
    state_.RenderMode = static_cast<int32_t>(std::clamp(popNumber(), -1e6, 1e6));
}
void TPdfContentReader::opTj() {
    showString(pop());
}
void TPdfContentReader::opQuote() {
    const QByteArray s = pop();
    nextLine();
    showString(s);
}
void TPdfContentReader::opDoubleQuote() {
    const QByteArray s = pop();
    // Operands are word spacing, char spacing, string in that order, so after the string the char
    // spacing comes off first.
    state_.CharSpacing = ClampValue(popNumber(), kMaxOperandValue);
    state_.WordSpacing = ClampValue(popNumber(), kMaxOperandValue);
    nextLine();
    showString(s);
}

void TPdfContentReader::opTJ() {
    // The array is the raw text kept by run and is rescanned here. Strings are shown, numbers move
    // the pen, and nested arrays and dictionaries are stepped over.
    const QByteArray array = pop();
    if (array.isEmpty() || array[0] != '[')
        throw NORVELK_LOCATION_ERROR();
    const char* p = array.constData() + 1;
    const char* end = array.constData() + array.size();
    while (p < end) {
        const char c = *p;
        const char* start = p;
        if (c == '(' || (c == '<' && !(p + 1 < end && p[1] == '<'))) {
            if (!(c == '(' ? SkipLiteralString(p, end) : SkipHexString(p, end)))
                p = end;
            showString(QByteArray(start, p - start));
        } else if (IsNumberChar(c)) {
            double n = 0;
            if (!ReadReal(p, end, n)) {
                ++p;
                continue;
            }
            n = std::isnan(n) ? 0 : std::clamp(n, -kMaxOperandValue, kMaxOperandValue);
            // Numbers are thousandths of the font size and move the pen back. Example: -250 at 12
            // points with scale 1 moves the pen 3 units forward.
            shiftText(-n / 1000 * state_.FontSize * state_.HorizScale);
        } else if (c == '<') {
            if (!SkipDictionary(p, end))
                p = end;
        } else if (c == '[') {
            if (!SkipArray(p, end))
                p = end;
        } else {
            ++p;
        }
    }
}

void TPdfContentReader::decodeString(const QByteArray& operand) {
    // Line ends inside the string are writers' wrapping, not text; a backslash before one is the
    // continuation mark and goes with it.
    QByteArray s;
    s.reserve(operand.size());
    for (qsizetype i = 0; i < operand.size(); ++i) {
        const char c = operand[i];
        if (c == '\\' && i + 1 < operand.size()) {
            const char n = operand[i + 1];
            if (n == '\r' || n == '\n') {
                ++i;
                continue;
            }
            s += c;
            s += n;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        s += c;
    }
    // A literal string cut short by the end of the content has no ')' and is decoded up to its
    // last byte.
    if (s.size() >= 2 && s.front() == '(') {
        const qsizetype close = s.back() == ')' ? s.size() - 1 : s.size();
        UnescapeToBuffer(s.constData() + 1, s.constData() + close, textBytes_);
    } else if (!s.isEmpty() && s.front() == '<' && !(s.size() > 1 && s[1] == '<')) {
        textBytes_ = HexToBytes(s.constData() + 1, s.constData() + s.size());
    } else if (s == "(") {
        textBytes_.clear();
    } else {
        // Any other operand, such as a number or a name given to Tj, throws.
        throw NORVELK_LOCATION_ERROR();
    }
}

void TPdfContentReader::showString(const QByteArray& operand) {
    decodeString(operand);
    // The guard clears textBytes_ on every exit, including the throw at the glyph cap.
    struct Freed {
        QByteArray& b;
        ~Freed() { b.clear(); }
    } freed{textBytes_};
    if (state_.FontIndex < 0 || state_.FontIndex >= current_.fonts->count()) {
        noFontBytes_ += textBytes_.size();
        return;
    }
    const TPdfFont& font = FontAt(*current_.fonts, state_.FontIndex);
    const TPdfGraphState& st = state_;
    const double fs = st.FontSize, th = st.HorizScale;

    // size is the mapped length of the font's vertical unit. ratio compares the horizontal unit
    // with it. Example: Tm 2 0 0 1 with 10 points gives size 10 and ratio 2, which sets
    // kGlyphWide.
    const double size = Length(MapVector(0, fs, st.TextLinear));
    const double ratio = size > 0 ? Length(MapVector(fs, 0, st.TextLinear)) / size : 0;
    uint32_t flags = 0;
    if (st.RenderMode == 3)
        flags |= kGlyphInvisible;
    // The smaller side is exclusive and the tiny side inclusive, so a size exactly 3 below the
    // minimum is tiny, not small.
    if (size < kMinCharSize - kSmallMargin && size > kMinCharSize - kTinyMargin)
        flags |= kGlyphSmall;
    if (size <= kMinCharSize - kTinyMargin)
        flags |= kGlyphTiny;
    // Narrow needs one measure below 0.7 while either stays above 0.3. Example: scale 0.5 with
    // ratio 1 is narrow, scale 0.2 with ratio 1 is still narrow, and 0.2 with ratio 0.2 is
    // squeezed.
    if (th < kNarrowScale || ratio < kNarrowScale) {
        if (th > kSqueezedScale || ratio > kSqueezedScale)
            flags |= kGlyphNarrow;
        else
            flags |= kGlyphSqueezed;
    }
    if (th > kWideScale || ratio > kWideScale)
        flags |= kGlyphWide;
    const int alpha = st.FillColor.A;
    // Alpha 51..199 is translucent, below 51 transparent, and 200 and up carries neither flag.
    if (alpha >= kTranslucentFrom && alpha <= kTranslucentTo)
        flags |= kGlyphTranslucent;
    if (alpha < kTranslucentFrom)
        flags |= kGlyphTransparent;
    if (formDepth_ > 0)
        flags |= kGlyphInForm;

    const PDF_MATRIX& fm = font.FontMatrix;
    const float spaceWidth = static_cast<float>(Length(
        MapVector(double(font.MinWidth) * fs * fm.a(), double(font.MinWidth) * fs * fm.b(), st.TextLinear)));
    const float ascent =
        static_cast<float>(Length(MapVector(0, double(font.FontBBox[3]) * fm.d() * fs, st.TextLinear)));
    const float descent =
        static_cast<float>(Length(MapVector(0, double(font.FontBBox[1]) * fm.d() * fs, st.TextLinear)));
    // Lengths are unsigned, so the descent counts as a positive distance. Example: box top 900,
    // bottom -200, matrix d 0.001, 10 points gives ascent 9, descent 2 and ratio 9/11, about 0.82.
    // The default applies only when both are zero.
    const float ascentRatio = (ascent + descent) > 0 ? ascent / (ascent + descent) : kDefaultAscentRatio;

    PDF_MAPPED_CODE mapped;
    qsizetype pos = 0;
    while (MapCode(&font, *current_.cmaps, textBytes_, pos, unicodeCounts_, mapped)) {
        // The step is at least one byte, so a mapping that reports zero bytes cannot stall the
        // loop.
        pos += std::max<qsizetype>(1, mapped.ByteCount);
        const double w = double(FontWidth(font, mapped.Code)) * fm.a();
        const std::u16string_view text = mapped.Text.view();
        // Word spacing is added only for a one-byte code that maps to U+0020.
        const bool spaceCode = mapped.ByteCount == 1 && !text.empty() && text.front() == u' ';
        // Example: a width of 500 with matrix a 0.001 gives w=0.5. At 12 points with Tw 2 on a
        // space code and scale 1, the pen moves (6 + 0 + 2) * 1 = 8.
        const double tx = (w * fs + st.CharSpacing + (spaceCode ? st.WordSpacing : 0.f)) * th;
        const PDF_POINT from{st.TextMatrix.e(), st.TextMatrix.f()};
        shiftText(tx);
        // A code without text still moves the pen: a glyph the file cannot name (a symbol of a
        // subset font without ToUnicode) is drawn all the same, and the text after it stays where
        // it is drawn.
        if (text.empty())
            continue;
        const PDF_POINT to{state_.TextMatrix.e(), state_.TextMatrix.f()};
        const size_t n = text.size();
        const float advance =
            static_cast<float>(Length(MapVector(w * fs * th, 0, st.TextLinear)) / double(n));
        const PDF_POINT dir = st.BaseDir;
        const PDF_POINT up{-dir.y, dir.x};
        for (size_t i = 0; i < n; ++i) {
            if (glyphs_.size() >= kMaxGlyphsPerPage)
                throw NORVELK_LOCATION_ERROR();
            PDF_GLYPH g;
            const double t = double(i) / double(n);
            g.Origin = {ClampValue(from.x + (double(to.x) - from.x) * t, kMaxCoordinate),
                        ClampValue(from.y + (double(to.y) - from.y) * t, kMaxCoordinate)};
            // The centre sits half an advance along the baseline and half the part of size above
            // it upward. Example: advance 6, size 10, ratio 0.8 puts it 3 along and 4 up.
            const double half = advance / 2.0, lift = size * ascentRatio / 2.0;
            g.Center = {ClampValue(g.Origin.x + dir.x * half + up.x * lift, kMaxCoordinate),
                        ClampValue(g.Origin.y + dir.y * half + up.y * lift, kMaxCoordinate)};
            g.Dir = dir;
            const char16_t ch = text[i];
            const bool space = IsWhiteSpaceChar(ch);
            g.Char = space ? u' ' : ch;
            g.SpaceWidth = spaceWidth;
            g.Advance = advance;
            g.Size = static_cast<float>(size);
            g.Ascent = ascent;
            g.Descent = descent;
            g.AscentRatio = ascentRatio;
            g.Group = -1;
            g.Color = st.FillColor;
            // Spaces shed the translucent flag but keep every other flag.
            g.Flags = space ? (flags & ~kGlyphTranslucent) : flags;
            // Text clipped away is not seen on any page, the first included: it must not be read
            // as text.
            if (!space && st.clipHides(g.Center))
                g.Flags |= kGlyphOutsideClip;
            // The device is given the index the glyph will hold in glyphs_, which is its size
            // before the push.
            device_->recordGlyph(g, static_cast<int>(glyphs_.size()));
            glyphs_.push_back(g);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Graphics state and colour.

void TPdfContentReader::opq() {
    PushState();
}
void TPdfContentReader::opQ() {
    PopState();
    // The device is told after every Q, even one ignored at a form's floor, since a restore may
    // change the clip in force.
    device_->clipChanged(state_.ClipPaths);
}
void TPdfContentReader::opcm() {
    // The new matrix is concatenated with the CTM from the left, so it acts in the current user
    // space.
    state_.CTM = ConcatMatrix(popMatrix(), state_.CTM);
    state_.CmSeen = true;
}
void TPdfContentReader::opw() {
    state_.LineWidth = ClampValue(popNumber(), kMaxOperandValue);
}
void TPdfContentReader::opIgnore1() {
    // Takes the single operand of operators whose value the reader does not use.
    pop();
}
void TPdfContentReader::opd() {
    pop();
    pop();
}
void TPdfContentReader::opCS() {
    // An unknown colour space name throws. The index and the space pointer are kept together for
    // readColor.
    const int i = current_.spaces->indexOf(pop());
    if (i < 0)
        throw NORVELK_LOCATION_ERROR();
    state_.StrokeSpace = i;
    state_.StrokeCs = current_.spaces->at(i);
}
void TPdfContentReader::opcs() {
    const int i = current_.spaces->indexOf(pop());
    if (i < 0)
        throw NORVELK_LOCATION_ERROR();
    state_.FillSpace = i;
    state_.FillCs = current_.spaces->at(i);
}
PDF_COLOR TPdfContentReader::readColor(TPdfColorSpace* space) {
    // With no colour space set, gray is assumed. The space reads its components from the operand
    // stack itself, and alpha is forced opaque.
    if (!space) {
        TPdfDeviceGray gray;
        PDF_COLOR c = gray.setFromOperands(operands_);
        c.A = 255;
        return c;
    }
    PDF_COLOR c = space->setFromOperands(operands_);
    c.A = 255;
    return c;
}
void TPdfContentReader::opSC() {
    state_.StrokeColor = readColor(state_.StrokeCs);
}
void TPdfContentReader::opsc() {
    state_.FillColor = readColor(state_.FillCs);
}
void TPdfContentReader::opG() {
    const uint8_t v = ChannelByte(popNumber());
    state_.StrokeColor = {v, v, v, 255};
}
void TPdfContentReader::opg() {
    const uint8_t v = ChannelByte(popNumber());
    state_.FillColor = {v, v, v, 255};
}
void TPdfContentReader::opRG() {
    // The three operands come off blue first, so they are read back in reverse.
    const double b = popNumber(), g = popNumber(), r = popNumber();
    state_.StrokeColor = {ChannelByte(r), ChannelByte(g), ChannelByte(b), 255};
}
void TPdfContentReader::oprg() {
    const double b = popNumber(), g = popNumber(), r = popNumber();
    state_.FillColor = {ChannelByte(r), ChannelByte(g), ChannelByte(b), 255};
}
void TPdfContentReader::opK() {
    TPdfDeviceCMYK cmyk;
    state_.StrokeColor = cmyk.setFromOperands(operands_);
    state_.StrokeColor.A = 255;
}
void TPdfContentReader::opk() {
    TPdfDeviceCMYK cmyk;
    state_.FillColor = cmyk.setFromOperands(operands_);
    state_.FillColor.A = 255;
}

// ---------------------------------------------------------------------------------------------
// Path construction.

void TPdfContentReader::opm() {
    const double y = popNumber(), x = popNumber();
    // Points are mapped into page space as they are added, so every path point is in page
    // coordinates.
    const PDF_POINT p = MapPoint(x, y, state_.CTM);
    state_.Path.moveTo(p);
    state_.CurrentPoint = p;
}
void TPdfContentReader::addLine(double x, double y) {
    const PDF_POINT p = MapPoint(x, y, state_.CTM);
    // lineTo is given the segment's start as well as its end.
    state_.Path.lineTo(p, state_.CurrentPoint);
    state_.CurrentPoint = p;
}
void TPdfContentReader::opl() {
    const double y = popNumber(), x = popNumber();
    addLine(x, y);
}

void TPdfContentReader::addCurve(PDF_POINT p1, PDF_POINT p2, PDF_POINT p3) {
    // The control points are in page space already, so the flattened points lie on the page-space
    // curve. t = 0 is the current point, already in the path; the five others close five segments.
    const PDF_POINT p0 = state_.CurrentPoint;
    for (int k = 1; k <= 5; ++k) {
        const double t = k / 5.0, u = 1 - t;
        // Bernstein weights: at t=0.2, u=0.8 gives 0.512, 0.384, 0.096, 0.008, which sum to 1.
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const PDF_POINT q{ClampValue(a * p0.x + b * p1.x + c * p2.x + d * p3.x, kMaxCoordinate),
                          ClampValue(a * p0.y + b * p1.y + c * p2.y + d * p3.y, kMaxCoordinate)};
        // The last point is p3 itself, not the computed q, so rounding never leaves the curve
        // short of its end.
        state_.Path.lineTo(k == 5 ? p3 : q, p0);
    }
    state_.CurrentPoint = p3;
}

void TPdfContentReader::opc() {
    const double y3 = popNumber(), x3 = popNumber(), y2 = popNumber(), x2 = popNumber(), y1 = popNumber(),
                 x1 = popNumber();
    const PDF_MATRIX& m = state_.CTM;
    addCurve(MapPoint(x1, y1, m), MapPoint(x2, y2, m), MapPoint(x3, y3, m));
}
void TPdfContentReader::opv() {
    const double y3 = popNumber(), x3 = popNumber(), y2 = popNumber(), x2 = popNumber();
    const PDF_MATRIX& m = state_.CTM;
    // For v the first control point is the current point.
    addCurve(state_.CurrentPoint, MapPoint(x2, y2, m), MapPoint(x3, y3, m));
}
void TPdfContentReader::opy() {
    const double y3 = popNumber(), x3 = popNumber(), y1 = popNumber(), x1 = popNumber();
    const PDF_MATRIX& m = state_.CTM;
    const PDF_POINT p3 = MapPoint(x3, y3, m);
    // For y the second control point is the end point.
    addCurve(MapPoint(x1, y1, m), p3, p3);
}

void TPdfContentReader::opre() {
    double h = popNumber(), w = popNumber(), y = popNumber(), x = popNumber();
    const PDF_MATRIX& m = state_.CTM;
    const PDF_POINT low = MapPoint(x, y, m);
    const PDF_POINT high = MapPoint(x + w, y + h, m);
    if (low.x < kRectMinCorner || low.y < kRectMinCorner || high.x > kRectMaxCorner ||
        high.y > kRectMaxCorner) {
        x = std::max(x, double(kRectMinCorner));
        y = std::max(y, double(kRectMinCorner));
        w = std::min(w, double(kRectMaxSide));
        h = std::min(h, double(kRectMaxSide));
    }
    // The current point becomes whatever addBox returns for the rectangle it added.
    state_.CurrentPoint = state_.Path.addBox(x, y, x + w, y + h, m);
}

void TPdfContentReader::oph() {
    TPdfPath& path = state_.Path;
    // With no subpath there is nothing to close and the current point stays.
    if (path.SubpathStarts.isEmpty())
        return;
    const PDF_POINT start = path.Points[path.SubpathStarts.last()];
    path.closeLast();
    // After closing, the current point goes back to the subpath's start.
    state_.CurrentPoint = start;
}

void TPdfContentReader::opn() {
    state_.Path.clear();
}

// ---------------------------------------------------------------------------------------------
// Painting and clipping.

void TPdfContentReader::paint(uint32_t bits) {
    // The path is moved out first, so the state's path is empty afterwards whatever happens below.
    TPdfPath path = std::move(state_.Path);
    state_.Path = TPdfPath();
    // A fill closes every subpath. A stroke only drops a trailing point.
    if (bits & kPathFilled)
        path.closeAllForFill();
    else
        path.dropTrailingPoint();
    // An empty path is neither charged nor recorded.
    if (path.empty())
        return;
    path.Flags |= bits;
    // Colours are taken at paint time, so a colour set after this does not change the recorded
    // path.
    path.FillColor = state_.FillColor;
    path.StrokeColor = state_.StrokeColor;
    path.updateBox();
    chargePathWork(path, 0);
    recordPath(path);
}

void TPdfContentReader::opS() {
    paint(kPathStroked);
}
void TPdfContentReader::ops() {
    // s closes the subpath before stroking it.
    oph();
    paint(kPathStroked);
}
void TPdfContentReader::opf() {
    paint(kPathFilled);
}
void TPdfContentReader::opfStar() {
    paint(kPathFilled | kPathEvenOdd);
}
void TPdfContentReader::opB() {
    paint(kPathFilled | kPathStroked);
}
void TPdfContentReader::opBStar() {
    paint(kPathFilled | kPathStroked | kPathEvenOdd);
}
void TPdfContentReader::opb() {
    paint(kPathFilled | kPathStroked);
}
void TPdfContentReader::opbStar() {
    paint(kPathFilled | kPathStroked | kPathEvenOdd);
}

void TPdfContentReader::clip(bool evenOdd) {
    TPdfPath path = std::move(state_.Path);
    state_.Path = TPdfPath();
    path.dropTrailingPoint();
    path.closeLast();
    if (path.empty())
        return;
    // The flags are set, not added to, so a clip carries only clip and even-odd bits.
    path.Flags = evenOdd ? uint32_t(kPathClip | kPathEvenOdd) : uint32_t(kPathClip);
    path.FillColor = state_.FillColor;
    path.StrokeColor = state_.StrokeColor;
    path.updateBox();
    applyClip(std::move(path));
}

void TPdfContentReader::chargePathWork(TPdfPath& path, int64_t inForce) {
    if (!pathWorkSpent_) {
        // Once the budget is spent counting stops, and this path and every later non-clip path
        // become filled boxes of their bounds. The box makes the rest of the page cheap to draw
        // and test.
        pathWork_ += PathWork(path) + inForce;
        pathWorkSpent_ = pathWork_ > kMaxPathWorkPerPage;
    }
    if (pathWorkSpent_ && !(path.Flags & kPathClip)) {
        const float box[4] = {path.Box[0], path.Box[1], path.Box[2], path.Box[3]};
        path.Flags |= kPathFilled;
        TakeBox(path, box);
    }
}

void TPdfContentReader::applyClip(TPdfPath path) {
    int64_t points = path.pointCount();
    int64_t inForce = 0;
    // The cost of intersecting with the clips in force grows with all their points, and is charged
    // only while the budget lasts.
    if (!pathWorkSpent_ && state_.clipActive()) {
        for (const TPdfPath& c : state_.ClipPaths)
            points += c.pointCount();
        inForce = points * kClipIntersectionWork;
    }
    if (!pathWorkSpent_ && points > kMaxClipPoints) {
        // Too many clip points spend the whole budget at once.
        pathWork_ = kMaxPathWorkPerPage + 1;
        pathWorkSpent_ = true;
    }
    chargePathWork(path, inForce);
    // Past the budget a clip is taken as letting through everything it could: the clip in force
    // stays as it was, and neither the intersection nor the device's clip is made again (a page
    // of two million clip rectangles spent seconds on the device's clip alone).
    if (pathWorkSpent_)
        return;
    if (state_.ClipEmpty) {
        // Nothing is left to intersect with: the clip stays empty.
    } else if (state_.clipActive() && state_.ClipShape) {
        const QPainterPath joined = state_.ClipShape->intersected(path.toPainterPath());
        TPdfPath clipPath;
        clipPath.Flags = kPathClip;
        clipPath.assignFrom(joined);
        // Clips that meet in nothing leave no point visible, not the page unclipped.
        state_.ClipEmpty = clipPath.pointCount() <= 3 || !(clipPath.Box[2] > clipPath.Box[0]) ||
                           !(clipPath.Box[3] > clipPath.Box[1]);
        if (state_.ClipEmpty)
            clipPath.clear();
        state_.ClipPath = clipPath;
        state_.ClipShape = std::make_shared<const QPainterPath>(joined);
    } else {
        // With no clip shape in force, this path becomes the whole clip and the earlier list is
        // dropped.
        state_.ClipPath = path;
        state_.ClipShape = std::make_shared<const QPainterPath>(path.toPainterPath());
        state_.ClipPaths.clear();
    }
    // Every clip applied before the budget runs out is listed, and the device is given the whole
    // list.
    state_.ClipPaths.append(path);
    recordPath(path);
    device_->clipChanged(state_.ClipPaths);
}

void TPdfContentReader::opW() {
    clip(false);
}
void TPdfContentReader::opWStar() {
    clip(true);
}

void TPdfContentReader::appendPainted(const TPdfPath& path) {
    // Past the cap the page throws rather than growing without bound.
    if (paintedPaths_.size() >= kMaxPaintedPathsPerPage)
        throw NORVELK_LOCATION_ERROR();
    paintedPaths_.push_back(path);
}

void TPdfContentReader::appendMarker(uint32_t flag) {
    // Markers bypass recordPath, so they reset no clip box, are not drawn and cover nothing.
    TPdfPath marker;
    marker.Flags = flag;
    appendPainted(marker);
}

void TPdfContentReader::recordPath(TPdfPath& path) {
    if (paintedPaths_.empty())
        std::fill(std::begin(formBox_), std::end(formBox_), 0.f);
    const bool isClip = path.Flags & kPathClip;
    const bool isMarker = path.Flags & (kPathFormStart | kPathFormEnd);
    if (state_.clipActive() && !isClip && !isMarker) {
        // A drawn path's box is narrowed to the clip box, so covering tests only where it can
        // show.
        const float* c = state_.ClipPath.Box;
        path.Box[0] = std::max(path.Box[0], c[0]);
        path.Box[1] = std::max(path.Box[1], c[1]);
        path.Box[2] = std::min(path.Box[2], c[2]);
        path.Box[3] = std::min(path.Box[3], c[3]);
    }
    if (isClip) {
        // The same clip again (writers repeat the page's clip before every block of text) is kept
        // once.
        const float* c = state_.ClipPath.Box;
        const bool known = formBox_[2] - formBox_[0] > 0.1f && formBox_[3] - formBox_[1] > 0.1f;
        bool same = known;
        for (int i = 0; i < 4 && same; ++i)
            same = std::abs(double(formBox_[i]) - c[i]) < 1;
        if (same)
            return;
        std::copy(c, c + 4, formBox_);
    }
    appendPainted(path);
    if (isClip || isMarker)
        return;
    // Image paths are not drawn as paths, since the device already drew the image.
    if (path.ImageIndex < 0)
        device_->drawPath(path);
    coverGlyphs(path);
}

void TPdfContentReader::coverGlyphs(const TPdfPath& path) {
    const PDF_POINT pen = MapVector(state_.LineWidth, state_.LineWidth, state_.CTM);
    // Example: width 10 with an identity CTM maps to (10,10), length about 14.14, so the stroke
    // reaches about 7.07. That passes both the 6 and the 3 thresholds.
    const double strokeReach = (path.Flags & kPathStroked) ? Length(pen) / 2 : 0;
    double reach = strokeReach;
    const bool filled = path.Flags & kPathFilled;
    if (filled)
        reach += std::min(double(path.Box[2]) - path.Box[0], double(path.Box[3]) - path.Box[1]);
    if (glyphs_.empty() || reach < kMinCoverReach)
        return;
    // A shape drawn under clips that met in nothing is not seen.
    if (state_.ClipEmpty)
        return;
    const bool band = (path.Flags & kPathStroked) && strokeReach > kMinStrokeReach;
    const bool clipped = state_.clipActive() && state_.ClipShape;
    // The Qt path is made once for the series of glyphs and dropped afterwards.
    std::unique_ptr<QPainterPath> shape;
    // Only glyphs already recorded are tested, so a shape hides just the text drawn before it. A
    // covered glyph stays covered.
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        PDF_GLYPH& g = glyphs_[i];
        if (g.Char == u' ' || (g.Flags & kGlyphCovered))
            continue;
        const PDF_POINT c = g.Center;
        // A centre inside the clip box but outside the clip shape is where the shape cannot show,
        // so the glyph is left alone.
        if (clipped && InBox(state_.ClipPath.Box, c) && !state_.ClipShape->contains(QPointF(c.x, c.y)))
            continue;
        bool inside = false;
        if (filled && InBox(path.Box, c)) {
            if (!shape)
                shape = std::make_unique<QPainterPath>(path.toPainterPath());
            inside = shape->contains(QPointF(c.x, c.y));
        }
        if (!inside && band) {
            for (int s = 0; s < path.subpathCount() && !inside; ++s) {
                for (int32_t k = path.subpathBegin(s) + 1; k < path.subpathEnd(s) && !inside; ++k)
                    inside = InBand(path.Points[k - 1], path.Points[k], c, strokeReach);
            }
        }
        if (inside && path.ImageIndex >= 0)
            inside = device_->imagePainted(path.ImageIndex, c);
        if (inside)
            g.Flags |= kGlyphCovered;
    }
}

// ---------------------------------------------------------------------------------------------
// XObjects and inline images.

void TPdfContentReader::opDo() {
    const QByteArray name = pop();
    // An image drawn without a "cm" since the last "q" fills one unit of user space and is passed
    // over. A form is run all the same: it carries its own matrix, and writers (cairo among them)
    // draw forms right after "q" with the transformation set outside; passing over them would
    // lose their text.
    if (!state_.CmSeen) {
        // CmSeen is cleared by each q and set by each cm.
        const TPdfXObject* x = current_.xobjects ? current_.xobjects->find(name) : nullptr;
        if (!x || !x->isForm())
            return;
    }
    drawXObject(name);
}

void TPdfContentReader::drawXObject(const QByteArray& name) {
    TPdfXObject* x = current_.xobjects ? current_.xobjects->find(name) : nullptr;
    // An unknown name throws. An image that cannot be drawn is passed over silently. A kind that
    // is neither image nor form throws.
    if (!x)
        throw NORVELK_LOCATION_ERROR();
    if (x->isImage()) {
        auto& image = static_cast<TPdfXObjectImage&>(*x);
        if (image.drawable)
            recordImagePath(device_->drawImage(image, state_.CTM, state_.FillColor));
        return;
    }
    if (!x->isForm())
        throw NORVELK_LOCATION_ERROR();
    runForm(static_cast<TPdfXObjectForm&>(*x));
}

void TPdfContentReader::runForm(TPdfXObjectForm& form) {
    // A form that draws itself, or forms that double at every level, stop here: what they would
    // add is more of what is already drawn.
    if (formDepth_ >= kMaxFormDepth || formRuns_ >= kMaxFormRunsPerPage)
        return;
    ++formRuns_;
    // A form without its own resources uses its caller's.
    Resources resources = current_;
    if (form.hasResources) {
        form.loadResources();
        resources = {&form.fonts, &form.cmaps, &form.colorSpaces, form.xobjects.get()};
    }
    const char* data = form.GetData();
    const qsizetype length = form.GetDataLength();
    // One part covering the form's whole data, so inline images inside the form are read relative
    // to it.
    const PDF_PAGE_OBJ part{form.Number, form.Generation, 0, static_cast<int32_t>(length)};

    appendMarker(kPathFormStart);
    const Resources callerResources = current_;
    const PDF_CONTENT_SOURCE callerSource = source_;
    current_ = resources;
    source_ = {data, std::span<const PDF_PAGE_OBJ>(&part, 1)};
    ++formDepth_;
    PushState();
    // The floor is the depth after the form's own push, so a Q inside the form cannot restore
    // below it.
    const size_t depth = saved_.size() + unsavedDepth_;
    const size_t callerFloor = stateFloor_;
    stateFloor_ = depth;
    auto restore = [&] {
        current_ = callerResources;
        source_ = callerSource;
        stateFloor_ = callerFloor;
        --formDepth_;
    };
    try {
        // The form's matrix applies inside the caller's CTM, and its box, mapped through the
        // result, becomes a clip before the content runs.
        state_.CTM = ConcatMatrix(form.matrix, state_.CTM);
        state_.Path.clear();
        const float* b = form.bbox;
        state_.Path.addBox(b[0], b[1], b[2], b[3], state_.CTM);
        clip(false);
        run(data, length);
    } catch (...) {
        // On failure only resources, source, floor and depth are restored. The exception still
        // leaves the page.
        restore();
        throw;
    }
    // A form that leaves "q" unmatched does not take its caller's saved states with it.
    while (saved_.size() + unsavedDepth_ > depth)
        PopState();
    // The floor is lowered first so the final pop can undo the form's own push.
    stateFloor_ = callerFloor;
    PopState();
    restore();
    appendMarker(kPathFormEnd);
    // The caller's clip is back in force, so the device is told again.
    device_->clipChanged(state_.ClipPaths);
}

void TPdfContentReader::opBI() {
    // The image is read from cursor_ onward, and the position is advanced past its data, which run
    // picks up after the handler. The image is freed after drawing.
    std::unique_ptr<TPdfXObjectImage> image = readInlineImage(doc_, cursor_, end_, current_.spaces, source_);
    if (image->drawable)
        recordImagePath(device_->drawImage(*image, state_.CTM, state_.FillColor));
}

void TPdfContentReader::recordImagePath(int index) {
    // A negative index means the device drew nothing, so nothing is recorded.
    if (index < 0)
        return;
    // The unit square the image fills, as a filled path that stands for it.
    TPdfPath image;
    // The unit square mapped through the CTM is the image's footprint on the page, so covering
    // tests use that area.
    image.addBox(0, 0, 1, 1, state_.CTM);
    image.Flags = kPathFilled;
    image.ImageIndex = index;
    image.FillColor = state_.FillColor;
    image.StrokeColor = state_.StrokeColor;
    image.updateBox();
    recordPath(image);
}

} // namespace norvelk::pdf
