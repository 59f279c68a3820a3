// Decodes any bytes as a fax stream. The first six bytes choose the
// parameters: K (-1..4), the flags (EndOfLine, EncodedByteAlign, EndOfBlock,
// BlackIs1, and DamagedRowsBeforeError in the high nibble), the width
// (1..65536) and Rows; the rest is the stream. The decoder may refuse the
// stream (LocationError) but must not fail otherwise; what it accepts must be
// whole rows, no more than Rows, and must come back unchanged when coded
// again with the tests' encoder and decoded once more.
#include "../tests/pdf/filters/ccitt_encoder.h"
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <cstddef>
#include <cstdint>

namespace {

using norvelk::pdf::decodeCcittFax;
using norvelk::pdf::PDF_DECODE_PARAMS;

// Re-encoding is pixel by pixel in strings: kept to small images so that the
// fuzzer spends its time decoding.
constexpr qsizetype kRoundTripBytes = 1 << 16;

int decode(QByteArray& out, const uint8_t* data, size_t size, PDF_DECODE_PARAMS p, bool& refused) {
    refused = false;
    try {
        return decodeCcittFax(out, data, qsizetype(size), p);
    } catch (const norvelk::LocationError&) {
        refused = true;
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr size_t kHeader = 6;
    if (size < kHeader)
        return 0;
    PDF_DECODE_PARAMS p;
    p.K = int(data[0] % 6) - 1;
    p.EndOfLine = data[1] & 1;
    p.EncodedByteAlign = data[1] & 2;
    p.EndOfBlock = data[1] & 4;
    p.BlackIs1 = data[1] & 8;
    p.DamagedRowsBeforeError = uint8_t(data[1] >> 4);
    p.FaxColumns = 1 + (data[2] << 8 | data[3]);
    p.Rows = data[4] << 8 | data[5];

    QByteArray out;
    bool refused = false;
    const int r = decode(out, data + kHeader, size - kHeader, p, refused);
    if (refused)
        return 0;
    const qsizetype rowBytes = (p.FaxColumns + 7) / 8;
    if (out.size() > norvelk::pdf::kMaxDecodedStreamBytes)
        __builtin_trap();
    if (r == norvelk::pdf::kFilterTooLarge)
        return 0;
    if (r != 0 || out.size() % rowBytes != 0 || (p.Rows > 0 && out.size() / rowBytes > p.Rows))
        __builtin_trap();
    if (out.isEmpty() || out.size() > kRoundTripBytes)
        return 0;

    namespace ct = norvelk::pdf::ccitt_test;
    ct::Bitmap bitmap;
    for (qsizetype at = 0; at < out.size(); at += rowBytes) {
        std::string row;
        for (int x = 0; x < p.FaxColumns; ++x)
            row.push_back(((uint8_t(out[at + x / 8]) >> (7 - x % 8)) & 1) == p.BlackIs1 ? '#' : '.');
        bitmap.push_back(row);
    }
    ct::EncodeOptions o;
    o.k = p.K;
    const QByteArray again = ct::encodeFax(bitmap, o);
    PDF_DECODE_PARAMS q = p;
    q.EndOfLine = q.EncodedByteAlign = false;
    q.Rows = 0;
    QByteArray back;
    const int r2 =
        decode(back, reinterpret_cast<const uint8_t*>(again.constData()), size_t(again.size()), q, refused);
    // Padding bits past the width are not pixels; both decodes write them alike.
    if (refused || r2 != 0 || back != out)
        __builtin_trap();
    return 0;
}
