// The whole check of a PDF, as the user runs it, on any input taken as a file: load, pages,
// layout measures, structure rules, remarks and spell check. Seed it with the corpus PDFs.
#include "../tests/pdf/check_harness.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!norvelk::pdf::fuzzing::definiteOutcome(norvelk::pdf::fuzzing::checkDocument(data, size)))
        std::abort();
    return 0;
}
