// decodeDct on any bytes; the parameters come from the first two bytes (see
// pdf_filter_target.h).
#include "pdf_filter_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return norvelk::fuzz::runFilterTarget(data, size, norvelk::pdf::decodeDct);
}
