// ToUnicode CMaps: the character codes of a font mapped to the Unicode text they stand for.
//
// Only what a ToUnicode CMap needs is read: the "bfchar" and "bfrange" blocks with one- and
// two-byte source codes. Code-space ranges and other CMaps named by "usecmap" are not used; entries
// for codes of three or four bytes are left out. The tables are indexed directly by code, so a look-up is one
// load and a comparison.
#pragma once

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvelk::pdf {

class TPdfDocument;
class TPdfObject;

// A code's Unicode text without allocating: one unit held in place, or a view of a longer text
// that a CMap, a font's "Differences" or the glyph list hold (valid while they live).
struct PDF_CODE_TEXT {
    const char16_t* Data = nullptr; // the text when it is held elsewhere
    int32_t Size = 0;               // units; 0 for no text
    char16_t Unit = 0;              // the text when Data is nullptr and Size is 1

    std::u16string_view view() const {
        return Data ? std::u16string_view(Data, static_cast<size_t>(Size))
                    : std::u16string_view(&Unit, static_cast<size_t>(Size));
    }
    bool empty() const { return Size == 0; }
    static PDF_CODE_TEXT Of(char16_t unit) {
        PDF_CODE_TEXT t;
        t.Unit = unit;
        t.Size = 1;
        return t;
    }
    static PDF_CODE_TEXT Of(std::u16string_view text) {
        PDF_CODE_TEXT t;
        t.Data = text.data();
        t.Size = static_cast<int32_t>(text.size());
        return t;
    }
};

// The longest character code of the CMap format, in bytes.
constexpr int kMaxCMapCodeBytes = 4;
// Two-byte codes run from 0000 to FFFF; the table has a slot for each, FFFF included.
constexpr int32_t kTwoByteCodeSlots = 0x10000;
// A slot value at or above this refers to entry (value - kCMapStringBase) of `Strings`; below it,
// the value is the one UTF-16 unit the code maps to, 0 meaning that the code is not mapped.
constexpr uint32_t kCMapStringBase = 0x10000;
// The longest destination kept, in UTF-16 units. The CMap format lets a destination string hold up
// to 512 bytes; anything longer is cut there.
constexpr int32_t kMaxCMapDestinationUnits = 256;
// Codes entered into one CMap, counting every code of every range. A complete two-byte CMap enters
// 65,536 codes and a one-byte one 256; real ones enter each code once. Sixteen times the whole code
// space leaves room for CMaps that repeat themselves, while a CMap of 65,536 ranges over the whole
// space (four billion stores) ends in a failure at once.
constexpr int64_t kMaxCMapCodeEntries = int64_t(16) * (kTwoByteCodeSlots + 256);
// UTF-16 units of all destinations longer than one unit. Such destinations are ligatures and
// decompositions of two or three units; this allows every two-byte code a text of sixteen.
constexpr int64_t kMaxCMapStringUnits = int64_t(16) * kTwoByteCodeSlots;
// Bytes of all CMaps in one list (tables and texts). A page of a thesis uses a few fonts with a
// CMap each, a quarter of a megabyte at the very most; a resource dictionary shared by every page
// may carry every CMap of the document. The bound keeps a resource dictionary of thousands of
// fonts, each with a CMap that reaches the top of the code space, from filling memory.
constexpr int64_t kMaxCMapListBytes = int64_t(256) << 20;

class TPdfCMap {
  public:
    explicit TPdfCMap(TPdfDocument* doc = nullptr) : Doc(doc) {}
    virtual ~TPdfCMap() = default;
    TPdfCMap(const TPdfCMap&) = delete;
    TPdfCMap& operator=(const TPdfCMap&) = delete;

    // Bytes held by the tables and texts.
    int64_t memoryBytes() const;

    TPdfDocument* Doc = nullptr; // not owned
    int32_t Number = 0;          // the CMap stream's object number and generation
    int32_t Generation = 0;
    int32_t MaxCode = -1; // highest source code entered; -1 while none is
    std::unique_ptr<std::array<uint32_t, 256>> OneByte;
    // Grown to the highest two-byte code entered, never past kTwoByteCodeSlots.
    std::vector<uint32_t> TwoByte;
    // Destinations longer than one unit: `Strings[i]` is the offset and length in `StringUnits`.
    std::vector<std::pair<int32_t, int32_t>> Strings;
    std::u16string StringUnits;
};

class TPdfListCMap {
  public:
    explicit TPdfListCMap(TPdfDocument* doc = nullptr) : Doc(doc) {}

    int count() const { return static_cast<int>(Items.size()); }
    const TPdfCMap& at(int index) const { return *Items.at(static_cast<size_t>(index)); }
    void clear() {
        Items.clear();
        Bytes = 0;
    }

    TPdfDocument* Doc = nullptr;
    std::vector<std::unique_ptr<TPdfCMap>> Items;
    int64_t Bytes = 0; // memoryBytes of the CMaps held, against kMaxCMapListBytes
};

// Parses the decoded text of a ToUnicode CMap into `cmap` (which must be empty). Throws a
// LocationError for an entry that is not of the CMap's form (see cmap.cpp) and when a bound above
// is passed.
void ParseCMap(TPdfCMap& cmap, QByteArrayView text);

// Parses the stream into a new CMap appended to the list, unless the list already holds one for
// the stream's object number and generation. Returns the CMap's index. Throws a LocationError when
// the object is no stream, its data cannot be decoded, or the CMap is malformed.
int LoadCMap(TPdfListCMap& list, TPdfObject& stream);
// The index of the CMap parsed from that object, or -1.
int FindCMap(const TPdfListCMap& list, int32_t number, int32_t generation);

// The text of a code of `length` bytes (1 or 2). False when the code is not mapped.
bool CMapLookup(const TPdfCMap& cmap, uint32_t code, int32_t length, PDF_CODE_TEXT& text);

} // namespace norvelk::pdf
