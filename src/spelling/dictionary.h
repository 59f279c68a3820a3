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
#include <unordered_set>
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
inline int ruLetterIndex(QChar c)
{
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
    // The lookup sets view into the lists' own strings.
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

    // Whether `s` is one of the prefixes (endings) filed under its first (last)
    // letter; the lookups test each possible length here instead of walking
    // the lists, which gives the same candidates.
    bool hasPrefix(std::u16string_view s) const;
    bool hasEnding(std::u16string_view s) const;
    int longestPrefix(int letter) const { return maxPrefixLength_[static_cast<size_t>(letter)]; }
    int longestEnding(int letter) const { return maxEndingLength_[static_cast<size_t>(letter)]; }

private:
    void buildStemIndex();
    void buildAffixLists(const QStringList& groups, bool byLastLetter,
                         std::array<QStringList, kRuLetterCount>& lists);
    void buildLookupSets();

    QStringList loadErrors_;
    std::unordered_set<std::u16string_view> prefixSet_;
    std::unordered_set<std::u16string_view> endingSet_;
    std::array<int, kRuLetterCount> maxPrefixLength_{};
    std::array<int, kRuLetterCount> maxEndingLength_{};
};

// The process-wide dictionary, built on first use (thread-safe, once). Front
// ends call it before their first check and show every text of
// ruDictLoadErrors() as an error message.
const TRuDict& ruDict();
QStringList ruDictLoadErrors();

} // namespace norvelk
