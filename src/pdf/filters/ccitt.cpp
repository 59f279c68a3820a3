// CCITTFaxDecode: fax coding as scanners and PDF writers use it. K < 0 is
// pure two-dimensional coding (Group 4), K = 0 one-dimensional rows (Group 3),
// K > 0 a mix in which a tag bit before every row tells which of the two
// follows.
//
// How it is laid out. A row is held as its changing elements: the ascending
// positions where the colour flips, the first flip being from white to black.
// One-dimensional rows add a flip after every run; two-dimensional rows find
// each flip from the flips of the row above (the reference row). Pixels are
// written from the flips only when the row is finished. A flip that lands on
// the previous flip cancels it (a run of length zero), so a row never holds
// more than `columns` flips however the stream repeats empty runs, and the
// two arrays are sized once.
//
// Codes are looked up, not matched bit by bit: the next 12 (white) or 13
// (black) bits index a root table of their first 8 bits, whose entry either
// is the code or points at a small second-level table for the few long codes.
// The tables are built and checked at compile time from the bit strings of
// ccitt_codes.h.
//
// What real files hold besides the textbook stream, and what is done with it:
// fill bits of any length before an end-of-line code (skipped), end-of-line
// codes where the parameters say there are none (skipped), an EOFB or RTC at
// the end (decoding stops there), zero bytes after the last row (the end of
// the data), a last row that the end of the data cuts short (its missing
// pixels come out white, as common readers show it, once a whole row was
// decoded before it).
#include "pdf/filters/ccitt_codes.h"
#include "pdf/filters/filter_output.h"
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace norvelk::pdf {

namespace {

using namespace ccitt;

// The widest row accepted. A legal-size page turned sideways (14 inches)
// scanned at 1200 dpi is 16,800 pixels wide; the widest fax image among the
// test files (a book page written by Distiller) is 9,258. About four times
// the first, and the two flip arrays stay at 256 KiB each.
constexpr int kMaxFaxColumns = 1 << 16;

// --- code tables --------------------------------------------------------

enum class Kind : uint8_t {
    Invalid,     // no code starts with these bits
    Terminating, // a run of `value` pixels that ends the run
    MakeUp,      // a run of `value` pixels that a further code continues
    Link,        // not a code: `value` is the second-level table to look in
    Mode,        // a two-dimensional mode; `value` is its index in kModeCodes
};

// One table slot: 4 bytes, so that a root table of 256 slots is 1 KiB.
struct Slot {
    int16_t value = 0;
    uint8_t length = 0; // bits of the whole code
    Kind kind = Kind::Invalid;
};
static_assert(sizeof(Slot) == 4);

struct CodeSpec {
    const char* bits = nullptr;
    int16_t value = 0;
    Kind kind = Kind::Invalid;
};

constexpr int bitLength(const char* bits) {
    int n = 0;
    while (bits[n])
        ++n;
    return n;
}

constexpr uint32_t bitValue(const char* bits) {
    uint32_t v = 0;
    for (int i = 0; bits[i]; ++i)
        v = (v << 1) | uint32_t(bits[i] == '1');
    return v;
}

// The codes of one colour: 64 terminating, 27 make-up and 13 extended make-up.
constexpr int kRunCodeCount = 64 + 27 + 13;

constexpr std::array<CodeSpec, kRunCodeCount> runSpecs(const char* const (&terminating)[64],
                                                       const char* const (&makeUp)[27]) {
    std::array<CodeSpec, kRunCodeCount> specs{};
    int n = 0;
    for (int i = 0; i < 64; ++i)
        specs[n++] = {terminating[i], int16_t(i), Kind::Terminating};
    for (int i = 0; i < 27; ++i)
        specs[n++] = {makeUp[i], int16_t(kMakeUpStep * (i + 1)), Kind::MakeUp};
    for (int i = 0; i < 13; ++i)
        specs[n++] = {kExtendedMakeUp[i], int16_t(kMakeUpStep * (28 + i)), Kind::MakeUp};
    return specs;
}

constexpr auto kWhiteSpecs = runSpecs(kWhiteTerminating, kWhiteMakeUp);
constexpr auto kBlackSpecs = runSpecs(kBlackTerminating, kBlackMakeUp);

constexpr int kModeCount = int(std::size(kModeCodes));
constexpr std::array<CodeSpec, kModeCount> modeSpecs() {
    std::array<CodeSpec, kModeCount> specs{};
    for (int i = 0; i < kModeCount; ++i)
        specs[i] = {kModeCodes[i].bits, int16_t(i), Kind::Mode};
    return specs;
}
constexpr auto kModeSpecs = modeSpecs();

template <size_t N> constexpr int longestCode(const std::array<CodeSpec, N>& specs) {
    int longest = 0;
    for (const CodeSpec& s : specs)
        longest = std::max(longest, bitLength(s.bits));
    return longest;
}

// How many distinct root prefixes the codes longer than the root have: one
// second-level table each.
template <size_t N> constexpr int secondLevelCount(const std::array<CodeSpec, N>& specs, int rootBits) {
    std::array<bool, 1 << 8> seen{};
    int count = 0;
    for (const CodeSpec& s : specs) {
        const int len = bitLength(s.bits);
        if (len <= rootBits)
            continue;
        const uint32_t prefix = bitValue(s.bits) >> (len - rootBits);
        if (!seen[prefix]) {
            seen[prefix] = true;
            ++count;
        }
    }
    return count;
}

// A two-level table: the next MaxBits bits of the stream, first bit highest,
// give the code that starts there. RootBits index the root; a root slot of
// kind Link holds the second-level table that the remaining bits index.
template <int RootBits, int MaxBits, int Subtables> struct CodeTable {
    static constexpr int kSubBits = MaxBits - RootBits;
    std::array<Slot, size_t(1) << RootBits> root{};
    std::array<Slot, size_t(Subtables) << kSubBits> second{};

    constexpr Slot lookup(uint32_t next) const {
        Slot s = root[next >> kSubBits];
        if (s.kind == Kind::Link)
            s = second[(size_t(s.value) << kSubBits) | (next & ((1u << kSubBits) - 1))];
        return s;
    }
};

// Fills every slot whose index begins with a code with that code. Two codes
// where one is the prefix of the other would claim the same slot: that stops
// the compilation, so a mistyped code string cannot go unnoticed.
template <int RootBits, int MaxBits, int Subtables, size_t N>
constexpr CodeTable<RootBits, MaxBits, Subtables> buildTable(const std::array<CodeSpec, N>& specs) {
    static_assert(RootBits <= 8 && MaxBits - RootBits <= 8);
    CodeTable<RootBits, MaxBits, Subtables> t{};
    constexpr int subBits = MaxBits - RootBits;
    int used = 0;
    for (const CodeSpec& s : specs) {
        const int len = bitLength(s.bits);
        const uint32_t code = bitValue(s.bits);
        const Slot slot{s.value, uint8_t(len), s.kind};
        if (len > MaxBits)
            throw "a code is longer than the table";
        if (len <= RootBits) {
            const uint32_t first = code << (RootBits - len);
            for (uint32_t i = 0; i < (1u << (RootBits - len)); ++i) {
                if (t.root[first + i].kind != Kind::Invalid)
                    throw "two codes overlap";
                t.root[first + i] = slot;
            }
            continue;
        }
        Slot& link = t.root[code >> (len - RootBits)];
        if (link.kind == Kind::Invalid)
            link = {int16_t(used++), 0, Kind::Link};
        else if (link.kind != Kind::Link)
            throw "two codes overlap";
        const uint32_t suffix = code & ((1u << (len - RootBits)) - 1);
        const size_t first = (size_t(link.value) << subBits) | (suffix << (MaxBits - len));
        for (size_t i = 0; i < (size_t(1) << (MaxBits - len)); ++i) {
            if (t.second[first + i].kind != Kind::Invalid)
                throw "two codes overlap";
            t.second[first + i] = slot;
        }
    }
    return t;
}

// Root tables of 8 bits hold every white code up to the 8-bit terminating
// codes and every black code up to 8 bits, i.e. all the short runs that make
// up most of a page; the make-up codes and long black codes take a second look.
constexpr int kRunRootBits = 8;
constexpr int kWhiteMaxBits = longestCode(kWhiteSpecs);
constexpr int kBlackMaxBits = longestCode(kBlackSpecs);
constexpr int kModeMaxBits = longestCode(kModeSpecs);
static_assert(kWhiteMaxBits == 12 && kBlackMaxBits == 13 && kModeMaxBits == 7);

constexpr auto kWhiteTable =
    buildTable<kRunRootBits, kWhiteMaxBits, secondLevelCount(kWhiteSpecs, kRunRootBits)>(kWhiteSpecs);
constexpr auto kBlackTable =
    buildTable<kRunRootBits, kBlackMaxBits, secondLevelCount(kBlackSpecs, kRunRootBits)>(kBlackSpecs);
// All mode codes fit 7 bits: one level of 128 slots.
constexpr auto kModeTable = buildTable<kModeMaxBits, kModeMaxBits, 0>(kModeSpecs);

// The extension code is followed by three bits that name the new mode.
constexpr int kExtensionBits = 3;
constexpr uint32_t kEndOfLineValue = bitValue(kEndOfLine);
static_assert(bitLength(kEndOfLine) == kEndOfLineZeros + 1 && kEndOfLineValue == 1);

// --- bits ------------------------------------------------------------------

// Reads the stream first bit highest. Looking past the end gives zero bits;
// whether a code really fitted is asked separately (remaining()).
class BitReader {
  public:
    BitReader(const uint8_t* data, qsizetype length) : data_(data), size_(size_t(length)) {}

    // The next n bits (n <= 25).
    uint32_t peek(int n) const {
        const size_t byte = size_t(pos_ >> 3);
        uint32_t w;
        if (byte + 4 <= size_) {
            w = uint32_t(data_[byte]) << 24 | uint32_t(data_[byte + 1]) << 16 |
                uint32_t(data_[byte + 2]) << 8 | data_[byte + 3];
        } else {
            w = 0;
            for (size_t i = 0; i < 4; ++i)
                w = (w << 8) | (byte + i < size_ ? data_[byte + i] : 0u);
        }
        return (w << (pos_ & 7)) >> (32 - n);
    }
    void skip(uint64_t n) { pos_ = std::min(pos_ + n, total()); }
    uint64_t remaining() const { return total() - pos_; }
    void alignToByte() { pos_ = std::min((pos_ + 7) & ~uint64_t(7), total()); }

    // Zero bits from here up to the next one bit or the end of the data.
    uint64_t zeroRun() const {
        uint64_t p = pos_;
        while (p < total()) {
            const uint8_t b = uint8_t(data_[p >> 3] << (p & 7));
            if (b)
                return p - pos_ + uint64_t(std::countl_zero(b));
            p = (p | 7) + 1;
        }
        return total() - pos_;
    }

  private:
    uint64_t total() const { return uint64_t(size_) * 8; }

    const uint8_t* data_;
    size_t size_;
    uint64_t pos_ = 0;
};

// --- rows ------------------------------------------------------------------

enum class RowResult {
    Done,
    Damaged,   // a bit pattern that is no code, or runs past the row's end
    Truncated, // the data ended inside the row
};

class FaxDecoder {
  public:
    FaxDecoder(const uint8_t* in, qsizetype length, const PDF_DECODE_PARAMS& p, QByteArray& out)
        : bits_(in, length), params_(p), columns_(p.FaxColumns), rowBytes_((p.FaxColumns + 7) / 8),
          sink_(out) {
        // Each row holds at most `columns` flips; the reference row gets three
        // flips at `columns` after its own so that b1 and b2 always exist.
        ref_.reserve(size_t(columns_) + 3);
        cur_.reserve(size_t(columns_) + 3);
        ref_.assign(3, columns_);
    }

    int run();

  private:
    enum class RowStart { OneDimensional, TwoDimensional, EndOfData, EndOfBlock };

    RowStart startRow();
    RowResult decodeRow1D();
    RowResult decodeRow2D();
    template <typename Table> RowResult readRunIn(const Table& table, int& run);
    RowResult readRun(int colour, int& run) {
        return colour ? readRunIn(kBlackTable, run) : readRunIn(kWhiteTable, run);
    }
    bool seekEndOfLine();
    void addFlip(int pos);
    bool emitRow();

    BitReader bits_;
    const PDF_DECODE_PARAMS& params_;
    const int columns_;
    const qsizetype rowBytes_;
    filters_detail::FilterOutput sink_;
    std::vector<int> ref_; // the row above, with its three end marks
    std::vector<int> cur_; // the row being decoded
    int rowsOut_ = 0;
    // How far the row being decoded got, for a row the end of the data cuts.
    int reached_ = 0;
};

void FaxDecoder::addFlip(int pos) {
    if (pos >= columns_)
        return; // the row's end is no flip
    if (!cur_.empty() && cur_.back() == pos)
        cur_.pop_back();
    else
        cur_.push_back(pos);
}

template <typename Table> RowResult FaxDecoder::readRunIn(const Table& table, int& run) {
    constexpr int maxBits = Table::kSubBits + kRunRootBits;
    run = 0;
    for (;;) {
        const Slot s = table.lookup(bits_.peek(maxBits));
        if (s.kind == Kind::Invalid)
            return bits_.remaining() < uint64_t(maxBits) ? RowResult::Truncated : RowResult::Damaged;
        if (s.length > bits_.remaining())
            return RowResult::Truncated;
        bits_.skip(s.length);
        run += s.value;
        // Make-up codes can repeat; a run longer than the row is damage and
        // also keeps the sum far from overflowing.
        if (run > columns_)
            return RowResult::Damaged;
        if (s.kind == Kind::Terminating)
            return RowResult::Done;
    }
}

RowResult FaxDecoder::decodeRow1D() {
    int pos = 0;
    int colour = 0;
    while (pos < columns_) {
        int run = 0;
        const RowResult r = readRun(colour, run);
        if (r != RowResult::Done)
            return r;
        if (run > columns_ - pos)
            return RowResult::Damaged;
        pos += run;
        reached_ = pos;
        addFlip(pos);
        colour ^= 1;
    }
    return RowResult::Done;
}

RowResult FaxDecoder::decodeRow2D() {
    // a0 starts on an imaginary white pixel left of the row.
    int a0 = -1;
    int colour = 0;  // 0 white, 1 black: the colour at a0
    size_t base = 0; // first reference flip right of a0
    while (a0 < columns_) {
        const Slot m = kModeTable.lookup(bits_.peek(kModeMaxBits));
        if (m.kind == Kind::Invalid) {
            // Seven zeros begin an end-of-line code, which has no place inside a row.
            return bits_.remaining() < uint64_t(kEndOfLineZeros + 1) ? RowResult::Truncated
                                                                     : RowResult::Damaged;
        }
        if (m.length > bits_.remaining())
            return RowResult::Truncated;
        const ModeCode& mode = kModeCodes[m.value];
        if (mode.mode == Mode::Extension) {
            // Uncompressed mode: no writer of PDF images is known to use it.
            return bits_.remaining() < uint64_t(m.length + kExtensionBits) ? RowResult::Truncated
                                                                           : RowResult::Damaged;
        }
        bits_.skip(m.length);

        // b1: the first reference flip right of a0 to the colour opposite
        // a0's; flips at even indices turn black. b2: the flip after b1. a0
        // never moves left, so neither does `base`; the end marks stop it.
        while (ref_[base] <= a0)
            ++base;
        const size_t b1i = base + ((base & 1) != size_t(colour) ? 1 : 0);
        const int b1 = ref_[b1i];
        const int b2 = ref_[b1i + 1];
        const int start = std::max(a0, 0);

        switch (mode.mode) {
        case Mode::Pass:
            a0 = b2;
            break;
        case Mode::Horizontal: {
            int run1 = 0, run2 = 0;
            RowResult r = readRun(colour, run1);
            if (r == RowResult::Done)
                r = readRun(colour ^ 1, run2);
            if (r != RowResult::Done)
                return r;
            if (run1 + run2 > columns_ - start)
                return RowResult::Damaged;
            addFlip(start + run1);
            addFlip(start + run1 + run2);
            a0 = start + run1 + run2;
            break;
        }
        case Mode::Vertical: {
            const int a1 = b1 + mode.offset;
            // a1 left of a0 (or of the row) cannot be coded by a sound writer.
            if (a1 < start || a1 > columns_)
                return RowResult::Damaged;
            addFlip(a1);
            a0 = a1;
            colour ^= 1;
            break;
        }
        case Mode::Extension:
            break; // handled above
        }
        reached_ = std::max(a0, 0);
    }
    return RowResult::Done;
}

// Before a row: fill bits, end-of-line codes, the end of the block, the end
// of the data, the tag bit of mixed coding. A run of eleven or more zeros and
// a one is always an end-of-line code here: no code that may open a row
// begins with more than seven zeros.
FaxDecoder::RowStart FaxDecoder::startRow() {
    const bool align = params_.EncodedByteAlign;
    // Without end-of-line codes an aligned row starts on the next byte. With
    // them the fill sits before the code; aligning first would cut into it.
    if (align && !params_.EndOfLine) {
        // Writers put the EOFB (or RTC) of such a stream either on the next
        // byte or straight after the last row. Straight after it, the two
        // codes are looked for bit for bit: fill and the zeros that may open
        // a row can reach eleven, but a row's codes never hold eleven zeros
        // after a one, so the pair cannot be faked.
        const bool tagged = params_.K > 0;
        const uint32_t pair = tagged ? (kEndOfLineValue << 13 | 1u << 12 | kEndOfLineValue)
                                     : (kEndOfLineValue << 12 | kEndOfLineValue);
        if (bits_.remaining() >= uint64_t(tagged ? 25 : 24) && bits_.peek(tagged ? 25 : 24) == pair)
            return RowStart::EndOfBlock;
        bits_.alignToByte();
    }
    int endOfLines = 0;
    int tag = -1;
    for (;;) {
        const uint64_t zeros = bits_.zeroRun();
        if (zeros >= bits_.remaining())
            return RowStart::EndOfData; // nothing but fill is left
        if (zeros < uint64_t(kEndOfLineZeros))
            break;
        bits_.skip(zeros + 1);
        // EOFB is two end-of-line codes, RTC six (each with a tag bit in
        // mixed coding); a second one is enough to tell, and nothing after
        // it is read.
        if (++endOfLines == 2)
            return RowStart::EndOfBlock;
        if (params_.K > 0) {
            if (bits_.remaining() == 0)
                return RowStart::EndOfData;
            tag = int(bits_.peek(1));
            bits_.skip(1);
        }
    }
    if (endOfLines == 0 && align && params_.EndOfLine) {
        // An end-of-line code is missing; the row still starts on a byte.
        bits_.alignToByte();
        if (bits_.zeroRun() >= bits_.remaining())
            return RowStart::EndOfData;
    }
    if (params_.K < 0)
        return RowStart::TwoDimensional;
    if (params_.K == 0)
        return RowStart::OneDimensional;
    if (tag < 0) {
        tag = int(bits_.peek(1));
        bits_.skip(1);
    }
    return tag ? RowStart::OneDimensional : RowStart::TwoDimensional;
}

// Moves to the next end-of-line code, leaving it for startRow; false when the
// data ends first.
bool FaxDecoder::seekEndOfLine() {
    for (;;) {
        const uint64_t zeros = bits_.zeroRun();
        if (zeros >= bits_.remaining()) {
            bits_.skip(zeros);
            return false;
        }
        if (zeros >= uint64_t(kEndOfLineZeros))
            return true;
        bits_.skip(zeros + 1);
    }
}

bool FaxDecoder::emitRow() {
    uint8_t* row = sink_.reserve(rowBytes_);
    if (!row)
        return false;
    // Default polarity: 0 is black, so a white row is all ones.
    const bool blackIs1 = params_.BlackIs1;
    std::memset(row, blackIs1 ? 0x00 : 0xFF, size_t(rowBytes_));
    for (size_t i = 0; i < cur_.size(); i += 2) {
        const int from = cur_[i];
        const int to = i + 1 < cur_.size() ? cur_[i + 1] : columns_;
        // Black pixels [from, to): flip their bits from white.
        int x = from;
        while (x < to && (x & 7)) {
            row[x >> 3] ^= uint8_t(0x80u >> (x & 7));
            ++x;
        }
        const int wholeEnd = to & ~7;
        if (x < wholeEnd) {
            std::memset(row + (x >> 3), blackIs1 ? 0xFF : 0x00, size_t((wholeEnd - x) >> 3));
            x = wholeEnd;
        }
        for (; x < to; ++x)
            row[x >> 3] ^= uint8_t(0x80u >> (x & 7));
    }
    sink_.commit(rowBytes_);
    ++rowsOut_;
    return true;
}

int FaxDecoder::run() {
    const bool eolResync = params_.EndOfLine && params_.K >= 0;
    int damagedRows = 0;
    bool previousDamaged = false;
    while (params_.Rows == 0 || rowsOut_ < params_.Rows) {
        const RowStart start = startRow();
        if (start == RowStart::EndOfData || start == RowStart::EndOfBlock)
            break;
        cur_.clear();
        reached_ = 0;
        const RowResult r = start == RowStart::OneDimensional ? decodeRow1D() : decodeRow2D();
        if (r == RowResult::Truncated) {
            // The data ends inside this row. After at least one whole row it
            // is kept, its missing pixels white; a stream that never
            // completes a row is not an image.
            if (rowsOut_ == 0)
                throw NORVELK_LOCATION_ERROR();
            if (reached_ > 0 || !cur_.empty()) {
                if (cur_.size() & 1)
                    addFlip(reached_);
                if (!emitRow())
                    return kFilterTooLarge;
            }
            break;
        }
        if (r == RowResult::Damaged) {
            // With end-of-line codes the next row can be found again: the
            // damaged row becomes a copy of the row above, or white if that
            // one was damaged too, as often as the parameters allow.
            if (!eolResync || damagedRows >= params_.DamagedRowsBeforeError)
                throw NORVELK_LOCATION_ERROR();
            ++damagedRows;
            cur_.clear();
            if (!previousDamaged && rowsOut_ > 0)
                cur_.assign(ref_.begin(), ref_.end() - 3);
            seekEndOfLine();
            previousDamaged = true;
        } else {
            previousDamaged = false;
        }
        if (!emitRow())
            return kFilterTooLarge;
        // This row is the next one's reference: its flips, then the end marks.
        std::swap(ref_, cur_);
        ref_.insert(ref_.end(), 3, columns_);
    }
    return 0;
}

} // namespace

int decodeCcittFax(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    if (params.FaxColumns < 1 || params.FaxColumns > kMaxFaxColumns || params.Rows < 0 || length < 0 ||
        (length > 0 && !in))
        throw NORVELK_LOCATION_ERROR();
    // An image whose declared rows cannot fit the output bound is refused before a row of it is
    // decoded, rather than after a quarter of a gigabyte of white rows made from a few bytes.
    if (uint64_t(params.Rows) * uint64_t((params.FaxColumns + 7) / 8) > uint64_t(kMaxDecodedStreamBytes))
        return kFilterTooLarge;
    // The decoder's working memory is its two flip arrays and the output;
    // when they cannot be had the stream is unreadable, like any codec's.
    try {
        FaxDecoder decoder(in, length, params, out);
        return decoder.run();
    } catch (const std::bad_alloc&) {
        return kFilterNoMemory;
    }
}

} // namespace norvelk::pdf
