// ASCII85Decode as PDF defines it: five digits "!".."u" make four bytes, "z"
// between groups makes four zero bytes, white space is ignored and "~>" ends
// the data. Anything else, or input that ends without "~>", fails the stream.
#include "pdf/filters/filter_output.h"
#include "records/errors.h"

#include <array>

namespace norvelk::pdf {

namespace {

using filters_detail::FilterOutput;

// Byte classes: a digit's value (0-84), or one of the markers below.
constexpr uint8_t kZero = 0x80;  // "z"
constexpr uint8_t kTilde = 0x81; // "~", the first byte of the end mark
constexpr uint8_t kWhite = 0x82;
constexpr uint8_t kInvalid = 0x83;

constexpr std::array<uint8_t, 256> makeClasses() {
    std::array<uint8_t, 256> t{};
    for (auto& c : t)
        c = kInvalid;
    for (int i = 0; i < 85; ++i)
        t['!' + i] = uint8_t(i);
    for (int b = 0; b < 256; ++b)
        if (filters_detail::isPdfWhite(uint8_t(b)))
            t[b] = kWhite;
    t['z'] = kZero;
    t['~'] = kTilde;
    return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

// The largest value a group may carry: four bytes.
constexpr uint64_t kMaxGroup = 0xFFFFFFFFu;

bool putGroup(FilterOutput& sink, uint64_t value, int bytes) {
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return sink.put(b, bytes);
}

} // namespace

int decodeAscii85(QByteArray& out, const uint8_t* in, qsizetype length) {
    FilterOutput sink(out);
    uint64_t value = 0;
    int digits = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const uint8_t cls = kClasses[in[i]];
        if (cls < 85) {
            value = value * 85 + cls;
            if (++digits == 5) {
                if (value > kMaxGroup)
                    throw NORVELK_LOCATION_ERROR();
                if (!putGroup(sink, value, 4))
                    return kFilterTooLarge;
                value = 0;
                digits = 0;
            }
        } else if (cls == kZero) {
            if (digits != 0)
                throw NORVELK_LOCATION_ERROR();
            if (!sink.fill(0, 4))
                return kFilterTooLarge;
        } else if (cls == kTilde) {
            // White space may stand between "~" and ">" (line-wrapping writers).
            qsizetype j = i + 1;
            while (j < length && filters_detail::isPdfWhite(in[j]))
                ++j;
            if (j == length || in[j] != '>')
                throw NORVELK_LOCATION_ERROR();
            if (digits == 1)
                throw NORVELK_LOCATION_ERROR();
            if (digits > 1) {
                // The missing digits count as the highest digit, "u".
                for (int k = digits; k < 5; ++k)
                    value = value * 85 + 84;
                if (value > kMaxGroup)
                    throw NORVELK_LOCATION_ERROR();
                if (!putGroup(sink, value, digits - 1))
                    return kFilterTooLarge;
            }
            return 0;
        } else if (cls == kInvalid) {
            throw NORVELK_LOCATION_ERROR();
        }
    }
    throw NORVELK_LOCATION_ERROR();
}

} // namespace norvelk::pdf
