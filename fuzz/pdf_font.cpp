// The font layer on a fuzzed font dictionary and CMap stream inside a small document, then the
// mapping of fuzzed shown bytes with that font.
#include "../tests/pdf/fonts/font_fuzz_harness.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!norvelk::pdf::fuzzing::mapFuzzedFont(data, size))
        std::abort();
    return 0;
}
