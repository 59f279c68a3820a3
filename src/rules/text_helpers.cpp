#include "rules/text_helpers.h"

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
// space and the Unicode space, line and paragraph separators. Branch-free for vectorising.
inline bool isOtherSpace(char16_t u) {
    const unsigned v = u;
    return (v - 0x09u <= 4u) | (v == 0x85u) | (v == 0xA0u) | (v == 0x1680u) | (v - 0x2000u <= 0x0Au) |
           (v - 0x2028u <= 1u) | (v == 0x202Fu) | (v == 0x205Fu) | (v == 0x3000u);
}

// Whether normalising leaves the (already trimmed) text as it is: no white space but single
// blanks and no "ё"/"Ё".
bool isNormal(const char16_t* s, qsizetype n) {
    bool change = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        change |= isOtherSpace(u) | (u == 0x0451) | (u == 0x0401);
    }
    for (qsizetype i = 1; i < n; ++i)
        change |= (s[i - 1] == 0x20) & (s[i] == 0x20);
    return !change;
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
    const auto* u = reinterpret_cast<const char16_t*>(s.data());
    bool any = false;
    for (qsizetype i = 0; i < s.size(); ++i)
        any |= isOtherSpace(u[i]);
    return any;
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
        // Most paragraphs are already normal (the Word reader writes its white space as blanks):
        // they are only looked at, in a loop that checks many characters per step.
        if (n == text.size() && isNormal(reinterpret_cast<const char16_t*>(t.data()), n))
            continue;
        // Rewritten in place: the result is never longer and the reading position never falls
        // behind the writing one.
        QChar* const base = text.data();
        const QChar* src = base + from;
        QChar* d = base;
        bool inSpace = false;
        for (qsizetype i = 0; i < n; ++i) {
            QChar c = src[i];
            if (isSpaceFast(c)) {
                if (inSpace)
                    continue;
                inSpace = true;
            } else {
                inSpace = false;
                if (c.unicode() == 0x0451)
                    c = QChar(0x0435);
                else if (c.unicode() == 0x0401)
                    c = QChar(0x0415);
            }
            *d++ = c;
        }
        text.truncate(d - base);
    }
    std::erase_if(items, [](const Paragraph& p) { return p.text.isEmpty(); });
}

} // namespace norvelk
