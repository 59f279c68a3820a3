// The styles read from word\styles.xml resolved into complete attribute sets: basedOn chains,
// linked character styles, the default paragraph style and the built-in defaults. Reading the part
// is the body's (body/style_reader.cpp), as it needs the property readers of direct formatting.
#include "word/model/word_document.h"

#include <algorithm>
#include <vector>

namespace norvelk::word {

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
