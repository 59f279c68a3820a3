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

void normaliseParagraphs(ParagraphList& list) {
    auto& items = list.items();
    for (Paragraph& p : items) {
        // Written through a pointer into a buffer of the trimmed length (the result is never
        // longer): appending character by character was a visible share of a large work's check.
        const QStringView t = QStringView(p.text).trimmed();
        QString out(t.size(), Qt::Uninitialized);
        QChar* d = out.data();
        bool inSpace = false;
        for (QChar c : t) {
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
        out.truncate(d - out.constData());
        p.text = std::move(out);
    }
    std::erase_if(items, [](const Paragraph& p) { return p.text.isEmpty(); });
}

} // namespace norvelk
