#include "spelling/dictionary.h"

#include "records/errors.h"
#include "records/resources.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace norvelk {

namespace {

QStringList textLines(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    QString text = decoder.decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end after the last line starts no new line
    return lines;
}

QString loadErrorText(const char* name) {
    return QStringLiteral("Ошибка при загрузке ") + QLatin1String(name) + QStringLiteral("!!!");
}

} // namespace

std::u16string_view TRuWords::stem(int i) const {
    const char* p = block.constData() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset;
    const auto* units = reinterpret_cast<const char16_t*>(p);
    size_t n = 0;
    while (n < static_cast<size_t>(kRuStemUnits) && units[n] != 0)
        ++n;
    return {units, n};
}

int TRuWords::compareStem(int i, std::u16string_view s) const {
    const auto* units = reinterpret_cast<const char16_t*>(
        block.constData() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset);
    const size_t n = std::min(s.size(), static_cast<size_t>(kRuStemUnits));
    for (size_t k = 0; k < n; ++k) {
        if (units[k] != s[k])
            return units[k] < s[k] ? -1 : 1; // a terminator (0) sorts first
    }
    if (s.size() > static_cast<size_t>(kRuStemUnits))
        return -1;
    return n < static_cast<size_t>(kRuStemUnits) && units[n] != 0 ? 1 : 0;
}

int32_t TRuWords::field32(int i, int offset) const {
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData()) +
                    static_cast<qsizetype>(i) * kRuRecordSize + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t TRuWords::field16(int i, int offset) const {
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData()) +
                    static_cast<qsizetype>(i) * kRuRecordSize + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

TRuDict::TRuDict(const ResourceLoader& loader) {
    const ResourceLoader load = loader ? loader : ResourceLoader(&loadResource);
    try {
        QByteArray bytes;
        if (!load(QStringLiteral("RU_FORMS"), bytes))
            throw NorvelkError(loadErrorText("RU_FORMS"));
        baseForms.lines = textLines(bytes);
        if (!load(QStringLiteral("RU_PREFS"), bytes))
            throw NorvelkError(loadErrorText("RU_PREFS"));
        prefixGroups.lines = textLines(bytes);
        if (!load(QStringLiteral("RU_ENDS"), bytes))
            throw NorvelkError(loadErrorText("RU_ENDS"));
        endingGroups.lines = textLines(bytes);
        if (!load(QStringLiteral("RU_WORDS"), bytes))
            throw NorvelkError(loadErrorText("RU_WORDS"));
        words.count = static_cast<int>(bytes.size() / kRuRecordSize);
        words.block = bytes.left(static_cast<qsizetype>(words.count) * kRuRecordSize);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        // Stems are read in place as UTF-16 units of this machine.
        for (int i = 0; i < words.count; ++i) {
            char* p = words.block.data() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset;
            for (int u = 0; u < kRuStemUnits; ++u)
                std::swap(p[2 * u], p[2 * u + 1]);
        }
#endif
        buildStemIndex();
    } catch (const NorvelkError& e) {
        loadErrors_.append(e.message());
    }
    buildAffixLists(prefixGroups.lines, false, prefixLists);
    buildAffixLists(endingGroups.lines, true, endingLists);
    buildAccelerators();
}

namespace {

uint64_t stemHash(std::u16string_view s) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, then a final mix
    for (char16_t c : s)
        h = (h ^ c) * 0x100000001b3ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

} // namespace

void TRuDict::buildStemIndex() {

    for (auto& row : stemIndex)
        row.fill({0, 0});
    int prevA = -1, prevB = -1;
    for (int i = 0; i < words.count; ++i) {
        const std::u16string_view s = words.stem(i);
        const int a = s.empty() ? -1 : ruLetterIndex(QChar(s[0]));
        const int b = s.size() < 2 ? 0 : ruLetterIndex(QChar(s[1]));
        if (a < 0 || b < 0) {
            prevA = prevB = -1; // a damaged stem belongs to no pair
            continue;
        }
        if (a != prevA || b != prevB) {
            int n = 1;
            while (i + n < words.count) {
                const std::u16string_view t = words.stem(i + n);
                const int ta = t.empty() ? -1 : ruLetterIndex(QChar(t[0]));
                const int tb = t.size() < 2 ? 0 : ruLetterIndex(QChar(t[1]));
                if (ta != a || tb != b)
                    break;
                ++n;
            }
            stemIndex[static_cast<size_t>(a)][static_cast<size_t>(b)] = {i, n};
            prevA = a;
            prevB = b;
        }
    }
}

void TRuDict::buildAffixLists(const QStringList& groups, bool byLastLetter,
                              std::array<QStringList, kRuLetterCount>& lists) {
    std::array<QSet<QString>, kRuLetterCount> seen;
    for (auto& l : lists)
        l.clear();
    for (const QString& line : groups) {
        for (const QString& item : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (item == QLatin1String("-") || item == QLatin1String("|"))
                continue;
            const int letter = ruLetterIndex(byLastLetter ? item.back() : item.front());
            if (letter < 0)
                continue; // no list for it: the lookups never reach it
            if (!seen[static_cast<size_t>(letter)].contains(item)) {
                seen[static_cast<size_t>(letter)].insert(item);
                lists[static_cast<size_t>(letter)].append(item);
            }
        }
    }
    // Longest first; among equal lengths the order is irrelevant to lookups.
    for (auto& l : lists)
        std::stable_sort(l.begin(), l.end(),
                         [](const QString& x, const QString& y) { return x.size() > y.size(); });
}

void TRuDict::AffixTrie::build(const std::array<QStringList, kRuLetterCount>& lists, bool fromEnd) {
    nodes_.clear();
    count_ = 0;
    Node empty;
    empty.next.fill(-1);
    empty.id = -1;
    nodes_.push_back(empty);
    for (const QStringList& list : lists) {
        for (const QString& item : list) {
            int node = 0;
            bool letters = true;
            for (qsizetype k = 0; k < item.size() && letters; ++k) {
                const int letter = ruLetterIndex(item[fromEnd ? item.size() - 1 - k : k]);
                if (letter < 0) {
                    letters = false; // no word of а..я can reach it
                    break;
                }
                int next = nodes_[static_cast<size_t>(node)].next[static_cast<size_t>(letter)];
                if (next < 0) {
                    next = static_cast<int>(nodes_.size());
                    nodes_[static_cast<size_t>(node)].next[static_cast<size_t>(letter)] = next;
                    nodes_.push_back(empty);
                }
                node = next;
            }
            if (letters && nodes_[static_cast<size_t>(node)].id < 0)
                nodes_[static_cast<size_t>(node)].id = count_++;
        }
    }
}

int TRuDict::AffixTrie::find(std::u16string_view s, bool fromEnd) const {
    if (s.empty() || nodes_.empty())
        return -1;
    int node = 0;
    for (size_t k = 0; k < s.size() && node >= 0; ++k) {
        const int letter = ruLetterIndex(QChar(s[fromEnd ? s.size() - 1 - k : k]));
        if (letter < 0)
            return -1;
        node = step(node, letter);
    }
    return node < 0 ? -1 : id(node);
}

namespace {

// The items that groupAllows finds in a group line: runs of non-spaces with a
// space on both sides (" item "); and whether the empty item passes.
template <typename F> void forEachAdmittedItem(const QString& line, F&& f) {
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && line[i] != QLatin1Char(' '))
            ++i;
        if (start > 0 && i < line.size())
            f(QStringView(line).mid(start, i - start));
    }
}

bool admitsEmpty(const QString& line) {
    return (line.size() > 1 && line[1] == QLatin1Char('-')) || line.contains(QLatin1String("  "));
}

std::u16string_view u16(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

} // namespace

void TRuDict::buildAccelerators() {
    prefixes_.build(prefixLists, false);
    endings_.build(endingLists, true);

    const auto& pl = prefixGroups.lines;
    prefixGroupEmpty_.assign(static_cast<size_t>(pl.size()), 0);
    prefixGroupStart_.assign(static_cast<size_t>(pl.size()) + 1, 0);
    prefixGroupIds_.clear();
    for (qsizetype g = 0; g < pl.size(); ++g) {
        prefixGroupEmpty_[static_cast<size_t>(g)] = admitsEmpty(pl[g]) ? 1 : 0;
        const size_t from = prefixGroupIds_.size();
        forEachAdmittedItem(pl[g], [&](QStringView item) {
            const int id = prefixes_.find(u16(item), false);
            if (id >= 0)
                prefixGroupIds_.push_back(id);
        });
        std::sort(prefixGroupIds_.begin() + static_cast<qsizetype>(from), prefixGroupIds_.end());
        prefixGroupStart_[static_cast<size_t>(g) + 1] = static_cast<int32_t>(prefixGroupIds_.size());
    }

    const auto& el = endingGroups.lines;
    endingRowWords_ = static_cast<size_t>(endings_.count() + 63) / 64;
    endingGroupEmpty_.assign(static_cast<size_t>(el.size()), 0);
    endingGroupBits_.assign(static_cast<size_t>(el.size()) * endingRowWords_, 0);
    for (qsizetype g = 0; g < el.size(); ++g) {
        endingGroupEmpty_[static_cast<size_t>(g)] = admitsEmpty(el[g]) ? 1 : 0;
        forEachAdmittedItem(el[g], [&](QStringView item) {
            const int id = endings_.find(u16(item), true);
            if (id >= 0)
                endingGroupBits_[static_cast<size_t>(g) * endingRowWords_ + static_cast<size_t>(id) / 64] |=
                    uint64_t{1} << (id % 64);
        });
    }

    // About 16 filter bits per stem, two of them in one 64-bit word so that a
    // probe reads one place: about 2 % of absent stems get past the filter.
    // The table keeps at most half its slots used.
    uint64_t filterWords = 1;
    while (filterWords * 64 < static_cast<uint64_t>(words.count) * 16)
        filterWords <<= 1;
    stemFilter_.assign(filterWords, 0);
    stemFilterMask_ = filterWords - 1;
    uint64_t slotCount = 16;
    while (slotCount < static_cast<uint64_t>(words.count) * 2)
        slotCount <<= 1;
    stemSlots_.assign(slotCount, 0);
    stemSlotMask_ = slotCount - 1;
    for (int i = 0; i < words.count;) {
        const std::u16string_view s = words.stem(i);
        int run = 1;
        while (i + run < words.count && words.compareStem(i + run, s) == 0)
            ++run;
        const uint64_t h = stemHash(s);
        stemFilter_[(h >> 40) & stemFilterMask_] |= uint64_t{1} << (h & 63) | uint64_t{1} << ((h >> 6) & 63);
        const uint64_t tag = h >> 40;
        const uint64_t value =
            tag << 40 | static_cast<uint64_t>(std::min(run, kLongRun)) << 32 | static_cast<uint64_t>(i + 1);
        for (uint64_t slot = h & stemSlotMask_;; slot = (slot + 1) & stemSlotMask_) {
            const uint64_t v = stemSlots_[slot];
            if (v == 0) {
                stemSlots_[slot] = value;
                break;
            }
            if ((v >> 40) == tag && words.compareStem(static_cast<int>((v & 0xFFFFFFFFu) - 1), s) == 0)
                break; // the same stem again further on (unsorted data): keep the first
        }
        i += run;
    }
}

int TRuDict::firstRecord(std::u16string_view s, int* run) const {
    if (stemSlots_.empty() || s.empty())
        return -1;
    const uint64_t h = stemHash(s);
    const uint64_t bits = uint64_t{1} << (h & 63) | uint64_t{1} << ((h >> 6) & 63);
    if ((stemFilter_[(h >> 40) & stemFilterMask_] & bits) != bits)
        return -1;
    const uint64_t tag = h >> 40;
    for (uint64_t slot = h & stemSlotMask_;; slot = (slot + 1) & stemSlotMask_) {
        const uint64_t v = stemSlots_[slot];
        if (v == 0)
            return -1;
        if ((v >> 40) == tag) {
            const int i = static_cast<int>((v & 0xFFFFFFFFu) - 1);
            if (words.compareStem(i, s) == 0) {
                if (run)
                    *run = static_cast<int>((v >> 32) & 0xFF);
                return i;
            }
        }
    }
}

bool TRuDict::prefixGroupAllows(int group, int id) const {
    if (group < 0)
        return id < 0;
    if (static_cast<size_t>(group) >= prefixGroupEmpty_.size())
        return false;
    if (id < 0)
        return prefixGroupEmpty_[static_cast<size_t>(group)] != 0;
    const auto first = prefixGroupIds_.begin() + prefixGroupStart_[static_cast<size_t>(group)];
    const auto last = prefixGroupIds_.begin() + prefixGroupStart_[static_cast<size_t>(group) + 1];
    return std::binary_search(first, last, id);
}

bool TRuDict::endingGroupAllows(int group, int id) const {
    if (group < 0)
        return id < 0;
    if (static_cast<size_t>(group) >= endingGroupEmpty_.size())
        return false;
    if (id < 0)
        return endingGroupEmpty_[static_cast<size_t>(group)] != 0;
    return (endingGroupBits_[static_cast<size_t>(group) * endingRowWords_ + static_cast<size_t>(id) / 64] >>
                (id % 64) &
            1) != 0;
}

const TRuDict& ruDict() {
    static const TRuDict dict;
    return dict;
}

QStringList ruDictLoadErrors() {
    return ruDict().loadErrors();
}

} // namespace norvelk
