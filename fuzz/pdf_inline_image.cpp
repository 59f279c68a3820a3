// The inline-image reader and the image record on any input taken as what follows "BI" in a page's
// content: the dictionary, "ID", the data and "EI", drawn upright, turned or mirrored.
#include "../tests/pdf/content/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!norvelk::pdf::fuzzing::runInlineImage(data, size))
        __builtin_trap();
    return 0;
}
