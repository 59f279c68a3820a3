#include "pdf/filters/predictor.h"

#include <algorithm>
#include <cstdlib>

namespace norvelk::pdf::filters_detail {

namespace {

// The PDF allows up to 32 colour components in a DeviceN space; 256 leaves
// room over that and keeps Colors x BitsPerComponent far from overflowing.
constexpr int32_t kMaxColors = 256;
// The widest sample a PDF image has.
constexpr int32_t kMaxBitsPerComponent = 16;

// TIFF predictor 2: every sample but a row's first pixel holds the difference
// to the same component of the pixel on its left, modulo 2^bits.
void undoTiff(uint8_t* buf, qsizetype total, qsizetype rowBytes, int colors, int bits, int columns) {
    const uint32_t mask = (1u << bits) - 1;
    for (qsizetype start = 0; start < total; start += rowBytes) {
        uint8_t* row = buf + start;
        const qsizetype rowEnd = std::min(rowBytes, total - start);
        if (bits == 8) {
            for (qsizetype i = colors; i < rowEnd; ++i)
                row[i] = uint8_t(row[i] + row[i - colors]);
            continue;
        }
        // Other widths: samples read and written most significant bits first.
        auto get = [&](int64_t index) -> uint32_t {
            uint32_t v = 0;
            const int64_t bit = index * bits;
            for (int k = 0; k < bits; ++k) {
                const int64_t b = bit + k;
                v = v << 1 | ((row[b >> 3] >> (7 - (b & 7))) & 1u);
            }
            return v;
        };
        auto set = [&](int64_t index, uint32_t v) {
            const int64_t bit = index * bits;
            for (int k = 0; k < bits; ++k) {
                const int64_t b = bit + k;
                const uint8_t m = uint8_t(0x80 >> (b & 7));
                if ((v >> (bits - 1 - k)) & 1u)
                    row[b >> 3] |= m;
                else
                    row[b >> 3] &= uint8_t(~m);
            }
        };
        const int64_t samples = std::min<int64_t>(int64_t(columns) * colors, rowEnd * 8 / bits);
        for (int64_t i = colors; i < samples; ++i)
            set(i, (get(i) + get(i - colors)) & mask);
    }
}

enum PngTag : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

} // namespace

int undoPredictor(QByteArray& data, const PDF_DECODE_PARAMS& params) {
    if (params.Predictor < 2)
        return 0;
    if (params.Colors < 1 || params.Colors > kMaxColors || params.BitsPerComponent < 1 ||
        params.BitsPerComponent > kMaxBitsPerComponent || params.Columns < 1)
        return kFilterBadPredictor;
    const int64_t pixelBits = int64_t(params.Colors) * params.BitsPerComponent;
    const int64_t rowBytes64 = (pixelBits * params.Columns + 7) / 8;
    if (rowBytes64 >= kMaxDecodedStreamBytes)
        return kFilterBadPredictor;
    const qsizetype rowBytes = qsizetype(rowBytes64);
    const qsizetype bpp = qsizetype(std::max<int64_t>(1, (pixelBits + 7) / 8));
    uint8_t* buf = reinterpret_cast<uint8_t*>(data.data());
    const qsizetype total = data.size();
    if (params.Predictor == 2) {
        undoTiff(buf, total, rowBytes, params.Colors, params.BitsPerComponent, params.Columns);
        return 0;
    }

    // Rows are undone in place: row r is read from r * (rowBytes + 1) + 1 and
    // written to r * rowBytes, never ahead of where it is read, and the left
    // and upper neighbours the tags refer to are already undone there.
    qsizetype read = 0, written = 0;
    for (qsizetype row = 0; read < total; ++row) {
        const uint8_t tag = buf[read++];
        if (tag > kPaeth)
            return kFilterBadPredictor;
        // A last row that the data cuts short is undone as far as it goes.
        const qsizetype n = std::min(rowBytes, total - read);
        uint8_t* out = buf + written;
        const uint8_t* up = row > 0 ? out - rowBytes : nullptr;
        for (qsizetype i = 0; i < n; ++i) {
            const int raw = buf[read + i];
            const int left = i >= bpp ? out[i - bpp] : 0;
            const int above = up ? up[i] : 0;
            const int corner = up && i >= bpp ? up[i - bpp] : 0;
            switch (tag) {
            case kNone:
                out[i] = uint8_t(raw);
                break;
            case kSub:
                out[i] = uint8_t(raw + left);
                break;
            case kUp:
                out[i] = uint8_t(raw + above);
                break;
            case kAverage:
                out[i] = uint8_t(raw + (left + above) / 2);
                break;
            default:
                out[i] = uint8_t(raw + paeth(left, above, corner));
                break;
            }
        }
        read += n;
        written += n;
    }
    data.resize(written);
    return 0;
}

} // namespace norvelk::pdf::filters_detail
