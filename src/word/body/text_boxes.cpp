// Text boxes: the walk of their content with the paragraph walkers of the body, the placement of
// their text with real font metrics (text that runs past the box's height is counted and kept out
// of the paragraph list), and the measures of the box itself (floating, outside the text area,
// too small, overflowing).
#include "word/body/drawings_internal.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QThread>

#include <limits>
#include <optional>

namespace norvelk::word {

using namespace drawing;

namespace {

// Half-points to the 0.01 mm units text is measured in.
constexpr double kHalfPointsToUnits = 0.5 * 0.35277778 * 100;
// Character sizes Word accepts: 1 to 1638 points.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
// Glyph advances are taken at this em size (in 0.01 mm) and scaled: without hinting they grow
// linearly, and one size keeps the font engine's caches small whatever sizes a document uses.
constexpr int kReferenceEm = 1000;
// Without a GUI application there are no fonts: an average advance of half an em and a line of
// 1.15 em stand in (Times-like text averages 0.45-0.5 em per character).
constexpr double kFallbackAdvanceEm = 0.5;
constexpr double kFallbackHeightEm = 1.15;
// Lines are 1.15 times the font's height, as the word processor spaces single lines.
constexpr float kLineGap = 1.15f;
// Line spacing in mm back to 240ths of a line: 240 twips (4.233333 mm) is one line.
constexpr float kMmToTwips = 56.692913f;
constexpr float kTwipsPerLine = 240.0f;
// A line needs this much room below the cursor, in mm.
constexpr float kLineRoom = 3.0f;
// Paragraph spacing below this (mm) is rounding, not space.
constexpr float kMinPendingSpace = 0.01f;
// The box keeps this much of its text, for its record.
constexpr qsizetype kMaxBoxText = 500;
constexpr qsizetype kBoxTextInRecord = 100;
// Tags read after a text box's content in search of its body properties.
constexpr int kBodyPrLookAhead = 10;
// A box that grows with its text is taken as this high for the size measures.
constexpr float kGrowingBoxHeight = 10.0f;
// Boxes narrower or lower than this (mm) are too small to hold readable text.
constexpr float kSmallBox = 2.0f;
// A box may exceed the text width by 5 mm, and must be 5 mm lower than the text height.
constexpr float kBoxWidthAllowance = 5.0f;
constexpr float kBoxHeightAllowance = 5.0f;
// While a box that grows with its text is walked, nothing can run past its height.
constexpr float kUnboundedHeight = std::numeric_limits<float>::max() / 4;

bool guiFontsAvailable() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The font of the run being placed: its face, weight and style at a reference size, and the em
// size of the run in 0.01 mm by which its advances are scaled.
class TTextMeasure {
  public:
    void select(const QString& family, int halfPoints, bool bold, bool italic) {
        halfPoints = std::clamp(halfPoints, kMinHalfPoints, kMaxHalfPoints);
        em_ = static_cast<int>(halfPoints * kHalfPointsToUnits + 0.5);
        if (metrics_ && family == family_ && bold == bold_ && italic == italic_)
            return;
        family_ = family;
        bold_ = bold;
        italic_ = italic;
        metrics_.reset();
        if (!guiFontsAvailable())
            return;
        QFont font(family);
        font.setPixelSize(kReferenceEm);
        font.setBold(bold);
        font.setItalic(italic);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(false);
        metrics_.emplace(font);
    }

    // Advance of the character(s) in 0.01 mm.
    double advance(QStringView chars) const {
        if (!metrics_)
            return kFallbackAdvanceEm * em_;
        const qreal w = chars.size() == 1 ? metrics_->horizontalAdvance(chars.front())
                                          : metrics_->horizontalAdvance(chars.toString());
        return w * em_ / kReferenceEm;
    }
    // Height of a line (ascent and descent) in 0.01 mm.
    double height() const {
        if (!metrics_)
            return kFallbackHeightEm * em_;
        return metrics_->height() * em_ / kReferenceEm;
    }

  private:
    QString family_;
    bool bold_ = false;
    bool italic_ = false;
    int em_ = static_cast<int>(22 * kHalfPointsToUnits + 0.5);
    std::optional<QFontMetricsF> metrics_;
};

void TWordDocument::selectRunFont(const TEXT_ATTR& frame) {
    if (!measureDC)
        measureDC = std::make_shared<TTextMeasure>();
    else if (cursorY > boxHeight)
        return;
    QString family = fromCp1251(frame.font.fontNameView());
    if (family.isEmpty())
        family = minorFont.isEmpty() ? QStringLiteral("Times New Roman") : fromCp1251(toView(minorFont));
    const int size = frame.font.size > 0 ? frame.font.size : 22;
    measureDC->select(family, size, frame.font.bold > 0, frame.font.italic > 0);
}

TWordDocument::TEXT_EXTENT TWordDocument::measureText(QStringView text, const TEXT_ATTR& frame,
                                                      float widthLimit) {
    TEXT_EXTENT out;
    if (text.isEmpty())
        return out;
    if (!measureDC)
        selectRunFont(frame);
    const double scale = frame.font.scale > 0 ? frame.font.scale / 100.0 : 1.0;
    const double spacing = isSetReal(frame.font.charSpacing) ? frame.font.charSpacing * 100.0 : 0.0;
    double total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const double w = measureDC->advance(text.mid(i, n)) * scale + spacing;
        // White space never ends a line's worth of text: it may hang over the edge.
        if (!(total + w < widthLimit) && !text[i].isSpace())
            break;
        total += w;
        i += n;
    }
    out.width = static_cast<float>(total * 0.01);
    out.height = static_cast<float>(measureDC->height() * 0.01);
    out.fitting = static_cast<int>(i);
    return out;
}

bool TWordDocument::placeTextBoxText(const QString& text, const TEXT_ATTR& frame) {
    if (textBoxStart == 0 || (tableStart != 0 && tableStart >= textBoxStart))
        return false;
    const auto keepText = [this, &text] {
        if (textBoxText.size() < kMaxBoxText)
            textBoxText += text;
    };
    const auto overflow = [this, &keepText](QStringView rest) {
        keepText();
        textBoxOverflowChars += static_cast<int32_t>(rest.trimmed().size());
        return true;
    };
    if (cursorY + kLineRoom > boxHeight)
        return overflow(text);

    const float lineSpacing = frame.para.lineSpacing;
    const float lineFactor = lineSpacing > 0 ? lineSpacing * kMmToTwips / kTwipsPerLine : 1.0f;
    selectRunFont(frame);
    if (pendingSpace > kMinPendingSpace) {
        cursorY += pendingSpace;
        pendingSpace = 0;
    }
    if (text == QLatin1String("\r\n")) {
        cursorY += measureText(text, frame, std::numeric_limits<float>::max()).height * kLineGap * lineFactor;
        cursorX = 0;
    } else {
        textBoxChars += static_cast<int32_t>(text.trimmed().size());
        QStringView rest(text);
        while (!rest.isEmpty()) {
            if (cursorY + kLineRoom > boxHeight)
                return overflow(rest);
            const TEXT_EXTENT m = measureText(rest, frame, (boxWidth - cursorX) * 100);
            if (cursorX + m.width < boxWidth && m.width > 0.0001f) {
                cursorX += m.width;
            } else {
                cursorY += m.height * kLineGap * lineFactor;
                cursorX = 0;
            }
            rest = rest.mid(std::max(1, m.fitting));
        }
    }
    keepText();
    return false;
}

void TWordDocument::walkTextBox() {
    TXMLParcer& p = parser;
    if (p.name() == "v:textbox") {
        QByteArray style;
        p.getAttribute("style", style);
        const qsizetype at = style.indexOf("mso-fit-shape-to-text:");
        if (at >= 0) {
            QByteArray value = style.mid(at + qsizetype(sizeof("mso-fit-shape-to-text:") - 1));
            const qsizetype semi = value.indexOf(';');
            if (semi >= 0)
                value.truncate(semi);
            value = value.trimmed();
            currentAttr().shape.fitToText = value == "t" || value == "true" ? 1 : 0;
        }
    }
    walkChildren(p, Others::Descend, [this](std::string_view n) {
        if (n != "w:txbxContent" && n != "w12:txbxContent")
            return false;
        walkTextBoxContent();
        return true;
    });
}

namespace {

// The autofit of the body properties that follow a text box's content (wps:bodyPr comes after
// wps:txbx) or open it (a:bodyPr is the first child of a:txBody): 1 grows with its text, 0 does
// not, nullopt not said. Reads a copy of the parser, so the walk itself is not moved.
std::optional<uint8_t> lookAheadAutofit(const TXMLParcer& from) {
    TXMLParcer p = from;
    const bool opensBody = p.name() == "a:txBody" || p.name() == "dsp:txBody";
    if (!opensBody)
        p.skipElement();
    for (int i = 0; i < kBodyPrLookAhead && p.next(); ++i) {
        if (!p.isStart() || (p.name() != "wps:bodyPr" && p.name() != "a:bodyPr"))
            continue;
        std::optional<uint8_t> fit;
        walkChildren(p, Others::Skip, [&fit](std::string_view n) {
            if (n == "a:noAutofit")
                fit = 0;
            else if (n == "a:normAutofit" || n == "a:spAutoFit")
                fit = 1;
            return false;
        });
        return fit;
    }
    return std::nullopt;
}

} // namespace

void TWordDocument::walkTextBoxContent(const PAGE_DATA* givenSection) {
    TXMLParcer& p = parser;
    // A text box inside a text box: the outer one goes on after the inner one has ended.
    struct Outer {
        std::size_t start;
        float width, height, x, y;
        int32_t chars, overflow;
        QString text;
    } outer{textBoxStart,         boxWidth,   boxHeight, cursorX, cursorY, textBoxChars,
            textBoxOverflowChars, textBoxText};

    textBoxStart = givenSection ? diagramPos : p.position();
    const PAGE_DATA section = givenSection ? *givenSection : sectionAt(textBoxStart);
    {
        SHAPE_DATA& shape = currentAttr().shape;
        if (const auto fit = lookAheadAutofit(p))
            shape.fitToText = *fit;
        boxWidth = shape.extent.x;
        boxHeight = shape.extent.y;
    }
    cursorX = cursorY = 0;
    textBoxChars = textBoxOverflowChars = 0;
    textBoxText.clear();
    const bool grows = currentAttr().shape.fitToText != 0;
    // A box that grows with its text, or whose size was never given, holds all of its text.
    if (grows || boxWidth <= 0 || boxHeight <= 0)
        boxHeight = kUnboundedHeight;
    // The first line is placed from the top of the box: the line room of the sink is all it needs.
    // The rules add the height of one line of "a" only after the content is walked, where nothing
    // reads the cursor any more (the outer box's cursor is restored below), so it is not taken at
    // all. Taken before the walk, it pushed the only line of a box a little taller than that line
    // (a 50 x 8 mm box holding a 14 pt signature) out of the box and out of the paragraph list.

    pushAttr(AK_TEXTBOX);
    pendingSpace = 0;
    walkChildren(p, Others::Descend, [this, &p](std::string_view n) {
        if (n == "w:p") {
            walkParagraph();
        } else if (n == "a:p") {
            walkDmlParagraph();
        } else if (n == "w:tbl") {
            walkTable();
        } else if (n == "w:sdt") {
            walkSdt();
        } else if (n == "w:customXml") {
            countWithTail(*this, customXml);
            p.skipElement();
        } else if (n == "w:del" || n == "w:ins" || n == "w:moveFromRangeStart" || n == "w:moveToRangeStart" ||
                   n == "w:moveFrom" || n == "w:moveTo") {
            countWithTail(*this, revisionMarks);
            p.skipElement();
        } else if (n == "m:oMathPara") {
            walkMathPara();
        } else if (n == "m:oMath") {
            walkMath();
        } else if (n == "w:altChunk") {
            countWithTail(*this, importedDocuments);
            p.skipElement();
        } else {
            return false;
        }
        return true;
    });

    TEXT_ATTR& frame = currentAttr();
    SHAPE_DATA& shape = frame.shape;
    boxHeight = shape.extent.y;
    const int32_t wrap = shape.inGroup ? shape.wrapRecorded : shape.wrap;
    const float maxWidth = maxTextWidth(section);
    const float maxHeight = maxTextHeight(section);
    if (wrap == 6 || wrap == 7) {
        if (shape.position.x >= 0 && shape.position.x <= maxWidth && shape.position.y >= 0 &&
            shape.position.y <= maxHeight)
            countWithTail(*this, floatingTextBoxes);
    } else if (wrap != 1) {
        countWithTail(*this, floatingTextBoxes2);
    }
    if (grows) {
        const int top = attrStack.topIndex();
        if (top > 0)
            attrStack.frame(top - 1).shape.fitToText = 1;
        boxHeight = kGrowingBoxHeight;
    }
    if (maxWidth + kBoxWidthAllowance < boxWidth || maxHeight - kBoxHeightAllowance < boxHeight) {
        shape.shapeId = "bg";
        countWithTail(*this, textBoxesOutsideText);
    } else if (!shape.inGroup && (boxWidth < kSmallBox || (boxHeight < kSmallBox && !grows))) {
        shape.shapeId = "sm";
        countWithTail(*this, smallTextBoxes);
    }
    if ((textBoxOverflowChars > 0 && !grows) || (shape.hidden && textBoxChars > 0))
        shape.shapeId = "ht";

    shape.relId = toCp1251(QStringView(textBoxText).left(kBoxTextInRecord));
    recordTextBox(frame);
    popAttr();

    textBoxStart = outer.start;
    boxWidth = outer.width;
    boxHeight = outer.height;
    cursorX = outer.x;
    cursorY = outer.y;
    textBoxChars = outer.chars;
    textBoxOverflowChars = outer.overflow;
    textBoxText = std::move(outer.text);
}

void TWordDocument::recordTextBox(TEXT_ATTR& frame) {
    SHAPE_DATA box;
    const SHAPE_DATA& shape = frame.shape;
    box.relId = shape.relId;
    box.shapeId = shape.shapeId;
    box.wrap = shape.wrap;
    box.extent = shape.extent;
    box.effectExtent = shape.effectExtent;
    box.crop = shape.crop;
    box.position = shape.position;
    box.fitToText = shape.fitToText;
    box.hidden = shape.hidden;
    box.inGroup = shape.inGroup;
    uncropExtent(box.extent, box.crop);
    textBoxes.push_back(std::move(box));
    frame.shape.relId.clear();
}

} // namespace norvelk::word
