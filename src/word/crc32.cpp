#include "word/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NORVELK_CRC32_CLMUL 1
#endif

namespace norvelk::word {

namespace {

// Slicing by sixteen: table k gives the CRC of a byte followed by k zero bytes, so that sixteen
// input bytes are folded with independent look-ups per step instead of a serial chain. Every
// extracted member is checked, a long work's document.xml runs to megabytes, and sixteen slices
// (16 KiB of tables, still within the first-level cache) fold it about a third faster than eight.
constexpr int kSlices = 16;
using CrcTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr CrcTables makeTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < kSlices; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables kTables = makeTables();

} // namespace

std::uint32_t crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Little-endian assembly keeps the byte order independent of the host.
    const auto le32 = [](const unsigned char* q) {
        return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16 |
               std::uint32_t(q[3]) << 24;
    };
    const auto& t = kTables;
    while (size >= 16) {
        const std::uint32_t a = crc ^ le32(p), b = le32(p + 4), c = le32(p + 8), d = le32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        size -= 16;
    }
    while (size--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

namespace {

#ifdef NORVELK_CRC32_CLMUL
// Folding with carry-less multiplication (Intel, "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ Instruction", 2009), in the bit-reflected form that suits 0xEDB88320. Four
// 128-bit lanes each take a 16-byte block of every 64. A lane is carried 512 bits forward by
// multiplying its two 64-bit halves with x^(512+32) and x^(512-32) modulo P and adding the next
// block: the sum has the same remainder as the bytes it stands for. The lanes are then folded
// into one, that one over the remaining 16-byte blocks, and the last 128 bits are reduced to 32
// with a Barrett step. Each constant is the 32-bit remainder, bit-reflected and shifted left by
// one (the reflected product comes out one bit short).
constexpr std::uint64_t kFold512Low = 0x154442BD4;  // x^(512+32) mod P
constexpr std::uint64_t kFold512High = 0x1C6E41596; // x^(512-32) mod P
constexpr std::uint64_t kFold128Low = 0x1751997D0;  // x^(128+32) mod P
constexpr std::uint64_t kFold128High = 0x0CCAA009E; // x^(128-32) mod P
constexpr std::uint64_t kFold64 = 0x163CD6124;      // x^64 mod P
constexpr std::uint64_t kPoly = 0x1DB710641;        // P itself (33 bits), reflected
constexpr std::uint64_t kBarrett = 0x1F7011641;     // floor(x^64 / P) (33 bits), reflected

#define NORVELK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

NORVELK_CLMUL_TARGET inline __m128i load(const unsigned char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Carries `x` over the distance `k` stands for and adds `next`.
NORVELK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Needs at least 64 bytes; takes the whole 16-byte blocks and moves `p` and `size` past them.
NORVELK_CLMUL_TARGET std::uint32_t crc32Fold(std::uint32_t crc, const unsigned char*& p, std::size_t& size) {
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    size -= 64;

    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    while (size >= 64) {
        x0 = fold(x0, k512, load(p));
        x1 = fold(x1, k512, load(p + 16));
        x2 = fold(x2, k512, load(p + 32));
        x3 = fold(x3, k512, load(p + 48));
        p += 64;
        size -= 64;
    }

    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    x0 = fold(x0, k128, x1);
    x0 = fold(x0, k128, x2);
    x0 = fold(x0, k128, x3);
    while (size >= 16) {
        x0 = fold(x0, k128, load(p));
        p += 16;
        size -= 16;
    }

    // 128 -> 64 bits: the low half times x^(128-32) joins the high half.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, k128, 0x10));
    // 96 -> 64 bits: the low 32 bits times x^64 join the rest.
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
    x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00));
    // Barrett reduction: q = (low 32 bits * floor(x^64 / P)) mod x^32, then x - q * P.
    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kPoly));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    x = _mm_xor_si128(x, q);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

bool clmulAvailable() {
    static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}
#endif

// Below this the set-up and the final reduction of the folding cost more than the table saves.
constexpr std::size_t kFoldMinimum = 64;

} // namespace

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
#ifdef NORVELK_CRC32_CLMUL
    if (size >= kFoldMinimum && clmulAvailable()) {
        const auto* p = static_cast<const unsigned char*>(data);
        crc = crc32Fold(crc, p, size);
        return crc32UpdatePortable(crc, p, size);
    }
#endif
    return crc32UpdatePortable(crc, data, size);
}

} // namespace norvelk::word
