#pragma once
// The built-in Russian morphological dictionary: a sorted table of word stems,
// each allowing one group of prefixes and one group of endings. It is built
// once per process from four compressed resources (RU_FORMS, RU_PREFS, RU_ENDS,
// RU_WORDS) and lives until the process ends. The structures that speed up its
// lookups are made from those resources when the program is built (RU_INDEX)
// and used where the program image holds them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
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

// One text resource as it was loaded: Windows-1251, CR LF lines. Its lines are
// decoded when asked for; the lookups never need them as strings.
class TRuParts {
  public:
    QByteArray text;
    QStringList lines() const;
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

// A read-only array of plain values: either built by the program or kept where
// the program's image holds it (then neither copied nor aligned, hence the
// copying reads).
template <typename T> class TRuTable {
  public:
    TRuTable() = default;
    explicit TRuTable(std::vector<T> own)
        : own_(std::move(own)), data_(reinterpret_cast<const unsigned char*>(own_.data())),
          size_(own_.size()) {}
    TRuTable(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    TRuTable(TRuTable&&) = default;
    TRuTable& operator=(TRuTable&&) = default;
    TRuTable(const TRuTable&) = delete;
    TRuTable& operator=(const TRuTable&) = delete;

    size_t size() const { return size_; }
    T operator[](size_t i) const {
        T v;
        std::memcpy(&v, data_ + i * sizeof(T), sizeof(T));
        return v;
    }
    const unsigned char* bytes() const { return data_; }

  private:
    std::vector<T> own_; // moving a vector keeps its buffer, so data_ stays valid
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

// Reads one resource by name into `out` (inflated); false when it is missing or damaged.
using ResourceLoader = std::function<bool(const QString& name, QByteArray& out)>;
// The bytes a resource is carried as (for the four dictionary resources a zlib
// stream, for RU_INDEX the look-up image itself); empty when it is missing.
using PackedResources = std::function<QByteArray(const QString& name)>;

// What a look-up image was made from, per dictionary resource: the length of
// its zlib stream, the stream's last four bytes (the Adler-32 of the content)
// and the inflated length; and where the stream was cut by a full flush so
// that its two pieces inflate at once (0: not cut).
struct TRuResourceStamp {
    uint64_t packedSize = 0;
    uint64_t size = 0;
    uint32_t packedTail = 0;
    uint32_t reserved = 0;
    uint64_t cutPacked = 0;
    uint64_t cutInflated = 0;
    bool operator==(const TRuResourceStamp&) const = default;
};
constexpr int kRuResourceCount = 4;
// In load order, which is also the order of the stamps.
inline constexpr const char* kRuResourceNames[kRuResourceCount] = {"RU_FORMS", "RU_PREFS", "RU_ENDS",
                                                                   "RU_WORDS"};
// RU_WORDS, the stem records, is the last of them.
constexpr int kRuWordsResource = kRuResourceCount - 1;
using TRuStamps = std::array<TRuResourceStamp, kRuResourceCount>;
// The stamp of one packed resource and its inflated length, not cut.
TRuResourceStamp ruResourceStamp(const QByteArray& packed, qsizetype inflatedSize);
// Whether `packed` is the stream that `stamp` was made from, as far as its
// length and its check value tell.
bool ruStampMatches(const TRuResourceStamp& stamp, const QByteArray& packed);

class TRuDict {
  public:
    // The program's own dictionary: the four resources are inflated and the
    // look-up structures that the build made from them (resource RU_INDEX)
    // are used where they lie; without a fitting image they are derived.
    TRuDict();
    // The same from other packed resources.
    explicit TRuDict(const PackedResources& packed);
    // Everything derived from the resources that `loader` gives (tests feed
    // their own data). Never throws: a resource that fails leaves the
    // dictionary incomplete and its message in loadErrors().
    explicit TRuDict(const ResourceLoader& loader);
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
    // Whether the look-up structures came from a look-up image rather than
    // being derived at load.
    bool fromLookupImage() const { return fromImage_; }

    // The look-up structures (everything but the resources' own bytes) as an
    // image that a dictionary of the same resources takes instead of deriving
    // them; `stamps` name those resources.
    QByteArray lookupImage(const TRuStamps& stamps) const;
    // The stamps written into an image, or none when it is no image.
    static std::optional<TRuStamps> imageStamps(const QByteArray& image);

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
        // Each node is kRuLetterCount next nodes (-1: none) and its id (-1: none).
        static constexpr size_t kCells = kRuLetterCount + 1;

        void build(const std::array<QStringList, kRuLetterCount>& lists, bool fromEnd);
        void adopt(TRuTable<int32_t> cells, int count) {
            cells_ = std::move(cells);
            count_ = count;
        }
        int find(std::u16string_view s, bool fromEnd) const;
        // Next node from `node` by letter index, or -1; the root is node 0.
        int step(int node, int letter) const {
            const size_t cell = static_cast<size_t>(node) * kCells + static_cast<size_t>(letter);
            return node < 0 || cell >= cells_.size() ? -1 : cells_[cell];
        }
        int id(int node) const {
            const size_t cell = static_cast<size_t>(node) * kCells + kRuLetterCount;
            return node < 0 || cell >= cells_.size() ? -1 : cells_[cell];
        }
        int count() const { return count_; }
        const TRuTable<int32_t>& cells() const { return cells_; }

      private:
        TRuTable<int32_t> cells_;
        int count_ = 0;
    };
    const AffixTrie& prefixTrie() const { return prefixes_; }
    const AffixTrie& endingTrie() const { return endings_; }

  private:
    void derive(const ResourceLoader& loader);
    // Takes the loaded resources and the look-up structures of `image`; false,
    // with nothing taken, when the image does not fit them.
    bool adopt(std::array<QByteArray, kRuResourceCount>& resources, const QByteArray& image);
    void buildStemIndex();
    void buildAffixLists(const QStringList& groups, bool byLastLetter,
                         std::array<QStringList, kRuLetterCount>& lists);
    void buildAccelerators(const QStringList& prefixLines, const QStringList& endingLines);

    QStringList loadErrors_;
    bool fromImage_ = false;
    QByteArray image_; // the image the tables below lie in, when they came from one
    AffixTrie prefixes_;
    AffixTrie endings_;
    // Per group: whether the empty item is admitted, and the admitted ids as
    // one sorted run per group (group g's run lies between start[g] and
    // start[g + 1]). Runs, not bit rows: the endings number in the tens of
    // thousands, a group admits a few dozen of them.
    struct GroupRuns {
        TRuTable<char> empty;
        TRuTable<int32_t> start;
        TRuTable<int32_t> ids;
        bool allows(int group, int id) const;
    };
    GroupRuns prefixGroupRuns_;
    GroupRuns endingGroupRuns_;
    // Stems: a bit filter that settles most absent stems at once, then an
    // open-addressed table of (24-bit hash tag, run length, first record + 1).
    TRuTable<uint64_t> stemFilter_;
    TRuTable<uint64_t> stemSlots_;
};

// The process-wide dictionary, built on first use (thread-safe, once) and never
// torn down: it lives until the process ends, and freeing it would only delay
// the exit. Front ends call it before their first check and show every text of
// ruDictLoadErrors() as an error message.
const TRuDict& ruDict();
QStringList ruDictLoadErrors();

} // namespace norvelk
