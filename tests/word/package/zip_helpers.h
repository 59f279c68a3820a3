// Builders for the ZIP and Deflate tests: sample documents and hand-made bit streams for the
// malformed cases; the ZIP writer whose records can be bent one field at a time is the tests' one
// writer (support/zip_writer.h).
#pragma once

#include "support/zip_writer.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ziptest {

using norvelk::testsupport::deflateRaw;
using norvelk::testsupport::makeZip;
using norvelk::testsupport::Member;
using norvelk::testsupport::Package;
using norvelk::testsupport::put16;
using norvelk::testsupport::put32;
using norvelk::testsupport::set32;
using norvelk::testsupport::zlibCrc;

// WordprocessingML-like text with Russian words, deterministic for a seed.
inline QByteArray sampleDocumentXml(std::size_t approxBytes, unsigned seed = 1) {
    static const char* const words[] = {
        "исследование", "работы",  "методика", "результаты", "анализ",
        "система",      "в",       "и",        "на",         "для",
        "разработка",   "модели",  "данных",   "выпускной",  "квалификационной",
        "2024",         "таблица", "рисунок",  "глава",      "ГОСТ"};
    std::mt19937 rng(seed);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document><w:body>";
    while (s.size() < approxBytes) {
        s += "<w:p w:rsidR=\"00A1";
        s += std::to_string(rng() % 10000);
        s += "\"><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"28\"/></w:rPr><w:t "
             "xml:space=\"preserve\">";
        const unsigned n = 5 + rng() % 30;
        for (unsigned i = 0; i < n; ++i) {
            s += words[rng() % (sizeof words / sizeof *words)];
            s += ' ';
        }
        s += "</w:t></w:r></w:p>";
    }
    s += "</w:body></w:document>";
    return QByteArray::fromStdString(s);
}

inline QByteArray randomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    QByteArray b(static_cast<qsizetype>(n), '\0');
    for (auto& c : b)
        c = static_cast<char>(rng());
    return b;
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
class BitWriter {
  public:
    BitWriter& bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& code(std::uint32_t value, unsigned length) {
        for (unsigned i = length; i-- > 0;)
            bit((value >> i) & 1);
        return *this;
    }
    // A symbol of the fixed literal/length code (RFC 1951, 3.2.6).
    BitWriter& fixedLit(unsigned sym) {
        if (sym < 144)
            return code(0x30 + sym, 8);
        if (sym < 256)
            return code(0x190 + sym - 144, 9);
        if (sym < 280)
            return code(sym - 256, 7);
        return code(0xC0 + sym - 280, 8);
    }
    BitWriter& fixedDist(unsigned sym) { return code(sym, 5); }
    BitWriter& align() {
        while (used_ != 0)
            bit(0);
        return *this;
    }
    BitWriter& byte(std::uint8_t b) { return bits(b, 8); }
    QByteArray bytes() const {
        return QByteArray(reinterpret_cast<const char*>(data_.data()), static_cast<qsizetype>(data_.size()));
    }

  private:
    void bit(unsigned b) {
        if (used_ == 0)
            data_.push_back(0);
        data_.back() = static_cast<std::uint8_t>(data_.back() | (b << used_));
        used_ = (used_ + 1) & 7;
    }
    std::vector<std::uint8_t> data_;
    unsigned used_ = 0;
};

} // namespace ziptest
