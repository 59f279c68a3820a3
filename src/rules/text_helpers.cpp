#include "rules/text_helpers.h"

#include <cstring>

#include <cstdint>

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

#if defined(__GNUC__) && defined(__x86_64__)
#define NORVELK_TEXT_BLOCKS 1

using Units = std::uint16_t __attribute__((vector_size(32))); // sixteen UTF-16 units
using Lanes = std::int16_t __attribute__((vector_size(32)));  // their comparison results
using Words = std::uint64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline bool anySet(Lanes v) {
    const auto w = reinterpret_cast<Words>(v);
    return (w[0] | w[1] | w[2] | w[3]) != 0;
}

// Whether the sixteen units at s hold one that changesAt finds (with `yoAndPairs` a doubled
// blank counts from its first blank, so the unit after them is read too). Written once and
// compiled both for plain x86-64 and for AVX2, which takes the sixteen units in one step.
template <bool yoAndPairs> [[gnu::always_inline]] inline bool blockChanges(const char16_t* s) {
    Units x;
    std::memcpy(&x, s, sizeof x);
    Lanes hit = {};
    if constexpr (yoAndPairs) {
        Units next;
        std::memcpy(&next, s + 1, sizeof next);
        hit = (x == 0x0451) | (x == 0x0401) | ((x == 0x20) & (next == 0x20));
    }
    // Printable ASCII and the Cyrillic blocks, nearly all of a Russian text, hold no white space:
    // only a block with something else in it is tested for each kind of space.
    const Lanes plain = (x - 0x20 <= 0x64) | (x - 0x400 <= 0x12F);
    if (anySet(~plain))
        hit |= (x - 0x09 <= 4) | (x == 0x85) | (x == 0xA0) | (x == 0x1680) | (x - 0x2000 <= 0x0A) |
               (x - 0x2028 <= 1) | (x == 0x202F) | (x == 0x205F) | (x == 0x3000);
    return anySet(hit);
}

// The start of the first block of sixteen units that may hold a change, or where whole blocks end.
template <bool yoAndPairs>
[[gnu::always_inline]] inline qsizetype cleanBlocks(const char16_t* s, qsizetype n) {
    qsizetype i = 0;
    while (i + 17 <= n && !blockChanges<yoAndPairs>(s + i))
        i += 16;
    return i;
}

template <bool yoAndPairs> qsizetype cleanBlocksPlain(const char16_t* s, qsizetype n) {
    return cleanBlocks<yoAndPairs>(s, n);
}

template <bool yoAndPairs>
__attribute__((target("avx2"))) qsizetype cleanBlocksAvx2(const char16_t* s, qsizetype n) {
    return cleanBlocks<yoAndPairs>(s, n);
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
#define NORVELK_TEXT_BLOCKS 0
#endif

// The index of the first character of s[0, n) that changesAt finds, or n; with `yoAndPairs` a
// doubled blank may be found at its first blank. The texts are long and nearly always clean, so
// whole blocks are passed over where the processor allows.
template <bool yoAndPairs> qsizetype firstChange(const char16_t* s, qsizetype n) {
    qsizetype i = 0;
#if NORVELK_TEXT_BLOCKS
    i = hasAvx2() ? cleanBlocksAvx2<yoAndPairs>(s, n) : cleanBlocksPlain<yoAndPairs>(s, n);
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
