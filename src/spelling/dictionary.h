#pragma once
// The built-in Russian morphological dictionary: a sorted table of word stems,
// each allowing one group of prefixes and one group of endings. It is built
// once per process from four compressed resources (RU_FORMS, RU_PREFS, RU_ENDS,
// RU_WORDS) and lives until the process ends.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace norvelk {

// The 32 letters а..я (U+0430..U+044F) index every per-letter table.
constexpr int kRuLetterCount = 32;
constexpr char16_t kRuFirstLetter = u'а';
constexpr char16_t kRuLastLetter = u'я';

// RU_WORDS record layout: int32 base form, int32 prefix group, int32 ending
// group, int16 class, int16 subclass, then the stem as 40 UTF-16LE units
// ending in a zero character (so at most 39 letters).
constexpr int kRuRecordSize = 96;
constexpr int kRuStemOffset = 16;
constexpr int kRuStemUnits = (kRuRecordSize - kRuStemOffset) / 2;

// Position of a letter а..я in the per-letter tables, or -1 for any other character.
inline int ruLetterIndex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= kRuFirstLetter && u <= kRuLastLetter) ? u - kRuFirstLetter : -1;
}

// One text resource, a line per entry.
class TRuParts {
  public:
    QStringList lines;
};

// The stem records as one contiguous block, never split into objects.
class TRuWords {
  public:
    QByteArray block;
    int count = 0;

    int32_t baseForm(int i) const { return field32(i, 0); }
    int32_t prefixGroup(int i) const { return field32(i, 4); }
    int32_t endingGroup(int i) const { return field32(i, 8); }
    int16_t wordClass(int i) const { return field16(i, 12); }
    int16_t subclass(int i) const { return field16(i, 14); }
    // The stem's characters up to (not including) its zero terminator.
    std::u16string_view stem(int i) const;
    // <0, 0, >0 as the stem of record i sorts before, equal to or after `s`,
    // by UTF-16 code units, without measuring the stem first.
    int compareStem(int i, std::u16string_view s) const;

  private:
    int32_t field32(int i, int offset) const;
    int16_t field16(int i, int offset) const;
};

// Reads one resource by name into `out` (inflated); false when it is missing or damaged.
using ResourceLoader = std::function<bool(const QString& name, QByteArray& out)>;

class TRuDict {
  public:
    // Loads through `loadResource` unless another loader is given (tests feed
    // their own data). Never throws: a resource that fails leaves the
    // dictionary incomplete and its message in loadErrors().
    explicit TRuDict(const ResourceLoader& loader = {});
    // Built once and shared by reference.
    TRuDict(const TRuDict&) = delete;
    TRuDict& operator=(const TRuDict&) = delete;

    // Distinct prefixes by first letter and distinct endings by last letter,
    // longest first.
    std::array<QStringList, kRuLetterCount> prefixLists;
    std::array<QStringList, kRuLetterCount> endingLists;
    // (first record, record count) per first and second letter of the stem.
    std::array<std::array<std::pair<int, int>, kRuLetterCount>, kRuLetterCount> stemIndex{};

    TRuParts baseForms;
    TRuParts prefixGroups;
    TRuParts endingGroups;
    TRuWords words;

    // The error-box texts of the resources that failed, in load order.
    const QStringList& loadErrors() const { return loadErrors_; }

    // Lookup accelerators. They are derived at load from the lists, the group
    // lines and the records, and answer exactly what those answer; they only
    // spare the lookups from walking lists and scanning lines and records.

    // The id of a prefix (ending) of the prefix (ending) lists, or -1.
    int prefixId(std::u16string_view s) const { return prefixes_.find(s, false); }
    int endingId(std::u16string_view s) const { return endings_.find(s, true); }
    bool hasPrefix(std::u16string_view s) const { return prefixId(s) >= 0; }
    // Whether group `group` admits the affix with that id (-1: the empty one),
    // as groupAllows reads the group's line.
    bool prefixGroupAllows(int group, int id) const;
    bool endingGroupAllows(int group, int id) const;
    // The first record whose stem is `s`, or -1; `run` receives how many
    // records in a row share the stem (or kLongRun when there are more).
    static constexpr int kLongRun = 255;
    int firstRecord(std::u16string_view s, int* run = nullptr) const;

    // A trie over the letters а..я; ending tries run from the word's end.
    class AffixTrie {
      public:
        void build(const std::array<QStringList, kRuLetterCount>& lists, bool fromEnd);
        int find(std::u16string_view s, bool fromEnd) const;
        // Next node from `node` by letter index, or -1; the root is node 0.
        int step(int node, int letter) const {
            return node < 0 || nodes_.empty()
                       ? -1
                       : nodes_[static_cast<size_t>(node)].next[static_cast<size_t>(letter)];
        }
        int id(int node) const { return nodes_[static_cast<size_t>(node)].id; }
        int count() const { return count_; }

      private:
        struct Node {
            std::array<int32_t, kRuLetterCount> next;
            int32_t id;
        };
        std::vector<Node> nodes_;
        int count_ = 0;
    };
    const AffixTrie& prefixTrie() const { return prefixes_; }
    const AffixTrie& endingTrie() const { return endings_; }

  private:
    void buildStemIndex();
    void buildAffixLists(const QStringList& groups, bool byLastLetter,
                         std::array<QStringList, kRuLetterCount>& lists);
    void buildAccelerators();

    QStringList loadErrors_;
    AffixTrie prefixes_;
    AffixTrie endings_;
    // Per group: whether the empty item is admitted, and the admitted ids
    // (ending groups as bit rows, prefix groups as sorted id runs).
    std::vector<char> prefixGroupEmpty_;
    std::vector<int32_t> prefixGroupStart_;
    std::vector<int32_t> prefixGroupIds_;
    std::vector<char> endingGroupEmpty_;
    std::vector<uint64_t> endingGroupBits_;
    size_t endingRowWords_ = 0;
    // Stems: a bit filter that settles most absent stems at once, then an
    // open-addressed table of (24-bit hash tag, run length, first record + 1).
    std::vector<uint64_t> stemFilter_;
    uint64_t stemFilterMask_ = 0;
    std::vector<uint64_t> stemSlots_;
    uint64_t stemSlotMask_ = 0;
};

// The process-wide dictionary, built on first use (thread-safe, once). Front
// ends call it before their first check and show every text of
// ruDictLoadErrors() as an error message.
const TRuDict& ruDict();
QStringList ruDictLoadErrors();

} // namespace norvelk
