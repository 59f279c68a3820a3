#include "rules/text_helpers.h"

namespace norvelk {

namespace {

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
    const qsizetype before = text.size();
    // Zero-based here: s is the segment start, i the position examined.
    qsizetype s = 0;
    qsizetype i = 0;
    int run = 0;     // current run of Russian letters
    int longest = 0; // longest run in the segment
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (isRussian(c)) {
            ++run;
        } else {
            longest = std::max(longest, run);
            run = 0;
        }
        if (isFormulaChar(c) && i != s) {
            if (longest > kKeepLetterRun || i - s + 1 >= kKeepSegmentLength) {
                s = i;
            } else {
                text.remove(s, i - s + 1);
                i = s;
            }
            run = 0;
            longest = 0;
            continue; // the character now at i is examined again
        }
        ++i;
    }
    longest = std::max(longest, run);
    if (longest <= kKeepLetterRun && s < text.size())
        text.truncate(s);
    text = QLatin1Char(' ') + text.trimmed() + QLatin1Char(' ');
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
        const QString t = p.text.trimmed();
        QString out;
        out.reserve(t.size());
        bool inSpace = false;
        for (QChar c : t) {
            if (c.isSpace()) {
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
            out.append(c);
        }
        p.text = std::move(out);
    }
    std::erase_if(items, [](const Paragraph& p) { return p.text.isEmpty(); });
}

} // namespace norvelk
