#pragma once
// The body every stream-filter fuzz target shares. The first two input bytes
// choose the parameters, the rest is the stream:
//   byte 0, bits 0-2: Predictor, one of 1, 2, 10..15
//           bits 3-4: Colors 1..4
//           bits 5-6: BitsPerComponent 1, 2, 8 or 16
//           bit 7:    EarlyChange, ColorTransform, and for JBIG2 whether the
//                     stream starts with global segments
//   byte 1: Columns - 1, and for JBIG2 the length of the global segments.
// A decoder may refuse its input (a non-zero result or a LocationError). It
// must not crash, hang, leak, throw anything else, or pass the output bound.
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace norvelk::fuzz {

using pdf::PDF_DECODE_PARAMS;

// `decode` is a decoder that takes parameters; wrap the others in a lambda.
template <class Decode> int runFilterTarget(const uint8_t* data, size_t size, Decode decode) {
    if (size < 2)
        return 0;
    static constexpr int32_t kPredictors[8] = {1, 2, 10, 11, 12, 13, 14, 15};
    static constexpr int32_t kBits[4] = {1, 2, 8, 16};
    const uint8_t select = data[0];
    PDF_DECODE_PARAMS p;
    p.Predictor = kPredictors[select & 7];
    p.Colors = 1 + ((select >> 3) & 3);
    p.BitsPerComponent = kBits[(select >> 5) & 3];
    p.EarlyChange = select >> 7;
    p.ColorTransform = select >> 7;
    p.Columns = 1 + data[1];
    data += 2;
    size -= 2;
    if (select & 0x80) {
        const size_t globals = std::min<size_t>(data[-1], size);
        p.JBIG2GlobalsData = data;
        p.JBIG2GlobalsLength = int32_t(globals);
        data += globals;
        size -= globals;
    }
    QByteArray out;
    int result = 0;
    try {
        result = decode(out, data, qsizetype(size), p);
    } catch (const LocationError&) {
        return 0;
    }
    // Flate may hold one byte over the bound to tell "exactly full" from
    // "more to come"; a success never does.
    if (out.size() > pdf::kMaxDecodedStreamBytes + 1 ||
        (result == 0 && out.size() > pdf::kMaxDecodedStreamBytes))
        __builtin_trap();
    return 0;
}

} // namespace norvelk::fuzz
