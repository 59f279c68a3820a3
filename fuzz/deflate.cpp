// Decodes any bytes as raw Deflate. The output limit keeps a legitimate but huge expansion from
// being reported as running out of memory; every path up to it is the decoder's ordinary one.
#include "word/deflate.h"

#include <cstddef>
#include <cstdint>

namespace {
class DiscardingSink : public norvelk::word::ISequentialOutStream {
  public:
    norvelk::word::TResult write(const void*, std::uint32_t size, std::uint32_t* processed) override {
        *processed = size;
        return norvelk::word::kResultOk;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint64_t kOutputLimit = 64u << 20;
    norvelk::word::TDeflateDecoder decoder;
    norvelk::word::TMyInStream in(data, size);
    DiscardingSink sink;
    decoder.decode(&in, &sink, nullptr, kOutputLimit);
    // The same input through a growing buffer, with the CRC the ZIP reader keeps.
    norvelk::word::TDeflateDecoder plain;
    norvelk::word::TMyInStream again(data, size);
    QByteArray bytes;
    norvelk::word::TMyOutStream out(bytes);
    plain.decode(&again, &out, nullptr, 1u << 20);
    return 0;
}
