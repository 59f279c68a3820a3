// The content interpreter on any input taken as a page's content, in a small document with a font,
// a form that draws itself and an image.
#include "../tests/pdf/content/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!norvelk::pdf::fuzzing::runContent(data, size))
        __builtin_trap();
    return 0;
}
