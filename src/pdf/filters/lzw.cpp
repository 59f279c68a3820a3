// LZWDecode with the PDF's 8-bit initial code size: codes 0-255 stand for
// themselves, 256 clears the table, 257 ends the data, codes are 9 to 12 bits
// wide. A code the table cannot hold fails the stream, and so does input that
// runs out before code 257: unlike Flate, whose damaged streams give their
// readable prefix, LZW data is taken whole or not at all, as damaged files are
// not repaired. (A writer that leaves the end code out, as one corpus file with
// a JPX image inside LZW does, has its stream refused.)
#include "pdf/filters/filter_output.h"
#include "pdf/filters/predictor.h"
#include "records/errors.h"

#include <array>
#include <memory>

namespace norvelk::pdf {

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits; // 4096 entries, codes up to 12 bits

// Each entry is its prefix's code and one more byte; the length and the first
// byte are kept so that a string is written back to front in one pass.
struct LzwTable {
    std::array<uint16_t, kTableSize> prefix{};
    std::array<uint16_t, kTableSize> length{};
    std::array<uint8_t, kTableSize> suffix{};
    std::array<uint8_t, kTableSize> first{};

    LzwTable() {
        for (int c = 0; c < 256; ++c) {
            prefix[c] = 0;
            length[c] = 1;
            suffix[c] = uint8_t(c);
            first[c] = uint8_t(c);
        }
    }
};

// The width of the next code once `next` entries are in use; with early
// change the width grows one code before the table needs it.
inline int codeWidth(int next, int early) {
    const int n = next + early;
    return n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
}

} // namespace

int decodeLzw(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    const int early = params.EarlyChange != 0 ? 1 : 0;
    auto table = std::make_unique<LzwTable>();
    {
        filters_detail::FilterOutput sink(out);
        uint32_t bitBuffer = 0;
        int bitCount = 0;
        qsizetype pos = 0;
        int next = kFirstFreeCode;
        int width = 9;
        int prev = -1; // no previous code right after a clear
        // The next code, or -1 when the input has no whole code left.
        auto nextCode = [&]() -> int {
            while (bitCount < width) {
                if (pos == length)
                    return -1;
                bitBuffer = (bitBuffer << 8 | in[pos++]) & 0xFFFFFFu;
                bitCount += 8;
            }
            bitCount -= width;
            return int(bitBuffer >> bitCount) & ((1 << width) - 1);
        };
        for (int code = nextCode(); code != kEndCode; code = nextCode()) {
            if (code < 0)
                throw NORVELK_LOCATION_ERROR(); // the data stops before code 257
            if (code == kClearCode) {
                next = kFirstFreeCode;
                width = codeWidth(next, early);
                prev = -1;
                continue;
            }
            if (prev < 0) {
                if (code > 255)
                    throw NORVELK_LOCATION_ERROR();
            } else {
                // A code one past the table is the string just read plus its
                // own first byte; any code further on was never defined.
                if (code > next)
                    throw NORVELK_LOCATION_ERROR();
                if (next < kTableSize) {
                    table->prefix[next] = uint16_t(prev);
                    table->suffix[next] = code < next ? table->first[code] : table->first[prev];
                    table->first[next] = table->first[prev];
                    table->length[next] = uint16_t(table->length[prev] + 1);
                    ++next;
                    width = codeWidth(next, early);
                }
            }
            const int n = table->length[code];
            uint8_t* dst = sink.reserve(n);
            if (!dst)
                return kFilterTooLarge;
            for (int c = code, i = n - 1; i >= 0; --i) {
                dst[i] = table->suffix[c];
                c = table->prefix[c];
            }
            sink.commit(n);
            prev = code;
        }
    }
    // The sink has cut `out` to what was produced.
    return filters_detail::undoPredictor(out, params);
}

} // namespace norvelk::pdf
