#include "word/package/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 intrinsics make their "undefined" pass-through vectors by initialising a
// variable with itself, which its own -Wuninitialized then reports wherever they are inlined
// (GCC bug 105593, fixed in GCC 13). The warning is about those header lines, so it is silenced
// for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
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
// Using PCLMULQDQ Instruction", 2009), in the bit-reflected form that suits 0xEDB88320. Several
// 128-bit lanes each take one 16-byte block of every group. A lane is carried n bits forward by
// multiplying its two 64-bit halves with x^(n+32) and x^(n-32) modulo P and adding the block
// that lies there: the sum has the same remainder as the bytes it stands for. The lanes are then
// folded into one, that one over the remaining 16-byte blocks, and the last 128 bits are reduced
// to 32 with a Barrett step. Each constant is the 32-bit remainder, bit-reflected and shifted
// left by one (the reflected product comes out one bit short); the pairs are {x^(n+32), x^(n-32)}.
struct FoldPair {
    std::uint64_t low, high;
};
constexpr FoldPair kFold2048 = {0x11542778A, 0x1322D1430};
constexpr FoldPair kFold512 = {0x154442BD4, 0x1C6E41596};
constexpr FoldPair kFold384 = {0x03DB1ECDC, 0x174359406};
constexpr FoldPair kFold256 = {0x0F1DA05AA, 0x15A546366};
constexpr FoldPair kFold128 = {0x1751997D0, 0x0CCAA009E};
constexpr std::uint64_t kFold64 = 0x163CD6124;  // x^64 mod P
constexpr std::uint64_t kPoly = 0x1DB710641;    // P itself (33 bits), reflected
constexpr std::uint64_t kBarrett = 0x1F7011641; // floor(x^64 / P) (33 bits), reflected

#define NORVELK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#define NORVELK_VCLMUL_TARGET __attribute__((target("pclmul,sse4.1,avx512f,avx512vl,vpclmulqdq")))

NORVELK_CLMUL_TARGET inline __m128i load16(const unsigned char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

NORVELK_CLMUL_TARGET inline __m128i pair(FoldPair k) {
    return _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
}

// Carries `x` over the distance `k` stands for and adds `next`.
NORVELK_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folds one lane over the remaining 16-byte blocks and reduces it to the CRC.
NORVELK_CLMUL_TARGET inline std::uint32_t finish(__m128i x0, const unsigned char*& p, std::size_t& size) {
    const __m128i k128 = pair(kFold128);
    for (; size >= 16; p += 16, size -= 16)
        x0 = fold(x0, k128, load16(p));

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

// Four 128-bit lanes, 64 bytes a step. Needs at least 64 bytes; takes the whole 16-byte blocks
// and moves `p` and `size` past them.
NORVELK_CLMUL_TARGET std::uint32_t crc32Fold(std::uint32_t crc, const unsigned char*& p, std::size_t& size) {
    const unsigned char* q = p;
    std::size_t n = size;
    __m128i x0 = _mm_xor_si128(load16(q), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load16(q + 16);
    __m128i x2 = load16(q + 32);
    __m128i x3 = load16(q + 48);
    const __m128i k512 = pair(kFold512);
    for (q += 64, n -= 64; n >= 64; q += 64, n -= 64) {
        x0 = fold(x0, k512, load16(q));
        x1 = fold(x1, k512, load16(q + 16));
        x2 = fold(x2, k512, load16(q + 32));
        x3 = fold(x3, k512, load16(q + 48));
    }
    const __m128i k128 = pair(kFold128);
    x0 = fold(x0, k128, x1);
    x0 = fold(x0, k128, x2);
    x0 = fold(x0, k128, x3);
    const std::uint32_t crcOut = finish(x0, q, n);
    p = q;
    size = n;
    return crcOut;
}

NORVELK_VCLMUL_TARGET inline __m512i fold4(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96); // a ^ b ^ c
}

// The same with 512-bit registers of four lanes each, 256 bytes a step, where the CPU
// multiplies four pairs at once. Needs at least 256 bytes.
NORVELK_VCLMUL_TARGET std::uint32_t crc32FoldWide(std::uint32_t crc, const unsigned char*& p,
                                                  std::size_t& size) {
    const unsigned char* q = p;
    std::size_t n = size;
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(q),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = _mm512_loadu_si512(q + 64);
    __m512i z2 = _mm512_loadu_si512(q + 128);
    __m512i z3 = _mm512_loadu_si512(q + 192);
    const __m512i k2048 = _mm512_broadcast_i32x4(pair(kFold2048));
    for (q += 256, n -= 256; n >= 256; q += 256, n -= 256) {
        z0 = fold4(z0, k2048, _mm512_loadu_si512(q));
        z1 = fold4(z1, k2048, _mm512_loadu_si512(q + 64));
        z2 = fold4(z2, k2048, _mm512_loadu_si512(q + 128));
        z3 = fold4(z3, k2048, _mm512_loadu_si512(q + 192));
    }
    const __m512i k512 = _mm512_broadcast_i32x4(pair(kFold512));
    z0 = fold4(z0, k512, z1);
    z0 = fold4(z0, k512, z2);
    z0 = fold4(z0, k512, z3);
    for (; n >= 64; q += 64, n -= 64)
        z0 = fold4(z0, k512, _mm512_loadu_si512(q));
    // The four lanes, oldest first, into one: lane i is carried 128 * (3 - i) bits.
    __m128i x = _mm512_extracti32x4_epi32(z0, 3);
    x = fold(_mm512_extracti32x4_epi32(z0, 2), pair(kFold128), x);
    x = _mm_xor_si128(x, fold(_mm512_extracti32x4_epi32(z0, 1), pair(kFold256), _mm_setzero_si128()));
    x = _mm_xor_si128(x, fold(_mm512_castsi512_si128(z0), pair(kFold384), _mm_setzero_si128()));
    const std::uint32_t crcOut = finish(x, q, n);
    p = q;
    size = n;
    return crcOut;
}

enum class FoldLevel { None, Lanes128, Lanes512 };

FoldLevel foldLevel() {
    static const FoldLevel level = [] {
        if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1"))
            return FoldLevel::None;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("vpclmulqdq"))
            return FoldLevel::Lanes512;
        return FoldLevel::Lanes128;
    }();
    return level;
}
#endif

// Below these the set-up and the final reduction of each folding cost more than they save
// (and the first step needs that many bytes).
constexpr std::size_t kFoldMinimum = 64;
constexpr std::size_t kWideFoldMinimum = 256;

} // namespace

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
#ifdef NORVELK_CRC32_CLMUL
    if (size >= kFoldMinimum) {
        const FoldLevel level = foldLevel();
        if (level != FoldLevel::None) {
            const auto* p = static_cast<const unsigned char*>(data);
            crc = level == FoldLevel::Lanes512 && size >= kWideFoldMinimum ? crc32FoldWide(crc, p, size)
                                                                           : crc32Fold(crc, p, size);
            return crc32UpdatePortable(crc, p, size);
        }
    }
#endif
    return crc32UpdatePortable(crc, data, size);
}

} // namespace norvelk::word
