// The character measures taken on every piece of text before it reaches the text sink: sizes,
// spacing, scale, transparency, contrast and colours against the institution's limits.
#include "word/model/word_document.h"

#include "records/limits.h"

#include <algorithm>
#include <cmath>

namespace norvelk::word {

namespace {

// Half-points: characters above 4 pt and below the minimum size are reported as small; tinier
// ones are taken for deliberate markers (white dots, spacing tricks) rather than text.
constexpr int kSmallSizeFloor = 8;
constexpr int kSmallSizeLimit = limits::minCharSizePt * 2;
constexpr int kLargeSizeLimit = limits::maxCharSizePt * 2;
// Text-box text counts as large only in a box with some real text in it: a single big letter
// or number in a box is a drawing label.
constexpr int kLargeTextBoxChars = 100;
// Scale in per cent: below 70 is narrow, above 130 wide; 30 and below is not text to read.
constexpr int kNarrowScaleFloor = 30;
constexpr int kNarrowScaleLimit = 70;
constexpr int kWideScaleLimit = 130;
// Character spacing in mm: -0.42 mm (-1.2 pt) is still ordinary kerning; below -1.4 mm (-4 pt)
// the text is not meant to be read as text.
constexpr float kCondensedFrom = -1.4f;
constexpr float kCondensedBelow = -0.42f;
// Alpha of the text colour: below 200 reads as transparent, 50 or less is invisible by intent.
constexpr int kTransparentAlphaLimit = 200;
constexpr int kTransparentAlphaFloor = 50;
// Distance of text and background colours in RGB space: 20 or less is invisible by intent,
// below 100 hard to read.
constexpr double kLowContrastFloor = 20;
constexpr double kLowContrastLimit = 100;

bool notBlack(const ATTR_COLOR& c) {
    return c.red > limits::blackLimit || c.green > limits::blackLimit || c.blue > limits::blackLimit;
}

bool notWhite(const ATTR_COLOR& c) {
    return c.red < limits::whiteLimit || c.green < limits::whiteLimit || c.blue < limits::whiteLimit;
}

// The text without the blanks (codes up to 32) at either end. No-break and other Unicode spaces
// stay: a run of red no-break spaces is coloured text on the page, not nothing.
QStringView trimmedOfBlanks(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text;
}

double colourDistance(const ATTR_COLOR& a, const ATTR_COLOR& b) {
    const double r = double(a.red) - b.red;
    const double g = double(a.green) - b.green;
    const double bl = double(a.blue) - b.blue;
    return std::sqrt(r * r + g * g + bl * bl);
}

} // namespace

void TWordDocument::measureChars(QString& text, TEXT_ATTR& frame) {
    resolveColors(frame);
    if (frame.font.hidden > 0 && mainTextStarted) {
        text.resize(0);
        return;
    }
    // The text goes to the end of the last entry of the paragraph list (the sink makes one when
    // there is none): a piece is placed there.
    const int entry = std::max(paragraphs.count() - 1, 0);
    const qsizetype entryEnd = paragraphs.isEmpty() ? 0 : paragraphs.text(entry).size();
    const auto count = [&](DocCounter counter, QStringView piece) {
        props[counter] += static_cast<int32_t>(piece.size());
        if (props.appendSamplePiece(counter, piece))
            placeInText(counter, entry, entryEnd + (piece.data() - text.constData()), piece.size());
    };

    const FONT_ATTR& f = frame.font;
    if (mainTextStarted) {
        if (f.size > kSmallSizeFloor && f.size < kSmallSizeLimit)
            count(smallFontChars, text);
        if (f.size > kLargeSizeLimit && diagramDepth == 0 &&
            (textBoxStart == 0 || textBoxChars > kLargeTextBoxChars))
            count(largeFontChars, text);
        if (f.scale > kNarrowScaleFloor && f.scale < kNarrowScaleLimit)
            count(narrowScaleChars, text);
        if (f.charSpacing >= kCondensedFrom && f.charSpacing < kCondensedBelow)
            count(condensedChars, text);
        if (f.scale > kWideScaleLimit)
            count(wideScaleChars, text);
    }
    if (f.color.alpha < kTransparentAlphaLimit && f.color.alpha > kTransparentAlphaFloor)
        count(transparentChars, text);

    const QStringView trimmed = trimmedOfBlanks(text);
    if (trimmed.isEmpty())
        return;
    const double d = colourDistance(textColor, backgroundColor);
    if (d > kLowContrastFloor && d < kLowContrastLimit)
        count(lowContrastChars, trimmed);
    // Text in a table counts apart from running text; text in a text box (even one inside a
    // table cell) is the drawing's and is not counted here.
    const bool inTable = tableStart != 0 && tableStart >= textBoxStart;
    const bool inTextBox = !inTable && textBoxStart != 0;
    if (inTextBox)
        return;
    if (notBlack(textColor))
        count(inTable ? colouredTableChars : colouredChars, trimmed);
    if (notWhite(backgroundColor))
        count(inTable ? shadedTableChars : shadedChars, trimmed);
}

} // namespace norvelk::word
