// Builds the dictionary resources RU_FORMS, RU_PREFS, RU_ENDS and RU_WORDS from
// a hunspell dictionary (the .dic word list and the .aff affix rules of
// A. I. Lebedev's Russian dictionary) and, when given, the word forms of
// OpenCorpora's dictionary that the hunspell one lacks. The result is a
// modified version of those dictionaries: every entry is expanded by its
// suffix rules, lower-cased, "ё" is written "е", and only words of the letters
// а..я are kept. The forms of each entry and word class become one stem with
// a group of endings; stems that differ only by a leading part share one
// record with a group of prefixes. It then loads them as the program does and
// writes RU_INDEX, the image of the look-up structures that the program would
// otherwise derive at every start.
//
// usage: dictbuild DIC AFF OUTDIR [OPENCORPORA_DIR]
#include "affix.h"
#include "opencorpora.h"
#include "spelling/dictionary.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <zlib.h>

using dictbuild::U16;

namespace {

// Stems are stored in 40 UTF-16 units with a terminator.
constexpr size_t kMaxStem = 39;
// A shared stem keeps at least this many letters, so that the stem index
// (first two letters) still separates records and a prefix never swallows
// the root.
constexpr size_t kMinSharedStem = 3;
// Longest leading part factored out into a prefix group.
constexpr size_t kMaxPrefix = 9;
// The longest word the spell check looks up; longer runs are unknown at once.
constexpr size_t kMaxLookedUpWord = 42;
// The longest ending of an added lexeme's record. Some of its lexemes share
// only a letter or two among their forms (verbs with their participles):
// the rest would make tens of thousands of distinct endings, where a longer
// stem keeps them at a few thousand for a few more records.
constexpr size_t kMaxAddedEnding = 7;
// OpenCorpora's forms join as words of no class, which no program prefix
// extends: they add words, not ways to derive more.
constexpr int kAddedFormClass = 0;

// The Russian word-forming prefixes; a prefix group item is one of them or a
// chain of up to three ("недо", "перена", "поразо"). Factoring out any other
// leading part would also share records, but would turn roots into
// "prefixes" and make every lookup try far more candidates.
const char16_t* const kMorphemes[] = {
    u"а",     u"анти", u"архи",   u"без",   u"бес",   u"в",     u"вз",      u"вне",    u"внутри", u"во",
    u"воз",   u"возо", u"вос",    u"вс",    u"взо",   u"вы",    u"гипер",   u"до",     u"за",     u"из",
    u"изо",   u"ис",   u"квази",  u"контр", u"меж",   u"между", u"на",      u"над",    u"надо",   u"наи",
    u"не",    u"недо", u"ни",     u"низ",   u"нис",   u"о",     u"об",      u"обез",   u"обес",   u"обо",
    u"около", u"от",   u"ото",    u"па",    u"пере",  u"по",    u"под",     u"подо",   u"пол",    u"полу",
    u"пра",   u"пре",  u"пред",   u"предо", u"при",   u"про",   u"противо", u"псевдо", u"раз",    u"разо",
    u"рас",   u"роз",  u"рос",    u"с",     u"сверх", u"со",    u"среди",   u"су",     u"суб",    u"супер",
    u"транс", u"у",    u"ультра", u"через", u"чрез",  u"экс",   u"само",    u"взаимо", u"обще",   u"много",
    u"мало",  u"ново", u"микро",  u"макро", u"мини",  u"авто",  u"электро", u"радио",  u"фото",   u"теле",
    u"видео", u"био",  u"гидро",  u"аэро",  u"термо", u"нейро", u"пост",    u"прото",  u"интер",  u"мета",
};

bool isPrefixChain(const U16& p, int depth = 0) {
    if (p.empty())
        return depth > 0;
    if (depth == 3)
        return false;
    for (const char16_t* m : kMorphemes) {
        const std::u16string_view mv(m);
        if (p.size() >= mv.size() && std::u16string_view(p).substr(0, mv.size()) == mv &&
            isPrefixChain(p.substr(mv.size()), depth + 1))
            return true;
    }
    return false;
}

struct Record {
    U16 stem;
    int endGroup = -1;
    int cls = 0;
    int sub = 0;
    int base = -1;
    std::vector<U16> prefixes; // empty: no prefix group (only the bare stem)
};

struct FormKey {
    int entry;
    int cls;
    int sub;
    bool operator<(const FormKey& o) const {
        return std::tie(entry, cls, sub) < std::tie(o.entry, o.cls, o.sub);
    }
};

QByteArray toCp1251(const U16& s) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (char16_t c : s) {
        if (c >= u'а' && c <= u'я')
            out.append(static_cast<char>(0xE0 + (c - u'а')));
        else
            out.append(static_cast<char>(c)); // only ASCII separators reach here
    }
    return out;
}

// One zlib stream of `data`; with a cut, a full flush after its first `cut`
// bytes, whose place in the stream is written to `cutPacked`, so that the two
// pieces can be inflated at the same time.
QByteArray packed(const QByteArray& data, qsizetype cut = 0, qsizetype* cutPacked = nullptr) {
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size())) + 64),
                   Qt::Uninitialized);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    auto feed = [&](qsizetype from, qsizetype to, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + from));
        zs.avail_in = static_cast<uInt>(to - from);
        const int rc = deflate(&zs, flush);
        return flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_in == 0;
    };
    bool ok = true;
    if (cut > 0) {
        ok = feed(0, cut, Z_FULL_FLUSH);
        *cutPacked = static_cast<qsizetype>(zs.total_out);
    }
    ok = ok && feed(cut, data.size(), Z_FINISH);
    const qsizetype size = static_cast<qsizetype>(zs.total_out);
    deflateEnd(&zs);
    if (!ok)
        return {};
    out.truncate(size);
    return out;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

// Interns group lines: " - a b c |" with "-" (the empty item) first, so that
// the lookup finds it as the line's second character.
class GroupTable {
  public:
    int intern(std::vector<U16> items) {
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        U16 line;
        for (const U16& item : items) {
            line += u' ';
            line += item.empty() ? U16(u"-") : item;
        }
        line += u" |";
        auto [it, added] = ids_.try_emplace(line, static_cast<int>(lines_.size()));
        if (added)
            lines_.push_back(line);
        return it->second;
    }
    QByteArray text() const {
        QByteArray out;
        for (const U16& l : lines_)
            out += toCp1251(l) + "\r\n";
        return out;
    }
    size_t size() const { return lines_.size(); }

  private:
    std::unordered_map<U16, int> ids_;
    std::vector<U16> lines_;
};

size_t commonPrefixLength(const U16& a, const U16& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// Cuts a sorted run of forms that share their first letter into records: the
// run's common beginning is the stem and the rests are its endings, unless an
// ending would be longer than `maxEnding`; then the run splits by the letter
// after that beginning, the beginning itself (a form too) standing alone.
void cutStems(const std::vector<U16>& set, size_t from, size_t to, size_t maxEnding,
              const std::function<void(const U16&, std::vector<U16>)>& add) {
    const size_t lcp = std::min(commonPrefixLength(set[from], set[to - 1]), kMaxStem);
    size_t longest = 0;
    for (size_t k = from; k < to; ++k)
        longest = std::max(longest, set[k].size() - lcp);
    if (longest <= maxEnding || lcp >= kMaxStem || to - from == 1) {
        std::vector<U16> endings;
        for (size_t k = from; k < to; ++k)
            endings.push_back(set[k].substr(lcp));
        add(set[from].substr(0, lcp), std::move(endings));
        return;
    }
    size_t k = from;
    if (set[k].size() == lcp)
        add(set[k++], {U16()});
    while (k < to) {
        size_t m = k + 1;
        while (m < to && set[m][lcp] == set[k][lcp])
            ++m;
        cutStems(set, k, m, maxEnding, add);
        k = m;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: dictbuild DIC AFF OUTDIR [OPENCORPORA_DIR]\n");
        return 2;
    }
    dictbuild::AffixRules rules;
    QString error;
    if (!rules.load(QString::fromLocal8Bit(argv[2]), error)) {
        std::fprintf(stderr, "dictbuild: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<dictbuild::Entry> entries;
    if (!dictbuild::loadDic(QString::fromLocal8Bit(argv[1]), entries, error)) {
        std::fprintf(stderr, "dictbuild: %s\n", qPrintable(error));
        return 1;
    }

    // 1. Every form of every entry, grouped by entry and word class.
    std::map<FormKey, std::vector<U16>> formSets;
    std::vector<U16> baseWords(entries.size());
    std::vector<dictbuild::Form> forms;
    // Entries spelled with "ё" are kept although each has an е-twin: after
    // "ё" becomes "е" their forms are nearly all the twin's, and keeping them
    // leaves no form of the source out.
    for (size_t e = 0; e < entries.size(); ++e) {
        forms.clear();
        rules.expand(entries[e], forms);
        baseWords[e] = dictbuild::normalise(entries[e].word);
        for (const dictbuild::Form& f : forms) {
            U16 w = dictbuild::normalise(f.word);
            if (w.empty())
                continue; // a letter outside а..я
            formSets[{static_cast<int>(e), f.cls, f.sub}].push_back(std::move(w));
        }
    }
    // OpenCorpora's lexemes that have a form the source lacks join whole, so
    // that their ending groups stay the shapes of its paradigms, which many
    // lexemes share. A letter standing alone is left to the source: the
    // other dictionary lists letters as words, and the spell check would take
    // every stray letter for one.
    size_t addedLexemes = 0, addedForms = 0;
    if (argc == 5) {
        std::vector<QStringList> lexemes;
        if (!dictbuild::loadOpenCorpora(QString::fromLocal8Bit(argv[4]), lexemes, error)) {
            std::fprintf(stderr, "dictbuild: %s\n", qPrintable(error));
            return 1;
        }
        std::unordered_set<U16> known;
        for (const auto& [key, set] : formSets)
            known.insert(set.begin(), set.end());
        std::vector<U16> kept;
        for (const QStringList& lexeme : lexemes) {
            kept.clear();
            size_t fresh = 0;
            for (const QString& form : lexeme) {
                U16 w = dictbuild::normalise(form);
                if (w.size() < 2 || w.size() > kMaxLookedUpWord)
                    continue;
                fresh += known.count(w) ? 0 : 1;
                kept.push_back(std::move(w));
            }
            if (fresh == 0)
                continue;
            const int entry = static_cast<int>(entries.size() + addedLexemes++);
            addedForms += fresh;
            for (const U16& w : kept)
                known.insert(w);
            formSets[{entry, kAddedFormClass, 0}] = std::move(kept);
        }
    }

    // 2. One record per form set: the stem is the forms' common beginning and
    // the rest of each form an ending, so that entries inflected alike share
    // their ending group. A set whose forms share no first letter splits by it.
    GroupTable endGroups;
    std::vector<Record> records;
    std::unordered_map<U16, size_t> recordByKey;
    auto addRecord = [&](const U16& stem, std::vector<U16> endings, int cls, int sub, int base) {
        const int g = endGroups.intern(std::move(endings));
        U16 key = stem;
        key += u'|';
        std::string tag = std::to_string(g) + ':' + std::to_string(cls) + ':' + std::to_string(sub);
        for (char c : tag)
            key += static_cast<char16_t>(c);
        if (recordByKey.count(key))
            return; // homonyms inflected alike: one record serves both
        recordByKey.emplace(std::move(key), records.size());
        records.push_back({stem, g, cls, sub, base, {}});
    };
    for (auto& [key, set] : formSets) {
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        // Only the source's entries have a base form, and only the added
        // lexemes' endings are bounded.
        const bool added = static_cast<size_t>(key.entry) >= entries.size();
        const int base = added ? -1 : key.entry;
        size_t i = 0;
        while (i < set.size()) {
            size_t j = i + 1;
            while (j < set.size() && set[j][0] == set[i][0])
                ++j;
            cutStems(set, i, j, added ? kMaxAddedEnding : SIZE_MAX,
                     [&](const U16& stem, std::vector<U16> endings) {
                         addRecord(stem, std::move(endings), key.cls, key.sub, base);
                     });
            i = j;
        }
    }
    std::fprintf(stderr,
                 "dictbuild: %zu entries, %zu added lexemes with %zu new forms, %zu form sets, %zu records, "
                 "%zu ending groups\n",
                 entries.size(), addedLexemes, addedForms, formSets.size(), records.size(), endGroups.size());

    // 3. Prefix groups. A record P+T can join every record Q+T with the same
    // ending group and class: the shared record has stem T and the prefixes
    // {P, Q, ...}, which yields exactly the union of their words. Greedy: the
    // largest joinable sets first, re-counted lazily as records get taken.
    std::unordered_map<U16, std::vector<std::pair<int, int>>> joinable; // key -> (record, prefix length)
    auto joinKey = [](const Record& r, size_t k) {
        U16 key = r.stem.substr(k);
        std::string tag =
            '|' + std::to_string(r.endGroup) + ':' + std::to_string(r.cls) + ':' + std::to_string(r.sub);
        for (char c : tag)
            key += static_cast<char16_t>(c);
        return key;
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        for (size_t k = 0; k <= kMaxPrefix && r.stem.size() >= k + kMinSharedStem; ++k)
            if (k == 0 || isPrefixChain(r.stem.substr(0, k)))
                joinable[joinKey(r, k)].emplace_back(static_cast<int>(i), static_cast<int>(k));
    }
    // Ties go by the key text, so that the output does not depend on where
    // the hash map keeps its keys.
    std::vector<const U16*> keyOrder;
    for (const auto& [key, members] : joinable)
        if (members.size() >= 2)
            keyOrder.push_back(&key);
    std::sort(keyOrder.begin(), keyOrder.end(), [](const U16* a, const U16* b) { return *a < *b; });
    using Candidate = std::pair<size_t, size_t>; // (free members, position in keyOrder)
    std::priority_queue<Candidate> queue;
    for (size_t n = 0; n < keyOrder.size(); ++n)
        queue.emplace(joinable[*keyOrder[n]].size(), n);
    std::vector<bool> taken(records.size(), false);
    std::vector<Record> joined;
    while (!queue.empty()) {
        auto [count, keyIndex] = queue.top();
        queue.pop();
        const auto& members = joinable[*keyOrder[keyIndex]];
        size_t free = 0;
        for (const auto& m : members)
            free += taken[static_cast<size_t>(m.first)] ? 0 : 1;
        if (free < 2)
            continue;
        if (free < count) {
            queue.emplace(free, keyIndex);
            continue;
        }
        Record shared;
        bool first = true;
        for (const auto& [idx, k] : members) {
            if (taken[static_cast<size_t>(idx)])
                continue;
            taken[static_cast<size_t>(idx)] = true;
            const Record& r = records[static_cast<size_t>(idx)];
            if (first) {
                shared = r;
                shared.stem = r.stem.substr(static_cast<size_t>(k));
                shared.prefixes.clear();
                first = false;
            }
            shared.prefixes.push_back(r.stem.substr(0, static_cast<size_t>(k)));
        }
        joined.push_back(std::move(shared));
    }
    for (size_t i = 0; i < records.size(); ++i)
        if (!taken[i])
            joined.push_back(std::move(records[i]));
    records.clear();

    // 4. Prefix group lines, base forms, and the records sorted by stem.
    GroupTable prefGroups;
    std::vector<int32_t> prefGroupOf(joined.size(), -1);
    for (size_t i = 0; i < joined.size(); ++i)
        if (!joined[i].prefixes.empty())
            prefGroupOf[i] = prefGroups.intern(joined[i].prefixes);
    std::vector<size_t> order(joined.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (joined[a].stem != joined[b].stem)
            return joined[a].stem < joined[b].stem;
        return std::tie(joined[a].cls, joined[a].sub, joined[a].endGroup) <
               std::tie(joined[b].cls, joined[b].sub, joined[b].endGroup);
    });
    std::unordered_map<int, int32_t> baseLine;
    QByteArray formsText;
    QByteArray wordsBlock;
    wordsBlock.reserve(static_cast<qsizetype>(joined.size() * 96));
    for (size_t i : order) {
        const Record& r = joined[i];
        if (r.stem.empty() || r.stem.size() > kMaxStem) {
            std::fprintf(stderr, "dictbuild: stem of unusable length %zu\n", r.stem.size());
            return 1;
        }
        int32_t base = -1;
        if (r.base >= 0) {
            auto [it, added] = baseLine.try_emplace(r.base, static_cast<int32_t>(baseLine.size()));
            if (added)
                formsText += toCp1251(baseWords[static_cast<size_t>(r.base)]) + "\r\n";
            base = it->second;
        }
        char rec[96] = {};
        auto put32 = [&](int off, int32_t v) {
            for (int b = 0; b < 4; ++b)
                rec[off + b] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
        };
        put32(0, base);
        put32(4, prefGroupOf[i]);
        put32(8, r.endGroup);
        rec[12] = static_cast<char>(r.cls);
        rec[14] = static_cast<char>(r.sub);
        for (size_t c = 0; c < r.stem.size(); ++c) {
            rec[16 + 2 * c] = static_cast<char>(r.stem[c] & 0xFF);
            rec[17 + 2 * c] = static_cast<char>(r.stem[c] >> 8);
        }
        wordsBlock.append(rec, 96);
    }
    std::fprintf(stderr, "dictbuild: %zu records, %zu prefix groups, %zu base forms\n", joined.size(),
                 prefGroups.size(), baseLine.size());

    // 5. The resources, then the look-up image made from exactly those bytes.
    const QString dir = QString::fromLocal8Bit(argv[3]) + QLatin1Char('/');
    const std::array<QByteArray, norvelk::kRuResourceCount> contents = {formsText, prefGroups.text(),
                                                                        endGroups.text(), wordsBlock};
    norvelk::TRuStamps stamps;
    for (int i = 0; i < norvelk::kRuResourceCount; ++i) {
        // The stem records are cut at the record nearest their middle.
        const qsizetype cut = i == norvelk::kRuWordsResource
                                  ? wordsBlock.size() / norvelk::kRuRecordSize / 2 * norvelk::kRuRecordSize
                                  : 0;
        qsizetype cutPacked = 0;
        const QByteArray stream = packed(contents[static_cast<size_t>(i)], cut, &cutPacked);
        const QString name = QLatin1String(norvelk::kRuResourceNames[i]);
        if (stream.isEmpty() || !writeFile(dir + name, stream)) {
            std::fprintf(stderr, "dictbuild: cannot write %s to %s\n", qPrintable(name), argv[3]);
            return 1;
        }
        norvelk::TRuResourceStamp& stamp = stamps[static_cast<size_t>(i)];
        stamp = norvelk::ruResourceStamp(stream, contents[static_cast<size_t>(i)].size());
        if (cut > 0) {
            stamp.cutPacked = static_cast<uint64_t>(cutPacked);
            stamp.cutInflated = static_cast<uint64_t>(cut);
        }
    }
    const norvelk::TRuDict dict([&contents](const QString& name, QByteArray& out) {
        for (int i = 0; i < norvelk::kRuResourceCount; ++i)
            if (name == QLatin1String(norvelk::kRuResourceNames[i])) {
                out = contents[static_cast<size_t>(i)];
                return true;
            }
        return false;
    });
    if (!dict.loadErrors().isEmpty() ||
        !writeFile(dir + QStringLiteral("RU_INDEX"), dict.lookupImage(stamps))) {
        std::fprintf(stderr, "dictbuild: cannot make RU_INDEX in %s\n", argv[3]);
        return 1;
    }
    return 0;
}
