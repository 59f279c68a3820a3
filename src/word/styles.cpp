// word\styles.xml: the document defaults and every style, resolved into complete attribute sets
// (basedOn chains, linked character styles, the default paragraph style, built-in defaults).
#include "word/word_document.h"

#include "records/errors.h"

#include <algorithm>
#include <vector>

namespace norvelk::word {

bool TWordDocument::loadStyles() {
    QByteArray bytes;
    switch (readPart(QStringLiteral("word\\styles.xml"), bytes)) {
    case PartStatus::Missing:
        return readStyles(nullptr);
    case PartStatus::Failed:
        return false;
    case PartStatus::Read:
        break;
    }
    return readStyles(&bytes);
}

// Properties inside w:style or w:tblStylePr, read by the same readers as direct formatting.
void TWordDocument::readStyleProps(TEXT_ATTR& attr) {
    const std::string_view n = parser.name();
    if (n == "w:pPr") {
        const int32_t kind = attr.kind;
        attr.kind = AK_PARAGRAPH;
        readParaProps(attr);
        attr.kind = kind;
    } else if (n == "w:rPr") {
        readRunProps(attr);
    } else if (n == "w:tblPr") {
        // A style's table properties have no w:tblStyle in the schema. One that is there anyway
        // must not leave a pointer into `styles`, which the styles read after it reallocate.
        const STYLE_ATTR* const ownTableStyle = attr.tableStyle;
        readTableProps(attr);
        attr.tableStyle = ownTableStyle;
    } else if (n == "w:tcPr") {
        readCellProps(attr);
    } else if (n == "w:trPr") {
        // The row reader also keeps the body walk's row state and counts low rows; a style's row
        // height is not a row of the document, so neither may change here.
        const bool exact = exactRow;
        const float height = rowHeight;
        const int32_t lowRows = props[lowTableRows];
        readRowProps(attr);
        exactRow = exact;
        rowHeight = height;
        props[lowTableRows] = lowRows;
    } else {
        parser.skipElement();
    }
}

void TWordDocument::readStyle(STYLE_ATTR& style) {
    TXMLParcer& p = parser;
    QByteArray v;
    if (p.getAttribute("w:type", v) && !v.isEmpty()) {
        switch (v[0]) {
        case 'p':
            style.type = ST_PARAGRAPH, style.attr.kind = AK_PARAGRAPH;
            break;
        case 'c':
            style.type = ST_CHARACTER, style.attr.kind = AK_RUN;
            break;
        case 'n':
            style.type = ST_NUMBERING, style.attr.kind = AK_PARAGRAPH;
            break;
        case 't':
            style.type = ST_TABLE, style.attr.kind = AK_PARAGRAPH;
            break;
        default:
            break;
        }
    }
    p.getAttribute("w:styleId", style.styleId);
    if (p.getAttribute("w:default", v))
        style.isDefault = v == "true" || v == "on" || v == "1";
    if (p.isEmptyElement())
        return;
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && !p.isStart() && n == "w:style")
            return;
        if (!p.isStart())
            continue;
        if (n == "w:name") {
            p.getAttribute("w:val", style.name);
        } else if (n == "w:basedOn") {
            p.getAttribute("w:val", style.basedOn);
        } else if (n == "w:link") {
            p.getAttribute("w:val", style.link);
        } else if (n == "w:pPr" || n == "w:rPr" || n == "w:tblPr" || n == "w:trPr" || n == "w:tcPr") {
            readStyleProps(style.attr);
            continue;
        } else if (n == "w:tblStylePr") {
            p.getAttribute("w:type", v);
            const int slot = conditionalIndex(toView(v));
            TEXT_ATTR unkept; // wholeTable and unknown conditions are read but not kept
            TEXT_ATTR& target = slot >= 0 ? style.conditional[static_cast<std::size_t>(slot)] : unkept;
            if (p.isEmptyElement())
                continue;
            while (p.next()) {
                const std::string_view c = p.name();
                if (p.isEnd() && !p.isStart() && c == "w:tblStylePr")
                    break;
                if (!p.isStart())
                    continue;
                if (c == "w:pPr" || c == "w:rPr" || c == "w:tblPr" || c == "w:trPr" || c == "w:tcPr")
                    readStyleProps(target);
                else
                    p.skipElement();
            }
            continue;
        }
        if (!p.isEnd())
            p.skipElement();
    }
}

bool TWordDocument::readStyles(const QByteArray* xml) {
    styles.clear();
    resetStyleIndex();
    bool ok = true;
    if (xml) {
        TXMLParcer& p = parser;
        p.reset(*xml);
        try {
            while (p.next()) {
                if (!p.isStart())
                    continue;
                const std::string_view n = p.name();
                if (n == "w:docDefaults") {
                    STYLE_ATTR s;
                    s.type = ST_DEFAULTS;
                    s.attr.kind = AK_DEFAULTS;
                    if (!p.isEmptyElement()) {
                        while (p.next()) {
                            const std::string_view c = p.name();
                            if (p.isEnd() && !p.isStart() && c == "w:docDefaults")
                                break;
                            if (!p.isStart() || c == "w:rPrDefault" || c == "w:pPrDefault")
                                continue;
                            if (c == "w:rPr")
                                readRunProps(s.attr);
                            else if (c == "w:pPr")
                                readParaProps(s.attr);
                            else
                                p.skipElement();
                        }
                    }
                    styles.push_back(std::move(s));
                } else if (n == "w:style") {
                    if (styles.size() >= kMaxStyles) {
                        ok = false;
                        break;
                    }
                    STYLE_ATTR s;
                    readStyle(s);
                    styles.push_back(std::move(s));
                } else if (n == "w:latentStyles") {
                    p.skipElement();
                }
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (p.openCount() != 0)
            ok = false;
    }
    resolveStyles();
    return ok;
}

void TWordDocument::resolveStyles() {
    // Index 0 is taken as the document defaults. Word writes w:docDefaults first, but a part
    // without it, or with it further down, would otherwise have a real style standing in for the
    // defaults and left unresolved; the defaults are moved to the front, or made fresh.
    const auto defaults =
        std::find_if(styles.begin(), styles.end(), [](const STYLE_ATTR& s) { return s.type == ST_DEFAULTS; });
    if (defaults == styles.end()) {
        STYLE_ATTR fresh;
        fresh.type = ST_DEFAULTS;
        fresh.attr.kind = AK_DEFAULTS;
        styles.insert(styles.begin(), std::move(fresh));
    } else if (defaults != styles.begin()) {
        std::rotate(styles.begin(), defaults, defaults + 1);
    }
    const std::size_t count = styles.size();

    resetStyleIndex();

    // (type, styleId) -> indices from 1 on, ascending: the scans below jump from match to match.
    QHash<QByteArray, std::vector<std::size_t>> byKey;
    for (std::size_t j = 1; j < count; ++j)
        byKey[styleKey(styles[j].type, toView(styles[j].styleId))].push_back(j);
    auto nextMatch = [&](int32_t type, const QByteArray& name, std::size_t from) -> std::size_t {
        const auto it = byKey.constFind(styleKey(type, toView(name)));
        if (it == byKey.constEnd())
            return count;
        const auto p = std::lower_bound(it->begin(), it->end(), from);
        return p == it->end() ? count : *p;
    };

    // basedOn chains. A scan looks for the current name from style 1 on and goes on from the match
    // with the matched style's own basedOn; a scan that matched something starts a new one. After a
    // style has matched twice in one chain the walk only repeats fills already made (the state after
    // a match depends on the matched style alone), so it stops there; the bounds are kept as well.
    std::vector<std::size_t> matchedIn(count, 0); // 1 + the style whose chain last matched j
    int documentMatches = 0;
    for (std::size_t i = 1; i < count && documentMatches <= kMaxBasedOnMatchesPerDocument; ++i) {
        STYLE_ATTR& style = styles[i];
        QByteArray name = style.basedOn;
        int matches = 0;
        bool done = name.isEmpty();
        while (!done) {
            bool any = false;
            for (std::size_t j = nextMatch(style.type, name, 1); j < count && !done;
                 j = nextMatch(style.type, name, j + 1)) {
                const STYLE_ATTR& base = styles[j];
                if (matchedIn[j] == i + 1 || ++matches > kMaxBasedOnMatches ||
                    ++documentMatches > kMaxBasedOnMatchesPerDocument) {
                    done = true;
                    break;
                }
                matchedIn[j] = i + 1;
                any = true;
                if (j != i) {
                    fillFrom(style.attr, base.attr);
                    for (int k = 0; k < CONDITIONAL_COUNT; ++k)
                        fillFrom(style.conditional[static_cast<std::size_t>(k)],
                                 base.conditional[static_cast<std::size_t>(k)]);
                }
                name = base.basedOn;
                if (name.isEmpty())
                    done = true;
            }
            if (!any)
                done = true;
        }
    }

    // A paragraph style linked to a character style takes that style's whole font block.
    for (std::size_t i = 1; i < count; ++i) {
        STYLE_ATTR& para = styles[i];
        if (para.type != ST_PARAGRAPH || para.link.isEmpty())
            continue;
        const auto it = byKey.constFind(styleKey(ST_CHARACTER, toView(para.link)));
        if (it == byKey.constEnd())
            continue;
        for (std::size_t j : *it) // each one in turn: the last gives the block
            if (j != i)
                para.attr.font = styles[j].attr.font;
    }

    for (std::size_t i = 1; i < count; ++i)
        if (styles[i].type == ST_PARAGRAPH && styles[i].isDefault)
            applyFrom(styles[0].attr, styles[i].attr);

    for (std::size_t i = 1; i < count; ++i)
        fillFrom(styles[i].attr, styles[0].attr);

    ATTR_COLOR white;
    white.setRgb(255, 255, 255);
    for (STYLE_ATTR& s : styles) {
        s.attr.shading.runLevel = s.type == ST_CHARACTER ? 1 : 0;
        normalizeAttr(s.attr, white);
    }
    normalizeDefaultsAttr(styles[0].attr);
}

} // namespace norvelk::word
