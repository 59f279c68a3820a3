#include "pdf/filters/jbig2_generic.h"

#include <cstring>

namespace norvelk::pdf::jbig2 {

namespace {

// Segment types (T.88 7.3).
constexpr int kImmediateGeneric = 38;
constexpr int kImmediateLosslessGeneric = 39;
constexpr int kPageInformation = 48;
// Segments that may follow the regions taken out: they compose nothing onto the page.
bool composesNothing(int type) {
    return type == 49 || type == 50 || type == 51 || type == 52 || type == 53 || type == 62;
}

// A page and its regions this large are left to jbig2dec, whose memory budget then decides.
constexpr uint64_t kMaxSplitBytes = uint64_t(32) << 20;
// jbig2dec refuses a region of more than 2^26 bytes backed by little data; such are left to it.
constexpr uint64_t kMaxRegionBytes = uint64_t(1) << 26;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The template pixels writers use; a region with others is left to jbig2dec.
bool nominalTemplatePixels(int templ, const uint8_t* at) {
    static const int8_t kTemplate0[8] = {3, -1, -3, -1, 2, -2, -2, -2};
    static const int8_t kTemplate1[2] = {3, -1};
    static const int8_t kTemplate23[2] = {2, -1};
    const int8_t* nominal = templ == 0 ? kTemplate0 : templ == 1 ? kTemplate1 : kTemplate23;
    const int n = templ == 0 ? 8 : 2;
    for (int i = 0; i < n; ++i)
        if (int8_t(at[i]) != nominal[i])
            return false;
    return true;
}

// Whether the data hold a marker (0xFF followed by a byte above 0x8F): the decoder stops reading
// there, so what it would do past the end of the data never comes into play.
bool holdsMarker(const uint8_t* data, size_t length) {
    for (size_t i = 0; i + 1 < length; ++i)
        if (data[i] == 0xFF && data[i + 1] > 0x8F)
            return true;
    return false;
}

// The MQ arithmetic decoder of T.88 Annex E, in the form with the code register inverted.
class MqDecoder {
  public:
    MqDecoder(const uint8_t* data, size_t length) : data_(data), length_(length) {
        c_ = (~uint32_t(data_[0]) << 16) & 0xFF0000;
        byteIn();
        c_ <<= 7;
        ct_ -= 7;
        a_ = 0x8000;
    }

    // One decision in context `cx`: bit 7 the more probable symbol, bits 0-6 the state.
    int decode(uint8_t& cx) {
        const MqState& s = kMqStates[cx & 0x7F];
        const int mps = cx >> 7;
        a_ -= s.qe;
        int d;
        if ((c_ >> 16) < a_) {
            if (a_ & 0x8000)
                return mps;
            if (a_ < s.qe) {
                d = 1 - mps;
                cx = uint8_t(s.nlps | ((mps ^ s.swap) << 7));
            } else {
                d = mps;
                cx = uint8_t(s.nmps | (mps << 7));
            }
        } else {
            c_ -= a_ << 16;
            if (a_ < s.qe) {
                a_ = s.qe;
                d = mps;
                cx = uint8_t(s.nmps | (mps << 7));
            } else {
                a_ = s.qe;
                d = 1 - mps;
                cx = uint8_t(s.nlps | ((mps ^ s.swap) << 7));
            }
        }
        do {
            if (ct_ == 0)
                byteIn();
            a_ <<= 1;
            c_ <<= 1;
            --ct_;
        } while (!(a_ & 0x8000));
        return d;
    }

  private:
    // The byte at pos_ has been read. After 0xFF comes either a stuffed byte or a marker, at
    // which reading stops for good (every later byte reads as ones).
    void byteIn() {
        if (data_[pos_] == 0xFF) {
            const int next = pos_ + 1 < length_ ? data_[pos_ + 1] : 0xFF;
            if (next > 0x8F) {
                ct_ = 8;
            } else {
                ++pos_;
                c_ += 0xFE00 - (uint32_t(next) << 9);
                ct_ = 7;
            }
        } else if (pos_ + 1 < length_) {
            ++pos_;
            c_ += 0xFF00 - (uint32_t(data_[pos_]) << 8);
            ct_ = 8;
        } else {
            ct_ = 8; // not reached: the data end in a marker
        }
    }

    const uint8_t* data_;
    size_t length_;
    size_t pos_ = 0;
    uint32_t c_ = 0;
    uint32_t a_ = 0;
    int ct_ = 0;
};

// Pixel x of a packed row; 0 outside it.
inline uint32_t pixel(const uint8_t* row, uint32_t width, uint32_t x) {
    return row && x < width ? (row[x >> 3] >> (7 - (x & 7))) & 1u : 0u;
}

// The context layout of each template (T.88 6.2.5.3, in jbig2dec's bit order: the current row's
// pixels nearest first, then the row above from right to left with its template pixel, then the
// row above that). Each row's pixels run through a shift register whose lowest bit is the
// rightmost pixel the context reaches; the registers side by side make the context.
struct TemplateShape {
    int currentBits;   // pixels of the current row: x-1 .. x-currentBits
    int aboveReach;    // the row above reaches x+aboveReach
    int aboveBits;     // pixels of the row above in the context
    int twoAboveReach; // the row two above reaches x+twoAboveReach (no row when twoAboveBits 0)
    int twoAboveBits;
    uint32_t typical; // the context typical prediction reads its flag in
    size_t contexts;
};
constexpr TemplateShape kShapes[4] = {
    {4, 3, 7, 2, 5, 0x9B25, 1u << 16},
    {3, 3, 6, 2, 4, 0x0795, 1u << 13},
    {2, 2, 5, 1, 3, 0x00E5, 1u << 10},
    {4, 2, 6, 0, 0, 0x0195, 1u << 10},
};

} // namespace

bool splitGenericRegions(const uint8_t* in, size_t length, PageSplit& split) {
    split = PageSplit();
    size_t p = 0;
    int pages = 0;
    bool taking = false;
    uint64_t regionBytes = 0;
    while (p < length) {
        const size_t start = p;
        if (length - p < 6)
            return false;
        const uint32_t number = be32(in + p);
        const int flags = in[p + 4];
        const int type = flags & 0x3F;
        const int referred = in[p + 5] >> 5;
        if (referred > 4)
            return false; // the long form, or a count the format does not allow
        p += 6;
        const size_t refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        const size_t pageSize = (flags & 0x40) ? 4 : 1;
        const size_t rest = size_t(referred) * refSize + pageSize + 4;
        if (length - p < rest)
            return false;
        p += rest;
        const uint32_t dataLength = be32(in + p - 4);
        if (dataLength == 0xFFFFFFFF || length - p < dataLength)
            return false;
        const uint8_t* data = in + p;
        p += dataLength;

        if (type == kPageInformation) {
            if (++pages > 1 || taking || dataLength < 19)
                return false;
            split.pageWidth = be32(data);
            split.pageHeight = be32(data + 4);
            if (split.pageWidth == 0 || split.pageHeight == 0 || split.pageHeight == 0xFFFFFFFF)
                return false;
        } else if (type == kImmediateGeneric || type == kImmediateLosslessGeneric) {
            if (pages != 1 || referred != 0 || dataLength < 18)
                return false;
            GenericRegion r;
            r.width = be32(data);
            r.height = be32(data + 4);
            r.x = be32(data + 8);
            r.y = be32(data + 12);
            const int regionFlags = data[16];
            const int segmentFlags = data[17];
            r.op = regionFlags & 7;
            r.templ = (segmentFlags >> 1) & 3;
            r.tpgd = segmentFlags & 8;
            const size_t atBytes = r.templ == 0 ? 8 : 2;
            const uint64_t rowBytes = (uint64_t(r.width) + 7) / 8;
            if ((regionFlags & 0xF8) || r.op > 4 || (segmentFlags & 0xF1) || dataLength < 18 + atBytes + 2 ||
                !nominalTemplatePixels(r.templ, data + 18) || r.width == 0 || r.height == 0 ||
                uint64_t(r.x) + r.width > split.pageWidth || uint64_t(r.y) + r.height > split.pageHeight ||
                rowBytes * r.height > kMaxRegionBytes)
                return false;
            r.data = data + 18 + atBytes;
            r.length = dataLength - 18 - atBytes;
            if (!holdsMarker(r.data, r.length))
                return false;
            regionBytes += rowBytes * r.height;
            split.regions.push_back(r);
            taking = true;
            continue; // left out of the rest
        } else if (taking && !composesNothing(type)) {
            return false;
        }
        split.rest.append(reinterpret_cast<const char*>(in + start), qsizetype(p - start));
    }
    const uint64_t pageBytes = (uint64_t(split.pageWidth) + 7) / 8 * split.pageHeight;
    return !split.regions.empty() && pageBytes + regionBytes <= kMaxSplitBytes;
}

std::vector<uint8_t> decodeGenericRegion(const GenericRegion& r) {
    const TemplateShape& shape = kShapes[r.templ];
    const uint32_t width = r.width;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::vector<uint8_t> bits(rowBytes * r.height, 0);
    std::vector<uint8_t> contexts(shape.contexts, 0);
    MqDecoder mq(r.data, r.length);
    const uint32_t currentMask = (1u << shape.currentBits) - 1;
    const uint32_t aboveMask = (1u << shape.aboveBits) - 1;
    const uint32_t twoAboveMask = (1u << shape.twoAboveBits) - 1;
    const int aboveShift = shape.currentBits;
    const int twoAboveShift = shape.currentBits + shape.aboveBits;
    int typical = 0;
    for (uint32_t y = 0; y < r.height; ++y) {
        uint8_t* row = bits.data() + size_t(y) * rowBytes;
        const uint8_t* above = y >= 1 ? row - rowBytes : nullptr;
        const uint8_t* twoAbove = y >= 2 && shape.twoAboveBits ? row - 2 * rowBytes : nullptr;
        if (r.tpgd) {
            typical ^= mq.decode(contexts[shape.typical]);
            if (typical) {
                if (above)
                    std::memcpy(row, above, rowBytes);
                continue;
            }
        }
        // The registers as they stand for x = 0: pixels left of the row are 0.
        uint32_t current = 0, up = 0, up2 = 0;
        for (int k = 0; k <= shape.aboveReach; ++k)
            up = (up << 1) | pixel(above, width, uint32_t(k));
        for (int k = 0; k <= shape.twoAboveReach && shape.twoAboveBits; ++k)
            up2 = (up2 << 1) | pixel(twoAbove, width, uint32_t(k));
        uint8_t byte = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t cx = (current & currentMask) | ((up & aboveMask) << aboveShift) |
                                ((up2 & twoAboveMask) << twoAboveShift);
            const int bit = mq.decode(contexts[cx]);
            byte |= uint8_t(bit << (7 - (x & 7)));
            if ((x & 7) == 7 || x + 1 == width) {
                row[x >> 3] = byte;
                byte = 0;
            }
            current = (current << 1) | uint32_t(bit);
            up = (up << 1) | pixel(above, width, x + 1 + uint32_t(shape.aboveReach));
            if (shape.twoAboveBits)
                up2 = (up2 << 1) | pixel(twoAbove, width, x + 1 + uint32_t(shape.twoAboveReach));
        }
    }
    return bits;
}

void composeRegion(uint8_t* page, size_t pageRowBytes, const GenericRegion& r,
                   const std::vector<uint8_t>& bits) {
    const size_t rowBytes = (size_t(r.width) + 7) / 8;
    const int shift = int(r.x & 7);
    const uint8_t lastMask = uint8_t(0xFF << ((8 - r.width % 8) % 8));
    for (uint32_t y = 0; y < r.height; ++y) {
        uint8_t* dst = page + size_t(r.y + y) * pageRowBytes + (r.x >> 3);
        const uint8_t* src = bits.data() + size_t(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            // The source byte's bits as they fall on two page bytes, and which of them belong to
            // the region.
            const uint8_t mask = i + 1 == rowBytes ? lastMask : 0xFF;
            const uint32_t w = uint32_t(src[i] & mask) << (8 - shift);
            const uint32_t m = uint32_t(mask) << (8 - shift);
            const bool second = (m & 0xFF) != 0;
            const uint32_t d = uint32_t(dst[i]) << 8 | (second ? dst[i + 1] : 0u);
            uint32_t v;
            switch (r.op) {
            case 0:
                v = d | w;
                break;
            case 1:
                v = d & w;
                break;
            case 2:
                v = d ^ w;
                break;
            case 3:
                v = ~(d ^ w);
                break;
            default:
                v = w;
                break;
            }
            const uint32_t out = (d & ~m) | (v & m);
            dst[i] = uint8_t(out >> 8);
            if (second)
                dst[i + 1] = uint8_t(out);
        }
    }
}

} // namespace norvelk::pdf::jbig2
