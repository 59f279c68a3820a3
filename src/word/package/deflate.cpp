#include "word/package/deflate.h"

#include "word/package/crc32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace norvelk::word {

// ---------------------------------------------------------------------------------------------
// Memory streams

TResult TMyInStream::read(void* data, std::uint32_t size, std::uint32_t* processed) {
    std::size_t n = 0;
    if (data_ && position_ < length_) {
        n = std::min<std::size_t>(size, length_ - position_);
        std::memcpy(data, data_ + position_, n);
        position_ += n;
    }
    if (processed)
        *processed = static_cast<std::uint32_t>(n);
    return kResultOk;
}

TMyOutStream::TMyOutStream(QByteArray& stream) : stream_(stream), crc_(kCrc32Init) {
    stream_.clear();
}

TResult TMyOutStream::write(const void* data, std::uint32_t size, std::uint32_t* processed) {
    const qsizetype before = stream_.size();
    stream_.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    crc_ = crc32Update(crc_, data, size);
    if (processed)
        *processed = static_cast<std::uint32_t>(stream_.size() - before);
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Decoder

namespace {

// Look-up widths. Codes up to these lengths resolve in one table read; longer ones (up to 15
// bits) go through a second-level table of at most 15 - width bits.
constexpr unsigned kLitBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kPreBits = 7; // the code-length code never exceeds 7 bits (RFC 1951, 3.2.7)
constexpr unsigned kMaxCodeLen = 15;

constexpr unsigned kNumLitLen = 288;
constexpr unsigned kNumDist = 32;
constexpr unsigned kNumPre = 19;
constexpr unsigned kNumLitLenDefined = 286; // 286 and 287 take part in the code but never occur
constexpr unsigned kNumDistValid = 30;      // 30 and 31 likewise (valid in Deflate64)

// Second-level tables: one per main-table slot that long codes share, each at most
// 2^(15 - width) entries, and there cannot be more such slots than symbols.
constexpr std::size_t kLitTableSize = (1u << kLitBits) + kNumLitLen * (1u << (kMaxCodeLen - kLitBits));
constexpr std::size_t kDistTableSize = (1u << kDistBits) + kNumDist * (1u << (kMaxCodeLen - kDistBits));
constexpr std::size_t kPreTableSize = 1u << kPreBits;

// Table entry: bits 0-3 the bits this look-up consumes, bits 4-8 the extra bits that follow
// (for a pointer: the second-level width), flags, and bits 16-31 the value (literal byte,
// length or distance base, symbol, or second-level start).
constexpr std::uint32_t kLenMask = 0xF;
constexpr unsigned kExtraShift = 4;
constexpr std::uint32_t kLiteral = 1u << 9;
constexpr std::uint32_t kExceptional = 1u << 10; // end of block, pointer, or a code that must not occur
constexpr std::uint32_t kSubtable = 1u << 11;
constexpr std::uint32_t kEndOfBlock = 1u << 12;
constexpr std::uint32_t kInvalid = kExceptional;

constexpr std::uint32_t entry(std::uint32_t value, unsigned extra, unsigned len) {
    return value << 16 | extra << kExtraShift | len;
}

// RFC 1951, 3.2.5.
constexpr std::array<std::uint16_t, 29> kLenBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 32> kDistBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, kNumPre> kPreOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

// Streaming output is kept in one linear buffer: the history the matches may reach, then a step
// of new output. When the step is full it is flushed and the last window's worth of bytes moves
// to the front. Compared with a ring this lets a match be copied with wide loads that never
// wrap, and the output leaves in 256 KiB flushes. Direct output (decodeInto) is one linear
// buffer too, the caller's whole array, so the same code serves both.
constexpr std::size_t kStepSize = 1u << 18;
constexpr std::size_t kWindow32 = 1u << 15;
constexpr std::size_t kWindow64 = 1u << 16;
// Match copies move 16 bytes at a time and may write up to 15 bytes past the match.
constexpr std::size_t kOutSlack = 64;
constexpr std::size_t kInBufferSize = 1u << 17;
constexpr std::size_t kInSlack = 8;

// The fast loop runs while one iteration cannot leave the buffers: at most three refills of
// eight bytes read (each advancing at most seven), and at most two literals and one longest
// match written.
constexpr std::size_t kFastInMargin = 32;
constexpr std::size_t kFastOutMargin = 2 + 258 + 1;

unsigned reverseBits(unsigned code, unsigned len) {
    unsigned r = 0;
    for (unsigned i = 0; i < len; ++i) {
        r = r << 1 | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds a two-level table from canonical code lengths. Returns false for an over-subscribed
// set of lengths; an incomplete set is accepted and its unused codes decode as kInvalid.
template <typename EntryOf>
bool buildTable(std::uint32_t* table, unsigned mainBits, const std::uint8_t* lens, unsigned num,
                EntryOf entryOf) {
    unsigned count[kMaxCodeLen + 1] = {};
    for (unsigned i = 0; i < num; ++i)
        ++count[lens[i]];
    count[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
        left = left * 2 - static_cast<int>(count[len]);
        if (left < 0)
            return false;
    }
    unsigned next[kMaxCodeLen + 2] = {};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }

    const unsigned mainSize = 1u << mainBits;
    const unsigned mainMask = mainSize - 1;
    std::uint16_t reversed[kNumLitLen];
    std::uint8_t subBits[1u << kLitBits] = {};
    for (unsigned sym = 0; sym < num; ++sym) {
        const unsigned len = lens[sym];
        if (len == 0)
            continue;
        reversed[sym] = static_cast<std::uint16_t>(reverseBits(next[len]++, len));
        if (len > mainBits) {
            std::uint8_t& b = subBits[reversed[sym] & mainMask];
            b = std::max<std::uint8_t>(b, static_cast<std::uint8_t>(len - mainBits));
        }
    }

    std::fill(table, table + mainSize, kInvalid);
    unsigned nextSub = mainSize;
    for (unsigned p = 0; p < mainSize; ++p) {
        if (subBits[p] == 0)
            continue;
        table[p] = entry(nextSub, subBits[p], mainBits) | kExceptional | kSubtable;
        std::fill(table + nextSub, table + nextSub + (1u << subBits[p]), kInvalid);
        nextSub += 1u << subBits[p];
    }

    for (unsigned sym = 0; sym < num; ++sym) {
        const unsigned len = lens[sym];
        if (len == 0)
            continue;
        const unsigned rev = reversed[sym];
        if (len <= mainBits) {
            const std::uint32_t e = entryOf(sym, len);
            for (unsigned i = rev; i < mainSize; i += 1u << len)
                table[i] = e;
        } else {
            const std::uint32_t ptr = table[rev & mainMask];
            const unsigned start = ptr >> 16;
            const unsigned width = (ptr >> kExtraShift) & 0x1F;
            const unsigned subLen = len - mainBits;
            const std::uint32_t e = entryOf(sym, subLen);
            for (unsigned i = rev >> mainBits; i < (1u << width); i += 1u << subLen)
                table[start + i] = e;
        }
    }
    return true;
}

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline std::uint64_t bitMask(unsigned n) {
    return (std::uint64_t(1) << n) - 1;
}

} // namespace

struct TDeflateDecoder::Impl {
    enum class Step { Continue, BlockEnd, Error };

    bool storedWithoutComplement = false;
    bool deflate64 = false;
    std::size_t window = kWindow32;

    // Output: [outStart, outEnd) is the buffer, with kOutSlack writable bytes past outEnd for
    // the wide copies; every byte from outStart to `out` may be reached by a match. Streaming,
    // it is outBuf (window + step), flushed to `output`; direct, it is the data of `target`,
    // which grows when full.
    std::unique_ptr<std::uint8_t[]> outBuf;
    QByteArray* target = nullptr;
    std::size_t directSpare = 0; // capacity the caller wants kept past the direct output
    std::uint8_t* outStart = nullptr;
    std::uint8_t* outEnd = nullptr;
    std::uint8_t* out = nullptr;       // next byte to produce
    std::uint8_t* flushFrom = nullptr; // first byte not yet handed to the output
    std::uint64_t outBase = 0;         // output position of outStart[0]
    ISequentialOutStream* output = nullptr;
    TResult outError = kResultOk;

    // Input: bytes read from the stream into inBuf, or the caller's bytes in place when they are
    // all in memory, consumed through a 64-bit bit buffer. Bits above `bitCount` are either zero
    // or already the low bits of *in, so a refill may OR them again.
    std::unique_ptr<std::uint8_t[]> inBuf;
    const std::uint8_t* in = nullptr;
    const std::uint8_t* inEnd = nullptr;
    std::uint64_t inBase = 0; // input position of inBuf[0]
    bool inputEnded = false;
    ISequentialInStream* input = nullptr;
    std::uint64_t bits = 0;
    unsigned bitCount = 0;
    unsigned overrun = 0; // 0xFF bytes put into `bits` after the input ended

    // Block state.
    bool needHeader = true;
    bool finalBlock = false;
    std::uint32_t storedLeft = 0;
    std::uint32_t matchLeft = 0;
    std::uint32_t matchDist = 0;
    std::uint64_t outSize = 0; // decoding ends once this much output exists

    std::unique_ptr<std::uint32_t[]> litTable;
    std::unique_ptr<std::uint32_t[]> distTable;
    std::unique_ptr<std::uint32_t[]> fixedLit;
    std::unique_ptr<std::uint32_t[]> fixedDist;
    std::array<std::uint32_t, kPreTableSize> preTable{};
    const std::uint32_t* curLit = nullptr;
    const std::uint32_t* curDist = nullptr;
    bool fixedBuilt = false;

    std::size_t outCapacity() const { return window + kStepSize; }
    std::uint64_t produced() const { return outBase + static_cast<std::uint64_t>(out - outStart); }
    bool overrunConsumed() const { return overrun * 8u > bitCount; }

    // The tables, and for streaming the window and the input buffer.
    bool allocate(bool streaming) {
        if (streaming && !outBuf) {
            outBuf.reset(new (std::nothrow) std::uint8_t[outCapacity() + kOutSlack]);
            if (!outBuf)
                return false;
        }
        if (streaming && !inBuf) {
            inBuf.reset(new (std::nothrow) std::uint8_t[kInBufferSize + kInSlack]);
            if (!inBuf)
                return false;
        }
        if (!litTable) {
            litTable.reset(new (std::nothrow) std::uint32_t[kLitTableSize]);
            distTable.reset(new (std::nothrow) std::uint32_t[kDistTableSize]);
            fixedLit.reset(new (std::nothrow) std::uint32_t[kLitTableSize]);
            fixedDist.reset(new (std::nothrow) std::uint32_t[kDistTableSize]);
            if (!litTable || !distTable || !fixedLit || !fixedDist) {
                litTable.reset();
                return false;
            }
        }
        return true;
    }

    void start(ISequentialInStream* i, ISequentialOutStream* o) {
        input = i;
        output = o;
        target = nullptr;
        outStart = out = flushFrom = outBuf.get();
        outEnd = outStart + outCapacity();
        in = inEnd = inBuf.get();
        inputEnded = false;
        resetState();
    }

    // Input and output in memory: `o` is already sized to `capacity` + kOutSlack.
    void startDirect(const std::uint8_t* i, std::size_t inSize, QByteArray& o, std::size_t capacity) {
        input = nullptr;
        output = nullptr;
        target = &o;
        outStart = out = flushFrom = reinterpret_cast<std::uint8_t*>(o.data());
        outEnd = outStart + capacity;
        in = i;
        inEnd = i + inSize;
        inputEnded = true;
        resetState();
    }

    void resetState() {
        outBase = 0;
        outError = kResultOk;
        inBase = 0;
        bits = 0;
        bitCount = 0;
        overrun = 0;
        needHeader = true;
        finalBlock = false;
        storedLeft = matchLeft = matchDist = 0;
    }

    // ---- input

    // Keeps the unread bytes and fills the rest of the buffer from the stream.
    void refillInput() {
        const std::size_t keep = static_cast<std::size_t>(inEnd - in);
        inBase += static_cast<std::uint64_t>(in - inBuf.get());
        std::memmove(inBuf.get(), in, keep);
        in = inBuf.get();
        inEnd = in + keep;
        while (!inputEnded && static_cast<std::size_t>(inEnd - inBuf.get()) < kInBufferSize) {
            const auto filled = static_cast<std::size_t>(inEnd - inBuf.get());
            const auto room = static_cast<std::uint32_t>(kInBufferSize - filled);
            std::uint32_t got = 0;
            const TResult r = input->read(inBuf.get() + filled, room, &got);
            if (r != kResultOk || got == 0 || got > room)
                inputEnded = true; // a failing source ends the data; the stream is then short
            else
                inEnd += got;
        }
    }

    // Makes at least n (<= 57) bits available, byte by byte; past the end of the input each
    // further byte reads as 0xFF and counts as overrun.
    void need(unsigned n) {
        while (bitCount < n) {
            if (in == inEnd && !inputEnded)
                refillInput();
            std::uint64_t byte;
            if (in < inEnd) {
                byte = *in++;
            } else {
                byte = 0xFF;
                ++overrun;
            }
            bits |= byte << bitCount;
            bitCount += 8;
        }
    }

    std::uint32_t take(unsigned n) {
        need(n);
        const auto v = static_cast<std::uint32_t>(bits & bitMask(n));
        bits >>= n;
        bitCount -= n;
        return v;
    }

    std::uint32_t decodeSlow(const std::uint32_t* table, unsigned mainBits) {
        need(kMaxCodeLen);
        std::uint32_t e = table[bits & bitMask(mainBits)];
        if (e & kSubtable) {
            bits >>= mainBits;
            bitCount -= mainBits;
            e = table[(e >> 16) + (bits & bitMask((e >> kExtraShift) & 0x1F))];
        }
        bits >>= e & kLenMask;
        bitCount -= e & kLenMask;
        return e;
    }

    // ---- output

    TResult flush() {
        if (!output || outError != kResultOk || out == flushFrom) {
            flushFrom = out;
            return outError;
        }
        const auto size = static_cast<std::uint32_t>(out - flushFrom);
        std::uint32_t done = 0;
        TResult r = output->write(flushFrom, size, &done);
        if (r == kResultOk && done != size)
            r = kResultFail;
        flushFrom = out;
        outError = r;
        return r;
    }

    // Called with the buffer full and output still to come. Streaming: flushes it and keeps the
    // last window's worth of bytes in front. Direct: enlarges the array (only a stream beyond
    // the size the caller expected gets here); may throw std::bad_alloc.
    TResult makeRoom() {
        if (target) {
            const auto have = static_cast<std::size_t>(out - outStart);
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(
                outSize, std::max<std::uint64_t>(std::uint64_t(have) * 2, have + kStepSize)));
            target->reserve(static_cast<qsizetype>(want + std::max(kOutSlack, directSpare)));
            target->resize(static_cast<qsizetype>(want + kOutSlack));
            outStart = flushFrom = reinterpret_cast<std::uint8_t*>(target->data());
            out = outStart + have;
            outEnd = outStart + want;
            return kResultOk;
        }
        const TResult r = flush();
        if (r != kResultOk)
            return r;
        std::uint8_t* keepFrom = out - window;
        std::memmove(outStart, keepFrom, window);
        outBase += static_cast<std::uint64_t>(keepFrom - outStart);
        out = flushFrom = outStart + window;
        return kResultOk;
    }

    // ---- tables

    bool buildLit(std::uint32_t* table, const std::uint8_t* lens) {
        const bool d64 = deflate64;
        return buildTable(table, kLitBits, lens, kNumLitLen,
                          [d64](unsigned sym, unsigned len) -> std::uint32_t {
                              if (sym < 256)
                                  return entry(sym, 0, len) | kLiteral;
                              if (sym == 256)
                                  return entry(0, 0, len) | kExceptional | kEndOfBlock;
                              if (sym >= kNumLitLenDefined)
                                  return kInvalid;
                              if (sym == 285 && d64)
                                  return entry(3, 16, len);
                              return entry(kLenBase[sym - 257], kLenExtra[sym - 257], len);
                          });
    }

    bool buildDist(std::uint32_t* table, const std::uint8_t* lens) {
        const unsigned valid = deflate64 ? kNumDist : kNumDistValid;
        return buildTable(table, kDistBits, lens, kNumDist,
                          [valid](unsigned sym, unsigned len) -> std::uint32_t {
                              if (sym >= valid)
                                  return kInvalid;
                              return entry(kDistBase[sym], kDistExtra[sym], len);
                          });
    }

    bool useFixedTables() {
        if (!fixedBuilt) {
            std::uint8_t lens[kNumLitLen + kNumDist];
            std::fill(lens, lens + 144, 8);
            std::fill(lens + 144, lens + 256, 9);
            std::fill(lens + 256, lens + 280, 7);
            std::fill(lens + 280, lens + 288, 8);
            std::fill(lens + kNumLitLen, lens + kNumLitLen + kNumDist, 5);
            if (!buildLit(fixedLit.get(), lens) || !buildDist(fixedDist.get(), lens + kNumLitLen))
                return false;
            fixedBuilt = true;
        }
        curLit = fixedLit.get();
        curDist = fixedDist.get();
        return true;
    }

    bool readDynamicTables() {
        const unsigned numLit = take(5) + 257;
        const unsigned numDist = take(5) + 1;
        const unsigned numPre = take(4) + 4;
        if (numDist > (deflate64 ? kNumDist : kNumDistValid))
            return false;
        std::uint8_t preLens[kNumPre] = {};
        for (unsigned i = 0; i < numPre; ++i)
            preLens[kPreOrder[i]] = static_cast<std::uint8_t>(take(3));
        if (overrunConsumed())
            return false;
        // Unused code-length codes decode as an invalid entry, like a symbol above 18.
        if (!buildTable(preTable.data(), kPreBits, preLens, kNumPre,
                        [](unsigned sym, unsigned len) { return entry(sym, 0, len); }))
            return false;

        std::uint8_t lens[kNumLitLen + kNumDist] = {};
        const unsigned total = numLit + numDist;
        unsigned i = 0;
        while (i < total) {
            const std::uint32_t e = decodeSlow(preTable.data(), kPreBits);
            if (e & kExceptional)
                return false;
            const unsigned sym = e >> 16;
            if (sym < 16) {
                lens[i++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            unsigned repeat;
            std::uint8_t value = 0;
            if (sym == 16) {
                if (i == 0)
                    return false;
                value = lens[i - 1];
                repeat = 3 + take(2);
            } else if (sym == 17) {
                repeat = 3 + take(3);
            } else {
                repeat = 11 + take(7);
            }
            if (repeat > total - i)
                return false;
            std::memset(lens + i, value, repeat);
            i += repeat;
            if (overrunConsumed())
                return false;
        }
        if (overrunConsumed())
            return false;
        std::uint8_t litLens[kNumLitLen] = {};
        std::uint8_t distLens[kNumDist] = {};
        std::memcpy(litLens, lens, numLit);
        std::memcpy(distLens, lens + numLit, numDist);
        if (!buildLit(litTable.get(), litLens) || !buildDist(distTable.get(), distLens))
            return false;
        curLit = litTable.get();
        curDist = distTable.get();
        return true;
    }

    bool readBlockHeader() {
        finalBlock = take(1) != 0;
        const unsigned type = take(2);
        if (overrunConsumed())
            return false;
        if (type == 0) {
            const unsigned skip = bitCount & 7;
            bits >>= skip;
            bitCount -= skip;
            const std::uint32_t len = take(16);
            if (!storedWithoutComplement) {
                const std::uint32_t nlen = take(16);
                if ((len ^ 0xFFFF) != nlen)
                    return false;
            }
            if (overrunConsumed())
                return false;
            storedLeft = len;
            needHeader = len == 0;
            return true;
        } else if (type == 1) {
            if (!useFixedTables())
                return false;
        } else if (type == 2) {
            if (!readDynamicTables())
                return false;
        } else {
            return false;
        }
        needHeader = false;
        return true;
    }

    // ---- copying

    // Copies a stored block's bytes until it ends or the step is full: first whole bytes left in
    // the bit buffer, then straight from the input.
    bool copyStored(std::uint8_t* stop) {
        while (storedLeft > 0 && out < stop && bitCount >= 8) {
            *out++ = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            bitCount -= 8;
            --storedLeft;
        }
        if (overrunConsumed())
            return false;
        if (bitCount == 0)
            bits = 0; // drop the look-ahead copy of *in: those bytes are now read directly
        while (storedLeft > 0 && out < stop && bitCount == 0) {
            if (in == inEnd) {
                if (inputEnded)
                    return false; // the block runs past the data
                refillInput();
                continue;
            }
            // A long stored run goes from the input to the output directly; only its last window's
            // worth is kept as history.
            const std::size_t direct = static_cast<std::size_t>(std::min<std::uint64_t>(
                std::min<std::size_t>(storedLeft, static_cast<std::size_t>(inEnd - in)),
                outSize - produced()));
            if (output && direct >= window && flush() == kResultOk) {
                const std::uint64_t total = produced() + direct;
                std::uint32_t done = 0;
                outError = output->write(in, static_cast<std::uint32_t>(direct), &done);
                if (outError == kResultOk && done != direct)
                    outError = kResultFail;
                std::memcpy(outStart, in + direct - window, window);
                out = flushFrom = outStart + window;
                outBase = total - window;
                in += direct;
                storedLeft -= static_cast<std::uint32_t>(direct);
                break; // the caller works out the new end of the step
            }
            const std::size_t n = std::min<std::size_t>(
                {storedLeft, static_cast<std::size_t>(stop - out), static_cast<std::size_t>(inEnd - in)});
            std::memcpy(out, in, n);
            out += n;
            in += n;
            storedLeft -= static_cast<std::uint32_t>(n);
        }
        if (storedLeft == 0)
            needHeader = true;
        return true;
    }

    // Exact copy for the careful path: byte by byte, never past `stop`.
    void copyMatchSlow(std::uint8_t* stop) {
        const std::uint32_t n = std::min<std::uint32_t>(matchLeft, static_cast<std::uint32_t>(stop - out));
        const std::uint8_t* src = out - matchDist;
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = src[i];
        out += n;
        matchLeft -= n;
    }

    // One symbol with full checks; used near the ends of the buffers.
    Step slowSymbol(std::uint8_t* stop) {
        const std::uint32_t e = decodeSlow(curLit, kLitBits);
        if (overrunConsumed())
            return Step::Error;
        if (e & kLiteral) {
            *out++ = static_cast<std::uint8_t>(e >> 16);
            return Step::Continue;
        }
        if (e & kExceptional)
            return (e & kEndOfBlock) ? Step::BlockEnd : Step::Error;
        const std::uint32_t length = (e >> 16) + take((e >> kExtraShift) & 0x1F);
        const std::uint32_t d = decodeSlow(curDist, kDistBits);
        if (d & kExceptional)
            return Step::Error;
        const std::uint32_t dist = (d >> 16) + take((d >> kExtraShift) & 0x1F);
        if (overrunConsumed() || dist > static_cast<std::size_t>(out - outStart))
            return Step::Error;
        matchLeft = length;
        matchDist = dist;
        copyMatchSlow(stop);
        return Step::Continue;
    }

    Step fastLoop(std::uint8_t* stop);

    TResult run(std::uint64_t outSize, ICompressProgressInfo* progress);
};

// The hot loop. Every iteration starts with at least kFastInMargin input bytes and
// kFastOutMargin output bytes of room, so it needs no bounds checks inside: refills read eight
// bytes at once, and matches are copied with wide moves that may spill into the slack.
TDeflateDecoder::Impl::Step TDeflateDecoder::Impl::fastLoop(std::uint8_t* stop) {
    std::uint64_t bb = bits;
    unsigned bc = bitCount;
    const std::uint8_t* ip = in;
    std::uint8_t* op = out;
    const std::uint8_t* const inLimit = inEnd - kFastInMargin;
    std::uint8_t* const outLimit = stop - kFastOutMargin;
    const std::uint32_t* const lit = curLit;
    const std::uint32_t* const dst = curDist;
    std::uint8_t* const base = outStart;
    Step result = Step::Continue;

    // Branch-free refill to 56..63 bits: load eight bytes, advance by the whole bytes that fit.
    auto refill = [&] {
        bb |= load64(ip) << bc;
        ip += (63 - bc) >> 3;
        bc |= 56;
    };
    auto decodeLit = [&]() -> std::uint32_t {
        std::uint32_t e = lit[bb & bitMask(kLitBits)];
        if (e & kSubtable) [[unlikely]] {
            bb >>= kLitBits;
            bc -= kLitBits;
            e = lit[(e >> 16) + (bb & bitMask((e >> kExtraShift) & 0x1F))];
        }
        bb >>= e & kLenMask;
        bc -= e & kLenMask;
        return e;
    };

    while (ip < inLimit && op < outLimit) {
        refill();
        std::uint32_t e = decodeLit();
        if (e & kLiteral) {
            *op++ = static_cast<std::uint8_t>(e >> 16);
            // 56 bits minus two codes of at most 15 still cover a third code with its 5 extra bits.
            e = decodeLit();
            if (e & kLiteral) {
                *op++ = static_cast<std::uint8_t>(e >> 16);
                e = decodeLit();
                if (e & kLiteral) {
                    *op++ = static_cast<std::uint8_t>(e >> 16);
                    continue;
                }
            }
        }
        if (e & kExceptional) [[unlikely]] {
            result = (e & kEndOfBlock) ? Step::BlockEnd : Step::Error;
            break;
        }
        const unsigned lenExtra = (e >> kExtraShift) & 0x1F;
        if (bc < 32) // only Deflate64's 16 extra bits can need it
            refill();
        const std::uint32_t length = (e >> 16) + static_cast<std::uint32_t>(bb & bitMask(lenExtra));
        bb >>= lenExtra;
        bc -= lenExtra;

        refill();
        std::uint32_t d = dst[bb & bitMask(kDistBits)];
        if (d & kSubtable) [[unlikely]] {
            bb >>= kDistBits;
            bc -= kDistBits;
            d = dst[(d >> 16) + (bb & bitMask((d >> kExtraShift) & 0x1F))];
        }
        bb >>= d & kLenMask;
        bc -= d & kLenMask;
        if (d & kExceptional) [[unlikely]] {
            result = Step::Error;
            break;
        }
        const unsigned distExtra = (d >> kExtraShift) & 0x1F;
        const std::uint32_t dist = (d >> 16) + static_cast<std::uint32_t>(bb & bitMask(distExtra));
        bb >>= distExtra;
        bc -= distExtra;
        if (dist > static_cast<std::size_t>(op - base)) [[unlikely]] {
            result = Step::Error;
            break;
        }

        const std::uint8_t* src = op - dist;
        std::uint8_t* const end = op + length;
        if (dist >= 16) {
            do {
                std::memcpy(op, src, 16);
                op += 16;
                src += 16;
            } while (op < end);
        } else if (dist >= 8) {
            do {
                std::memcpy(op, src, 8);
                op += 8;
                src += 8;
            } while (op < end);
        } else if (dist == 1) {
            std::memset(op, *src, length);
        } else {
            for (std::uint32_t i = 0; i < length; ++i)
                op[i] = src[i];
        }
        op = end;
    }

    bits = bb;
    bitCount = bc;
    in = ip;
    out = op;
    return result;
}

TResult TDeflateDecoder::Impl::run(std::uint64_t limit, ICompressProgressInfo* progress) {
    outSize = limit;
    for (;;) {
        const std::uint64_t done = produced();
        if (done >= outSize)
            break;
        if (out == outEnd) {
            if (const TResult r = makeRoom(); r != kResultOk)
                return r;
            if (progress) {
                const TResult r =
                    progress->setRatioInfo(inBase + static_cast<std::uint64_t>(in - inBuf.get()), produced());
                if (r != kResultOk)
                    return r;
            }
        }
        const auto room = static_cast<std::size_t>(outEnd - out);
        std::uint8_t* const stop =
            out + static_cast<std::size_t>(std::min<std::uint64_t>(room, outSize - done));

        if (matchLeft > 0) {
            copyMatchSlow(stop);
            continue;
        }
        if (needHeader) {
            if (finalBlock)
                break;
            if (!readBlockHeader())
                return kResultDataError;
            continue;
        }
        if (storedLeft > 0) {
            if (!copyStored(stop))
                return kResultDataError;
            continue;
        }
        if (static_cast<std::size_t>(inEnd - in) < 2 * kFastInMargin && !inputEnded)
            refillInput();
        Step step = Step::Continue;
        if (static_cast<std::size_t>(inEnd - in) > kFastInMargin &&
            static_cast<std::size_t>(stop - out) > kFastOutMargin) {
            step = fastLoop(stop);
        }
        if (step == Step::Continue && out < stop)
            step = slowSymbol(stop);
        if (step == Step::Error)
            return kResultDataError;
        if (step == Step::BlockEnd)
            needHeader = true;
    }
    return kResultOk;
}

TDeflateDecoder::TDeflateDecoder(bool storedWithoutComplement, bool deflate64)
    : storedWithoutComplement_(storedWithoutComplement), deflate64_(deflate64) {}

TDeflateDecoder::~TDeflateDecoder() = default;

std::uint64_t TDeflateDecoder::outProcessed() const {
    return impl_ ? impl_->produced() : 0;
}

namespace {

// Flushes what was produced when decode is left by any path, an exception included, unless
// disarmed after the regular final flush.
class TCoderReleaser {
  public:
    explicit TCoderReleaser(TDeflateDecoder::Impl& impl) : impl_(impl) {}
    ~TCoderReleaser();
    void disarm() { armed_ = false; }
    TCoderReleaser(const TCoderReleaser&) = delete;
    TCoderReleaser& operator=(const TCoderReleaser&) = delete;

  private:
    TDeflateDecoder::Impl& impl_;
    bool armed_ = true;
};

} // namespace

TCoderReleaser::~TCoderReleaser() {
    if (!armed_)
        return;
    try {
        impl_.flush();
    } catch (...) {
        // Already leaving by an exception or an error: a second failure has nowhere to go.
    }
}

TDeflateDecoder::Impl* TDeflateDecoder::state(bool streaming) {
    if (!impl_) {
        impl_.reset(new (std::nothrow) Impl);
        if (!impl_)
            return nullptr;
        impl_->storedWithoutComplement = storedWithoutComplement_;
        impl_->deflate64 = deflate64_;
        impl_->window = deflate64_ ? kWindow64 : kWindow32;
    }
    return impl_->allocate(streaming) ? impl_.get() : nullptr;
}

TResult TDeflateDecoder::decode(ISequentialInStream* input, ISequentialOutStream* output,
                                ICompressProgressInfo* progress, std::uint64_t outSize) {
    Impl* state = this->state(true);
    if (!state)
        return kResultOutOfMemory;
    Impl& s = *state;
    s.start(input, output);

    TCoderReleaser releaser(s);
    TResult result = s.run(outSize, progress);
    const TResult flushed = s.flush();
    releaser.disarm();
    if (result == kResultOk)
        result = flushed;
    // Bits taken from past the end of the input make the stream corrupt, however it ended.
    if (result == kResultOk && s.overrunConsumed())
        result = kResultDataError;
    return result;
}

TResult TDeflateDecoder::decodeInto(const void* input, std::size_t inputSize, QByteArray& out,
                                    std::uint64_t outSize, std::uint64_t expectedSize, qsizetype spare) {
    out.clear();
    Impl* state = this->state(false);
    if (!state)
        return kResultOutOfMemory;
    Impl& s = *state;
    TResult result = kResultOk;
    s.outBase = 0;
    s.outStart = s.out = nullptr; // nothing produced should the first allocation fail
    try {
        // Without a hint, a few times the input covers most Deflate data at the first try.
        const std::uint64_t first = std::min<std::uint64_t>(
            outSize, expectedSize > 0 ? expectedSize : std::max<std::uint64_t>(inputSize * 4, kStepSize));
        s.directSpare = static_cast<std::size_t>(std::max<qsizetype>(spare, 0));
        out.reserve(static_cast<qsizetype>(first + std::max(kOutSlack, s.directSpare)));
        out.resize(static_cast<qsizetype>(first + kOutSlack));
        s.startDirect(static_cast<const std::uint8_t*>(input), input ? inputSize : 0, out,
                      static_cast<std::size_t>(first));
        result = s.run(outSize, nullptr);
    } catch (const std::bad_alloc&) {
        result = kResultOutOfMemory;
    }
    // Only the count stays: the array is the caller's.
    const std::uint64_t produced = s.produced();
    s.outBase = produced;
    s.target = nullptr;
    s.outStart = s.outEnd = s.out = s.flushFrom = nullptr;
    s.in = s.inEnd = nullptr;
    out.resize(static_cast<qsizetype>(produced));
    // Bits taken from past the end of the input make the stream corrupt, however it ended.
    if (result == kResultOk && s.overrunConsumed())
        result = kResultDataError;
    return result;
}

} // namespace norvelk::word
