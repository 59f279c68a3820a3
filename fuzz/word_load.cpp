// The whole Word load and analysis on any input: the package itself, or one of its parts in an
// otherwise valid package (see loader_fuzz_input.h).
#include "../tests/word/loader_fuzz_input.h"

#include "word/word_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    norvelk::word::TWordReader reader;
    reader.loadBytes(norvelk::word::fuzzing::packageFromFuzzInput(data, size));
    if (!reader.parseFailed())
        reader.analyse();
    return 0;
}
