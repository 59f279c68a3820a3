// Sections of the body: the first pass over document.xml that reads every w:sectPr, the page
// format and margin checks of each section, the header and footer references they make, and the
// look-up of the section that holds a position of the text.
#include "word/model/word_document.h"

#include "records/errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvelk::word {

namespace {

// Two lengths in millimetres match when they differ by at most this much: twips-rounded values
// of a length given in centimetres in Word's dialogue stay well within it.
constexpr float kTolerance = 0.2f;
// A page at most this wide is portrait: A4 is 210 mm across, 297 mm in landscape.
constexpr float kPortraitMaxWidth = 220.0f;
// A left gutter above this is taken into the left margin.
constexpr float kGutterEpsilon = 0.01f;
// Header and footer distance asked for: 1.25 cm.
constexpr float kHeaderFooterDistance = 12.5f;
// Postgraduate works follow their own margin rules.
constexpr int kPostgraduateLevel = 5;

bool near(float a, float b) {
    return std::fabs(a - b) <= kTolerance;
}

enum Slot { FooterFirst, FooterDefault, FooterEven, HeaderFirst, HeaderDefault, HeaderEven, SlotCount };

float twipsAttr(const TXMLParcer& p, std::string_view name, float current) {
    QByteArray v;
    if (!p.getAttribute(name, v))
        return current;
    return static_cast<float>(realValue(toView(v))) * TWIPS_TO_MM;
}

// Section positions are 32-bit; a part too long for them cannot be measured.
int32_t sectionPosition(std::size_t position) {
    if (position > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw NorvelkError();
    return static_cast<int32_t>(position);
}

// The first occurrence of `needle` (at least 8 bytes long) in s[0, n), or nullptr. A part of
// several megabytes is searched for a tag that occurs a few times: sixteen positions at a time
// are tested on three of the needle's bytes (its first, sixth and eighth), and only the rare
// candidates are compared whole. That is several times faster than memmem, which the rest of
// the text (anything left shorter than a step) still goes to.
const char* findTag(const char* s, std::size_t n, std::string_view needle) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i sixth = _mm_set1_epi8(needle[5]);
    const __m128i eighth = _mm_set1_epi8(needle[7]);
    const std::size_t step = 16 + std::max<std::size_t>(needle.size(), 8); // bytes read per step
    for (; i + step <= n; i += 16) {
        const auto load = [&](std::size_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        };
        const __m128i hits =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(i), first), _mm_cmpeq_epi8(load(i + 5), sixth)),
                          _mm_cmpeq_epi8(load(i + 7), eighth));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(s + at, needle.data(), needle.size()) == 0)
                return s + at;
        }
    }
#endif
    if (i >= n)
        return nullptr;
    return static_cast<const char*>(memmem(s + i, n - i, needle.data(), needle.size()));
}

} // namespace

void TWordDocument::readSections() {
    // Only the w:sectPr start tags matter here, so the pass looks for their text and lets the
    // parser read from each one on: in well-formed XML "<" starts a tag wherever it appears, so
    // this finds exactly the tags a tag-by-tag walk would meet, at a fraction of its cost.
    static constexpr std::string_view kTag = "<w:sectPr";
    static constexpr std::string_view kChange = "Change";
    const char* const text = parser.text();
    const std::string_view all(text);
    std::size_t from = parser.position();
    // Each section's references are matched through this index rather than by a walk over every
    // part: a package with a thousand header relationships and a section on every line would
    // otherwise cost sections times relationships comparisons.
    headerFooterByRelId.clear();
    for (std::size_t i = 0; i < headerFooters.size(); ++i)
        if (!headerFooterByRelId.contains(headerFooters[i].relId))
            headerFooterByRelId.insert(headerFooters[i].relId, i);
    for (;;) {
        const char* hit = from < all.size() ? findTag(text + from, all.size() - from, kTag) : nullptr;
        if (!hit)
            break;
        const std::size_t at = static_cast<std::size_t>(hit - text);
        std::size_t after = at + kTag.size();
        const bool change = all.compare(after, kChange.size(), kChange) == 0;
        if (change)
            after += kChange.size();
        const char c = after < all.size() ? all[after] : '\0';
        if (c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            from = after; // a longer name ("<w:sectPrEx")
            continue;
        }
        parser.setPosition(at);
        if (!parser.next())
            break;
        // The former properties of a changed section are no section of the document.
        if (change)
            parser.skipElement();
        else
            readSection();
        from = std::max(parser.position(), after);
    }
    if (sections.empty())
        throw NorvelkError();
    sections.front().startPos = 0;
    for (std::size_t i = 1; i < sections.size(); ++i)
        sections[i].startPos = sections[i - 1].endPos;
}

void TWordDocument::readSection() {
    if (parser.isEmptyElement())
        return;
    PAGE_DATA page;
    std::array<QByteArray, SlotCount> refs;
    bool titlePage = false;
    QByteArray v;
    TXMLParcer& p = parser;
    // The section properties end the paragraph that holds them, or the body for the last one.
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && (n == "w:p" || n == "w:body"))
            break;
        if (!p.isStart())
            continue;
        if (n == "w:pgSz") {
            page.pageSize.x = twipsAttr(p, "w:w", page.pageSize.x);
            page.pageSize.y = twipsAttr(p, "w:h", page.pageSize.y);
        } else if (n == "w:titlePg") {
            titlePage = true;
        } else if (n == "w:footerReference" || n == "w:headerReference") {
            QByteArray type, id;
            p.getAttribute("w:type", type);
            p.getAttribute("r:id", id);
            if (id.isEmpty())
                continue;
            const int base = n == "w:footerReference" ? FooterFirst : HeaderFirst;
            if (type == "first")
                refs[base] = id;
            else if (type == "default")
                refs[base + 1] = id;
            else if (type == "even")
                refs[base + 2] = id;
        } else if (n == "w:pgMar") {
            page.margins[2] = twipsAttr(p, "w:left", page.margins[2]);
            page.margins[1] = twipsAttr(p, "w:top", page.margins[1]);
            page.margins[0] = twipsAttr(p, "w:right", page.margins[0]);
            page.margins[3] = twipsAttr(p, "w:bottom", page.margins[3]);
            page.headerDistance = twipsAttr(p, "w:header", page.headerDistance);
            page.footerDistance = twipsAttr(p, "w:footer", page.footerDistance);
            if (gutterAtTop)
                page.gutter.y = twipsAttr(p, "w:gutter", page.gutter.y);
            else
                page.gutter.x = twipsAttr(p, "w:gutter", page.gutter.x);
        } else if (n == "w:sectPrChange") {
            ++props[revisionMarks];
            p.skipElement();
        }
    }
    page.endPos = sectionPosition(p.position());
    page.titlePage = titlePage ? 1 : 0;

    for (int slot = 0; slot < SlotCount; ++slot) {
        const QByteArray& id = refs[static_cast<std::size_t>(slot)];
        if (id.isEmpty())
            continue;
        // The first part with the id, as a walk over the parts would find it.
        const auto found = headerFooterByRelId.constFind(id);
        if (found != headerFooterByRelId.cend() && *found < headerFooters.size()) {
            FOOTER_DATA& part = headerFooters[*found];
            switch (slot % 3) {
            case 0: // first page: shown only when the section has a title page
                if (titlePage)
                    part.used = part.firstPageOnly = 1;
                break;
            case 1:
                part.used = 1;
                break;
            default: // even pages: shown only when odd and even pages differ
                if (evenAndOddHeaders)
                    part.used = 1;
                break;
            }
        }
    }

    if (page.gutter.x > kGutterEpsilon) {
        page.margins[2] += page.gutter.x;
        page.gutter.x = 0;
    }

    // Each finding points to the section, whose first paragraph is found after the walk.
    const auto measure = [this](DocCounter counter) {
        ++props[counter];
        placeInSection(counter);
    };
    const float width = page.pageSize.x, height = page.pageSize.y;
    const float right = page.margins[0], top = page.margins[1], left = page.margins[2],
                bottom = page.margins[3];
    const bool postgraduate = levelCode == kPostgraduateLevel;
    if (width <= kPortraitMaxWidth) {
        if (!(near(width, 210) && near(height, 297)))
            measure(nonA4Pages);
        if (postgraduate ? !near(left, 25) : !(near(left, 30) || near(left, 20)))
            measure(badLeftMarginPages);
        if (!near(top, 20))
            measure(badTopMarginPages);
        if (!near(bottom, 20))
            measure(badBottomMarginPages);
        if (!near(right, 10))
            measure(badRightMarginPages);
    } else {
        if (!(near(width, 297) && near(height, 210)))
            measure(nonA4Pages);
        if (!near(left, 20))
            measure(badLeftMarginPages);
        if (postgraduate ? !near(top, 25) : !(near(top, 30) || near(top, 20)))
            measure(badTopMarginPages);
        if (!near(bottom, 10))
            measure(badBottomMarginPages);
        if (!near(right, 20))
            measure(badRightMarginPages);
    }

    if (!near(page.gutter.x, 0) || !near(page.gutter.y, 0))
        measure(gutterSections);
    if (!near(page.headerDistance, kHeaderFooterDistance))
        measure(badHeaderFooterDistance);
    if (!near(page.footerDistance, kHeaderFooterDistance))
        measure(badHeaderFooterDistance);

    sections.push_back(page);
}

void TWordDocument::countHeaderFooters() {
    props[badFooters] = 0;
    props[badHeaders] = 0;
    for (const FOOTER_DATA& part : headerFooters) {
        if (!part.used || part.pageNumberOnly)
            continue;
        const DocCounter counter = part.type == "footer" ? badFooters : badHeaders;
        if (part.type != "footer" && part.type != "header")
            continue;
        ++props[counter];
        Place place;
        place.scope = PlaceScope::paragraph;
        place.part = part.partName;
        place.paragraph = part.firstParagraphOffset >= 0 ? 1 : 0;
        place.offset = part.firstParagraphOffset;
        place.quote = part.text;
        props.addPlace(counter, std::move(place));
    }
}

PAGE_DATA TWordDocument::sectionAt(std::size_t position) const {
    for (const PAGE_DATA& s : sections)
        if (static_cast<std::size_t>(s.startPos) <= position &&
            position <= static_cast<std::size_t>(s.endPos))
            return s;
    return sections.empty() ? PAGE_DATA{} : sections.front();
}

} // namespace norvelk::word
