#pragma once
// The growable output every incremental decoder writes through. It owns the
// bound that keeps a hostile stream from taking unbounded memory: nothing is
// written past kMaxDecodedStreamBytes, and a write that would pass it reports
// failure so that the decoder can return kFilterTooLarge.
#include "pdf/filters/filters.h"

#include <algorithm>
#include <cstring>

namespace norvelk::pdf::filters_detail {

class FilterOutput {
  public:
    explicit FilterOutput(QByteArray& out, qsizetype limit = kMaxDecodedStreamBytes)
        : out_(out), limit_(limit) {
        out_.resize(std::min(kOutputStep, limit_));
    }
    // The array is always cut to what was produced, whatever way the decoder leaves.
    ~FilterOutput() { out_.resize(size_); }
    FilterOutput(const FilterOutput&) = delete;
    FilterOutput& operator=(const FilterOutput&) = delete;

    qsizetype size() const { return size_; }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(out_.data()); }

    // Makes room for `n` more bytes and returns where they go, or nullptr when
    // they would pass the limit.
    uint8_t* reserve(qsizetype n) {
        if (n > limit_ - size_)
            return nullptr;
        if (size_ + n > out_.size())
            grow(size_ + n);
        return data() + size_;
    }
    // Counts `n` bytes written at reserve()'s pointer.
    void commit(qsizetype n) { size_ += n; }

    bool put(uint8_t b) {
        if (size_ == out_.size() && !reserve(1))
            return false;
        data()[size_++] = b;
        return true;
    }
    bool put(const uint8_t* p, qsizetype n) {
        uint8_t* dst = reserve(n);
        if (!dst)
            return false;
        std::memcpy(dst, p, size_t(n));
        size_ += n;
        return true;
    }
    bool fill(uint8_t b, qsizetype n) {
        uint8_t* dst = reserve(n);
        if (!dst)
            return false;
        std::memset(dst, b, size_t(n));
        size_ += n;
        return true;
    }

  private:
    // Doubling, at least one step, never past the limit: a 100 MiB scan is
    // reached in a dozen reallocations instead of three thousand.
    void grow(qsizetype needed) {
        qsizetype next = std::max(needed, out_.size() + std::max(out_.size(), kOutputStep));
        out_.resize(std::min(next, limit_));
    }

    QByteArray& out_;
    qsizetype limit_;
    qsizetype size_ = 0;
};

// The six bytes PDF counts as white space: NUL, tab, line feed, form feed,
// carriage return and space.
constexpr bool isPdfWhite(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

} // namespace norvelk::pdf::filters_detail
