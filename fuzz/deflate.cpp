// Decodes any bytes as raw Deflate, and holds the result against zlib: whatever zlib decodes to
// the end of a final block must come out here identically. (The reverse need not hold: codes
// with unused entries and up to 288 literal/length lengths are accepted here, as RFC 1951
// permits, where zlib refuses them.) Decoding in place (decodeInto) must agree with the
// streaming decoder on every input, errors and partial output included; the first input byte
// picks its first allocation, so that the array also has to grow on the way.
#include "word/package/deflate.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Enough for any member the fuzzer's inputs can describe; it also bounds the memory a
    // highly compressible input can ask for.
    static constexpr std::size_t kOutputLimit = 1u << 20;
    norvelk::word::TDeflateDecoder decoder;
    norvelk::word::TMyInStream in(data, size);
    QByteArray ours;
    norvelk::word::TMyOutStream out(ours);
    const norvelk::word::TResult r = decoder.decode(&in, &out, nullptr, kOutputLimit);

    const std::uint64_t expected = size > 0 ? std::uint64_t(data[0]) * 97 : 0;
    const qsizetype spare = size > 1 ? data[1] % 16 : 0;
    QByteArray direct;
    if (decoder.decodeInto(data, size, direct, kOutputLimit, expected, spare) != r || direct != ours ||
        direct.capacity() - direct.size() < spare)
        __builtin_trap();

    // Reused between runs: clearing megabytes per input would dominate the run time.
    static std::vector<unsigned char> theirs(kOutputLimit + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return 0;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = theirs.data();
    z.avail_out = static_cast<uInt>(theirs.size());
    const int zr = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    if (zr == Z_STREAM_END && produced < kOutputLimit) {
        if (r != norvelk::word::kResultOk || static_cast<std::size_t>(ours.size()) != produced ||
            std::memcmp(ours.constData(), theirs.data(), produced) != 0)
            __builtin_trap();
    }
    return 0;
}
