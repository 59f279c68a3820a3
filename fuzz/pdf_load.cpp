// The whole PDF load on any input taken as a file: cross-reference, object streams, page tree and
// the set-up of every page. Seed it with the corpus PDFs from the command line.
#include "../tests/pdf/syntax/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    norvelk::pdf::fuzzing::loadDocument(data, size);
    return 0;
}
