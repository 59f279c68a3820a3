// DrawingML paragraph and run properties (a:pPr, a:rPr) of the text in shapes, text boxes and
// diagrams, read into the same attribute frames as WordprocessingML text.
#include "word/model/word_document.h"

#include "word/model/colors.h"

namespace norvelk::word {

namespace {

// DrawingML's own defaults for a text body paragraph (ECMA-376 Part 1, 21.1.2.2.7): a left
// margin of 347663 EMU and a hanging first line of 342900 EMU, as PowerPoint and Word write them.
constexpr float kDefaultMarginLeftMm = 9.657306f;
constexpr float kDefaultIndentMm = -9.525001f;
constexpr double kEmuPerMm = 36000.0;
// a:spcPct is in thousandths of a per cent of a single line, taken as 240 twips.
constexpr double kSingleLineTwips = 240.0;

bool isEndOf(const TXMLParcer& p, std::string_view name) {
    return p.isEnd() && p.name() == name;
}

bool dmlFlag(std::string_view v) {
    return v == "true" || v == "1";
}

// a:lnSpc, a:spcBef, a:spcAft: the last a:spcPct or a:spcPts read wins; 0 without either.
float readDmlSpacing(TXMLParcer& p) {
    float value = 0;
    if (p.isEmptyElement())
        return value;
    const std::string_view self = p.name();
    QByteArray v;
    while (p.next()) {
        if (isEndOf(p, self))
            break;
        if (!p.isStart())
            continue;
        const std::string_view n = p.name();
        if (n == "a:spcPct" && p.getAttribute("val", v))
            value = float(intValue(toView(v)) * 0.00001 * kSingleLineTwips * TWIPS_TO_MM);
        else if (n == "a:spcPts" && p.getAttribute("val", v))
            value = float((intValue(toView(v)) / 100) * POINTS_TO_MM);
        if (!p.isEmptyElement())
            p.skipElement();
    }
    return value;
}

} // namespace

void TWordDocument::readDmlParaProps(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    QByteArray v;
    frame.para.indentLeft =
        p.getAttribute("marL", v) ? float(intValue(toView(v)) / kEmuPerMm) : kDefaultMarginLeftMm;
    frame.para.indentRight = p.getAttribute("marR", v) ? float(intValue(toView(v)) / kEmuPerMm) : 0.0f;
    frame.para.firstLine =
        p.getAttribute("indent", v) ? float(intValue(toView(v)) / kEmuPerMm) : kDefaultIndentMm;
    while (p.next()) {
        if (isEndOf(p, "a:pPr"))
            break;
        if (!p.isStart())
            continue;
        const std::string_view n = p.name();
        if (n == "a:lnSpc")
            frame.para.lineSpacing = readDmlSpacing(p);
        else if (n == "a:spcBef")
            frame.para.spaceBefore = readDmlSpacing(p);
        else if (n == "a:spcAft")
            frame.para.spaceAfter = readDmlSpacing(p);
        else
            p.skipElement();
    }
}

void TWordDocument::readDmlRunProps(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    FONT_ATTR& font = frame.font;
    QByteArray v;
    if (p.getAttribute("sz", v))
        font.size = intValue(toView(v)) * 2 / 100; // hundredths of a point to half-points
    if (p.getAttribute("b", v))
        font.bold = dmlFlag(toView(v)) ? 1 : 0;
    if (p.getAttribute("i", v))
        font.italic = dmlFlag(toView(v)) ? 1 : 0;
    if (p.getAttribute("u", v))
        font.underline = dmlFlag(toView(v)) ? 1 : 0;
    if (p.isEmptyElement())
        return;

    QByteArray latin, eastAsian, complex;
    while (p.next()) {
        if (isEndOf(p, "a:rPr"))
            break;
        if (!p.isStart())
            continue;
        const std::string_view n = p.name();
        const bool empty = p.isEmptyElement();
        if (n == "a:noFill") {
            font.color.reset();
            p.skipElement();
        } else if (n == "a:grpFill") {
            font.color.setAuto();
            p.skipElement();
        } else if (n == "a:solidFill") {
            if (!empty)
                readDmlColor(p, font.color);
        } else if (n == "a:gradFill") {
            if (!empty)
                readGradientFill(p, font.color);
        } else if (n == "a:blipFill") {
            readBlipFill();
            font.color.setAuto();
        } else if (n == "a:pattFill") {
            readPatternFill(p, frame.kind == AK_RUN, frame.shading);
        } else if (n == "a:highlight") {
            if (!empty)
                readDmlColor(p, frame.highlight);
        } else if (n == "a:latin" || n == "a:ea" || n == "a:cs") {
            QByteArray& face = n == "a:latin" ? latin : n == "a:ea" ? eastAsian : complex;
            p.getAttribute("typeface", face);
            p.skipElement();
        } else {
            p.skipElement();
        }
    }
    if (!eastAsian.isEmpty())
        font.setFontName(toView(eastAsian));
    else if (!latin.isEmpty())
        font.setFontName(toView(latin));
    else if (!complex.isEmpty())
        font.setFontName(toView(complex));
}

} // namespace norvelk::word
