#include "rules/text_helpers.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvelk {

namespace {

// QChar::isSpace, with the letters of a Russian text (the Cyrillic blocks, which hold no white
// space) answered before the general Unicode look-up that every non-ASCII character would take.
bool isSpaceFast(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x400 && u <= 0x52F)
        return false;
    return c.isSpace();
}

// QChar::isSpace less the blank: the controls from tab to carriage return, NEL, the no-break
// space and the Unicode space, line and paragraph separators.
inline bool isOtherSpace(char16_t u) {
    const unsigned v = u;
    return (v - 0x09u <= 4u) || v == 0x85u || v == 0xA0u || v == 0x1680u || (v - 0x2000u <= 0x0Au) ||
           (v - 0x2028u <= 1u) || v == 0x202Fu || v == 0x205Fu || v == 0x3000u;
}

// Whether s[i] is a character that normalising changes or drops: white space other than a blank,
// a blank after a blank, "ё" or "Ё" (with `yoAndPairs`), or only the first of these.
template <bool yoAndPairs> inline bool changesAt(const char16_t* s, qsizetype i) {
    const char16_t u = s[i];
    if (isOtherSpace(u))
        return true;
    if constexpr (yoAndPairs)
        return u == 0x0451 || u == 0x0401 || (i > 0 && u == 0x20 && s[i - 1] == 0x20);
    return false;
}

#if defined(__SSE2__)
// Lanes of x (eight UTF-16 units) from lo to hi inclusive, unsigned.
inline __m128i inRange(__m128i x, unsigned lo, unsigned hi) {
    const __m128i t = _mm_sub_epi16(x, _mm_set1_epi16(static_cast<short>(lo)));
    return _mm_cmpeq_epi16(_mm_subs_epu16(t, _mm_set1_epi16(static_cast<short>(hi - lo))),
                           _mm_setzero_si128());
}
inline __m128i equal(__m128i x, unsigned v) {
    return _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(v)));
}
#endif

// The index of the first character of s[0, n) that changesAt finds, or n; with `yoAndPairs` a
// doubled blank may be found at its first blank. The texts are long and nearly always clean, so
// eight characters are tested at a time where the processor allows.
template <bool yoAndPairs> qsizetype firstChange(const char16_t* s, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 9 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i hit = _mm_setzero_si128();
        if constexpr (yoAndPairs) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
            hit = _mm_or_si128(_mm_or_si128(equal(x, 0x0451), equal(x, 0x0401)),
                               _mm_and_si128(equal(x, 0x20), equal(next, 0x20)));
        }
        // Printable ASCII and the Cyrillic blocks, nearly all of a Russian text, hold no white
        // space: only a block with something else in it is tested for each kind of space.
        const __m128i plain = _mm_or_si128(inRange(x, 0x20, 0x84), inRange(x, 0x400, 0x52F));
        if (_mm_movemask_epi8(plain) != 0xFFFF) {
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(inRange(x, 0x09, 0x0D), equal(x, 0x85)),
                                                 _mm_or_si128(equal(x, 0xA0), equal(x, 0x1680))));
            hit = _mm_or_si128(hit, _mm_or_si128(inRange(x, 0x2000, 0x200A), inRange(x, 0x2028, 0x2029)));
            hit = _mm_or_si128(
                hit, _mm_or_si128(_mm_or_si128(equal(x, 0x202F), equal(x, 0x205F)), equal(x, 0x3000)));
        }
        if (const int mask = _mm_movemask_epi8(hit); mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < n; ++i)
        if (changesAt<yoAndPairs>(s, i))
            return i;
    return n;
}

bool isRussian(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0401 || (u >= 0x0410 && u <= 0x044F) || u == 0x0451;
}

bool isFormulaChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    switch (u) {
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u':':
    case u'=':
    case 0x00B1: // ±
        return true;
    default:
        // arrows and mathematical operators
        return u >= 0x2190 && u <= 0x2265;
    }
}

// A segment between formula characters survives with a word this long in it.
constexpr int kKeepLetterRun = 6;
// ... or when it is at least this long, whatever it holds.
constexpr int kKeepSegmentLength = 20;
// A stripped paragraph this short (the two enclosing spaces included) was a formula.
constexpr int kFormulaParagraphLength = 6;

} // namespace

int stripFormulas(QString& text) {
    // One pass over the input: `out` holds the stretches already kept, the
    // current stretch runs from `segStart` to the character examined. Deleting
    // in place would move the tail of a long paragraph once per fragment.
    const qsizetype before = text.size();
    QString out;
    out.reserve(text.size());
    qsizetype segStart = 0;
    int run = 0;     // current run of Russian letters
    int longest = 0; // longest run in the stretch
    for (qsizetype j = 0; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (isRussian(c)) {
            ++run;
        } else {
            longest = std::max(longest, run);
            run = 0;
        }
        if (!isFormulaChar(c) || j == segStart)
            continue;
        if (longest > kKeepLetterRun || j - segStart + 1 >= kKeepSegmentLength) {
            out += QStringView(text).mid(segStart, j - segStart);
            segStart = j; // the formula character opens the next stretch
        } else {
            segStart = j + 1; // the stretch goes together with the formula character
        }
        run = 0;
        longest = 0;
    }
    longest = std::max(longest, run);
    if (longest > kKeepLetterRun)
        out += QStringView(text).mid(segStart);
    text = QLatin1Char(' ') + out.trimmed() + QLatin1Char(' ');
    const qsizetype removed = before - text.size();
    return removed > 0 ? static_cast<int>(removed) : 0;
}

void dropFormulaParagraphs(ParagraphList& list) {
    auto& items = list.items();
    std::erase_if(items, [](const Paragraph& p) {
        if (!p.text.contains(QLatin1Char('=')))
            return false;
        QString copy = p.text;
        stripFormulas(copy);
        return copy.size() <= kFormulaParagraphLength;
    });
}

bool holdsOtherSpace(QStringView s) {
    return firstChange<false>(reinterpret_cast<const char16_t*>(s.data()), s.size()) < s.size();
}

void normaliseParagraphs(ParagraphList& list) {
    auto& items = list.items();
    for (Paragraph& p : items) {
        QString& text = p.text;
        const QStringView t = QStringView(text).trimmed();
        const qsizetype from = t.data() - text.constData();
        const qsizetype n = t.size();
        if (n == 0) {
            text.clear();
            continue;
        }
        const auto* const start = reinterpret_cast<const char16_t*>(t.data());
        if (n == text.size() && firstChange<true>(start, n) == n)
            continue; // already normal, as most paragraphs are
        // Rewritten in place: the result is never longer, and the reading position never falls
        // behind the writing one. Clean stretches move as blocks; from each character that
        // changes, the text is taken one character at a time to the end of its white space.
        auto* const base = reinterpret_cast<char16_t*>(text.data());
        const char16_t* const src = base + from;
        char16_t* d = base;
        qsizetype i = 0;
        while (i < n) {
            const qsizetype clean = firstChange<true>(src + i, n - i);
            if (clean > 0) {
                if (d != src + i)
                    std::memmove(d, src + i, static_cast<std::size_t>(clean) * sizeof(char16_t));
                d += clean;
                i += clean;
                if (i == n)
                    break;
            }
            bool inSpace = d > base && isSpaceFast(QChar(d[-1]));
            do {
                char16_t c = src[i++];
                if (isSpaceFast(QChar(c))) {
                    if (inSpace)
                        continue;
                    inSpace = true;
                } else {
                    inSpace = false;
                    if (c == 0x0451)
                        c = 0x0435;
                    else if (c == 0x0401)
                        c = 0x0415;
                }
                *d++ = c;
            } while (i < n && inSpace);
        }
        text.truncate(d - base);
    }
    std::erase_if(items, [](const Paragraph& p) { return p.text.isEmpty(); });
}

} // namespace norvelk
