// ASCIIHexDecode: pairs of hexadecimal digits, white space between them
// ignored, ">" or the end of the input closing the data.
#include "pdf/filters/filter_output.h"
#include "records/errors.h"

#include <array>

namespace norvelk::pdf {

namespace {

using filters_detail::FilterOutput;

// Byte classes: a digit's value (0-15), or one of the markers below.
constexpr uint8_t kWhite = 0x10;
constexpr uint8_t kEnd = 0x20;
constexpr uint8_t kUnknown = 0x40;

constexpr std::array<uint8_t, 256> makeClasses() {
    std::array<uint8_t, 256> t{};
    for (auto& c : t)
        c = kUnknown;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = uint8_t(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = uint8_t(10 + i);
        t['a' + i] = uint8_t(10 + i);
    }
    for (int b = 0; b < 256; ++b)
        if (filters_detail::isPdfWhite(uint8_t(b)))
            t[b] = kWhite;
    t['>'] = kEnd;
    return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

} // namespace

int decodeAsciiHex(QByteArray& out, const uint8_t* in, qsizetype length) {
    FilterOutput sink(out);
    int high = -1; // the first digit of a pair, waiting for its second
    for (qsizetype i = 0; i < length; ++i) {
        const uint8_t cls = kClasses[in[i]];
        if (cls < 16) {
            if (high < 0) {
                high = cls;
            } else {
                if (!sink.put(uint8_t(high << 4 | cls)))
                    return kFilterTooLarge;
                high = -1;
            }
        } else if (cls == kEnd) {
            break;
        } else if (cls == kUnknown) {
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - Unknown character in ASCIIHex string: ") +
                                              QChar(char16_t(in[i])));
        }
    }
    // An odd last digit stands for a byte whose low nibble is zero.
    if (high >= 0 && !sink.put(uint8_t(high << 4)))
        return kFilterTooLarge;
    return 0;
}

} // namespace norvelk::pdf
