/*
 * Builds the Russian spelling dictionary's look-up tables from four loaded resources: a base-forms
 * text, prefix and ending group texts, and a block of fixed-size word records. derive() loads the
 * resources in order, builds an index by the first two stem letters, per-letter affix lists, two
 * affix tries, per-group id runs, and a bit filter with an open-addressing hash table for exact
 * stem look-up. lookupImage() writes all derived tables into one image with a header of section
 * ranges and resource stamps. adopt() validates such an image against the resources and takes its
 * tables instead of deriving them. A failed load leaves its message in loadErrors_ rather than
 * throwing.
 */
#include "spelling/dictionary.h"

#include "records/errors.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace norvelk {

namespace {

// Decodes the bytes as windows-1251 and splits them into lines, accepting CRLF or LF ends; for
// example "a\r\nb\n" gives ["a", "b"], and empty bytes give an empty list.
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

// The stem of record `i`, read in place as at most kRuStemUnits UTF-16 units and ended early by a
// zero unit; the view points into `block` and is valid only while the block is kept.
std::u16string_view TRuWords::stem(int i) const {
    const char* p = block.constData() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset;
    const auto* units = reinterpret_cast<const char16_t*>(p);
    size_t n = 0;
    while (n < static_cast<size_t>(kRuStemUnits) && units[n] != 0)
        ++n;
    return {units, n};
}

// Three-way comparison of record i's stored stem with `s`, without building a view: for a stored
// "кот" and s "ко" the first two units match, units[2] is 'т' rather than the terminator, and the
// result is 1.
int TRuWords::compareStem(int i, std::u16string_view s) const {
    const auto* units = reinterpret_cast<const char16_t*>(
        block.constData() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset);
    const size_t n = std::min(s.size(), static_cast<size_t>(kRuStemUnits));
    for (size_t k = 0; k < n; ++k) {
        if (units[k] != s[k])
            return units[k] < s[k] ? -1 : 1; // a terminator (0) sorts first
    }
    // The stored stem holds at most kRuStemUnits units, so a longer `s` that matched all of them
    // sorts after it.
    if (s.size() > static_cast<size_t>(kRuStemUnits))
        return -1;
    return n < static_cast<size_t>(kRuStemUnits) && units[n] != 0 ? 1 : 0;
}

// A 32-bit field of record `i` read as little-endian byte by byte, so the result is the same on
// any machine and needs no alignment.
int32_t TRuWords::field32(int i, int offset) const {
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData()) +
                    static_cast<qsizetype>(i) * kRuRecordSize + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The 16-bit counterpart of field32, also little-endian.
int16_t TRuWords::field16(int i, int offset) const {
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData()) +
                    static_cast<qsizetype>(i) * kRuRecordSize + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

QStringList TRuParts::lines() const {
    return textLines(text);
}

// Identifies a packed resource by its length, its inflated size and its last four bytes; a
// resource shorter than four bytes keeps the stamp's initial packedTail.
TRuResourceStamp ruResourceStamp(const QByteArray& packed, qsizetype inflatedSize) {
    TRuResourceStamp stamp;
    stamp.packedSize = static_cast<uint64_t>(packed.size());
    stamp.size = static_cast<uint64_t>(inflatedSize);
    if (packed.size() >= 4)
        std::memcpy(&stamp.packedTail, packed.constData() + packed.size() - 4, 4);
    return stamp;
}

// Compares only the packed length and the last four bytes; the inflated size is not checked, which
// is why 0 is passed for it.
bool ruStampMatches(const TRuResourceStamp& stamp, const QByteArray& packed) {
    const TRuResourceStamp actual = ruResourceStamp(packed, 0);
    return actual.packedSize == stamp.packedSize && actual.packedTail == stamp.packedTail;
}

TRuDict::TRuDict(const ResourceLoader& loader) {
    derive(loader);
}

// Loads the four resources in a fixed order; the first failure stops the loading and its message
// goes to loadErrors_. The affix lists and accelerators are still built afterwards, from whatever
// group lines were read, so a failed load leaves empty lists rather than stale ones.
void TRuDict::derive(const ResourceLoader& load) {
    QStringList prefixLines;
    QStringList endingLines;
    try {
        QByteArray bytes;
        if (!load(QStringLiteral("RU_FORMS"), bytes))
            throw NorvelkError(loadErrorText("RU_FORMS"));
        baseForms.text = std::move(bytes);
        if (!load(QStringLiteral("RU_PREFS"), bytes))
            throw NorvelkError(loadErrorText("RU_PREFS"));
        prefixGroups.text = std::move(bytes);
        prefixLines = prefixGroups.lines();
        if (!load(QStringLiteral("RU_ENDS"), bytes))
            throw NorvelkError(loadErrorText("RU_ENDS"));
        endingGroups.text = std::move(bytes);
        endingLines = endingGroups.lines();
        if (!load(QStringLiteral("RU_WORDS"), bytes))
            throw NorvelkError(loadErrorText("RU_WORDS"));
        // A trailing partial record is dropped: 1,000 bytes with a record size of 48 would give 20
        // records and 960 kept bytes.
        words.count = static_cast<int>(bytes.size() / kRuRecordSize);
        bytes.truncate(static_cast<qsizetype>(words.count) * kRuRecordSize);
        words.block = std::move(bytes);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        // Stems are read in place as UTF-16 units of this machine.
        for (int i = 0; i < words.count; ++i) {
            char* p = words.block.data() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset;
            for (int u = 0; u < kRuStemUnits; ++u)
                std::swap(p[2 * u], p[2 * u + 1]);
        }
#endif
        // Needs the stems in their final byte order, so it runs after the swap above.
        buildStemIndex();
    } catch (const NorvelkError& e) {
        loadErrors_.append(e.message());
    }
    // Prefixes are filed by their first letter and endings by their last one, the letter a lookup
    // meets first from each side of a word.
    buildAffixLists(prefixLines, false, prefixLists);
    buildAffixLists(endingLines, true, endingLists);
    buildAccelerators(prefixLines, endingLines);
}

namespace {

// The top 24 bits of the result serve as the slot tag and pick the filter word; the low 12 bits
// pick the two filter bits and the low bits pick the first slot.
uint64_t stemHash(std::u16string_view s) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, then a final mix
    for (char16_t c : s)
        h = (h ^ c) * 0x100000001b3ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

} // namespace

// Fills stemIndex[a][b] with the first record and the count of the run of consecutive records
// whose stem starts with letters a and b; a one-letter stem is filed under second index 0. The
// records are expected in sorted order, so that each pair forms one run: stems "аб", "аб", "ав"
// give [а][б] = {0, 2} and [а][в] = {2, 1}. A pair that reappears after another pair starts a new
// run whose entry replaces the earlier one.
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
        // Only the first record of a run scans ahead; the following records of the same pair match
        // prevA and prevB and are passed over.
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

// Collects the group items into one list per letter, skipping the "-" and "|" marks, keeping each
// item once per letter in the order it first appears, and then sorting each list so that longer
// items come first.
void TRuDict::buildAffixLists(const QStringList& groups, bool byLastLetter,
                              std::array<QStringList, kRuLetterCount>& lists) {
    std::array<QSet<QString>, kRuLetterCount> seen;
    for (auto& l : lists)
        l.clear();
    for (const QString& line : groups) {
        for (const QString& item : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (item == QLatin1String("-") || item == QLatin1String("|"))
                continue;
            // SkipEmptyParts guarantees a non-empty item, so back() and front() are safe to call.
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

// Builds a flat trie in which each node is kCells cells: one child index per letter and, at index
// kRuLetterCount, the id of the item ending there, with -1 for none. Node 0 is the root. Ids are
// numbered from 0 in the order items are first met across all letter lists, so an item listed
// under two letters gets one id. An item containing a non-letter gets no id, though the nodes for
// its leading letters stay.
void TRuDict::AffixTrie::build(const std::array<QStringList, kRuLetterCount>& lists, bool fromEnd) {
    std::vector<int32_t> cells(kCells, -1); // the root
    int count = 0;
    for (const QStringList& list : lists) {
        for (const QString& item : list) {
            size_t node = 0;
            bool letters = true;
            for (qsizetype k = 0; k < item.size() && letters; ++k) {
                const int letter = ruLetterIndex(item[fromEnd ? item.size() - 1 - k : k]);
                if (letter < 0) {
                    letters = false; // no word of а..я can reach it
                    break;
                }
                int32_t& next = cells[node * kCells + static_cast<size_t>(letter)];
                if (next < 0) {
                    next = static_cast<int32_t>(cells.size() / kCells);
                    cells.resize(cells.size() + kCells, -1);
                }
                // The cell is read again rather than through `next`, because the resize may have
                // moved the vector and left that reference dangling.
                node = static_cast<size_t>(cells[node * kCells + static_cast<size_t>(letter)]);
            }
            int32_t& id = cells[node * kCells + kRuLetterCount];
            if (letters && id < 0)
                id = count++;
        }
    }
    adopt(TRuTable<int32_t>(std::move(cells)), count);
}

// Walks `s` from its start or its end and returns the id at the node reached; -1 for an empty `s`,
// an empty trie, a unit outside the letters, a path that leaves the trie, or a node where no item
// ends.
int TRuDict::AffixTrie::find(std::u16string_view s, bool fromEnd) const {
    if (s.empty() || cells_.size() == 0)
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
    // A run at the very start of the line or one not followed by a space is skipped: for "ка ки
    // кой" only "ки" is passed, while " ка ки " passes "ка" and "ки".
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

// A group admits the empty affix when its second character is '-' or when it contains two spaces
// in a row.
bool admitsEmpty(const QString& line) {
    return (line.size() > 1 && line[1] == QLatin1Char('-')) || line.contains(QLatin1String("  "));
}

// A UTF-16 view of the same characters, without a copy; it lives only as long as the string it
// views.
std::u16string_view u16(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

} // namespace

namespace {

// Each group line's admitted items as ids of `trie`, one sorted run per line.
template <typename Runs>
void buildGroupRuns(const QStringList& lines, const TRuDict::AffixTrie& trie, bool fromEnd, Runs& runs) {
    // The ids of group g end up in ids[start[g], start[g + 1]), sorted and without repeats, and
    // empty[g] records whether the group admits no affix at all. Items that the trie does not know
    // are dropped: a line whose admitted items have ids 5, 2 and 5 gives the run [2, 5].
    std::vector<char> empty(static_cast<size_t>(lines.size()), 0);
    std::vector<int32_t> start(static_cast<size_t>(lines.size()) + 1, 0);
    std::vector<int32_t> ids;
    for (qsizetype g = 0; g < lines.size(); ++g) {
        empty[static_cast<size_t>(g)] = admitsEmpty(lines[g]) ? 1 : 0;
        const size_t from = ids.size();
        forEachAdmittedItem(lines[g], [&](QStringView item) {
            const int id = trie.find(u16(item), fromEnd);
            if (id >= 0)
                ids.push_back(id);
        });
        // Sorting and deduplicating only this line's part of `ids` is what lets GroupRuns::allows
        // binary-search each group.
        std::sort(ids.begin() + static_cast<qsizetype>(from), ids.end());
        ids.erase(std::unique(ids.begin() + static_cast<qsizetype>(from), ids.end()), ids.end());
        start[static_cast<size_t>(g) + 1] = static_cast<int32_t>(ids.size());
    }
    runs.empty = TRuTable<char>(std::move(empty));
    runs.start = TRuTable<int32_t>(std::move(start));
    runs.ids = TRuTable<int32_t>(std::move(ids));
}

} // namespace

// The tries must be built before the group runs, since the runs store trie ids.
void TRuDict::buildAccelerators(const QStringList& pl, const QStringList& el) {
    prefixes_.build(prefixLists, false);
    endings_.build(endingLists, true);
    buildGroupRuns(pl, prefixes_, false, prefixGroupRuns_);
    buildGroupRuns(el, endings_, true, endingGroupRuns_);

    // About 16 filter bits per stem, two of them in one 64-bit word so that a
    // probe reads one place: about 2 % of absent stems get past the filter.
    // The table keeps at most half its slots used.
    uint64_t filterWords = 1;
    // The smallest power of two with at least 16 bits per stem: 100,000 records need 1,600,000
    // bits, so 25,000 words rounded up to 32,768; no records give one word. A power of two lets
    // the filter word be chosen with a mask.
    while (filterWords * 64 < static_cast<uint64_t>(words.count) * 16)
        filterWords <<= 1;
    std::vector<uint64_t> filter(filterWords, 0);
    const uint64_t filterMask = filterWords - 1;
    // The smallest power of two of at least 16 slots and twice the record count: 100,000 records
    // give 262,144 slots.
    uint64_t slotCount = 16;
    while (slotCount < static_cast<uint64_t>(words.count) * 2)
        slotCount <<= 1;
    std::vector<uint64_t> slotTable(slotCount, 0);
    const uint64_t slotMask = slotCount - 1;
    for (int i = 0; i < words.count;) {
        const std::u16string_view s = words.stem(i);
        int run = 1;
        while (i + run < words.count && words.compareStem(i + run, s) == 0)
            ++run;
        const uint64_t h = stemHash(s);
        // Both bits go into one filter word chosen by the hash's top bits; firstRecord tests the
        // same word and bits.
        filter[(h >> 40) & filterMask] |= uint64_t{1} << (h & 63) | uint64_t{1} << ((h >> 6) & 63);
        const uint64_t tag = h >> 40;
        // A slot holds the tag in bits 40 to 63, the run length capped at kLongRun in bits 32 to
        // 39, and the first record plus one in the low 32 bits; the plus one keeps record 0 apart
        // from an empty slot, which is 0. firstRecord reads the length back through 0xFF, so
        // kLongRun must fit in one byte.
        const uint64_t value =
            tag << 40 | static_cast<uint64_t>(std::min(run, kLongRun)) << 32 | static_cast<uint64_t>(i + 1);
        // Linear probing from the hash's low bits; the table is at most half full, so an empty
        // slot is always reached.
        for (uint64_t slot = h & slotMask;; slot = (slot + 1) & slotMask) {
            const uint64_t v = slotTable[slot];
            if (v == 0) {
                slotTable[slot] = value;
                break;
            }
            if ((v >> 40) == tag && words.compareStem(static_cast<int>((v & 0xFFFFFFFFu) - 1), s) == 0)
                break; // the same stem again further on (unsorted data): keep the first
        }
        i += run;
    }
    stemFilter_ = TRuTable<uint64_t>(std::move(filter));
    stemSlots_ = TRuTable<uint64_t>(std::move(slotTable));
}

// The first record whose stem equals `s`, with the run length (capped at kLongRun) in `*run` when
// it is given; -1 when the stem is absent, `s` is empty or the tables are empty. Most absent stems
// are turned away by the filter before any slot is read.
int TRuDict::firstRecord(std::u16string_view s, int* run) const {
    if (stemSlots_.size() == 0 || stemFilter_.size() == 0 || s.empty())
        return -1;
    const uint64_t h = stemHash(s);
    const uint64_t bits = uint64_t{1} << (h & 63) | uint64_t{1} << ((h >> 6) & 63);
    // Both filter bits must be set; any clear bit proves the stem absent.
    if ((stemFilter_[(h >> 40) & (stemFilter_.size() - 1)] & bits) != bits)
        return -1;
    const uint64_t tag = h >> 40;
    const uint64_t slotMask = stemSlots_.size() - 1;
    // A sound table always has an empty slot; the bound only guards a damaged one.
    for (uint64_t probes = 0, slot = h & slotMask; probes <= slotMask;
         ++probes, slot = (slot + 1) & slotMask) {
        const uint64_t v = stemSlots_[slot];
        if (v == 0)
            return -1;
        // The record index is checked against the word count because an adopted image's slots are
        // not checked when it is loaded.
        const uint64_t record = (v & 0xFFFFFFFFu) - 1;
        if ((v >> 40) == tag && record < static_cast<uint64_t>(words.count)) {
            const int i = static_cast<int>(record);
            if (words.compareStem(i, s) == 0) {
                if (run)
                    *run = static_cast<int>((v >> 32) & 0xFF);
                return i;
            }
        }
    }
    return -1;
}

// Whether group `group` admits the affix with trie id `id`, where a negative id means no affix and
// a negative group means no group, which admits only no affix. Group and run bounds are checked
// here because adopted tables are only checked for their shape.
bool TRuDict::GroupRuns::allows(int group, int id) const {
    if (group < 0)
        return id < 0;
    if (static_cast<size_t>(group) >= empty.size() || static_cast<size_t>(group) + 1 >= start.size())
        return false;
    if (id < 0)
        return empty[static_cast<size_t>(group)] != 0;
    // The ids of a group are sorted: a binary search over the copying reads.
    size_t first = static_cast<size_t>(std::max(0, start[static_cast<size_t>(group)]));
    size_t last = static_cast<size_t>(std::max(0, start[static_cast<size_t>(group) + 1]));
    last = std::min(last, ids.size());
    while (first < last) {
        const size_t mid = first + (last - first) / 2;
        const int32_t v = ids[mid];
        if (v == id)
            return true;
        if (v < id)
            first = mid + 1;
        else
            last = mid;
    }
    return false;
}

bool TRuDict::prefixGroupAllows(int group, int id) const {
    return prefixGroupRuns_.allows(group, id);
}

bool TRuDict::endingGroupAllows(int group, int id) const {
    return endingGroupRuns_.allows(group, id);
}

namespace {

// The look-up image: a header, then the sections, each starting on 8 bytes.
// Values are in this machine's byte order; an image of another order is refused.
namespace image {

constexpr char kMagic[8] = {'N', 'V', 'R', 'U', 'D', 'I', 'X', '2'};
constexpr uint32_t kByteOrderMark = 0x01020304;
constexpr size_t kAlign = 8;

// The sections of an image; lookupImage and adopt both address them through the header's ranges,
// so their order in the file is not relied on.
enum Section : int {
    kStemIndex,
    kPrefixLists,
    kEndingLists,
    kPrefixTrie,
    kEndingTrie,
    kPrefixGroupEmpty,
    kPrefixGroupStart,
    kPrefixGroupIds,
    kEndingGroupEmpty,
    kEndingGroupStart,
    kEndingGroupIds,
    kStemFilter,
    kStemSlots,
    kSectionCount
};

struct Range {
    uint64_t offset;
    uint64_t bytes;
};

// Written in this machine's layout and byte order; byteOrder holds kByteOrderMark as written, so a
// reader of the other byte order sees another value and refuses the image.
struct Header {
    char magic[8];
    uint32_t byteOrder;
    uint32_t sectionCount;
    TRuResourceStamp stamps[kRuResourceCount];
    uint32_t wordCount;
    uint32_t prefixCount;
    uint32_t endingCount;
    uint32_t reserved;
    Range sections[kSectionCount];
};
static_assert(std::is_trivially_copyable_v<Header>);

template <typename T> void append(QByteArray& out, const T* data, size_t count) {
    out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count * sizeof(T)));
}

// The lists as UTF-16: per letter its items, each ended by a zero, then one more zero.
std::vector<char16_t> listUnits(const std::array<QStringList, kRuLetterCount>& lists) {
    // For a first list ["за", "на"] followed by an empty list the units start з, а, 0, н, а, 0, 0,
    // 0; every image therefore holds at least one zero per letter.
    std::vector<char16_t> units;
    for (const QStringList& list : lists) {
        for (const QString& item : list) {
            for (QChar c : item)
                units.push_back(c.unicode());
            units.push_back(0);
        }
        units.push_back(0);
    }
    return units;
}

// Reads back what listUnits wrote; false when an item or list runs past `units`, or when units are
// left over after the last list.
bool readLists(const unsigned char* p, size_t units, std::array<QStringList, kRuLetterCount>& lists) {
    size_t at = 0;
    auto unit = [&](size_t i) {
        char16_t u;
        // Copied unit by unit so that the section's bytes need no 2-byte alignment.
        std::memcpy(&u, p + i * 2, 2);
        return u;
    };
    for (QStringList& list : lists) {
        for (;;) {
            const size_t start = at;
            while (at < units && unit(at) != 0)
                ++at;
            if (at >= units)
                return false; // an unended item or list
            if (at == start)
                break; // the list's end
            QString item(static_cast<qsizetype>(at - start), Qt::Uninitialized);
            for (size_t k = start; k < at; ++k)
                item[static_cast<qsizetype>(k - start)] = QChar(unit(k));
            list.append(item);
            ++at;
        }
        ++at;
    }
    return at == units;
}

// The filter and the slot table are indexed through size - 1 as a mask, which works only for a
// power of two.
bool isPowerOfTwo(size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// A section as a table of T; none when its length is no whole number of T.
template <typename T> std::optional<TRuTable<T>> sectionTable(const QByteArray& bytes, const Range& r) {
    // The table is made from a pointer into `bytes`, so `bytes` must outlive it; adopt keeps the
    // image in image_ for this. The range itself was checked by imageHeader.
    if (r.bytes % sizeof(T) != 0)
        return std::nullopt;
    return TRuTable<T>(reinterpret_cast<const unsigned char*>(bytes.constData()) + r.offset,
                       static_cast<size_t>(r.bytes / sizeof(T)));
}

} // namespace image

} // namespace

// Writes a zeroed header as a placeholder, then each section padded to a multiple of 8 bytes from
// the image start with its range recorded, and finally copies the filled header over the
// placeholder. The stamps let a later run tell whether the image still belongs to the resources at
// hand.
QByteArray TRuDict::lookupImage(const TRuStamps& stamps) const {
    using namespace image;
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.byteOrder = kByteOrderMark;
    h.sectionCount = kSectionCount;
    std::copy(stamps.begin(), stamps.end(), h.stamps);
    h.wordCount = static_cast<uint32_t>(words.count);
    h.prefixCount = static_cast<uint32_t>(prefixes_.count());
    h.endingCount = static_cast<uint32_t>(endings_.count());

    QByteArray out(sizeof(Header), '\0');
    auto section = [&](Section which, const auto& write) {
        while (static_cast<size_t>(out.size()) % kAlign != 0)
            out.append('\0');
        const qsizetype start = out.size();
        write();
        h.sections[which] = {static_cast<uint64_t>(start), static_cast<uint64_t>(out.size() - start)};
    };
    auto table = [&](Section which, const auto& t) {
        section(which, [&] {
            out.append(reinterpret_cast<const char*>(t.bytes()),
                       static_cast<qsizetype>(t.size() * sizeof(t[0])));
        });
    };
    // Row-major int32 pairs: pair k holds stemIndex[k / kRuLetterCount][k % kRuLetterCount], the
    // order that adopt reads them back in.
    section(kStemIndex, [&] {
        for (const auto& row : stemIndex)
            for (const auto& [first, count] : row) {
                const int32_t pair[2] = {first, count};
                append(out, pair, 2);
            }
    });
    section(kPrefixLists, [&] {
        const auto units = listUnits(prefixLists);
        append(out, units.data(), units.size());
    });
    section(kEndingLists, [&] {
        const auto units = listUnits(endingLists);
        append(out, units.data(), units.size());
    });
    table(kPrefixTrie, prefixes_.cells());
    table(kEndingTrie, endings_.cells());
    table(kPrefixGroupEmpty, prefixGroupRuns_.empty);
    table(kPrefixGroupStart, prefixGroupRuns_.start);
    table(kPrefixGroupIds, prefixGroupRuns_.ids);
    table(kEndingGroupEmpty, endingGroupRuns_.empty);
    table(kEndingGroupStart, endingGroupRuns_.start);
    table(kEndingGroupIds, endingGroupRuns_.ids);
    table(kStemFilter, stemFilter_);
    table(kStemSlots, stemSlots_);
    // Copied last because the section ranges are known only after every section has been written.
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

namespace {

// The header when `bytes` is large enough, carries the magic, this machine's byte-order mark and
// the expected section count, and every range lies inside `bytes`; otherwise none.
std::optional<image::Header> imageHeader(const QByteArray& bytes) {
    using namespace image;
    Header h;
    if (static_cast<size_t>(bytes.size()) < sizeof h)
        return std::nullopt;
    std::memcpy(&h, bytes.constData(), sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.byteOrder != kByteOrderMark ||
        h.sectionCount != kSectionCount)
        return std::nullopt;
    // Written so that nothing can overflow: the offset is checked first, and the length is
    // compared with what remains after it, not offset + bytes with the size.
    for (const Range& r : h.sections)
        if (r.offset > static_cast<uint64_t>(bytes.size()) ||
            r.bytes > static_cast<uint64_t>(bytes.size()) - r.offset)
            return std::nullopt;
    return h;
}

} // namespace

// Only the stamps of a well-formed image, so that they can be compared with the resources before
// the image is adopted.
std::optional<TRuStamps> TRuDict::imageStamps(const QByteArray& bytes) {
    const auto h = imageHeader(bytes);
    if (!h)
        return std::nullopt;
    TRuStamps stamps;
    std::copy(std::begin(h->stamps), std::end(h->stamps), stamps.begin());
    return stamps;
}

// Takes the tables from the image instead of deriving them, and returns false, leaving both the
// dictionary and `resources` untouched, when any check fails. On success the four resources are
// moved out of `resources` into the dictionary. On a big-endian machine it always returns false,
// so derive() has to be used there.
bool TRuDict::adopt(std::array<QByteArray, kRuResourceCount>& resources, const QByteArray& bytes) {
    using namespace image;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    return false; // the stems would have to be turned round first: derived instead
#endif
    const auto h = imageHeader(bytes);
    if (!h)
        return false;
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.constData());
    const QByteArray& wordBytes = resources[kRuWordsResource];
    // The word resource must be whole records, exactly as many as the image was built for.
    if (h->wordCount > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        wordBytes.size() % kRuRecordSize != 0 ||
        static_cast<uint64_t>(wordBytes.size() / kRuRecordSize) != h->wordCount)
        return false;
    const int wordCount = static_cast<int>(h->wordCount);

    std::array<std::array<std::pair<int, int>, kRuLetterCount>, kRuLetterCount> index{};
    const Range& ir = h->sections[kStemIndex];
    if (ir.bytes != sizeof(int32_t) * 2 * kRuLetterCount * kRuLetterCount)
        return false;
    for (size_t k = 0; k < kRuLetterCount * kRuLetterCount; ++k) {
        int32_t pair[2];
        std::memcpy(pair, base + ir.offset + k * sizeof pair, sizeof pair);
        // Each index entry must lie inside the records; the last test is written as count >
        // wordCount - first so that first + count cannot overflow.
        if (pair[0] < 0 || pair[1] < 0 || pair[0] > wordCount || pair[1] > wordCount - pair[0])
            return false;
        index[k / kRuLetterCount][k % kRuLetterCount] = {pair[0], pair[1]};
    }
    std::array<QStringList, kRuLetterCount> prefixes, endings;
    const Range& pr = h->sections[kPrefixLists];
    const Range& er = h->sections[kEndingLists];
    // The list sections are UTF-16, so an odd byte length is refused before any of them is read.
    if (pr.bytes % 2 != 0 || er.bytes % 2 != 0 ||
        !readLists(base + pr.offset, static_cast<size_t>(pr.bytes / 2), prefixes) ||
        !readLists(base + er.offset, static_cast<size_t>(er.bytes / 2), endings))
        return false;

    auto prefixTrie = sectionTable<int32_t>(bytes, h->sections[kPrefixTrie]);
    auto endingTrie = sectionTable<int32_t>(bytes, h->sections[kEndingTrie]);
    auto prefixEmpty = sectionTable<char>(bytes, h->sections[kPrefixGroupEmpty]);
    auto prefixStart = sectionTable<int32_t>(bytes, h->sections[kPrefixGroupStart]);
    auto prefixIds = sectionTable<int32_t>(bytes, h->sections[kPrefixGroupIds]);
    auto endingEmpty = sectionTable<char>(bytes, h->sections[kEndingGroupEmpty]);
    auto endingStart = sectionTable<int32_t>(bytes, h->sections[kEndingGroupStart]);
    auto endingIds = sectionTable<int32_t>(bytes, h->sections[kEndingGroupIds]);
    auto filter = sectionTable<uint64_t>(bytes, h->sections[kStemFilter]);
    auto stemTable = sectionTable<uint64_t>(bytes, h->sections[kStemSlots]);
    if (!prefixTrie || !endingTrie || !prefixEmpty || !prefixStart || !prefixIds || !endingEmpty ||
        !endingStart || !endingIds || !filter || !stemTable)
        return false;
    // The shapes the lookups rely on; values inside the tables are checked
    // where they are used.
    if (prefixTrie->size() % AffixTrie::kCells != 0 || endingTrie->size() % AffixTrie::kCells != 0 ||
        prefixStart->size() != prefixEmpty->size() + 1 ||
        endingStart->size() != endingEmpty->size() + 1 || !isPowerOfTwo(filter->size()) ||
        !isPowerOfTwo(stemTable->size()))
        return false;

    // Nothing has been changed up to here, so a refused image leaves the dictionary as it was.
    baseForms.text = std::move(resources[0]);
    prefixGroups.text = std::move(resources[1]);
    endingGroups.text = std::move(resources[2]);
    words.block = std::move(resources[kRuWordsResource]);
    words.count = wordCount;
    stemIndex = index;
    prefixLists = std::move(prefixes);
    endingLists = std::move(endings);
    prefixes_.adopt(std::move(*prefixTrie), static_cast<int>(h->prefixCount));
    endings_.adopt(std::move(*endingTrie), static_cast<int>(h->endingCount));
    prefixGroupRuns_.empty = std::move(*prefixEmpty);
    prefixGroupRuns_.start = std::move(*prefixStart);
    prefixGroupRuns_.ids = std::move(*prefixIds);
    endingGroupRuns_.empty = std::move(*endingEmpty);
    endingGroupRuns_.start = std::move(*endingStart);
    endingGroupRuns_.ids = std::move(*endingIds);
    stemFilter_ = std::move(*filter);
    stemSlots_ = std::move(*stemTable);
    image_ = bytes; // shared, not copied: it keeps the tables' bytes alive
    fromImage_ = true;
    return true;
}

} // namespace norvelk
