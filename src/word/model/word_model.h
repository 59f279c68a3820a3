// Records of the Word reader: the attribute frames that the element walkers fill, styles,
// numbering, sections, header/footer parts and relationships, with the operations that layer
// formatting (document defaults, then styles, then direct formatting).
//
// Every field that a document may leave out has an "unset" value that no real value takes,
// so that the merges can tell "not said here" from every real value:
//   float lengths  UNSET_REAL (-1e20), set when above -1e10
//   int8 flags     -1, set when >= 0
//   enumerations   0, set when != 0 (alignment, pattern, text fill)
//   indices        -1, set when >= 0 (level, numId, size, scale, percent)
//   font name      empty
//   colours        COLOR_UNSET
// Lengths are millimetres; character sizes stay in half-points.
#pragma once

#include "word/model/colors.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace norvelk::word {

inline constexpr float UNSET_REAL = -1e20f;
inline bool isSetReal(float v) {
    return v > -1e10f;
}

// Unit conversions applied when attribute values are read.
inline constexpr float TWIPS_TO_MM = 0.017638888f;  // 1/56.6929
inline constexpr float EMU_TO_MM = 0.000027777778f; // 1/36000
inline constexpr float POINTS_TO_MM = 0.35277778f;

enum ATTR_KIND : int32_t {
    AK_NONE = 0,
    AK_DEFAULTS = 3,
    AK_PARAGRAPH = 5,
    AK_TABLE = 6,
    AK_ROW = 7,
    AK_CELL = 8,
    AK_DML_FIELD = 9,
    AK_RUN = 10,
    AK_MATH = 11,
    AK_MATH_PARA = 12,
    AK_DRAWING = 13,
    AK_TEXTBOX = 14,
    AK_VML_PICT = 16,
    AK_SDT = 18,
    AK_HYPERLINK = 20,
    AK_FIELD = 21,
    AK_SHAPE = 22,
    AK_GROUP = 24,
    AK_GROUP_SHAPE = 25,
    AK_FRAME = 26,
};

struct PARA_ATTR {
    int32_t align = 0; // 1 left, 2 center, 3 right, 4 both
    float indentRight = UNSET_REAL;
    float spaceBefore = UNSET_REAL;
    float indentLeft = UNSET_REAL;
    float spaceAfter = UNSET_REAL;
    int8_t contextualSpacing = -1;
    float firstLine = UNSET_REAL;   // negative for a hanging indent
    float lineSpacing = UNSET_REAL; // w:line in mm whatever the rule; 4.233333 is one line
    int32_t numLevel = -1;
    int32_t numId = -1;

    void reset() { *this = PARA_ATTR{}; }
    friend bool operator==(const PARA_ATTR&, const PARA_ATTR&) = default;
};

inline constexpr std::size_t FONT_NAME_SIZE = 100; // 99 characters and the terminating NUL

struct FONT_ATTR {
    std::array<char, FONT_NAME_SIZE> fontName{}; // code page 1251, NUL-terminated
    int8_t bold = -1;
    int8_t italic = -1;
    int8_t underline = -1;
    int8_t strike = -1;
    int32_t size = -1; // half-points
    ATTR_COLOR color;
    int32_t scale = -1; // per cent
    float charSpacing = UNSET_REAL;
    float position = UNSET_REAL;
    int8_t hidden = -1;
    int8_t vertAlign = -1; // 2 superscript, 1 subscript, 0 other
    int32_t textFill = 0;  // 1 no fill, 3 solid

    void reset() { *this = FONT_ATTR{}; }
    bool hasFontName() const { return fontName[0] != 0; }
    std::string_view fontNameView() const { return std::string_view(fontName.data()); }
    // Keeps at most 99 bytes.
    void setFontName(std::string_view name);
    friend bool operator==(const FONT_ATTR&, const FONT_ATTR&) = default;
};

struct SHADING_ATTR {
    int8_t runLevel = -1; // 1 run or character style, 0 paragraph
    int32_t pattern = 0;  // 1 nil, 2 clear, 3 solid, 5 other (pctN in percent)
    int32_t percent = -1;
    ATTR_COLOR color;
    ATTR_COLOR fill;

    void reset() { *this = SHADING_ATTR{}; }
    friend bool operator==(const SHADING_ATTR&, const SHADING_ATTR&) = default;
};

// Run properties of a paragraph mark, and of a character style.
struct MARK_ATTR {
    PARA_ATTR para;
    FONT_ATTR font;
    SHADING_ATTR shading;
    ATTR_COLOR backColor;
    ATTR_COLOR highlight;

    void reset() { *this = MARK_ATTR{}; }
    friend bool operator==(const MARK_ATTR&, const MARK_ATTR&) = default;
};

struct POINT_F {
    float x = 0;
    float y = 0;
    friend bool operator==(const POINT_F&, const POINT_F&) = default;
};

struct SHAPE_DATA {
    QByteArray relId;    // picture relationship, or "GeomShape" for a figure without picture
    QByteArray shapeId;  // id or kind tag set by the shape walkers
    QByteArray reserved; // always empty
    QByteArray target;   // package path of the picture once it is recorded
    QString text;        // text of the paragraph holding the picture
    // The paragraph-list entry and position of the text before the picture, whose place the
    // document gives once the walk is over (TWordDocument::picturePlaces).
    int textEntry = -1;
    qsizetype textPos = 0;
    uint8_t inGroup = 0;
    uint8_t allowOverlap = 0;
    uint8_t fitToText = 0;
    uint8_t hidden = 0;
    uint8_t afterTitle = 0;
    int32_t wrapRecorded = 0;
    POINT_F childScale{1, 1};
    POINT_F position;
    POINT_F childOffset;
    POINT_F extent;                      // width, height
    std::array<float, 4> effectExtent{}; // left, top, right, bottom
    std::array<float, 4> crop{};         // right, top, left, bottom
    float rotation = 0;                  // degrees
    int32_t wrap = 0;

    void reset() { *this = SHAPE_DATA{}; }
    friend bool operator==(const SHAPE_DATA&, const SHAPE_DATA&) = default;
};

struct STYLE_ATTR;

inline constexpr std::size_t CNF_STYLE_SIZE = 14; // 12 characters, NUL, and a spare byte

// The attribute frame of one element.
struct TEXT_ATTR {
    int32_t kind = AK_NONE;
    PARA_ATTR para;
    FONT_ATTR font;
    SHADING_ATTR shading;
    ATTR_COLOR backColor; // the colour the text stands on
    ATTR_COLOR highlight;
    std::array<char, CNF_STYLE_SIZE> cnfStyle{};
    const STYLE_ATTR* tableStyle = nullptr; // not owned: points into the document's styles
    SHAPE_DATA shape;
    MARK_ATTR mark;

    void resetAttr() { *this = TEXT_ATTR{}; }
    // Everything but the shape, the part of a frame that run and paragraph properties read and
    // write (a new member belongs here unless it is the drawing's).
    bool samePropertiesAs(const TEXT_ATTR& o) const {
        return kind == o.kind && para == o.para && font == o.font && shading == o.shading &&
               backColor == o.backColor && highlight == o.highlight && cnfStyle == o.cnfStyle &&
               tableStyle == o.tableStyle && mark == o.mark;
    }
    void copyPropertiesFrom(const TEXT_ATTR& o) {
        kind = o.kind;
        para = o.para;
        font = o.font;
        shading = o.shading;
        backColor = o.backColor;
        highlight = o.highlight;
        cnfStyle = o.cnfStyle;
        tableStyle = o.tableStyle;
        mark = o.mark;
    }
    void setCnfStyle(std::string_view value);
    std::string_view cnfStyleView() const { return std::string_view(cnfStyle.data()); }
    friend bool operator==(const TEXT_ATTR&, const TEXT_ATTR&) = default;
};

// Direct formatting over inherited: every field that is set in source is taken.
void applyFrom(TEXT_ATTR& target, const TEXT_ATTR& source);
void applyFrom(MARK_ATTR& target, const MARK_ATTR& source);
void applyFrom(PARA_ATTR& target, const PARA_ATTR& source);
void applyFrom(FONT_ATTR& target, const FONT_ATTR& source);
void applyFrom(SHADING_ATTR& target, const SHADING_ATTR& source);
// Inheritance: a field is taken from source only where target's is unset.
void fillFrom(TEXT_ATTR& target, const TEXT_ATTR& source);
void fillFrom(MARK_ATTR& target, const MARK_ATTR& source);
void fillFrom(PARA_ATTR& target, const PARA_ATTR& source);
void fillFrom(FONT_ATTR& target, const FONT_ATTR& source);
void fillFrom(SHADING_ATTR& target, const SHADING_ATTR& source);

// Built-in defaults for what is still unset after all layering; an unset background takes
// `background`.
void normalizeAttr(TEXT_ATTR& attr, const ATTR_COLOR& background);
// The document defaults get stronger ones: 11 pt, black solid text, no shading, white page.
void normalizeDefaultsAttr(TEXT_ATTR& attr);

enum STYLE_TYPE : int32_t {
    ST_NONE = 0,
    ST_DEFAULTS = 1,
    ST_TABLE = 2,
    ST_PARAGRAPH = 3,
    ST_NUMBERING = 4,
    ST_CHARACTER = 5,
};

// Slots of the conditional sets of a table style (w:tblStylePr), in this fixed order.
inline constexpr int CONDITIONAL_COUNT = 12;
inline constexpr std::array<std::string_view, CONDITIONAL_COUNT> CONDITIONAL_NAMES = {
    "firstRow",  "lastRow",   "firstCol", "lastCol", "band1Vert", "band2Vert",
    "band1Horz", "band2Horz", "neCell",   "nwCell",  "seCell",    "swCell"};
// Slot of a w:tblStylePr type, or -1 (wholeTable and unknown types are not kept).
int conditionalIndex(std::string_view type);

struct STYLE_ATTR {
    QByteArray styleId;
    QByteArray basedOn;
    QByteArray link;
    QByteArray name;
    int32_t type = ST_NONE;
    uint8_t isDefault = 0;
    TEXT_ATTR attr;
    std::array<TEXT_ATTR, CONDITIONAL_COUNT> conditional;

    void reset() { *this = STYLE_ATTR{}; }
};

struct NUMBERING_ATTR;

struct NUMBERING_LEVEL {
    int32_t level = 0;
    int32_t start = 1;
    int32_t startOverride = -1;
    int32_t current = 0;
    int32_t useCount = 0;
    int32_t sourceIndex = -1; // entry this level was copied from; -1 when read from the file
    QByteArray numFmt;
    QByteArray lvlText;
    NUMBERING_ATTR* linkedNum = nullptr;    // not owned: the entry a copy continues
    NUMBERING_LEVEL* linkedLevel = nullptr; // not owned: the level a copy continues

    void reset() { *this = NUMBERING_LEVEL{}; }
};

struct NUMBERING_ATTR {
    int32_t abstractNumId = -1;
    int32_t numId = -1; // -1 while the entry is only an abstract definition
    QByteArray numStyleLink;
    std::vector<NUMBERING_LEVEL> levels;

    void reset() { *this = NUMBERING_ATTR{}; }
    // The first level whose `level` is `level`, or nullptr.
    NUMBERING_LEVEL* findLevel(int level);
    const NUMBERING_LEVEL* findLevel(int level) const;
    // Every level from `level` on starts again from its override or start value; a level that
    // continues another entry restarts that entry's deeper levels too.
    void restartFrom(int level);
    // Shows `level` once more: counts up unless this is its first showing since a restart, and
    // restarts the deeper levels.
    void advance(int level);
};

struct WORD_NUMBERING {
    std::vector<NUMBERING_ATTR> nums;
    const std::vector<STYLE_ATTR>* styles = nullptr; // not owned

    void clear() {
        nums.clear();
        styles = nullptr;
    }
};

struct PAGE_DATA {
    int32_t startPos = 0;
    int32_t endPos = 0;
    POINT_F pageSize;               // width, height
    POINT_F gutter;                 // x: left gutter, y: gutter at top
    std::array<float, 4> margins{}; // right, top, left, bottom
    float headerDistance = 0;
    float footerDistance = 0;
    uint8_t titlePage = 0;

    void reset() { *this = PAGE_DATA{}; }
};

struct FOOTER_DATA {
    QByteArray type;   // "header" or "footer"
    QByteArray target; // relative to word\ .
    QByteArray relId;
    uint8_t firstPageOnly = 0;
    uint8_t pageNumberOnly = 1;
    uint8_t used = 0;
    // Where a remark on the part points: the part's name in the package, the byte offset of its
    // first paragraph and the beginning of its text.
    QString partName;
    int64_t firstParagraphOffset = -1;
    QString text;

    void reset() { *this = FOOTER_DATA{}; }
};

inline constexpr qsizetype REL_TYPE_MAX = 100; // characters of a relationship type kept

struct REL_DATA {
    QByteArray id;
    QByteArray type; // what follows the last "/" of Type
    QByteArray target;
};

struct WORD_DEL_DATA {
    int32_t line = 0;
    int32_t from = 0;
    int32_t to = 0;
};

inline std::string_view toView(const QByteArray& b) {
    return std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
}

// Decimal integer value of an attribute; text that is no number (or is not only a number) reads
// as 0, and values beyond 32 bits saturate.
int32_t intValue(std::string_view s);
// Decimal real value of an attribute ("708", "-28", "12.5"); 0 when it is no number.
double realValue(std::string_view s);

// Crops are shares (of 100000) of the uncropped object while the extent is what is shown: turns
// the crops into lengths and the extent into the uncropped size. A crop that leaves nothing (or
// less than nothing) cannot be scaled and counts as no crop.
void uncropExtent(POINT_F& extent, std::array<float, 4>& crop);

// Value of a WordprocessingML on/off attribute: absent or empty, "true", "on", "1" are on.
bool toggleValue(bool present, std::string_view value);

} // namespace norvelk::word
