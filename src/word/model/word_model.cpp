/*
 * Implements the attribute merges, normalisation, numbering counters and attribute-value parsing
 * used by the Word reader's records. One Merge template serves both applyFrom, where every set
 * source field wins, and fillFrom, where a source field only fills a target field that is still
 * unset. Each composite merge walks its sub-records field by field with the "is set" test of that
 * field type. Once layering is done, normalizeAttr replaces whatever is still unset with built-in
 * values; normalizeDefaultsAttr first adds stronger ones for the document defaults. Numbering
 * levels carry `current` and `useCount`: advance counts a level up, and restartFrom resets deeper
 * levels, following a copy's link into the entry it continues.
 */
#include "word/model/word_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace norvelk::word {

namespace {

// The two merges differ only in whether a set target field may be overwritten; each field
// type has its own "is set" test.
template <bool Fill> struct Merge {
    // Example: with Fill true, t = UNSET_REAL and s = 5 gives t = 5, while t = 3 stays 3; with
    // Fill false, t becomes 5 in both cases. An unset s never changes t.
    static void real(float& t, float s) {
        if (isSetReal(s) && (!Fill || !isSetReal(t)))
            t = s;
    }
    static void flag(int8_t& t, int8_t s) {
        if (s >= 0 && (!Fill || t < 0))
            t = s;
    }
    static void enumeration(int32_t& t, int32_t s) {
        if (s != 0 && (!Fill || t == 0))
            t = s;
    }
    static void index(int32_t& t, int32_t s) {
        if (s >= 0 && (!Fill || t < 0))
            t = s;
    }
    static void color(ATTR_COLOR& t, const ATTR_COLOR& s) {
        if (s.isSet() && (!Fill || !t.isSet()))
            t = s;
    }

    static void para(PARA_ATTR& t, const PARA_ATTR& s) {
        enumeration(t.align, s.align);
        real(t.indentRight, s.indentRight);
        real(t.spaceBefore, s.spaceBefore);
        real(t.indentLeft, s.indentLeft);
        real(t.spaceAfter, s.spaceAfter);
        flag(t.contextualSpacing, s.contextualSpacing);
        real(t.firstLine, s.firstLine);
        real(t.lineSpacing, s.lineSpacing);
        index(t.numLevel, s.numLevel);
        index(t.numId, s.numId);
    }
    static void font(FONT_ATTR& t, const FONT_ATTR& s) {
        // Only the first byte is tested, but the whole array is copied, so no bytes of the old
        // name survive.
        if (s.hasFontName() && (!Fill || !t.hasFontName()))
            t.fontName = s.fontName;
        flag(t.bold, s.bold);
        flag(t.italic, s.italic);
        flag(t.underline, s.underline);
        flag(t.strike, s.strike);
        index(t.size, s.size);
        color(t.color, s.color);
        index(t.scale, s.scale);
        real(t.charSpacing, s.charSpacing);
        real(t.position, s.position);
        flag(t.hidden, s.hidden);
        flag(t.vertAlign, s.vertAlign);
        enumeration(t.textFill, s.textFill);
    }
    static void shading(SHADING_ATTR& t, const SHADING_ATTR& s) {
        flag(t.runLevel, s.runLevel);
        enumeration(t.pattern, s.pattern);
        index(t.percent, s.percent);
        color(t.color, s.color);
        color(t.fill, s.fill);
    }
    static void mark(MARK_ATTR& t, const MARK_ATTR& s) {
        para(t.para, s.para);
        font(t.font, s.font);
        shading(t.shading, s.shading);
        color(t.backColor, s.backColor);
        color(t.highlight, s.highlight);
    }
    static void text(TEXT_ATTR& t, const TEXT_ATTR& s) {
        para(t.para, s.para);
        font(t.font, s.font);
        shading(t.shading, s.shading);
        color(t.backColor, s.backColor);
        color(t.highlight, s.highlight);
        // A cnfStyle counts as set when its first character is not NUL; the whole fixed array is
        // copied.
        if (s.cnfStyle[0] != 0 && (!Fill || t.cnfStyle[0] == 0))
            t.cnfStyle = s.cnfStyle;
        // Only the pointer is copied; the style it points to stays owned by the document's style
        // list.
        if (s.tableStyle && (!Fill || !t.tableStyle))
            t.tableStyle = s.tableStyle;
        mark(t.mark, s.mark);
    }
};

constexpr float kSingleLine = 240 * TWIPS_TO_MM; // 4.233333 mm

void normalizePara(PARA_ATTR& p) {
    if (p.align == 0)
        p.align = 1;
    // Unset indents and spacings become zero lengths.
    for (float* f : {&p.indentRight, &p.spaceBefore, &p.indentLeft, &p.spaceAfter, &p.firstLine})
        if (!isSetReal(*f))
            *f = 0;
    if (p.contextualSpacing < 0)
        p.contextualSpacing = 0;
    if (!isSetReal(p.lineSpacing))
        p.lineSpacing = kSingleLine;
}

void normalizeFont(FONT_ATTR& f) {
    for (int8_t* v : {&f.bold, &f.italic, &f.underline, &f.strike, &f.hidden, &f.vertAlign})
        if (*v < 0)
            *v = 0;
    if (!f.color.isSet())
        f.color.setAuto();
    // An unset scale becomes 100 per cent.
    if (f.scale < 0)
        f.scale = 100;
    if (!isSetReal(f.charSpacing))
        f.charSpacing = 0;
    if (!isSetReal(f.position))
        f.position = 0;
}

// What the document defaults add before the ordinary normalisation: 11 pt black solid text.
void strengthenFont(FONT_ATTR& f) {
    // Only unset fields are touched, so a size or colour given by the document defaults is kept.
    if (f.size < 0)
        f.size = 22;
    if (!f.color.isSet())
        f.color.setRgb(0, 0, 0);
    if (f.textFill == 0)
        f.textFill = 3;
}

} // namespace

void FONT_ATTR::setFontName(std::string_view name) {
    // Zeroing first clears the tail left by a longer earlier name. Capping at FONT_NAME_SIZE - 1
    // keeps the last byte NUL, so a 150-byte name keeps its first 99 bytes.
    fontName.fill(0);
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    const std::size_t n = std::min(name.size(), FONT_NAME_SIZE - 1);
    if (n > 0)
        std::memcpy(fontName.data(), name.data(), n);
}

void TEXT_ATTR::setCnfStyle(std::string_view value) {
    // Same scheme as setFontName: at most 13 bytes are kept, followed by NUL.
    cnfStyle.fill(0);
    const std::size_t n = std::min(value.size(), CNF_STYLE_SIZE - 1);
    if (n > 0)
        std::memcpy(cnfStyle.data(), value.data(), n);
}

void applyFrom(TEXT_ATTR& t, const TEXT_ATTR& s) {
    Merge<false>::text(t, s);
}
void applyFrom(MARK_ATTR& t, const MARK_ATTR& s) {
    Merge<false>::mark(t, s);
}
void applyFrom(PARA_ATTR& t, const PARA_ATTR& s) {
    Merge<false>::para(t, s);
}
void applyFrom(FONT_ATTR& t, const FONT_ATTR& s) {
    Merge<false>::font(t, s);
}
void applyFrom(SHADING_ATTR& t, const SHADING_ATTR& s) {
    Merge<false>::shading(t, s);
}
void fillFrom(TEXT_ATTR& t, const TEXT_ATTR& s) {
    Merge<true>::text(t, s);
}
void fillFrom(MARK_ATTR& t, const MARK_ATTR& s) {
    Merge<true>::mark(t, s);
}
void fillFrom(PARA_ATTR& t, const PARA_ATTR& s) {
    Merge<true>::para(t, s);
}
void fillFrom(FONT_ATTR& t, const FONT_ATTR& s) {
    Merge<true>::font(t, s);
}
void fillFrom(SHADING_ATTR& t, const SHADING_ATTR& s) {
    Merge<true>::shading(t, s);
}

void normalizeAttr(TEXT_ATTR& attr, const ATTR_COLOR& background) {
    normalizePara(attr.para);
    normalizeFont(attr.font);
    normalizePara(attr.mark.para);
    normalizeFont(attr.mark.font);
    // The caller's background is used only where no layer set one.
    if (!attr.backColor.isSet())
        attr.backColor = background;
    if (!attr.highlight.isSet())
        attr.highlight.setAuto();
}

void normalizeDefaultsAttr(TEXT_ATTR& attr) {
    // This must run before normalizeAttr, which would otherwise turn an unset font colour into
    // auto instead of black.
    strengthenFont(attr.font);
    strengthenFont(attr.mark.font);
    // A set pattern leaves the other shading fields as they are; only an unset one gets nil at
    // paragraph level with auto colours.
    if (attr.shading.pattern == 0) {
        attr.shading.pattern = 1;
        attr.shading.runLevel = 0;
        attr.shading.color.setAuto();
        attr.shading.fill.setAuto();
    }
    ATTR_COLOR white;
    white.setRgb(255, 255, 255);
    normalizeAttr(attr, white);
}

// Linear search over the twelve slot names; wholeTable and any unknown type fall through to -1.
int conditionalIndex(std::string_view type) {
    for (int i = 0; i < CONDITIONAL_COUNT; ++i)
        if (CONDITIONAL_NAMES[static_cast<std::size_t>(i)] == type)
            return i;
    return -1;
}

NUMBERING_LEVEL* NUMBERING_ATTR::findLevel(int level) {
    for (auto& l : levels)
        if (l.level == level)
            return &l;
    return nullptr;
}

const NUMBERING_LEVEL* NUMBERING_ATTR::findLevel(int level) const {
    // Reuses the non-const search, which only reads the levels.
    return const_cast<NUMBERING_ATTR*>(this)->findLevel(level);
}

namespace {

// A copy continues its source, and a source is never itself a copy (copies are always made
// of the first entry of an abstract definition), so one step of links is all a well-built
// numbering has. The bound only keeps a hand-made cycle from recursing without end.
constexpr int kMaxLinkDepth = 8;

void restartLevels(NUMBERING_ATTR& num, int from, int depth) {
    for (auto& l : num.levels) {
        if (l.level < from)
            continue;
        // A start override applies only when it is zero or more.
        l.current = l.startOverride >= 0 ? l.startOverride : l.start;
        l.useCount = 0;
        // The continued entry restarts from the level below the one the copy continues. If a copy
        // continues level 0, that entry's levels 1 and deeper restart.
        if (l.linkedLevel && l.linkedNum && depth < kMaxLinkDepth)
            restartLevels(*l.linkedNum, l.linkedLevel->level + 1, depth + 1);
    }
}

} // namespace

void NUMBERING_ATTR::restartFrom(int level) {
    restartLevels(*this, level, 0);
}

void NUMBERING_ATTR::advance(int level) {
    if (NUMBERING_LEVEL* l = findLevel(level)) {
        // A useCount of zero marks the first showing since a restart, which shows the start value
        // without counting. With start 1: after a restart the first advance shows 1, and the
        // second raises current to 2.
        if (l->useCount != 0) {
            ++l->current;
            // Without this check, level + 1 would overflow for the largest int.
            if (level < std::numeric_limits<int>::max()) // the level number comes from the file
                restartFrom(level + 1);
        }
    }
    // Shallower levels are counted too, so a parent's next showing counts up.
    for (auto& l : levels)
        if (l.level <= level)
            ++l.useCount;
}

int32_t intValue(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // An empty string or a lone sign reads as 0.
    if (i >= s.size())
        return 0;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        // Accumulation stops once v reaches 2^32, which keeps long digit strings from overflowing
        // int64; the remaining characters are still checked as digits. The clamp then saturates,
        // so "-99999999999" gives INT32_MIN.
        if (v < (int64_t(1) << 32))
            v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double realValue(std::string_view s) {
    double v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars rejects a leading '+', so it is skipped here.
    if (b != e && *b == '+')
        ++b;
    const auto r = std::from_chars(b, e, v);
    // The whole text must parse: "12px" reads as 0, and so do infinities and NaN.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        return 0;
    return v;
}

bool toggleValue(bool present, std::string_view value) {
    // An absent attribute, or one with an empty value, means on.
    if (!present || value.empty())
        return true;
    return value == "true" || value == "on" || value == "1";
}

void uncropExtent(POINT_F& extent, std::array<float, 4>& crop) {
    constexpr float kCropWhole = 100000.0f; // crops are thousandths of a per cent of a side
    auto uncrop = [](float& length, float& cropA, float& cropB) {
        // g is the shown share. Example: length 50 mm with crops 25000 and 25000 gives g = 50000
        // and factor 0.001. Each crop becomes 25 mm, and the length becomes 100 mm.
        const float g = kCropWhole - cropA - cropB;
        if (g <= 0) {
            cropA = cropB = 0;
            return;
        }
        const float factor = length / g;
        cropA = std::max(0.0f, cropA * factor);
        cropB = std::max(0.0f, cropB * factor);
        length += cropA + cropB;
    };
    // Crops are ordered right, top, left, bottom, so indices 0 and 2 belong to the width and 1 and
    // 3 to the height.
    uncrop(extent.x, crop[0], crop[2]);
    uncrop(extent.y, crop[1], crop[3]);
}

} // namespace norvelk::word
