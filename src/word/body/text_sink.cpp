// The shared services the body walkers call while they read runs: the text sink that builds the
// paragraph list and takes the paragraph measures, the resolution of text and background colours,
// the tail of the text read so far, and the recording of a drawing when its frame is popped.
#include "word/model/word_document.h"

#include "records/limits.h"
#include "rules/text_helpers.h"

#include <cmath>

namespace norvelk::word {

namespace {

// The title part is over at the first of these headings, or at the 61st paragraph at the latest.
constexpr int kTitleMaxParagraphs = 61;
constexpr const char16_t* kMainTextHeadings[] = {u"реферат", u"аннотация", u"введение", u"содержание"};
// Indents of this many millimetres or more to the outside count as indents (rounding of a zero
// indent set in centimetres stays far below it).
constexpr float kIndentTolerance = -0.1f;
// Millimetres to twips for the line spacing test (1 mm = 56.692913 twips).
constexpr double kMmToTwips = 56.692913;
// Line spacing below 180 twips (three quarters of a single line) is too narrow.
constexpr int kMinLineSpacingTwips = 180;

// Shading colours nearer than this (Euclidean distance in RGB) blend into their average.
constexpr double kShadingBlendDistance = 50.0;
// A background this dark (luma) turns automatic text white, as Word shows it.
constexpr double kDarkBackgroundLuma = 61.0;

// A page wider than this is landscape for the object size limits.
constexpr float kLandscapeMinWidth = 230.0f;
// Margins of the size test: a picture may overhang the text width by less than 5 mm, and must be
// at least 6 mm lower than the text height.
constexpr float kWidthAllowance = 5.0f;
constexpr float kHeightAllowance = 6.0f;
// A picture file above this many bytes is reported as too large.
constexpr std::int32_t kMaxPictureFileBytes = 30000000;

// Wrap kinds of SHAPE_DATA.
constexpr int32_t kWrapInline = 1;
constexpr int32_t kWrapInFront = 7;

// Unicode white space (tab, line breaks, no-break and typographic spaces). Cyrillic letters,
// most of a Russian text, hold none and skip the general look-up.
bool isWhiteSpace(char16_t u) {
    if (u < 0x80)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    if (u >= 0x400 && u <= 0x52F)
        return false;
    return QChar::isSpace(u);
}

bool hasText(const QString& s) {
    for (QChar c : s)
        if (!isWhiteSpace(c.unicode()))
            return true;
    return false;
}

int paragraphFlags(std::size_t textBoxStart, std::size_t tableStart) {
    return (textBoxStart != 0 ? kParaFramed : 0) | (tableStart != 0 ? kParaInTable : 0);
}

double distance(const ATTR_COLOR& a, const ATTR_COLOR& b) {
    const double r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
    return std::sqrt(r * r + g * g + bl * bl);
}

double luma(const ATTR_COLOR& c) {
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

bool isGiven(const ATTR_COLOR& c) {
    return c.state == COLOR_GIVEN;
}

} // namespace

void TWordDocument::addText(const QString& text, const TEXT_ATTR& frame, const ATTR_COLOR& background,
                            const ATTR_COLOR& foreground) {
    (void)background;
    (void)foreground;
    // While a text box is walked (and no table begun inside it) the text is laid out in the box;
    // text that does not fit reaches no paragraph.
    if (placeTextBoxText(text, frame))
        return;

    const int flags = paragraphFlags(textBoxStart, tableStart);
    if (text == QLatin1String("\r\n")) {
        if (scriptState != 0)
            trackScriptSpan(0);
        if (!mainTextStarted && !paragraphs.isEmpty()) {
            const QString last = paragraphs.text(paragraphs.count() - 1).toLower().trimmed();
            bool heading = false;
            for (const char16_t* h : kMainTextHeadings)
                heading = heading || last == QStringView(h);
            if (heading || paragraphs.count() >= kTitleMaxParagraphs)
                mainTextStarted = true;
        }
        if (mainTextStarted && !paragraphs.isEmpty() && hasText(paragraphs.text(paragraphs.count() - 1))) {
            const PARA_ATTR& p = frame.para;
            // An unset value is no indent and no spacing: only what a paragraph says is measured.
            const int entry = paragraphs.count() - 1;
            const auto measure = [&](DocCounter counter) {
                ++props[counter];
                placeInText(counter, entry, 0, 0);
            };
            if (isSetReal(p.indentLeft) && p.indentLeft < kIndentTolerance)
                measure(leftIndentParas);
            if (isSetReal(p.indentRight) && p.indentRight < kIndentTolerance)
                measure(rightIndentParas);
            if (isSetReal(p.lineSpacing) &&
                static_cast<long long>(p.lineSpacing * kMmToTwips + 0.5) < kMinLineSpacingTwips)
                measure(lineSpacingParas);
        }
        if (!paragraphs.isEmpty() && !paragraphs.origin(paragraphs.count() - 1).known())
            paragraphs.origin(paragraphs.count() - 1) = paraOrigin;
        paragraphs.add(QString(), flags);
        return;
    }

    if (paragraphs.isEmpty())
        paragraphs.add(QString());
    const int last = paragraphs.count() - 1;
    // The entry's text belongs to the paragraph that wrote first into it.
    if (!paragraphs.origin(last).known())
        paragraphs.origin(last) = paraOrigin;
    QString& target = paragraphs.text(last);
    const qsizetype start = target.size();
    target += text;
    if (holdsOtherSpace(QStringView(target).mid(start))) {
        QChar* c = target.data();
        for (qsizetype i = start; i < target.size(); ++i)
            if (isWhiteSpace(c[i].unicode()))
                c[i] = QLatin1Char(' ');
    }
    paragraphs.setFlags(last, paragraphs.flags(last) | flags);
}

void TWordDocument::resolveColors(const TEXT_ATTR& frame) {
    ATTR_COLOR white;
    white.setRgb(255, 255, 255);
    const ATTR_COLOR page = isGiven(pageColor) ? pageColor : white;

    ATTR_COLOR text = frame.font.color;
    ATTR_COLOR back = white;
    if (pageColor.isSet())
        back = pageColor;
    if (frame.backColor.isSet() && frame.backColor.state != COLOR_AUTO)
        back = frame.backColor;

    const SHADING_ATTR& sh = frame.shading;
    bool shaded = false;
    if (sh.runLevel >= 0 && sh.pattern != 0 && sh.pattern != 1) {
        if (sh.pattern == 2 && isGiven(sh.fill)) {
            back = sh.fill;
            shaded = true;
        } else if (sh.pattern == 3) {
            back = sh.color;
            shaded = true;
        } else if (sh.pattern == 5) {
            shaded = true;
            if (distance(sh.color, sh.fill) < kShadingBlendDistance) {
                back.setRgb(static_cast<uint8_t>((sh.color.red + sh.fill.red) / 2),
                            static_cast<uint8_t>((sh.color.green + sh.fill.green) / 2),
                            static_cast<uint8_t>((sh.color.blue + sh.fill.blue) / 2));
            } else if (sh.percent >= 0) {
                const double keep = 1.0 - sh.percent / 100.0;
                auto channel = [keep](uint8_t c) {
                    const double v = keep * (255 - c);
                    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                };
                back.setRgb(channel(sh.color.red), channel(sh.color.green), channel(sh.color.blue));
            } else {
                back = distance(sh.fill, text) <= distance(sh.color, text) ? sh.fill : sh.color;
            }
        }
    }
    if (shaded && luma(back) <= kDarkBackgroundLuma && (sh.runLevel > 0 || text.state == COLOR_AUTO))
        text.setRgb(255, 255, 255);

    if (frame.highlight.isSet() && frame.highlight.state != COLOR_AUTO)
        back = frame.highlight;
    if (back.state == COLOR_AUTO)
        back = white;
    if (text.state == COLOR_AUTO)
        text.setRgb(0, 0, 0);
    if (back.alpha != 255) {
        const double t = (255 - back.alpha) / 255.0;
        auto blend = [t](uint8_t c, uint8_t p) { return static_cast<uint8_t>(c + (p - c) * t); };
        back.setRgb(blend(back.red, page.red), blend(back.green, page.green), blend(back.blue, page.blue));
    }
    if (!text.isSet())
        text = back;
    textColor = text;
    backgroundColor = back;
}

QString TWordDocument::tailText(int n) const {
    if (n <= 0 || paragraphs.isEmpty())
        return {};
    int i = paragraphs.count() - 1;
    qsizetype sum = 0;
    for (;; --i) {
        sum += paragraphs.text(i).size();
        if (sum >= n || i == 0)
            break;
    }
    if (sum == 0)
        return {};
    QString out = paragraphs.text(i);
    for (int j = i + 1; j < paragraphs.count(); ++j)
        out += QLatin1Char('|') + paragraphs.text(j);
    if (out.size() > n)
        out = out.right(n);
    return out;
}

void TWordDocument::recordDrawing(TEXT_ATTR& frame) {
    const SHAPE_DATA& shape = frame.shape;
    const bool geomShape = shape.relId == "GeomShape";
    SHAPE_DATA pic;
    pic.relId = shape.relId;
    pic.shapeId = shape.shapeId;
    pic.wrap = shape.inGroup ? shape.wrapRecorded : shape.wrap;
    pic.afterTitle = mainTextStarted ? 1 : 0;
    pic.extent = shape.extent;
    pic.effectExtent = shape.effectExtent;
    pic.position = shape.position;
    pic.rotation = shape.rotation;
    pic.crop = shape.crop;

    uncropExtent(pic.extent, pic.crop);

    // Parser positions inside a diagram part belong to that part: the diagram's own section holds.
    const PAGE_DATA section = diagramDepth > 0 ? diagramSection : sectionAt(parser.position());
    float widthLimit = limits::maxObjectWidthMm, heightLimit = limits::maxObjectHeightMm;
    if (section.pageSize.x >= kLandscapeMinWidth)
        std::swap(widthLimit, heightLimit);

    const float area = pic.extent.x * pic.extent.y;
    if (pic.wrap == kWrapInFront) {
        if (geomShape) {
            ++props[floatingShapes];
            props.floatingShapesSize += area;
        } else {
            ++props[floatingPictures];
            props.floatingPicturesSize += area;
        }
    } else if (pic.wrap != kWrapInline) {
        ++props[geomShape ? floatingShapes2 : floatingPictures2];
    }

    float visibleWidth = pic.extent.x - pic.crop[0] - pic.crop[2];
    float visibleHeight = pic.extent.y - pic.crop[1] - pic.crop[3];
    if (static_cast<long long>(std::fabs(pic.rotation) / 90.0f + 0.5f) % 2 != 0)
        std::swap(visibleWidth, visibleHeight);
    if (visibleWidth >= widthLimit + kWidthAllowance || visibleHeight >= heightLimit - kHeightAllowance)
        ++props[geomShape ? shapesOutsideText : picturesOutsideText];

    if (geomShape)
        return;
    pic.target = relTarget(toView(pic.relId));
    pic.text = tailText(50);
    for (pic.textEntry = paragraphs.count() - 1;
         pic.textEntry > 0 && paragraphs.text(pic.textEntry).isEmpty(); --pic.textEntry)
        ;
    pic.textPos = pic.textEntry >= 0 ? paragraphs.text(pic.textEntry).size() : 0;
    pic.text.replace(QLatin1String("\r\n"), QLatin1String("|"));
    QString member = QString::fromLatin1(pic.target);
    member.replace(QLatin1Char('/'), QLatin1Char('\\'));
    member = member.startsWith(QLatin1Char('\\')) ? member.mid(1) : QStringLiteral("word\\") + member;
    if (zip.memberSize(member) > kMaxPictureFileBytes)
        ++props[oversizedPictureFiles];
    pictures.push_back(std::move(pic));
}

} // namespace norvelk::word
