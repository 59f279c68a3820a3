// The paragraph list of a PDF made ready for the content rules: a PDF gives one entry per text line,
// so words hyphenated at line ends and source entries wrapped over two lines are joined back here.
//
// Every step rebuilds the list in one pass instead of deleting entries in place: a long document
// hyphenates thousands of lines, and deleting each joined line from the middle of the list would
// move the rest of it every time.
#include "pdf/layout/layout_measures.h"

#include "pdf/syntax/lexer.h"
#include "rules/text_helpers.h"
#include "spelling/spell_check.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace norvelk::pdf {

namespace {

// ---- clean-up ----------------------------------------------------------------------------------

// Entries the page analysis blanked out (stacked formula lines, drawing stamps) hold only "x" and
// spaces.
bool blankedOut(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('x'))
            return false;
    return true;
}

void removeBlankedOut(ParagraphList& paragraphs) {
    auto& items = paragraphs.items();
    items.erase(std::remove_if(items.begin(), items.end(), [](const Paragraph& p) { return blankedOut(p.text); }),
                items.end());
}

// ---- hyphenation -------------------------------------------------------------------------------

// Only a line longer than this can end in a hyphen worth counting: shorter ones are list markers,
// table cells and captions, whose last character says nothing about the document's hyphen.
constexpr int kMarkLineMinLength = 9;
// The part of a word before the hyphen: longer runs of letters are no words.
constexpr int kMaxFragment = 100;
// Different end characters counted while the mark is sought; a document has a handful.
constexpr int kMaxMarkCandidates = 100;
// The mark must end more than this share of the lines: a character that ends a few lines by chance
// is no hyphen.
constexpr double kMarkMinShare = 0.05;
// Lines looked at after a hyphenated one for the rest of the word: a page number, a running title
// or a formula line may stand between the two halves.
constexpr int kContinuationLookahead = 3;
// Distinct words looked up in the dictionary per pass (repeats come from the cache). A lookup costs
// under a microsecond, so this holds a pass to about a tenth of a second. A real work has far fewer
// distinct hyphenated words (a 1000-page text has some tens of thousands of distinct word forms in
// all); only a machine-made file of hundreds of thousands of hyphenated lines reaches the bound,
// and its remaining lines then stay apart rather than let the repair outgrow the load.
constexpr int kMaxLookupsPerPass = 100000;

bool countsAsMark(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'-')
        return true;
    return !(u >= 32 && u <= 125) && !(u >= 0x0410 && u <= 0x044F);
}

// The trailing run of Cyrillic letters of text[0, end), at most kMaxFragment long.
QStringView fragmentBefore(const QString& text, qsizetype end) {
    qsizetype start = end;
    while (start > 0 && end - start < kMaxFragment && IsCyrillic(text.at(start - 1).unicode()))
        --start;
    return QStringView(text).mid(start, end - start);
}

QStringView leadingRun(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && IsCyrillic(text.at(n).unicode()))
        ++n;
    return QStringView(text).left(n);
}

// lookupWord behind a cache of the words asked so far, with a budget of dictionary lookups.
class WordCache {
  public:
    // 1 known, 0 unknown, -1 when the budget is spent and the word was not asked before.
    int known(const QString& lowerWord) {
        const auto it = cache_.constFind(lowerWord);
        if (it != cache_.constEnd())
            return it.value() ? 1 : 0;
        if (lookups_ >= kMaxLookupsPerPass)
            return -1;
        ++lookups_;
        const bool found = lookupWord(lowerWord);
        cache_.insert(lowerWord, found);
        return found ? 1 : 0;
    }
    void newPass() { lookups_ = 0; }

  private:
    QHash<QString, bool> cache_;
    int lookups_ = 0;
};

QString joinedWord(QStringView fragment, QStringView rest) {
    QString w;
    w.reserve(fragment.size() + rest.size());
    w += fragment;
    w += rest;
    return w.toLower();
}

QChar findHyphenMark(const ParagraphList& paragraphs, WordCache& words) {
    struct Candidate {
        QChar c;
        int count;
    };
    std::vector<Candidate> candidates;
    const int count = paragraphs.count();
    // Paragraphs the pass went over; all of them unless the lookup budget ran out, and the share
    // is then taken of what was seen.
    int seen = count;
    for (int i = 0; i + 1 < count; ++i) {
        const QString& text = paragraphs.text(i);
        if (text.size() <= kMarkLineMinLength || !countsAsMark(text.back()))
            continue;
        const QStringView fragment = fragmentBefore(text, text.size() - 1);
        const QStringView rest = leadingRun(paragraphs.text(i + 1));
        if (fragment.isEmpty() || rest.isEmpty())
            continue;
        const int known = words.known(joinedWord(fragment, rest));
        if (known < 0) {
            seen = i;
            break;
        }
        if (!known)
            continue;
        const QChar c = text.back();
        auto it = std::find_if(candidates.begin(), candidates.end(), [c](const Candidate& k) { return k.c == c; });
        if (it != candidates.end())
            ++it->count;
        else if (static_cast<int>(candidates.size()) < kMaxMarkCandidates)
            candidates.push_back({c, 0});
    }
    const Candidate* best = nullptr;
    for (const Candidate& k : candidates)
        if (!best || k.count > best->count)
            best = &k;
    const int threshold = static_cast<int>(static_cast<double>(seen) * kMarkMinShare);
    if (best && best->count > threshold)
        return best->c;
    return QLatin1Char('-');
}

void joinHyphenated(ParagraphList& paragraphs, QChar mark, WordCache& words) {
    auto& items = paragraphs.items();
    const size_t n = items.size();
    std::vector<Paragraph> out;
    out.reserve(n);
    size_t r = 0;
    while (r < n) {
        Paragraph current = std::move(items[r]);
        while (r + 1 < n && !current.text.isEmpty() && current.text.back() == mark) {
            const qsizetype body = current.text.size() - 1;
            const QStringView fragment = fragmentBefore(current.text, body);
            if (fragment.isEmpty())
                break;
            size_t next = 0;
            for (size_t t = r + 1; t < n && t <= r + kContinuationLookahead; ++t) {
                const QString& candidate = items[t].text;
                if (!candidate.isEmpty() && IsCyrillic(candidate.front().unicode())) {
                    next = t;
                    break;
                }
            }
            if (next == 0 || words.known(joinedWord(fragment, leadingRun(items[next].text))) != 1)
                break;
            current.text.truncate(body);
            current.text += items[next].text;
            r = next; // the lines passed over go with the joined one
        }
        out.push_back(std::move(current));
        ++r;
    }
    items = std::move(out);
}

// ---- wrapped source entries --------------------------------------------------------------------

// Digits of an entry's leading number that are read; source numbers have a few, and a longer run
// (an identifier at the start of a line) must not overflow.
constexpr int kMaxNumberDigits = 9;
// A line whose number is within this distance of the entry's successor starts an entry of its own:
// lists skip or repeat a number now and then.
constexpr int kNumberSlack = 2;

// The leading integer of a trimmed text, -1 when it does not begin with a digit.
long long leadingNumber(QStringView text) {
    long long n = -1;
    for (qsizetype i = 0; i < text.size() && i < kMaxNumberDigits; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            break;
        n = (n < 0 ? 0 : n * 10) + (u - u'0');
    }
    return n;
}

const QString kAppendix = QStringLiteral("приложение");
// The appendix letter is looked for in this many characters after the word: room for the spaces
// and a dot that writers put around it.
constexpr int kAppendixLetterWindow = 20;

bool isAppendixA(const QString& lowerEntry) {
    const QString letter = lowerEntry.mid(kAppendix.size(), kAppendixLetterWindow).trimmed();
    return letter.startsWith(QChar(0x0430)) || letter.startsWith(QLatin1Char('a'));
}

void joinWrappedSources(ParagraphList& paragraphs) {
    ParagraphList lower;
    for (const Paragraph& p : paragraphs.items())
        lower.add(p.text.toLower());
    const int heading =
        rules::findParagraph(lower, -1, 0, false, rules::kFindEqual, QStringLiteral("список использованных источников"));
    if (heading <= 0)
        return;
    const int count = paragraphs.count();
    int end = count;
    for (int k = count - 1; k > heading;) {
        const int i = rules::findParagraph(lower, k, heading, false, rules::kFindPrefix, kAppendix);
        if (i < 0)
            break;
        if (isAppendixA(lower.text(i))) {
            end = i;
            break;
        }
        k = i - 1;
    }

    auto& items = paragraphs.items();
    std::vector<Paragraph> out;
    size_t r = static_cast<size_t>(heading) + 1;
    const size_t stop = static_cast<size_t>(end);
    while (r < stop) {
        Paragraph current = std::move(items[r]);
        while (r + 1 < stop) {
            const QString text = current.text.trimmed();
            const long long n = leadingNumber(text);
            if (n <= 0)
                break;
            const QString next = items[r + 1].text.trimmed();
            if (next.isEmpty())
                break;
            const long long m = leadingNumber(next);
            if (m >= 1 && std::llabs(n + 1 - m) <= kNumberSlack)
                break;
            // An appendix heading after the list (one without the letter А, so the list was taken
            // to run to the end) is never swallowed by the last entry.
            if (lower.text(static_cast<int>(r + 1)).left(kAppendix.size()).trimmed() == kAppendix)
                break;
            current.text = text + QLatin1Char(' ') + next;
            ++r;
        }
        out.push_back(std::move(current));
        ++r;
    }
    items.erase(items.begin() + heading + 1, items.begin() + end);
    items.insert(items.begin() + heading + 1, std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
}

} // namespace

void AnalyseDocument(ParagraphList& paragraphs) {
    removeBlankedOut(paragraphs);
    dropFormulaParagraphs(paragraphs);
    normaliseParagraphs(paragraphs);

    WordCache words;
    const QChar mark = findHyphenMark(paragraphs, words);
    words.newPass();
    joinHyphenated(paragraphs, mark, words);

    joinWrappedSources(paragraphs);
}

} // namespace norvelk::pdf
