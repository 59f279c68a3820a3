// The colour readers that walk the XML: theme attributes of a WordprocessingML tag and
// the DrawingML colour choices, gradients and pattern fills.
#include "word/model/colors.h"
#include "word/package/xml_parser.h"

#include <QByteArray>

#include <cmath>

namespace norvelk::word {

namespace {

std::string_view view(const QByteArray& b) {
    return std::string_view(b.constData(), size_t(b.size()));
}

std::optional<std::string_view> attribute(const TXMLParcer& parser, std::string_view name,
                                          QByteArray& store) {
    if (!parser.getAttribute(name, store))
        return std::nullopt;
    return view(store);
}

// True on the end tag of the element the loop was entered on.
bool isEndOf(const TXMLParcer& parser, std::string_view element) {
    return parser.isEnd() && !parser.isStart() && parser.name() == element;
}

uint8_t clampByte(double v) {
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uint8_t(v);
}

// a:hslClr: hue in 60000ths of a degree, saturation and luminance as percentages.
void readHslColor(const TXMLParcer& parser, ATTR_COLOR& color) {
    QByteArray v;
    const double hue = parser.getAttribute("hue", v) ? leadingInt(view(v)) / 21600000.0 : 0;
    const double sat = parser.getAttribute("sat", v) ? dmlPercent(view(v)) : 0;
    const double lum = parser.getAttribute("lum", v) ? dmlPercent(view(v)) : 0;
    auto scale = [](double x) { return int(std::clamp(std::trunc(x * HLS_MAX), 0.0, double(HLS_MAX))); };
    color.setColorRef(colorHlsToRgb(scale(hue), scale(lum), scale(sat)));
}

// a:scrgbClr: each given component in thousandths of a per cent of full scale.
void readScRgbColor(const TXMLParcer& parser, ATTR_COLOR& color) {
    QByteArray v;
    if (parser.getAttribute("r", v))
        color.red = clampByte(std::trunc(leadingInt(view(v)) * 0.00001 * 255));
    if (parser.getAttribute("g", v))
        color.green = clampByte(std::trunc(leadingInt(view(v)) * 0.00001 * 255));
    if (parser.getAttribute("b", v))
        color.blue = clampByte(std::trunc(leadingInt(view(v)) * 0.00001 * 255));
    // A colour written in full is a given colour, even when the record was unset before.
    color.state = COLOR_GIVEN;
}

void readSystemColor(std::string_view name, ATTR_COLOR& color) {
    if (name == "windowText") {
        parseColorValue("000000", color);
        return;
    }
    if (name == "window") {
        parseColorValue("FFFFFF", color);
        return;
    }
    const int index = findSystemColorIndex(name);
    if (index >= 0)
        color.setColorRef(sysColor(index));
}

} // namespace

void applyThemeColorAttrs(TXMLParcer& parser, ThemeAttrFamily family, ATTR_COLOR& color) {
    const bool fill = family == ThemeAttrFamily::Fill;
    QByteArray theme, tint, shade;
    if (!parser.getAttribute(fill ? "w:themeFill" : "w:themeColor", theme))
        return;
    const auto t = attribute(parser, fill ? "w:themeFillTint" : "w:themeTint", tint);
    const auto s = attribute(parser, fill ? "w:themeFillShade" : "w:themeShade", shade);
    applyThemeColor(view(theme), t, s, color);
}

void applyColorMods(TXMLParcer& parser, ATTR_COLOR& color) {
    if (!parser.isStart() || parser.isEnd())
        return;
    const std::string_view choice = parser.name();
    QByteArray value;
    while (parser.next()) {
        if (parser.tag().empty())
            continue;
        if (isEndOf(parser, choice))
            return;
        if (!parser.isStart())
            continue;
        applyColorMod(parser.name(), attribute(parser, "val", value), color);
        // A transform written with an end tag, or any other child: pass over its content.
        parser.skipElement();
    }
}

namespace {

struct DML_READ {
    bool choice = false; // a colour choice (a:srgbClr and its siblings) was met
    bool alpha = false;  // a w14:alpha was met
};

DML_READ readDmlColorElement(TXMLParcer& parser, ATTR_COLOR& color) {
    DML_READ result;
    // An empty holder (<a:solidFill/>) has no choice inside; reading on would take
    // the colours of the elements that follow it.
    if (!parser.isStart() || parser.isEnd())
        return result;
    const std::string_view holder = parser.name();
    bool& choiceRead = result.choice;
    QByteArray value;
    while (parser.next()) {
        if (parser.tag().empty())
            continue;
        const std::string_view name = parser.name();
        if (parser.isEnd() && name == holder)
            break;
        if (!parser.isStart())
            continue;
        if (name == "a:schemeClr") {
            if (parser.getAttribute("val", value))
                themeColorBySchemeName(view(value), color);
        } else if (name == "a:scrgbClr") {
            readScRgbColor(parser, color);
        } else if (name == "a:srgbClr") {
            if (parser.getAttribute("val", value))
                parseColorValue(view(value), color);
        } else if (name == "a:hslClr") {
            readHslColor(parser, color);
        } else if (name == "a:prstClr") {
            if (!parser.getAttribute("val", value)) {
                parser.skipElement(); // no colour, so its transforms have nothing to act on
                continue;
            }
            if (const NAMED_COLOR* named = findNamedColor(view(value)))
                color.setRgb(named->red, named->green, named->blue);
        } else if (name == "a:sysClr") {
            if (parser.getAttribute("val", value))
                readSystemColor(view(value), color);
        } else if (name == "w14:alpha") {
            // Transparency in thousandths of a per cent: 60000 leaves 40 % of the colour.
            if (parser.getAttribute("w14:val", value)) {
                const double a = std::trunc(255 - double(leadingInt(view(value))) * 255 * 0.00001 + 0.5);
                color.alpha = clampByte(a);
                result.alpha = true;
            }
            continue;
        } else {
            continue; // passed over, its children are looked at in turn
        }
        choiceRead = true;
        applyColorMods(parser, color);
    }
    return result;
}

} // namespace

bool readDmlColor(TXMLParcer& parser, ATTR_COLOR& color) {
    const DML_READ read = readDmlColorElement(parser, color);
    return read.choice || read.alpha;
}

void readGradientFill(TXMLParcer& parser, ATTR_COLOR& color) {
    if (!parser.isStart() || parser.isEnd())
        return;
    const std::string_view gradient = parser.name();
    // a:gradFill holds a:gsLst of a:gs, w14:gradFill holds w14:gsLst of w14:gs.
    const size_t colon = gradient.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view{}
                                                             : gradient.substr(0, colon + 1));
    const std::string listName = prefix + "gsLst";
    const std::string stopName = prefix + "gs";

    ATTR_COLOR stop; // the stops share it: one without a colour repeats the previous
    int64_t red = 0, green = 0, blue = 0, count = 0;
    bool anyChoice = false;
    while (parser.next()) {
        if (parser.tag().empty())
            continue;
        if (isEndOf(parser, gradient))
            break;
        if (!parser.isStart())
            continue;
        if (parser.name() != listName || parser.isEnd()) {
            parser.skipElement();
            continue;
        }
        while (parser.next()) {
            if (parser.tag().empty())
                continue;
            if (isEndOf(parser, listName))
                break;
            if (!parser.isStart())
                continue;
            if (parser.name() != stopName) {
                parser.skipElement();
                continue;
            }
            anyChoice = readDmlColorElement(parser, stop).choice || anyChoice;
            red += stop.red;
            green += stop.green;
            blue += stop.blue;
            ++count;
        }
    }
    // Stops whose colours could not be read at all (the w14 choices are not read) would
    // average to black; the colour the element already had is the better answer.
    if (count == 0 || !anyChoice)
        return;
    color.red = uint8_t(red / count);
    color.green = uint8_t(green / count);
    color.blue = uint8_t(blue / count);
    // The average is a colour the document gives; an unset or automatic record would drop it.
    color.state = COLOR_GIVEN;
}

void readPatternFill(TXMLParcer& parser, bool isRun, PATTERN_FILL& shading) {
    shading.runLevel = isRun ? 1 : 0;
    QByteArray prst;
    if (parser.getAttribute("prst", prst))
        applyPatternPreset(view(prst), shading);
    if (!parser.isStart() || parser.isEnd())
        return;
    const std::string_view element = parser.name();
    while (parser.next()) {
        if (parser.tag().empty())
            continue;
        if (isEndOf(parser, element))
            break;
        if (!parser.isStart())
            continue;
        if (parser.name() == "a:fgClr")
            readDmlColor(parser, shading.color);
        else if (parser.name() == "a:bgClr")
            readDmlColor(parser, shading.fill);
        else
            parser.skipElement();
    }
}

} // namespace norvelk::word
