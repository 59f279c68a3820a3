// Readers of WordprocessingML run, paragraph-mark, paragraph and shading properties into
// attribute frames. The style loader uses them for w:docDefaults and every w:style; the body
// walker uses them for direct formatting.
//
// A paragraph's numbering label is emitted only when the frame is the top of the attribute
// stack, i.e. for a paragraph of the body: a style's properties are read into a style record
// and must neither advance the numbering counters nor add text.
#include "word/model/word_document.h"

#include "word/model/colors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace norvelk::word {

namespace {

struct HighlightColor {
    std::string_view name;
    uint8_t r, g, b;
};

// The sixteen highlight colours of WordprocessingML (ECMA-376 Part 1, 17.18.40).
constexpr std::array<HighlightColor, 16> kHighlights = {{
    {"black", 0, 0, 0},
    {"blue", 0, 0, 255},
    {"cyan", 0, 255, 255},
    {"green", 0, 255, 0},
    {"magenta", 255, 0, 255},
    {"red", 255, 0, 0},
    {"yellow", 255, 255, 0},
    {"white", 255, 255, 255},
    {"darkBlue", 0, 0, 128},
    {"darkCyan", 0, 128, 128},
    {"darkGreen", 0, 128, 0},
    {"darkMagenta", 128, 0, 128},
    {"darkRed", 128, 0, 0},
    {"darkYellow", 128, 128, 0},
    {"darkGray", 128, 128, 128},
    {"lightGray", 192, 192, 192},
}};

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

void TWordDocument::readShading(SHADING_ATTR& shading, int32_t kind) {
    TXMLParcer& p = parser;
    shading.runLevel = kind == AK_RUN ? 1 : 0;
    QByteArray v;
    p.getAttribute("w:val", v);
    const std::string_view val = toView(v);
    if (val == "clear") {
        shading.pattern = 2;
    } else if (val == "solid") {
        shading.pattern = 3;
    } else if (val == "nil") {
        shading.pattern = 1;
        shading.color.setAuto();
        shading.fill.setAuto();
    } else {
        shading.pattern = 5;
        if (val.size() > 3 && val.substr(0, 3) == "pct") {
            // "pct%d": the leading digits after the prefix; a prefix with no digits leaves it.
            std::size_t n = 3;
            while (n < val.size() && val[n] >= '0' && val[n] <= '9')
                ++n;
            if (n > 3)
                shading.percent = intValue(val.substr(3, n - 3));
        }
    }
    if (p.getAttribute("w:color", v))
        parseColorValue(toView(v), shading.color);
    else
        applyThemeColorAttrs(p, ThemeAttrFamily::Color, shading.color);
    if (p.getAttribute("w:fill", v))
        parseColorValue(toView(v), shading.fill);
    else
        applyThemeColorAttrs(p, ThemeAttrFamily::Fill, shading.fill);
}

namespace {

// The run-properties list, shared by a run (Target TEXT_ATTR) and a paragraph mark (MARK_ATTR):
// a w:rStyle gives a run the style's attr and a paragraph mark the style's mark block.
template <typename Target>
void readRunPropsInto(TWordDocument& doc, Target& target, FONT_ATTR& font, SHADING_ATTR& shading,
                      ATTR_COLOR& highlight, int32_t shadingKind) {
    TXMLParcer& p = doc.parser;
    if (p.isEmptyElement())
        return;
    QByteArray& v = doc.valueScratch;
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && (n == "w:rPr" || n == "m:rPr"))
            return;
        if (!p.isStart())
            continue;
        if (n == "w:rFonts") {
            QByteArray& face = v;
            bool found = false;
            for (const char* a : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"})
                if ((found = p.getAttribute(a, face)))
                    break;
            if (!found) {
                for (const char* a : {"w:hAnsiTheme", "w:asciiTheme", "w:eastAsiaTheme"}) {
                    QByteArray theme;
                    if (p.getAttribute(a, theme)) {
                        found = true;
                        if (theme.startsWith("major"))
                            face = doc.majorFont;
                        else if (theme.startsWith("minor"))
                            face = doc.minorFont;
                        break;
                    }
                }
            }
            std::string_view name = toView(face);
            if (const auto semi = name.find(';'); semi != std::string_view::npos)
                name = trimmed(name.substr(0, semi));
            font.setFontName(found ? name : std::string_view());
            continue;
        }
        const bool hasVal = p.getAttribute("w:val", v);
        const std::string_view val = toView(v);
        if (n == "w:rStyle") {
            if (const STYLE_ATTR* s = doc.findStyle(val, ST_CHARACTER)) {
                if (!(doc.inHyperlink && s->name == "Hyperlink")) {
                    if constexpr (std::is_same_v<Target, MARK_ATTR>)
                        applyFrom(target, s->attr.mark);
                    else
                        applyFrom(target, s->attr);
                }
            }
        } else if (n == "w:b") {
            font.bold = toggleValue(hasVal, val);
        } else if (n == "w:i") {
            font.italic = toggleValue(hasVal, val);
        } else if (n == "w:ins" || n == "w:del" || n == "w:moveTo" || n == "w:moveFrom" ||
                   n == "w:rPrChange") {
            ++doc.props[revisionMarks];
            doc.propsSideEffect = true;
            p.skipElement();
        } else if (n == "w:strike" || n == "w:dstrike") {
            font.strike = toggleValue(hasVal, val);
        } else if (n == "w:vanish") {
            font.hidden = toggleValue(hasVal, val);
        } else if (n == "w:color") {
            if (hasVal)
                parseColorValue(val, font.color);
            else
                applyThemeColorAttrs(p, ThemeAttrFamily::Color, font.color);
        } else if (n == "w:spacing") {
            font.charSpacing = hasVal ? float(realValue(val) * 0.05 * POINTS_TO_MM) : 0.0f;
        } else if (n == "w:w") {
            if (hasVal)
                font.scale = intValue(val);
        } else if (n == "w:position") {
            font.position = hasVal ? float(realValue(val) * 0.5 * POINTS_TO_MM) : 0.0f;
        } else if (n == "w:sz") {
            if (hasVal)
                font.size = intValue(val);
        } else if (n == "w:highlight") {
            if (val == "none") {
                highlight.setAuto();
            } else {
                for (const auto& h : kHighlights)
                    if (h.name == val)
                        highlight.setRgb(h.r, h.g, h.b);
            }
        } else if (n == "w:u") {
            font.underline = val == "none" ? 0 : 1;
        } else if (n == "w:shd") {
            doc.readShading(shading, shadingKind);
        } else if (n == "w:vertAlign") {
            font.vertAlign = val == "superscript" ? 2 : val == "subscript" ? 1 : 0;
        } else if (n == "w14:textFill") {
            if (p.isEmptyElement())
                continue;
            while (p.next()) {
                const std::string_view c = p.name();
                if (p.isEnd() && !p.isStart() && c == "w14:textFill")
                    break;
                if (!p.isStart())
                    continue;
                if (c == "w14:noFill") {
                    font.textFill = 1;
                    p.skipElement();
                } else if (c == "w14:solidFill") {
                    font.textFill = 3;
                    // Only the transparency is taken from a solid text fill.
                    ATTR_COLOR fill = font.color;
                    if (!p.isEmptyElement() && readDmlColor(p, fill))
                        font.color.alpha = fill.alpha;
                } else if (c == "w14:gradFill") {
                    if (!p.isEmptyElement())
                        readGradientFill(p, font.color);
                } else {
                    p.skipElement();
                }
            }
        } else if (n == "w:oMath") {
            doc.walkMath();
            doc.propsSideEffect = true; // after the walk, which reads properties of its own
        } else if (n == "w:drawing") {
            doc.walkDrawing();
            doc.propsSideEffect = true;
        } else {
            // Language, kerning, caps, borders ... have no measure attached.
            p.skipElement();
        }
    }
}

bool isCyrillicLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

// Word shows the label of a paragraph with a hidden mark only when it reads as a heading word
// ("Приложение А"), not when it is a bare number.
constexpr int kHiddenMarkLabelLetters = 6;

} // namespace

void TWordDocument::readRunProps(TEXT_ATTR& frame) {
    readRunPropsInto(*this, frame, frame.font, frame.shading, frame.highlight, frame.kind);
}

namespace {

// Reads the properties element the parser stands on into `frame` with `read`, or takes them from
// `memo` when the element repeats the bytes of the one read last over an equal frame.
template <typename Read>
void readCached(TWordDocument& doc, TWordDocument::PropsMemo& memo, TEXT_ATTR& frame, Read read) {
    TXMLParcer& p = doc.parser;
    if (!p.isStart() || p.isEnd()) {
        read();
        return;
    }
    const auto start = static_cast<std::size_t>(p.tag().data() - p.text());
    for (const TWordDocument::PropsMemo::Entry& e : memo.entries) {
        const auto size = static_cast<std::size_t>(e.bytes.size());
        if (e.valid && e.inHyperlink == doc.inHyperlink && start + size <= p.length() &&
            std::memcmp(p.text() + start, e.bytes.constData(), size) == 0 &&
            frame.samePropertiesAs(e.before)) {
            frame.copyPropertiesFrom(e.after);
            if (e.setsStyleId)
                doc.curStyleId = e.styleId;
            p.skipWalkedElement(start + size, e.endTagLength);
            return;
        }
    }
    // Only a reader with no side effects can be taken again, and only such a reader walks
    // nothing that reads properties of its own: the entry stays this call's.
    TWordDocument::PropsMemo::Entry& e = memo.entries[memo.nextEntry];
    memo.nextEntry = (memo.nextEntry + 1) % memo.entries.size();
    e.valid = false;
    e.before.copyPropertiesFrom(frame);
    const int depth = p.openCount();
    doc.propsSideEffect = false;
    doc.paraStyleSet = false;
    read();
    const std::size_t end = p.position();
    if (doc.propsSideEffect || p.openCount() != depth - 1 || !p.isEnd() || p.isStart() || end <= start)
        return;
    e.bytes.resize(static_cast<qsizetype>(end - start));
    std::memcpy(e.bytes.data(), p.text() + start, end - start);
    e.endTagLength = p.tag().size();
    e.after.copyPropertiesFrom(frame);
    e.inHyperlink = doc.inHyperlink;
    e.setsStyleId = doc.paraStyleSet;
    e.styleId = doc.curStyleId;
    e.valid = true;
}

} // namespace

void TWordDocument::readRunPropsCached(TEXT_ATTR& frame) {
    readCached(*this, runPropsMemo, frame, [&] { readRunProps(frame); });
}

void TWordDocument::readParaPropsCached(TEXT_ATTR& frame) {
    readCached(*this, paraPropsMemo, frame, [&] { readParaPropsList(frame); });
    emitNumberingLabel(frame);
}

void TWordDocument::readMarkProps(MARK_ATTR& mark) {
    readRunPropsInto(*this, mark, mark.font, mark.shading, mark.highlight, AK_RUN);
}

void TWordDocument::readParaProps(TEXT_ATTR& frame) {
    readParaPropsList(frame);
    emitNumberingLabel(frame);
}

void TWordDocument::readParaPropsList(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    QByteArray& v = valueScratch;
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && n == "w:pPr")
            break;
        if (!p.isStart())
            continue;
        const bool hasVal = p.getAttribute("w:val", v);
        const std::string_view val = toView(v);
        if (n == "w:pStyle") {
            if (const STYLE_ATTR* s = findStyle(val, ST_PARAGRAPH)) {
                frame.para = s->attr.para;
                frame.font = s->attr.font;
                curStyleId = v;
                paraStyleSet = true;
            }
        } else if (n == "w:contextualSpacing") {
            frame.para.contextualSpacing = toggleValue(hasVal, val);
        } else if (n == "w:shd") {
            readShading(frame.shading, frame.kind);
        } else if (n == "w:spacing") {
            if (p.getAttribute("w:before", v))
                frame.para.spaceBefore = float(realValue(toView(v))) * TWIPS_TO_MM;
            if (p.getAttribute("w:after", v))
                frame.para.spaceAfter = float(realValue(toView(v))) * TWIPS_TO_MM;
            if (p.getAttribute("w:line", v))
                frame.para.lineSpacing = float(realValue(toView(v))) * TWIPS_TO_MM;
        } else if (n == "w:ind") {
            if (p.getAttribute("w:left", v))
                frame.para.indentLeft = float(realValue(toView(v))) * TWIPS_TO_MM;
            if (p.getAttribute("w:right", v))
                frame.para.indentRight = float(realValue(toView(v))) * TWIPS_TO_MM;
            if (p.getAttribute("w:firstLine", v))
                frame.para.firstLine = float(realValue(toView(v))) * TWIPS_TO_MM;
            if (p.getAttribute("w:hanging", v))
                frame.para.firstLine = -float(realValue(toView(v))) * TWIPS_TO_MM;
        } else if (n == "w:jc") {
            if (val == "left")
                frame.para.align = 1;
            else if (val == "center")
                frame.para.align = 2;
            else if (val == "right")
                frame.para.align = 3;
            else if (val == "both")
                frame.para.align = 4;
        } else if (n == "w:cnfStyle") {
            if (frame.kind != AK_PARAGRAPH)
                applyCnfStyle(frame);
        } else if (n == "w:rPr") {
            readMarkProps(frame.mark);
        } else if (n == "w:numPr") {
            if (p.isEmptyElement())
                continue;
            while (p.next()) {
                const std::string_view c = p.name();
                if (p.isEnd() && !p.isStart() && c == "w:numPr")
                    break;
                if (!p.isStart())
                    continue;
                if (c == "w:ilvl" && p.getAttribute("w:val", v))
                    frame.para.numLevel = intValue(toView(v));
                else if (c == "w:numId" && p.getAttribute("w:val", v))
                    frame.para.numId = intValue(toView(v));
                else
                    p.skipElement();
            }
        } else if (n == "w:sectPr") {
            // A section break ends this paragraph: it shows no label, and a label already given
            // to the paragraph before it is dropped.
            if (frame.para.numId >= 0)
                frame.para.numId = -1;
            dropLoneLabel();
            propsSideEffect = true;
            p.skipElement();
        } else if (n == "w:pPrChange") {
            ++props[revisionMarks];
            propsSideEffect = true;
            p.skipElement();
        } else {
            // w:tabs and the unread children.
            p.skipElement();
        }
    }
}

void TWordDocument::emitNumberingLabel(TEXT_ATTR& frame) {
    if (&frame != &currentAttr() || frame.para.numId < 0)
        return;
    QString label = numberingLabel(frame.para.numId, std::max(frame.para.numLevel, 0));
    if (frame.mark.font.hidden > 0) {
        const auto letters = std::count_if(label.cbegin(), label.cend(), isCyrillicLetter);
        if (letters < kHiddenMarkLabelLetters)
            label.clear();
    }
    if (label.isEmpty())
        return;
    TEXT_ATTR run;
    run.kind = AK_RUN;
    run.para = frame.mark.para;
    run.font = frame.mark.font;
    run.shading = frame.mark.shading;
    run.backColor = frame.mark.backColor;
    run.highlight = frame.mark.highlight;
    // The label of a hidden mark has passed its own test above; the mark's hiding must not drop
    // it again in the measures (an appendix heading such as "Приложение А" would be lost).
    if (run.font.hidden > 0)
        run.font.hidden = 0;
    measureChars(label, run);
    const int before = paragraphs.count();
    addText(label, run);
    if (paragraphs.count() == before && before > 0) {
        paragraphs.setFlags(before - 1, paragraphs.flags(before - 1) | kParaNumbered);
        labelEntry = before - 1;
        labelEnd = paragraphs.text(before - 1).size();
    }
}

void TWordDocument::dropLoneLabel() {
    // Only a label with no text after it yet: a break at the end of a numbered paragraph must not
    // take the paragraph's own text with it.
    const int last = paragraphs.count() - 1;
    if (last >= 0 && last == labelEntry && (paragraphs.flags(last) & kParaNumbered) &&
        paragraphs.text(last).size() == labelEnd)
        paragraphs.text(last).clear();
    labelEntry = -1;
}

} // namespace norvelk::word
