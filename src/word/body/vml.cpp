// VML objects of the body (w:pict, w:object): shapes, groups, text boxes, image data, fills and
// wrapping, with the CSS-like style attribute that places them on the page.
#include "word/body/drawings_internal.h"

#include "word/model/colors.h"

#include <optional>
#include <vector>

namespace norvelk::word {

using namespace drawing;

namespace {

// A screen pixel at 96 dots per inch, the resolution VML pixel lengths assume.
constexpr double kMmPerPixel = 25.4 / 96.0;
// Below this a coordinate size is no size: the child scale becomes 0 rather than huge.
constexpr double kMinCoordSize = 0.0001;
// VML crops: "f" values are 16.16 fixed fractions, plain values fractions, "%" values per cent;
// the shape record keeps thousandths of a per cent.
constexpr double kCropWhole = 100000.0;
// A 16.16 fixed value of 65536 is one whole, so an "f" crop of 65536 becomes kCropWhole (100000)
// and 32768f becomes 50000.
constexpr double kFixedOne = 65536.0;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Strips every byte up to and including the space from both ends, so tabs, line breaks and other
// control bytes go as well as spaces.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// The leading decimal number of `s` ("-12.5pt" gives -12.5 and leaves "pt"); nullopt when `s`
// does not start with one.
std::optional<double> leadingNumber(std::string_view& s) {
    // Reads an optional sign, integer digits and an optional fraction; there is no exponent. At
    // least one digit must be present, so "-", "." or "pt" give nullopt. The view is advanced only
    // on success: "-12.5pt" gives -12.5 and leaves "pt".
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    double value = 0;
    bool digits = false;
    while (i < s.size() && isDigit(s[i])) {
        value = value * 10 + (s[i++] - '0');
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < s.size() && isDigit(s[i])) {
            value += (s[i++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    s.remove_prefix(i);
    return negative ? -value : value;
}

} // namespace

namespace drawing {

// Converts a VML length to millimetres. The unit is matched by prefix after the number, so "1in"
// gives 25.4, "2pc" gives about 8.47 and "96px" gives 25.4. A missing or unknown unit multiplies
// by childScale: "500" at a scale of 0.1 gives 50. A value with no leading number gives 0.
float vmlLength(std::string_view value, float childScale) {
    std::string_view rest = trimmed(value);
    const std::optional<double> number = leadingNumber(rest);
    if (!number)
        return 0;
    rest = trimmed(rest);
    double mm;
    if (rest.starts_with("pt"))
        mm = *number * POINTS_TO_MM;
    else if (rest.starts_with("in"))
        mm = *number * 25.4;
    else if (rest.starts_with("mm"))
        mm = *number;
    else if (rest.starts_with("cm"))
        mm = *number * 10;
    else if (rest.starts_with("pc"))
        mm = *number * 4.233333;
    else if (rest.starts_with("px"))
        mm = *number * kMmPerPixel;
    else
        mm = *number * childScale;
    return bounded(mm);
}

// Returns thousandths of a per cent. "65536f" gives 100000, "25%" gives 25000, and the plain
// fraction "0.25" also gives 25000. A value with no leading number gives 0.
float vmlCrop(std::string_view value) {
    std::string_view rest = trimmed(value);
    const std::optional<double> number = leadingNumber(rest);
    if (!number)
        return 0;
    rest = trimmed(rest);
    if (rest.starts_with("f"))
        return bounded(*number * kCropWhole / kFixedOne);
    if (rest.starts_with("%"))
        return bounded(*number * 1000);
    return bounded(*number * kCropWhole);
}

} // namespace drawing

namespace {

// The properties of a style attribute ("position:absolute;margin-left:10pt;..."), names as written.
struct VmlStyle {
    // Items are kept in the order written, including duplicates. Names keep their case, so lookups
    // must match exactly.
    std::vector<std::pair<std::string_view, std::string_view>> items;

    // Splits on ';' and then at the first ':'. Items without a colon, such as the empty piece
    // after a trailing ';', are dropped.
    explicit VmlStyle(std::string_view style) {
        while (!style.empty()) {
            const std::size_t semi = style.find(';');
            const std::string_view item = style.substr(0, semi);
            style = semi == std::string_view::npos ? std::string_view{} : style.substr(semi + 1);
            const std::size_t colon = item.find(':');
            if (colon == std::string_view::npos)
                continue;
            items.emplace_back(trimmed(item.substr(0, colon)), trimmed(item.substr(colon + 1)));
        }
    }
    // The last value given for `name`.
    std::optional<std::string_view> get(std::string_view name) const {
        // Every item is scanned so that the last one wins: "width:10pt;width:20pt" yields "20pt".
        std::optional<std::string_view> v;
        for (const auto& [n, value] : items)
            if (n == name)
                v = value;
        return v;
    }
    // An absent property counts as a length of 0, so it adds nothing to the position sums below.
    float length(std::string_view name, float scale) const {
        const auto v = get(name);
        return v ? vmlLength(*v, scale) : 0.0f;
    }
};

// Only lowercase "t" and "true" count as true; "T", "1" and "on" are false.
bool isTrueVml(std::string_view v) {
    return v == "t" || v == "true";
}

} // namespace

// Unhandled children are descended into, so shapes and image data nested in other wrappers are
// still found.
void TWordDocument::walkVmlObject() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushObjectFrame(*this, AK_VML_PICT);
    walkChildren(p, Others::Descend, [this, &p](std::string_view n) {
        if (n == "v:group") {
            walkVmlGroup();
        } else if (n == "v:textbox") {
            walkTextBox();
        } else if (n == "v:imagedata") {
            readVmlImageData();
        } else if (isVmlShapeName(n)) {
            walkVmlShape();
        } else if (n == "o:OLEObject") {
            QByteArray progId, shapeId;
            // Only pictures already in the list can take the ProgID. An OLEObject that comes
            // before its shape with the same ShapeID matches nothing.
            if (p.getAttribute("ProgID", progId) && p.getAttribute("ShapeID", shapeId)) {
                for (SHAPE_DATA& pic : pictures)
                    if (pic.shapeId == shapeId)
                        pic.reserved = progId;
                // The comparison ignores case because the ProgID is lowercased first.
                if (progId.toLower().contains("word.document"))
                    countWithTail(*this, embeddedWordDocuments);
            }
            p.skipElement();
        } else {
            // Returning false here makes walkChildren descend into the tag rather than skip it.
            return false;
        }
        return true;
    });
    popAttr();
}

namespace {

// The children a VML shape and a VML group have in common.
bool walkVmlChild(TWordDocument& doc, std::string_view n) {
    // Shapes and groups call back into each other through here as they nest. walkChildren bounds
    // the depth of this recursion.
    if (n == "v:textbox")
        doc.walkTextBox();
    else if (n == "v:fill")
        doc.readVmlFill();
    else if (n == "w10:wrap")
        doc.readVmlWrap();
    else if (n == "v:imagedata")
        doc.readVmlImageData();
    else if (n == "v:group")
        doc.walkVmlGroup();
    else if (isVmlShapeName(n))
        doc.walkVmlShape();
    else
        return false;
    return true;
}

} // namespace

// "GeomShape" marks a shape with no picture. A v:imagedata or v:fill child read afterwards may
// replace it with a relationship id, which is why the default is set before the children are
// walked.
void TWordDocument::walkVmlShape() {
    pushAttr(AK_SHAPE);
    readVmlStyle();
    if (currentAttr().shape.relId.isEmpty())
        currentAttr().shape.relId = "GeomShape";
    walkChildren(parser, Others::Skip, [this](std::string_view n) { return walkVmlChild(*this, n); });
    popAttr();
}

void TWordDocument::walkVmlGroup() {
    // inGroup is set before the style is read. For grouped shapes, recordDrawing takes
    // wrapRecorded instead of wrap.
    pushAttr(AK_GROUP);
    currentAttr().shape.inGroup = 1;
    readVmlStyle();
    walkChildren(parser, Others::Skip, [this](std::string_view n) { return walkVmlChild(*this, n); });
    popAttr();
}

void TWordDocument::readVmlStyle() {
    TXMLParcer& p = parser;
    TEXT_ATTR& frame = currentAttr();
    SHAPE_DATA& s = frame.shape;

    QByteArray coordsize, v;
    const bool hasCoordsize = p.getAttribute("coordsize", coordsize);
    if (p.getAttribute("id", v))
        s.shapeId = v;
    if (p.getAttribute("o:allowoverlap", v))
        s.allowOverlap = isTrueVml(toView(v)) ? 1 : 0;
    // The fill starts as the page colour. A fillcolor applies only when "filled" is absent, empty
    // or true.
    frame.backColor = pageColor;
    QByteArray filled;
    p.getAttribute("filled", filled);
    if (filled.isEmpty() || isTrueVml(toView(filled))) {
        if (p.getAttribute("fillcolor", v))
            parseColorValue(toView(v), frame.backColor);
    }

    QByteArray styleText;
    p.getAttribute("style", styleText);
    const VmlStyle style(toView(styleText));
    if (const auto fit = style.get("mso-fit-shape-to-text"))
        s.fitToText = isTrueVml(*fit) ? 1 : 0;
    // The integer is reduced modulo 360 and keeps its sign, so -450 gives -90.
    if (const auto rot = style.get("rotation"))
        s.rotation = static_cast<float>(intValue(*rot) % 360);
    // Lengths without a unit are in the coordinates of the group around this element.
    const POINT_F scale = s.childScale;
    // The extent is only overwritten when the property is present. It must be read before the
    // alignment cases below, which subtract it.
    if (style.get("width"))
        s.extent.x = style.length("width", scale.x);
    if (style.get("height"))
        s.extent.y = style.length("height", scale.y);

    const auto position = style.get("position");
    // Wrap codes: 1 for inline, 2 for square, 6 for a negative z-index and 7 otherwise.
    // recordDrawing counts 7 as in front and 1 as inline.
    if (!position || position->empty() || *position == "static") {
        s.wrap = 1;
    } else {
        s.wrap = 0;
        if (style.get("mso-wrap-style") == std::optional<std::string_view>("square"))
            s.wrap = 2;
        if (s.wrap == 0) {
            s.wrap = 7;
            if (const auto z = style.get("z-index"); z && intValue(*z) < 0)
                s.wrap = 6;
        }
        // margins[2] is the left margin, [0] the right, [1] the top and [3] the bottom. For
        // example, a page 210 wide with margins[2]=30, margins[0]=15 and no gutter gives left 30
        // and textWidth 165.
        const PAGE_DATA section = sectionAt(p.position());
        const float left = section.margins[2] + section.gutter.x;
        const float top = section.margins[1] + section.gutter.y;
        const float textWidth =
            section.pageSize.x - section.margins[2] - section.margins[0] - section.gutter.x;
        const float textHeight =
            section.pageSize.y - section.margins[1] - section.margins[3] - section.gutter.y;

        const auto hAlign = style.get("mso-position-horizontal");
        // The origin defaults to the left edge of the text area. Page-relative and left or inner
        // margin areas start at 0, and right or outer margin areas start at the right margin. Both
        // margin-left and left are added, so origin 30 with "margin-left:10mm" gives 40.
        if (!hAlign || *hAlign == "absolute") {
            const auto rel = style.get("mso-position-horizontal-relative");
            float origin = left;
            if (rel && (*rel == "page" || *rel == "left-margin-area" || *rel == "inner-margin-area"))
                origin = 0;
            else if (rel && (*rel == "right-margin-area" || *rel == "outer-margin-area"))
                origin = section.pageSize.x - section.margins[0];
            s.position.x = origin + style.length("margin-left", scale.x) + style.length("left", scale.x);
        } else if (*hAlign == "left" || *hAlign == "inside") {
            s.position.x = left;
        } else if (*hAlign == "right" || *hAlign == "outside") {
            s.position.x = section.pageSize.x - section.margins[0] - s.extent.x;
        } else if (*hAlign == "center") {
            // This centres the shape in the text width. An extent of 65 in the example above gives
            // 30 + (165 - 65) / 2 = 80.
            s.position.x = left + (textWidth - s.extent.x) / 2;
        }

        const auto vAlign = style.get("mso-position-vertical");
        if (!vAlign || *vAlign == "absolute") {
            const auto rel = style.get("mso-position-vertical-relative");
            float origin = top;
            if (rel && (*rel == "page" || *rel == "top-margin-area" || *rel == "inner-margin-area"))
                origin = 0;
            else if (rel && (*rel == "bottom-margin-area" || *rel == "outer-margin-area"))
                origin = section.pageSize.y - section.margins[3];
            s.position.y = origin + style.length("margin-top", scale.y) + style.length("top", scale.y);
        } else if (*vAlign == "top" || *vAlign == "inside") {
            s.position.y = top;
        } else if (*vAlign == "bottom" || *vAlign == "outside") {
            s.position.y = section.pageSize.y - section.margins[3] - s.extent.y;
        } else if (*vAlign == "center") {
            s.position.y = top + (textHeight - s.extent.y) / 2;
        }
    }

    // This runs after the extent is final. A coordsize of "1000,500" on a 100 by 50 shape gives a
    // scale of 0.1 on both axes, so a child's "500" measures 50 mm. A missing number or a
    // near-zero size gives a scale of 0, and unitless child lengths become 0.
    if (hasCoordsize) {
        // The scale the children of this element inherit for their unitless lengths.
        std::string_view rest = toView(coordsize);
        const std::optional<double> cw = leadingNumber(rest);
        if (!rest.empty() && rest.front() == ',')
            rest.remove_prefix(1);
        const std::optional<double> ch = leadingNumber(rest);
        const double w = cw.value_or(0), h = ch.value_or(0);
        s.childScale.x = w <= kMinCoordSize ? 0.0f : bounded(s.extent.x / w);
        s.childScale.y = h <= kMinCoordSize ? 0.0f : bounded(s.extent.y / h);
    }

    // Only the first wrap set on this frame is kept in wrapRecorded. A later w10:wrap changes wrap
    // but leaves wrapRecorded alone.
    if (s.wrapRecorded == 0)
        s.wrapRecorded = s.wrap;
}

void TWordDocument::readVmlImageData() {
    TXMLParcer& p = parser;
    SHAPE_DATA& s = currentAttr().shape;
    QByteArray v;
    if (p.getAttribute("r:id", v))
        s.relId = v;
    // The order is right, top, left, bottom. recordDrawing subtracts crop[0] and crop[2] from the
    // width and crop[1] and crop[3] from the height. An empty value gives 0.
    s.crop = {vmlCrop(toView(attribute(p, "cropright"))), vmlCrop(toView(attribute(p, "croptop"))),
              vmlCrop(toView(attribute(p, "cropleft"))), vmlCrop(toView(attribute(p, "cropbottom")))};
    p.skipElement();
}

void TWordDocument::readVmlFill() {
    TXMLParcer& p = parser;
    TEXT_ATTR& frame = currentAttr();
    // The fill again starts as the page colour. The color replaces it only when "on" is true and a
    // color is given.
    frame.backColor = pageColor;
    QByteArray v;
    if (p.getAttribute("on", v) && isTrueVml(toView(v)) && p.getAttribute("color", v))
        parseColorValue(toView(v), frame.backColor);
    // Both spellings of the relationship attribute are accepted, and the first one found wins.
    if (p.getAttribute("r:id", v) || p.getAttribute("r:Id", v))
        frame.shape.relId = v;
    p.skipElement();
}

void TWordDocument::readVmlWrap() {
    TXMLParcer& p = parser;
    SHAPE_DATA& s = currentAttr().shape;
    const QByteArray type = attribute(p, "type");
    // "none" maps to 1, the same code as inline. An unknown type leaves wrap as it was.
    if (type == "topAndBottom")
        s.wrap = 5;
    else if (type == "square")
        s.wrap = 2;
    else if (type == "none")
        s.wrap = 1;
    else if (type == "tight")
        s.wrap = 3;
    else if (type == "through")
        s.wrap = 4;
    if (s.wrapRecorded == 0)
        s.wrapRecorded = s.wrap;
    p.skipElement();
}

} // namespace norvelk::word
