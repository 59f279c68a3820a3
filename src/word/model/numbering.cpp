/*
 * Reads the numbering part into one array of entries, where an abstract definition and its first
 * w:num share an entry and every later w:num becomes a copy, then turns a paragraph's numId and
 * level into its label text. readNumberingPart drives readAbstractNum and readNum, which share a
 * running level count that enforces the bounds in the header. linkNumberingCopies must run after
 * reading, because copies only learn their original through sourceIndex. numberingLabel then
 * advances counters as it goes, so the order of calls decides the numbers shown.
 */
#include "word/model/numbering.h"

#include "word/model/word_document.h"

#include <limits>

namespace norvelk::word {

namespace {

// On a start tag w:lvl: fills `level` from it. Without w:ilvl nothing is read and the children
// are left to the caller's loop, which passes over them.
void readLevel(TXMLParcer& p, NUMBERING_LEVEL& level) {
    QByteArray v;
    if (!p.getAttribute("w:ilvl", v))
        return;
    // The level number comes from w:ilvl, not from the level's position among its siblings;
    // findLevel later looks levels up by this number.
    level.level = intValue(toView(v));
    if (p.isEmptyElement())
        return;
    // Each child start tag is skipped after its attributes are read, so grandchildren never reach
    // these comparisons and only the closing w:lvl ends the loop.
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && !p.isStart() && n == "w:lvl")
            return;
        if (!p.isStart())
            continue;
        if (n == "w:start") {
            if (p.getAttribute("w:val", v))
                level.start = level.current = intValue(toView(v));
        } else if (n == "w:numFmt") {
            p.getAttribute("w:val", level.numFmt);
        } else if (n == "w:lvlText") {
            p.getAttribute("w:val", level.lvlText);
        }
        p.skipElement();
    }
}

bool readAbstractNum(TXMLParcer& p, WORD_NUMBERING& numbering, std::size_t& totalLevels) {
    QByteArray v;
    // A definition without an id ends the whole read as a failure, as does reaching the entry cap.
    if (!p.getAttribute("w:abstractNumId", v) || numbering.nums.size() >= kMaxNumberingEntries)
        return false;
    NUMBERING_ATTR entry;
    entry.abstractNumId = intValue(toView(v));
    if (!p.isEmptyElement()) {
        while (p.next()) {
            const std::string_view n = p.name();
            if (p.isEnd() && !p.isStart() && n == "w:abstractNum")
                break;
            if (!p.isStart())
                continue;
            if (n == "w:lvl") {
                // totalLevels is shared with readNum and starts from the levels already in the
                // array, so the cap covers the whole part and not one definition.
                if (entry.levels.size() >= kMaxLevelsPerDefinition || ++totalLevels > kMaxNumberingLevels)
                    return false;
                entry.levels.emplace_back();
                // The level is appended before it is read, so a w:lvl without w:ilvl still takes a
                // slot, keeping its default values.
                readLevel(p, entry.levels.back());
            } else {
                if (n == "w:numStyleLink")
                    p.getAttribute("w:val", entry.numStyleLink);
                p.skipElement();
            }
        }
    }
    numbering.nums.push_back(std::move(entry));
    return true;
}

bool readNum(TXMLParcer& p, WORD_NUMBERING& numbering, std::size_t& totalLevels) {
    QByteArray v;
    // An instance without an id is passed over without failing the read.
    if (!p.getAttribute("w:numId", v)) {
        p.skipElement();
        return true;
    }
    const int32_t numId = intValue(toView(v));
    if (p.isEmptyElement())
        return true;
    // push_back of a copy can reallocate nums, so a pointer taken before it could dangle; the
    // index stays valid.
    std::size_t instance = SIZE_MAX; // entries may move while copies are appended: keep an index
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && !p.isStart() && n == "w:num")
            return true;
        if (!p.isStart())
            continue;
        if (n == "w:abstractNumId") {
            p.getAttribute("w:val", v);
            const int32_t id = intValue(toView(v));
            std::size_t source = 0;
            // The first entry with the matching abstractNumId wins. Copies appended later carry
            // the same id, but they come after the definition's own entry.
            while (source < numbering.nums.size() && numbering.nums[source].abstractNumId != id)
                ++source;
            if (source == numbering.nums.size())
                return false;
            // An entry whose numId is still -1 has not been claimed by an instance, so this w:num
            // takes it over in place without adding levels.
            if (numbering.nums[source].numId == -1) {
                numbering.nums[source].numId = numId;
                instance = source;
            } else {
                // The copy's levels are counted before the bounds check, so an over-large copy is
                // refused before it is built.
                totalLevels += numbering.nums[source].levels.size();
                if (numbering.nums.size() >= kMaxNumberingEntries || totalLevels > kMaxNumberingLevels)
                    return false;
                NUMBERING_ATTR copy = numbering.nums[source];
                // sourceIndex records the original so that linkNumberingCopies can later point
                // each copied level at its counterpart.
                for (NUMBERING_LEVEL& l : copy.levels)
                    l.sourceIndex = static_cast<int32_t>(source);
                copy.numId = numId;
                numbering.nums.push_back(std::move(copy));
                instance = numbering.nums.size() - 1;
            }
            p.skipElement();
        } else if (n == "w:lvlOverride" && instance != SIZE_MAX && p.getAttribute("w:ilvl", v)) {
            NUMBERING_LEVEL* level = numbering.nums[instance].findLevel(intValue(toView(v)));
            if (!level || p.isEmptyElement()) {
                p.skipElement();
                continue;
            }
            while (p.next()) {
                const std::string_view c = p.name();
                if (p.isEnd() && !p.isStart() && c == "w:lvlOverride")
                    break;
                if (!p.isStart())
                    continue;
                if (c == "w:startOverride") {
                    if (p.getAttribute("w:val", v))
                        level->startOverride = intValue(toView(v));
                    p.skipElement();
                } else if (c == "w:lvl") {
                    // A w:lvl inside an override rewrites the fields of the instance's existing
                    // level in place rather than adding a level.
                    readLevel(p, *level);
                } else {
                    p.skipElement();
                }
            }
        } else {
            p.skipElement();
        }
    }
    return true;
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

QString formatValue(std::string_view numFmt, int v) {
    // Letter formats give one character and run on past the alphabet in code order, as Word's
    // labels are compared only for their first letters; values come from the file, so the
    // character code is kept to 16 bits.
    auto letter = [](int base, int v) { return QString(QChar(char16_t(static_cast<unsigned>(base + v)))); };
    if (numFmt == "decimal")
        return QString::number(v);
    if (numFmt == "upperLetter")
        return letter(64, v);
    if (numFmt == "lowerLetter")
        return letter(96, v);
    if (numFmt == "russianLower")
        return letter(0x0430 - 1, v);
    if (numFmt == "russianUpper")
        return letter(0x0410 - 1, v);
    // Roman numerals and every other format read as one fixed text.
    return QStringLiteral("iii");
}

} // namespace

bool readNumberingPart(TXMLParcer& p, const QByteArray& xml, WORD_NUMBERING& numbering) {
    p.reset(xml);
    std::size_t totalLevels = 0;
    // The levels already present count toward the cap, since the part is appended to the existing
    // array.
    for (const NUMBERING_ATTR& e : numbering.nums)
        totalLevels += e.levels.size();
    try {
        while (p.next()) {
            if (!p.isStart())
                continue;
            const std::string_view n = p.name();
            if (n == "w:abstractNum") {
                if (!readAbstractNum(p, numbering, totalLevels))
                    return false;
            } else if (n == "w:num") {
                if (!readNum(p, numbering, totalLevels))
                    return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    // A part that ends with elements still open is treated as malformed even when every element
    // read well.
    return p.openCount() == 0;
}

void linkNumberingCopies(WORD_NUMBERING& numbering) {
    auto& nums = numbering.nums;
    for (std::size_t e = 0; e < nums.size(); ++e) {
        for (std::size_t i = 0; i < nums[e].levels.size(); ++i) {
            NUMBERING_LEVEL& l = nums[e].levels[i];
            // Links are cleared first, so a second call on a changed array leaves no stale
            // pointers.
            l.linkedNum = nullptr;
            l.linkedLevel = nullptr;
            // A missing, out-of-range or self-referring source leaves the level unlinked.
            if (l.sourceIndex < 0 || static_cast<std::size_t>(l.sourceIndex) >= nums.size() ||
                static_cast<std::size_t>(l.sourceIndex) == e)
                continue;
            NUMBERING_ATTR& source = nums[static_cast<std::size_t>(l.sourceIndex)];
            // Levels pair by position: level i of the copy continues level i of the source,
            // whatever their w:ilvl numbers.
            if (i >= source.levels.size())
                continue;
            l.linkedNum = &source;
            l.linkedLevel = &source.levels[i];
        }
    }
}

QString numberingLabel(WORD_NUMBERING& numbering, int numId, int level) {
    auto findEntry = [&numbering](int id) -> NUMBERING_ATTR* {
        for (NUMBERING_ATTR& e : numbering.nums)
            if (e.numId == id)
                return &e;
        return nullptr;
    };
    NUMBERING_ATTR* entry = findEntry(numId);
    if (!entry)
        return {};

    // A numbering that only links to a numbering style takes the numbering that style names.
    int redirections = 0;
    // The redirection repeats while the entry reached still links to a style, bounded by
    // kMaxNumStyleRedirections.
    while (!entry->numStyleLink.isEmpty() && numbering.styles) {
        QByteArray link = entry->numStyleLink;
        const STYLE_ATTR* target = nullptr;
        // Follows basedOn from the linked style until some style carries its own numId. A name no
        // style has ends the search without a target.
        for (int step = 0; step < kMaxNumStyleLinkSteps && !link.isEmpty(); ++step) {
            const STYLE_ATTR* style = nullptr;
            for (const STYLE_ATTR& s : *numbering.styles)
                if (s.styleId == link) {
                    style = &s;
                    break;
                }
            if (!style)
                break;
            if (style->attr.para.numId >= 0) {
                target = style;
                break;
            }
            link = style->basedOn;
        }
        if (!target)
            break;
        // The caller's level is replaced by the style's level, and a negative style level means
        // level 0.
        level = target->attr.para.numLevel < 0 ? 0 : target->attr.para.numLevel;
        if (++redirections > kMaxNumStyleRedirections)
            break;
        entry = findEntry(target->attr.para.numId);
        if (!entry)
            return {};
    }

    NUMBERING_LEVEL* shown = entry->findLevel(level);
    if (!shown)
        return {};
    QString label = fromCp1251(toView(shown->lvlText));
    const std::string_view fmt = toView(shown->numFmt);
    if (fmt == "bullet") {
        // A bullet still advances its level's counter, so lower levels numbered after it count on.
        entry->advance(level);
        // A bullet stored in a symbol font has no code page character and reads as "?".
        if (!label.isEmpty() && label[0] == QLatin1Char('?'))
            label = QString(QChar(0x2022));
    } else if (fmt == "none") {
        label.clear();
    } else {
        bool marker = false;
        qsizetype p = 0;
        while (p < label.size()) {
            const QChar c = label[p];
            // A '%' only marks a reference when a digit follows. The digits are read on the next
            // pass, at the digit itself.
            if (c == QLatin1Char('%') && p + 1 < label.size() && isDigit(label[p + 1])) {
                marker = true;
            } else if (marker && isDigit(c)) {
                qsizetype end = p;
                int64_t d = 0;
                // At most ten digits are read, which keeps d within int64 so that the int range
                // check below is exact.
                while (end < label.size() && end - p < 10 && isDigit(label[end]))
                    d = d * 10 + (label[end++].unicode() - '0');
                // References are one-based: %1 names level 0.
                const int64_t k64 = d - 1;
                NUMBERING_LEVEL* ref =
                    k64 >= std::numeric_limits<int>::min() && k64 <= std::numeric_limits<int>::max()
                        ? entry->findLevel(static_cast<int>(k64))
                        : nullptr;
                if (!ref)
                    break;
                const int k = static_cast<int>(k64);
                int v;
                if (ref->linkedLevel && ref->linkedNum) {
                    NUMBERING_LEVEL& linked = *ref->linkedLevel;
                    // Only the paragraph's own level advances; references to other levels just
                    // read their current value.
                    if (k == level) {
                        // The copy's first showing puts the shared counter back to its own start.
                        if (ref->useCount == 0) {
                            linked.current = ref->startOverride > 0 ? ref->startOverride : ref->current;
                            linked.useCount = ref->useCount;
                        }
                        // The shared counter lives in the source entry, so copies and the original
                        // count on together. The copy keeps a mirror of the counter for its next
                        // first-use test.
                        ref->linkedNum->advance(linked.level);
                        ref->current = linked.current;
                        ref->useCount = linked.useCount;
                    }
                    v = linked.current;
                } else {
                    if (k == level)
                        entry->advance(level);
                    v = ref->current;
                }
                label.remove(p, end - p);
                label.remove(p - 1, 1);
                // The '%' and its digits are replaced by the formatted value. For example,
                // "%1.%2." at level 1, with level 0 at 2 and level 1 at 3 after advancing, becomes
                // "2.3." and then "2.3. ".
                label.insert(p - 1, formatValue(toView(ref->numFmt), v));
                marker = false;
                p = p - 1; // moves on past the first character of the inserted value below
            } else {
                marker = false;
            }
            ++p;
        }
    }
    if (!label.isEmpty())
        label += QLatin1Char(' ');
    return label;
}

bool TWordDocument::loadNumbering() {
    // The styles pointer lets numberingLabel resolve w:numStyleLink, and styles must already be
    // loaded when labels are asked for.
    numbering.clear();
    numbering.styles = &styles;
    return loadOptionalPart(QStringLiteral("word\\numbering.xml"),
                            [this](const QByteArray& b) { return readNumbering(b); });
}

bool TWordDocument::readNumbering(const QByteArray& xml) {
    // Set again, so a direct call without loadNumbering still resolves style links.
    numbering.styles = &styles;
    return readNumberingPart(parser, xml, numbering);
}

void TWordDocument::linkNumberingCopies() {
    // Call this only after every numbering part has been read, because the links point into the
    // array.
    norvelk::word::linkNumberingCopies(numbering);
}

QString TWordDocument::numberingLabel(int numId, int level) {
    return norvelk::word::numberingLabel(numbering, numId, level);
}

} // namespace norvelk::word
