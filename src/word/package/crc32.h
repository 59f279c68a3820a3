// CRC-32 of ZIP members: the IEEE polynomial in reflected form (0xEDB88320), as the ZIP
// application note and RFC 1952 define it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvelk::word {

// Start value of a running CRC; the caller complements the final value (crc32Final).
inline constexpr std::uint32_t kCrc32Init = 0xFFFFFFFFu;

// Advances a running (not yet complemented) CRC over `size` bytes. On x86-64 CPUs with
// carry-less multiplication, runs of 64 bytes and more are folded with it (in 512-bit registers
// where the CPU has them); elsewhere, and for the short rest, crc32UpdatePortable does the work.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// The same result from look-up tables alone, on any CPU.
std::uint32_t crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t size);

inline constexpr std::uint32_t crc32Final(std::uint32_t crc) {
    return crc ^ 0xFFFFFFFFu;
}

// The CRC-32 of one whole buffer.
inline std::uint32_t crc32(const void* data, std::size_t size) {
    return crc32Final(crc32Update(kCrc32Init, data, size));
}

} // namespace norvelk::word
