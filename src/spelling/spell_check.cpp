/*
 * Checks the words of a paragraph list against the Russian dictionary and scores how dense the
 * unknown ones are. SpellCheck joins the entries into one text, cuts it into runs of letters
 * U+0410..U+044F, and skips initials and short abbreviations. Every other word is counted;
 * lowercase words go through lookupWord, with the results remembered in a known set and an unknown
 * map. lookupWord peels up to two leading ProgPrefix strings, and tryCandidates splits each
 * remainder into dictionary prefix, stem and ending using the dictionary's tries and group runs. A
 * 50-slot ring of unknown flags feeds the density figures in DOC_TEST_DATA, and the unknown words
 * are then sorted by Russian collation and merged into the caller's list.
 */
#include "spelling/spell_check.h"

#include "spelling/dictionary.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace norvelk {

namespace {

// Words this long are never in the dictionary: they count as unknown at once
// and feed the long-word factor.
constexpr int kLongWordLength = 43;
// Abbreviations are only recognised this far from either end of the text.
constexpr int kAbbreviationEdge = 6;
// Only words shorter than this can be abbreviations.
constexpr int kMaxAbbreviationLength = 6;
// The sliding window over the last words and the count that makes it dense.
constexpr int kRingSize = 50;
// Example: a window holding 6 or more unknown words among its 50 counts toward the dense sum, mean
// and percent.
constexpr int kDenseWindowCount = 6;
// The window array grows in steps of this many entries.
constexpr size_t kWindowGrowth = 1000;

// length is in UTF-16 units; mask is passed as the class filter of the stem lookup that follows
// the stripped prefix.
struct ProgPrefix {
    const char16_t* text;
    int length;
    int mask;
};
// Longest first, so that "полу" is tried before "пол" and "по".
constexpr std::array<ProgPrefix, 5> kProgPrefixes{{
    {u"полу", 4, 0x27},
    {u"пол", 3, 0x27},
    {u"наи", 3, 0x08},
    {u"по", 2, 0x34},
    {u"не", 2, 0x27},
}};

// Reinterprets the view's UTF-16 units without copying, so the result is valid only while the
// viewed string lives.
std::u16string_view view(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

// Digits, Latin letters and every character outside this range end a word.
bool isWordChar(QChar c) {
    return c.unicode() >= 0x0410 && c.unicode() <= 0x044F;
}
bool isCapital(QChar c) {
    return c.unicode() >= 0x0410 && c.unicode() <= 0x042F;
}
bool isLatinCapital(QChar c) {
    return c.unicode() >= 'A' && c.unicode() <= 'Z';
}
bool isAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}
// Hyphen-minus, figure dash, en dash and em dash.
bool isDash(QChar c) {
    const char16_t u = c.unicode();
    return u == '-' || u == 0x2012 || u == 0x2013 || u == 0x2014;
}

// `before`, `after` and `after2` are the characters around the word, or 0.
bool isAbbreviation(QStringView w, QChar before, QChar after, QChar after2) {
    // Words of six or more letters never qualify; the caller passes only non-empty words.
    const qsizetype n = w.size();
    if (n >= kMaxAbbreviationLength)
        return false;
    int capitals = 0;
    for (QChar c : w)
        capitals += isCapital(c) ? 1 : 0;
    // Example: "СССР" has 4 capitals and qualifies, and so does a lone capital such as "В" because
    // capitals == n.
    if (capitals > 1 || capitals == n)
        return true;
    const char16_t c = after.unicode();
    const char16_t b = before.unicode();
    if (n == 1) {
        if (isLatinCapital(before))
            return true;
        if (c == '.' || c == ')' || c == ']' || c == '/' || b == '/')
            return true;
        // Example: in "5 х 3" after is a space and after2 is the digit 3, so the single "х" is
        // skipped.
        if (w == u"х" && (isAsciiDigit(after) || isAsciiDigit(after2) || isDash(before)))
            return true;
        if ((w == u"е" || w == u"й") && isDash(before))
            return true;
        return isDash(after) || isDash(after2);
    }
    if (n == 2) {
        if (c == '/' || c == '.' || c == ')' || c == ']' || b == '/')
            return true;
        return (w == u"го" || w == u"ый" || w == u"ое" || w == u"ая") && isDash(before);
    }
    if (n == 3)
        return c == '.';
    if (n == 5)
        return (w == u"ичных" || w == u"ичный") && isDash(before);
    return false;
}

// stemLookup with the prefix as its id in the prefix lists (-1: empty).
bool stemMatches(const TRuDict& dict, int prefixId, QStringView stem, int endingId, int mask) {
    // For a one-letter stem the second index is 0, so bucket [a][0] is the one checked; an empty
    // bucket rejects the stem before the stem table is read.
    const std::u16string_view s = view(stem);
    const int a = ruLetterIndex(stem[0]);
    const int b = stem.size() == 1 ? 0 : ruLetterIndex(stem[1]);
    if (a < 0 || b < 0 || dict.stemIndex[static_cast<size_t>(a)][static_cast<size_t>(b)].second <= 0)
        return false;
    int run = 0;
    const int first = dict.firstRecord(s, &run);
    if (first < 0)
        return false;
    const TRuWords& words = dict.words;
    for (int i = first; i < words.count; ++i) {
        // Reads only the run of records that firstRecord reported; when the run is saturated at
        // kLongRun, it keeps going while the stems still compare equal. Example: run 3 reads
        // first..first+2.
        if (i - first >= run && (run < TRuDict::kLongRun || words.compareStem(i, s) != 0))
            break;
        // With mask 0 every record passes; otherwise the record's class bit must be in mask, so a
        // record whose classMaskBit is 0 never passes a nonzero mask.
        if (mask != 0 && (mask & classMaskBit(words.wordClass(i), words.subclass(i))) == 0)
            continue;
        if (dict.endingGroupAllows(words.endingGroup(i), endingId) &&
            dict.prefixGroupAllows(words.prefixGroup(i), prefixId))
            return true;
    }
    return false;
}

bool stemLookupById(const TRuDict& dict, int prefixId, QStringView rest, int mask) {
    if (rest.isEmpty())
        return false;
    // First the whole rest as a stem with the empty ending (id -1).
    if (stemMatches(dict, prefixId, rest, -1, mask))
        return true;
    // Every ending that is shorter than the rest and ends it, found by walking
    // the ending trie backwards from the last letter.
    const auto& trie = dict.endingTrie();
    int node = 0;
    // k stops short of rest.size(), so the stem keeps at least one letter. Example: "столы" at k=1
    // tries stem "стол" with ending "ы" if the trie gives that node an id.
    for (qsizetype k = 1; k < rest.size(); ++k) {
        const int letter = ruLetterIndex(rest[rest.size() - k]);
        if (letter < 0)
            break;
        node = trie.step(node, letter);
        if (node < 0)
            break;
        const int id = trie.id(node);
        if (id >= 0 && stemMatches(dict, prefixId, rest.chopped(k), id, mask))
            return true;
    }
    return false;
}

// Candidates in order: the word with no prefix, then, for each dictionary prefix that begins v
// (shortest first), the rest alone, the rest without a leading ProgPrefix under its mask, and the
// dictionary prefix glued to that shortened rest as an unprefixed word.
bool tryCandidates(const TRuDict& dict, QStringView v) {
    if (stemLookupById(dict, -1, v, 0))
        return true;
    // Every dictionary prefix that is shorter than v and begins it.
    const auto& trie = dict.prefixTrie();
    QString joined;
    int node = 0;
    // k < v.size() keeps the rest non-empty.
    for (qsizetype k = 1; k < v.size(); ++k) {
        const int letter = ruLetterIndex(v[k - 1]);
        if (letter < 0)
            break;
        node = trie.step(node, letter);
        if (node < 0)
            break;
        const int prefixId = trie.id(node);
        if (prefixId < 0)
            continue;
        const QStringView r = v.mid(k);
        if (stemLookupById(dict, prefixId, r, 0))
            return true;
        const auto [n, mask] = progPrefixLength(r);
        if (n == 0)
            continue;
        if (stemLookupById(dict, prefixId, r.mid(n), mask))
            return true;
        // joined is reused across iterations, so its buffer is not allocated anew each time.
        joined = v.left(k).toString();
        joined += r.mid(n);
        if (stemLookupById(dict, -1, joined, mask))
            return true;
    }
    return false;
}

// Case-sensitive Russian alphabetical order; distinct strings that the
// collation ties keep a fixed order by their code units.
QCollator wordCollator() {
    QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
}

} // namespace

// Class 1 gives a single bit; class 2 gives a bit only for subclasses 1, 2 and 4, and class 3 only
// for 1 and 3. Every other pair gives 0.
int classMaskBit(int wordClass, int subclass) {
    switch (wordClass) {
    case 1:
        return kMaskNoun;
    case 2:
        return subclass == 1   ? kMaskAdjective
               : subclass == 2 ? kMaskComparative
               : subclass == 4 ? kMaskSuperlative
                               : 0;
    case 3:
        return subclass == 1 ? kMaskVerb : subclass == 3 ? kMaskParticiple : 0;
    default:
        return 0;
    }
}

// The first match in table order wins. Example: "полусон" matches "полу" and returns (4, its
// mask), never the shorter "пол".
std::pair<int, int> progPrefixLength(QStringView word) {
    for (const ProgPrefix& p : kProgPrefixes)
        if (word.startsWith(QStringView(p.text, p.length)))
            return {p.length, p.mask};
    return {0, 0};
}

// Takes the same letter-bucket guards as stemMatches and returns the first record of the stem, or
// -1.
int findStem(const TRuDict& dict, QStringView stem) {
    if (stem.isEmpty())
        return -1;
    const int a = ruLetterIndex(stem[0]);
    const int b = stem.size() == 1 ? 0 : ruLetterIndex(stem[1]);
    if (a < 0 || b < 0)
        return -1;
    const auto [start, count] = dict.stemIndex[static_cast<size_t>(a)][static_cast<size_t>(b)];
    if (count <= 0)
        return -1;
    // The stem table gives the same first record as a binary search of the
    // stem index's range would, without its dozen scattered record reads.
    return dict.firstRecord(view(stem));
}

// A group line lists items each with a space on both sides. A negative group admits only the empty
// item, and a group past the end admits nothing.
bool groupAllows(const QStringList& lines, int group, QStringView item) {
    if (group < 0)
        return item.isEmpty();
    if (group >= lines.size())
        return false;
    const QString& line = lines[group];
    if (item.isEmpty()) {
        // The empty item is admitted when the second character is '-' or the line holds two spaces
        // in a row.
        if (line.size() > 1 && line[1] == QLatin1Char('-'))
            return true;
        return line.contains(QLatin1String("  "));
    }
    // Each occurrence is tested, since an item can also appear inside a longer one. Example: in "
    // а ов " the item "ов" at 3 has spaces at 2 and 5 and is admitted, while "в" at 4 follows 'о'
    // and is not.
    for (qsizetype pos = line.indexOf(item); pos >= 0; pos = line.indexOf(item, pos + 1)) {
        const qsizetype end = pos + item.size();
        if (pos > 0 && line[pos - 1] == QLatin1Char(' ') && end < line.size() &&
            line[end] == QLatin1Char(' '))
            return true;
    }
    return false;
}

// A non-empty prefix is first turned into its id; an empty prefix uses id -1.
bool stemLookup(const TRuDict& dict, QStringView prefix, QStringView rest, int mask) {
    int prefixId = -1;
    if (!prefix.isEmpty()) {
        prefixId = dict.prefixId(view(prefix));
        if (prefixId < 0)
            return false; // in no group line, since every group item is listed
    }
    return stemLookupById(dict, prefixId, rest, mask);
}

// Pass 0 tries the word itself, and each later pass strips one leading ProgPrefix. Example:
// "полунеX" tries "полунеX", then "неX", then "X", and it stops early when no ProgPrefix matches
// or nothing is left.
bool lookupWord(const TRuDict& dict, QStringView word) {
    QStringView v = word;
    if (v.isEmpty())
        return false;
    for (int pass = 0; pass < 3; ++pass) {
        if (tryCandidates(dict, v))
            return true;
        if (pass == 2)
            break;
        const int n = progPrefixLength(v).first;
        if (n == 0)
            return false;
        v = v.mid(n);
        if (v.isEmpty())
            return false;
    }
    return false;
}

// The word is looked up exactly as given, in the process-wide dictionary.
bool lookupWord(const QString& lowerCaseWord) {
    return lookupWord(ruDict(), lowerCaseWord);
}

// Any error message is dropped; only the success flag reaches the caller.
bool SpellCheck(const ParagraphList& paragraphs, DOC_TEST_DATA& data, UnknownWordList& unknown) {
    QString ignored;
    return SpellCheck(ruDict(), paragraphs, data, unknown, ignored);
}

bool SpellCheck(const ParagraphList& paragraphs, DOC_TEST_DATA& data, UnknownWordList& unknown,
                QString& errorMessage) {
    return SpellCheck(ruDict(), paragraphs, data, unknown, errorMessage);
}

// Returns false at once, with data and unknown untouched, when there are no paragraphs. Otherwise
// the statistics and the unknown list are still filled from what was scanned, even when an
// exception ended the scan and ok is false.
bool SpellCheck(const TRuDict& dict, const ParagraphList& paragraphs, DOC_TEST_DATA& data,
                UnknownWordList& unknown, QString& errorMessage) {
    errorMessage.clear();
    if (paragraphs.isEmpty())
        return false;

    QString text;
    // Where each entry starts in `text`, for the place of a word's first occurrence.
    std::vector<qsizetype> entryStarts;
    entryStarts.reserve(static_cast<size_t>(paragraphs.count()));
    for (int i = 0; i < paragraphs.count(); ++i) {
        // CR and LF are not word characters, so no word spans two entries.
        if (i > 0)
            text += QStringLiteral("\r\n");
        entryStarts.push_back(text.size());
        text += paragraphs.text(i);
    }
    const qsizetype length = text.size();
    // Outside the text this gives the null character, so an edge neighbour matches no test.
    auto at = [&](qsizetype i) { return i >= 0 && i < length ? text[i] : QChar(); };

    // Membership is by exact text; the alphabetical order only matters for
    // the output, so the unknown words are sorted once after the scan.
    struct Unknown {
        int count = 0;
        qsizetype first = 0; // position of the first occurrence in `text`
    };
    QHash<QString, Unknown> unknownCounts;
    QSet<QString> known;
    // One slot per counted word, 1 when it was unknown; ringUnknown is the number of 1s in the
    // ring.
    std::array<char, kRingSize> ring{};
    int ringWrite = 0;
    int ringUnknown = 0;
    // The ring position at which an initial was last seen, or -1.
    int initialMark = -1;
    // One byte per counted word: the unknown count in the window just after it, at most 50.
    std::vector<unsigned char> windows;
    bool ok = true;

    qsizetype pos = 0;
    while (pos < length) {
        if (!isWordChar(text[pos])) {
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        while (pos < length && isWordChar(text[pos]))
            ++pos;
        try {
            const QStringView w = QStringView(text).mid(start, pos - start);
            const QChar after = at(pos);
            // 1. Initials.
            if (w.size() == 1 && isCapital(w[0]) && after == QLatin1Char('.')) {
                if (initialMark != ringWrite)
                    initialMark = ringWrite;
                continue;
            }
            // 2. Abbreviations away from the ends of the text (positions 1-based).
            const qsizetype posAfter = pos + 1;
            // posAfter is the 1-based position of the character after the word. Example: with
            // length 100 only words with pos in 6..92 are tested.
            if (posAfter > kAbbreviationEdge && posAfter < length - kAbbreviationEdge &&
                isAbbreviation(w, at(start - 1), after, at(pos + 1)))
                continue;
            // 3. Classification.
            bool isUnknown = false;
            // Long words keep their case and skip the dictionary, and every occurrence is counted.
            // Their entry is inserted with count 0 so that the increment below covers the first
            // one too.
            if (w.size() >= kLongWordLength) {
                ++data.unknownWords;
                data.longWordsLength += static_cast<int32_t>(w.size());
                isUnknown = true;
                const QString word = w.toString();
                auto it = unknownCounts.find(word);
                if (it == unknownCounts.end())
                    it = unknownCounts.insert(word, Unknown{0, start});
                ++it->count;
            } else {
                const QString l = w.toString().toLower();
                auto it = unknownCounts.find(l);
                // Repeats of an unknown word only add to its count, and words in known skip the
                // lookup.
                if (it != unknownCounts.end()) {
                    ++it->count;
                    ++data.unknownWords;
                    isUnknown = true;
                } else if (!known.contains(l)) {
                    if (lookupWord(dict, l)) {
                        known.insert(l);
                    } else {
                        ++data.unknownWords;
                        isUnknown = true;
                        unknownCounts.insert(l, Unknown{1, start});
                    }
                }
            }
            // 4.
            ++data.wordsChecked;
            // 5. A name next to initials is forgiven once.
            if (initialMark >= 0) {
                // While a mark is set, an unknown previous word is forgiven first, or else this
                // word. Only the counters drop; the word stays in the unknown map. Without a
                // forgiveness the mark survives only the first word counted at its own position,
                // so two words are checked at most.
                const int p = ringWrite == 0 ? kRingSize - 1 : ringWrite - 1;
                if (ring[static_cast<size_t>(p)] == 1) {
                    ring[static_cast<size_t>(p)] = 0;
                    --data.unknownWords;
                    --ringUnknown;
                    initialMark = -1;
                } else if (isUnknown) {
                    --data.unknownWords;
                    isUnknown = false;
                    initialMark = -1;
                }
                if (initialMark != ringWrite)
                    initialMark = -1;
            }
            // 6. The window over the last 50 counted words.
            if (isUnknown)
                ++ringUnknown;
            // The slot about to be overwritten holds the flag from 50 counted words ago, so it
            // leaves the window now.
            if (ring[static_cast<size_t>(ringWrite)] == 1)
                --ringUnknown;
            // Capacity grows in steps of kWindowGrowth entries, not by the vector's own growth.
            if (windows.size() == windows.capacity())
                windows.reserve(windows.size() + kWindowGrowth);
            windows.push_back(static_cast<unsigned char>(ringUnknown));
            ring[static_cast<size_t>(ringWrite)] = isUnknown ? 1 : 0;
            ringWrite = (ringWrite + 1) % kRingSize;
        } catch (const std::exception& e) {
            errorMessage = QString::fromUtf8(e.what());
            ok = false;
            break;
        }
    }

    // Only dense windows count. Example: windows 7, 2, 6 give sum 13, dense 2, mean 6.5 and, with
    // 3 words checked, 66.7 percent.
    double sum = 0;
    int dense = 0;
    for (unsigned char c : windows) {
        if (c >= kDenseWindowCount) {
            sum += c;
            ++dense;
        }
    }
    data.denseWindowSum = sum;
    // With no dense window, denseWindowMean keeps the value data already held.
    if (dense > 0)
        data.denseWindowMean = sum / dense;
    if (data.wordsChecked > 0)
        data.densePercent = static_cast<double>(dense) / data.wordsChecked * 100.0;
    // 0.05 per letter of the long words. Any long word has at least 43 letters, which gives at
    // least 2.15, so the 1.0 applies exactly when there are none.
    data.longWordFactor = data.longWordsLength * 0.05;
    if (data.longWordFactor < 0.5)
        data.longWordFactor = 1.0;
    // Forces a divisor of at least 1, and this value is left in data. Example: factor 1, mean 6.5,
    // percent 66.67, 3 unknown, 3 words gives 1300 / 0.06, about 21667.
    if (data.wordsChecked == 0)
        data.wordsChecked = 1;
    data.unknownScore = data.longWordFactor * data.denseWindowMean * data.densePercent * data.unknownWords /
                        (data.wordsChecked * 0.02);

    // Each word's collation key is made once: comparing through the collator redid that work in
    // every one of the n log n comparisons, seconds for a few hundred thousand distinct words.
    const QCollator collator = wordCollator();
    // Sorts by collation key, with code-unit order breaking ties between distinct strings.
    struct Keyed {
        QCollatorSortKey key;
        QString word;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(unknownCounts.size()));
    for (auto it = unknownCounts.cbegin(); it != unknownCounts.cend(); ++it)
        keyed.push_back({collator.sortKey(it.key()), it.key()});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.word < b.word;
    });
    std::vector<QString> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& k : keyed)
        sorted.push_back(std::move(k.word));
    keyed.clear();
    // Words already in the caller's list only gain counts. New ones are appended in sorted order
    // with the entry of their first occurrence and the offset in it. Example: starts [0, 12] and
    // first 15 give entry 1 and offset 3.
    QHash<QString, size_t> present;
    for (size_t i = 0; i < unknown.size(); ++i)
        present.insert(unknown[i].word, i);
    for (const QString& word : sorted) {
        const Unknown u = unknownCounts.value(word);
        auto it = present.constFind(word);
        if (it != present.constEnd()) {
            unknown[it.value()].count += u.count;
        } else {
            present.insert(word, unknown.size());
            const auto after = std::upper_bound(entryStarts.begin(), entryStarts.end(), u.first);
            const int entry = static_cast<int>(after - entryStarts.begin()) - 1;
            unknown.push_back({word, u.count, entry, entry >= 0 ? u.first - entryStarts[size_t(entry)] : 0});
        }
    }
    return ok;
}

} // namespace norvelk
