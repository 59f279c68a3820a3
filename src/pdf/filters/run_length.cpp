// RunLengthDecode: a length byte L, then L + 1 literal bytes (L < 128) or one
// byte repeated 257 - L times (L > 128). It never fails: a run that the end of
// the input cuts short gives the bytes that are there.
#include "pdf/filters/filter_output.h"

#include <algorithm>

namespace norvelk::pdf {

int decodeRunLength(QByteArray& out, const uint8_t* in, qsizetype length) {
    filters_detail::FilterOutput sink(out);
    qsizetype i = 0;
    while (i < length) {
        const uint8_t l = in[i++];
        if (l < 128) {
            const qsizetype n = std::min<qsizetype>(l + 1, length - i);
            if (!sink.put(in + i, n))
                return kFilterTooLarge;
            i += n;
        } else if (l > 128) {
            if (i == length)
                break;
            if (!sink.fill(in[i++], 257 - l))
                return kFilterTooLarge;
        }
        // 128, the end mark of the PDF definition, is passed over and decoding
        // goes on: whatever follows it in the stream is taken as data too.
    }
    return 0;
}

} // namespace norvelk::pdf
