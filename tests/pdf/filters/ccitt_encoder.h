#pragma once
// A small fax encoder for the tests: pixels in, a coded stream out. It works
// on pixels, not on flip lists, and finds a1, a2, b1 and b2 by looking at
// neighbouring pixels, so it shares nothing with the decoder but the code
// strings.
#include "pdf/filters/ccitt_codes.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace norvelk::pdf::ccitt_test {

// Rows of '.' (white) and '#' (black), all of one width.
using Bitmap = std::vector<std::string>;

struct EncodeOptions {
    int k = -1;                        // as the K parameter
    bool endOfLine = false;            // an end-of-line code before every row
    bool byteAlign = false;            // rows (or their end-of-line codes) end on bytes
    bool endOfBlock = false;           // EOFB or RTC after the last row
    int extraFill = 0;                 // zero bits more before every end-of-line code
    std::vector<int> damagedRows = {}; // rows written as a bit pattern that is no code
};

// Bit positions where each row's codes begin (after its end-of-line code and
// tag bit), filled by encodeFax when asked for.
using RowStarts = std::vector<int64_t>;

// Eight zeros and eight ones: no run code begins with eight zeros, and eleven
// would make an end-of-line code.
inline constexpr const char* kNoCode = "0000000011111111";

class BitWriter {
  public:
    void put(const char* bits) {
        for (; *bits; ++bits)
            putBit(*bits == '1');
    }
    void putBit(bool one) {
        if (count_ % 8 == 0)
            bytes_.push_back('\0');
        if (one)
            bytes_.back() = char(uint8_t(bytes_.back()) | (0x80u >> (count_ % 8)));
        ++count_;
    }
    void zeros(int n) {
        for (int i = 0; i < n; ++i)
            putBit(false);
    }
    void align() { zeros((8 - count_ % 8) % 8); }
    int64_t bitCount() const { return count_; }
    const QByteArray& bytes() const { return bytes_; }

  private:
    QByteArray bytes_;
    int64_t count_ = 0;
};

inline void putRun(BitWriter& w, bool black, int run) {
    const auto& terminating = black ? ccitt::kBlackTerminating : ccitt::kWhiteTerminating;
    const auto& makeUp = black ? ccitt::kBlackMakeUp : ccitt::kWhiteMakeUp;
    while (run >= ccitt::kLargestMakeUp) {
        w.put(ccitt::kExtendedMakeUp[12]);
        run -= ccitt::kLargestMakeUp;
    }
    if (run >= 64) {
        const int index = run / 64 - 1;
        w.put(index < 27 ? makeUp[index] : ccitt::kExtendedMakeUp[index - 27]);
    }
    w.put(terminating[run % 64]);
}

inline bool blackAt(const std::string& row, int x) {
    return x >= 0 && x < int(row.size()) && row[x] == '#';
}

// The first changing element right of `from` on `row` whose pixel is black
// (wantBlack) or white; `row.size()` when there is none. A changing element
// is a pixel whose colour differs from the pixel left of it, the pixel left
// of the row being white.
inline int nextChange(const std::string& row, int from, bool wantBlack) {
    const int width = int(row.size());
    for (int x = std::max(from + 1, 0); x < width; ++x)
        if (blackAt(row, x) != blackAt(row, x - 1) && blackAt(row, x) == wantBlack)
            return x;
    return width;
}

inline void putRow1D(BitWriter& w, const std::string& row) {
    const int width = int(row.size());
    int x = 0;
    bool black = false;
    while (x < width) {
        int end = x;
        while (end < width && blackAt(row, end) == black)
            ++end;
        putRun(w, black, end - x);
        x = end;
        black = !black;
    }
}

inline void putRow2D(BitWriter& w, const std::string& ref, const std::string& row) {
    const int width = int(row.size());
    int a0 = -1;
    bool black = false; // colour at a0
    while (a0 < width) {
        const int a1 = nextChange(row, a0, !black);
        const int b1 = nextChange(ref, a0, !black);
        const int b2 = nextChange(ref, b1, black);
        if (b2 < a1) {
            w.put("0001"); // pass
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            static const char* const vertical[7] = {"0000010", "000010", "010",    "1",
                                                    "011",     "000011", "0000011"};
            w.put(vertical[a1 - b1 + 3]);
            a0 = a1;
            black = !black;
        } else {
            const int a2 = nextChange(row, a1, black);
            const int start = std::max(a0, 0);
            w.put("001"); // horizontal
            putRun(w, black, a1 - start);
            putRun(w, !black, a2 - a1);
            a0 = a2;
        }
    }
}

inline QByteArray encodeFax(const Bitmap& bitmap, const EncodeOptions& o, RowStarts* starts = nullptr) {
    BitWriter w;
    auto endOfLine = [&] {
        w.zeros(o.extraFill);
        if (o.byteAlign) // the code ends on a byte, so the row after it starts on one
            while ((w.bitCount() + 12) % 8 != 0)
                w.putBit(false);
        w.put(ccitt::kEndOfLine);
    };
    for (size_t r = 0; r < bitmap.size(); ++r) {
        const bool oneD = o.k == 0 || (o.k > 0 && r % size_t(o.k) == 0);
        if (o.endOfLine)
            endOfLine();
        else if (o.byteAlign)
            w.align();
        if (o.k > 0)
            w.putBit(oneD);
        if (starts)
            starts->push_back(w.bitCount());
        const std::string white(bitmap[r].size(), '.');
        if (std::find(o.damagedRows.begin(), o.damagedRows.end(), int(r)) != o.damagedRows.end())
            w.put(kNoCode);
        else if (oneD)
            putRow1D(w, bitmap[r]);
        else
            putRow2D(w, r == 0 ? white : bitmap[r - 1], bitmap[r]);
    }
    if (o.endOfBlock) {
        for (int i = 0; i < (o.k < 0 ? 2 : 6); ++i) {
            w.put(ccitt::kEndOfLine);
            if (o.k > 0)
                w.putBit(true);
        }
    }
    w.align();
    return w.bytes();
}

} // namespace norvelk::pdf::ccitt_test
