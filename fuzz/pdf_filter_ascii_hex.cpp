// decodeAsciiHex on any bytes; the parameters come from the first two bytes (see
// pdf_filter_target.h).
#include "pdf_filter_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return norvelk::fuzz::runFilterTarget(
        data, size, [](QByteArray& out, const uint8_t* in, qsizetype n, norvelk::pdf::PDF_DECODE_PARAMS&) {
            return norvelk::pdf::decodeAsciiHex(out, in, n);
        });
}
