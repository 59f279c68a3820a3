// The object parser on any text: as an object inside a small document (so that references,
// lengths and filters resolve through it), as text in a buffer of its own size, and through the
// lexer's scans, escape and hexadecimal decoders.
#include "../tests/pdf/syntax/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    norvelk::pdf::fuzzing::parseObject(data, size);
    return 0;
}
