// Raw Deflate decoder (RFC 1951: no zlib or gzip wrapper) for the members of a ZIP package.
//
// The decoder reads from a sequential input interface and writes to a sequential output
// interface, so that the same code serves a member held in memory and any other source. It keeps
// the last 32 KiB of output as the match window and hands the output on in large flushes.
// When input and output both live in memory, decodeInto skips the interfaces: it reads the input
// in place and writes straight into a byte array, whose written part is the match window.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace norvelk::word {

// Result codes of the stream interfaces and of the decoder, numbered as COM result codes so that
// an error from an interface can travel through the decoder unchanged.
using TResult = std::int32_t;
inline constexpr TResult kResultOk = 0;                                         // S_OK
inline constexpr TResult kResultDataError = 1;                                  // S_FALSE
inline constexpr TResult kResultOutOfMemory = static_cast<TResult>(0x8007000E); // E_OUTOFMEMORY
inline constexpr TResult kResultFail = static_cast<TResult>(0x80004005);        // E_FAIL

class ISequentialInStream {
  public:
    virtual ~ISequentialInStream() = default;
    // Copies up to `size` bytes; `processed` is below `size` only at the end of the data, and 0 means
    // the end has been reached.
    virtual TResult read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

class ISequentialOutStream {
  public:
    virtual ~ISequentialOutStream() = default;
    virtual TResult write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

// Optional progress sink; a non-zero result ends decoding with that result.
class ICompressProgressInfo {
  public:
    virtual ~ICompressProgressInfo() = default;
    virtual TResult setRatioInfo(std::uint64_t inProcessed, std::uint64_t outProcessed) = 0;
};

// Input over a byte range in memory; the bytes are not copied and must outlive the stream.
class TMyInStream final : public ISequentialInStream {
  public:
    TMyInStream(const void* data, std::size_t length)
        : data_(static_cast<const unsigned char*>(data)), length_(data ? length : 0) {}
    TResult read(void* data, std::uint32_t size, std::uint32_t* processed) override;

  private:
    const unsigned char* data_;
    std::size_t length_;
    std::size_t position_ = 0;
};

// Output into a byte array with a running CRC-32. Construction empties the array; the CRC is kept
// uncomplemented (crc32Final gives the usual value).
class TMyOutStream final : public ISequentialOutStream {
  public:
    explicit TMyOutStream(QByteArray& stream);
    TResult write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
    std::uint32_t crc() const { return crc_; }

  private:
    QByteArray& stream_;
    std::uint32_t crc_;
};

class TDeflateDecoder {
  public:
    // Decoding stops without error once this much output exists, whatever data follows.
    static constexpr std::uint64_t kAnnouncedOutSize = 1'000'000'000;

    // storedWithoutComplement: stored blocks carry LEN only, no NLEN (an archiver's variant).
    // deflate64: the 64 KiB variant (Deflate64: 65536-byte window, 32 distance codes, length
    // code 285 with 16 extra bits). This program uses neither.
    explicit TDeflateDecoder(bool storedWithoutComplement = false, bool deflate64 = false);
    ~TDeflateDecoder();
    TDeflateDecoder(const TDeflateDecoder&) = delete;
    TDeflateDecoder& operator=(const TDeflateDecoder&) = delete;

    // Decodes one whole stream from a fresh start (no history from an earlier call). Stops at the
    // final block or once `outSize` bytes were produced. Returns kResultOk, kResultDataError for any
    // corruption (also for a stream that needs bytes past the end of the input),
    // kResultOutOfMemory, or the first error of the output (kResultFail when it took fewer bytes
    // than offered). An exception from an interface passes through after the produced output
    // has been flushed.
    TResult decode(ISequentialInStream* input, ISequentialOutStream* output,
                   ICompressProgressInfo* progress = nullptr, std::uint64_t outSize = kAnnouncedOutSize);

    // Decodes one whole stream held in memory straight into `out` (replacing what it held); the
    // bytes are neither copied nor flushed on the way. Limits and results as decode, without
    // the interfaces: the output stops at `outSize` bytes, and a stream that needs bits past
    // `inputSize` is a data error. `expectedSize` bytes are allocated at once (0: a guess from
    // the input size) and the array grows if the data goes on; at least `spare` bytes of
    // capacity stay free past the data. On an error `out` keeps what was decoded before it.
    // kResultOutOfMemory when the array cannot be had. The input must not lie inside `out`,
    // which is emptied first.
    TResult decodeInto(const void* input, std::size_t inputSize, QByteArray& out,
                       std::uint64_t outSize = kAnnouncedOutSize, std::uint64_t expectedSize = 0,
                       qsizetype spare = 0);

    // Bytes produced by the last decode or decodeInto.
    std::uint64_t outProcessed() const;

    struct Impl;

  private:
    // The decoder state, created on first use, with the buffers the mode needs; null when out of
    // memory.
    Impl* state(bool streaming);

    bool storedWithoutComplement_;
    bool deflate64_;
    std::unique_ptr<Impl> impl_;
};

} // namespace norvelk::word
