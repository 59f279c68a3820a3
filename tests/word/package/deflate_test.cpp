#include "word/package/crc32.h"
#include "word/package/deflate.h"

#include "zip_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace norvelk::word;
using namespace ziptest;

namespace {

struct Decoded {
    TResult result;
    QByteArray out;
};

// Decodes through the streaming interfaces and, with the same decoder, straight into an array:
// once with the allocation guessed from the input, once from a single byte so that the array
// has to grow on the way. The in-place paths must agree with the streaming one in every case
// (partial output on an error included); the streaming result is returned.
Decoded inflateAll(const QByteArray& compressed, std::uint64_t outSize = TDeflateDecoder::kAnnouncedOutSize,
                   bool storedWithoutComplement = false, bool deflate64 = false) {
    TDeflateDecoder decoder(storedWithoutComplement, deflate64);
    TMyInStream in(compressed.constData(), static_cast<std::size_t>(compressed.size()));
    Decoded d;
    TMyOutStream out(d.out);
    d.result = decoder.decode(&in, &out, nullptr, outSize);
    const std::uint64_t streamed = decoder.outProcessed();
    for (const std::uint64_t expected : {std::uint64_t(0), std::uint64_t(1)}) {
        QByteArray direct("stale");
        const TResult r = decoder.decodeInto(
            compressed.constData(), static_cast<std::size_t>(compressed.size()), direct, outSize, expected);
        if (r != d.result || direct != d.out || decoder.outProcessed() != streamed)
            ADD_FAILURE() << "in-place decoding differs (expected size " << expected << ", input of "
                          << compressed.size() << " bytes): result " << r << " instead of " << d.result
                          << ", " << direct.size() << " bytes instead of " << d.out.size();
    }
    return d;
}

// Hands the data out in pieces of a fixed size, to move the buffer refills around.
class ChunkedInStream : public ISequentialInStream {
  public:
    ChunkedInStream(const QByteArray& data, std::uint32_t chunk) : data_(data), chunk_(chunk) {}
    TResult read(void* buf, std::uint32_t size, std::uint32_t* processed) override {
        const auto n = static_cast<std::uint32_t>(std::min<qsizetype>(
            {static_cast<qsizetype>(size), static_cast<qsizetype>(chunk_), data_.size() - pos_}));
        std::memcpy(buf, data_.constData() + pos_, n);
        pos_ += n;
        *processed = n;
        return kResultOk;
    }

  private:
    QByteArray data_;
    std::uint32_t chunk_;
    qsizetype pos_ = 0;
};

QByteArray repeatedPattern(int period, qsizetype size) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>('a' + (i % period) * 7 % 26);
    return b;
}

} // namespace

TEST(Crc32, MatchesZlibOnAllLengthsAndAlignments) {
    const QByteArray data = randomBytes(300, 3);
    for (int start = 0; start < 8; ++start)
        for (qsizetype len = 0; len + start <= data.size(); len += 13) {
            const QByteArray part = data.mid(start, len);
            ASSERT_EQ(crc32(part.constData(), static_cast<std::size_t>(part.size())), zlibCrc(part))
                << start << " " << len;
        }
}

// Both paths against zlib around the folding's block sizes (16, 64, 256) and on a large run,
// from every start alignment, in one call and continued from a running CRC split mid-block.
TEST(Crc32, FoldedAndPortablePathsMatchZlib) {
    const QByteArray data = randomBytes((1u << 20) + 3 + 16, 21);
    const qsizetype lengths[] = {0,   1,   15,  16,  17,  63,  64,   65,           127,
                                 128, 255, 256, 257, 319, 320, 4095, (1 << 20) + 3};
    using Update = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);
    const std::pair<const char*, Update> paths[] = {{"dispatching", crc32Update},
                                                    {"portable", crc32UpdatePortable}};
    for (const auto& [pathName, update] : paths)
        for (const qsizetype len : lengths)
            for (int start = 0; start < 16; start += (len > 5000 ? 5 : 1)) {
                const char* p = data.constData() + start;
                const auto size = static_cast<std::size_t>(len);
                const std::uint32_t expected = zlibCrc(QByteArray::fromRawData(p, len));
                EXPECT_EQ(crc32Final(update(kCrc32Init, p, size)), expected)
                    << pathName << " length " << len << " start " << start;
                const std::size_t split = size / 3 + 1;
                if (split <= size) {
                    const std::uint32_t first = update(kCrc32Init, p, split);
                    EXPECT_EQ(crc32Final(update(first, p + split, size - split)), expected)
                        << pathName << " length " << len << " start " << start << " split";
                }
            }
}

// Every kind of data zlib can produce must come back byte for byte: stored, fixed and dynamic
// blocks, matches of every distance class (1, below 8, below 16, long), output crossing the
// internal flush boundary, and history reaching across it.
TEST(DeflateDecoder, DecodesWhatZlibEncodes) {
    struct Data {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Data> inputs = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"text", sampleDocumentXml(200'000)},
        {"large text", sampleDocumentXml(1'500'000, 5)},
        {"random", randomBytes(300'000)},
        {"run of one byte", QByteArray(700'000, 'z')},
        {"period 3", repeatedPattern(3, 100'000)},
        {"period 7", repeatedPattern(7, 100'000)},
        {"period 12", repeatedPattern(12, 100'000)},
        {"period 40000", randomBytes(40'000, 9).repeated(12)},
    };
    struct Mode {
        int level;
        int strategy;
    };
    const Mode modes[] = {{0, Z_DEFAULT_STRATEGY},
                          {1, Z_DEFAULT_STRATEGY},
                          {6, Z_DEFAULT_STRATEGY},
                          {9, Z_DEFAULT_STRATEGY},
                          {6, Z_FIXED},
                          {6, Z_HUFFMAN_ONLY},
                          {6, Z_RLE}};
    for (const Data& d : inputs)
        for (const Mode& m : modes) {
            const QByteArray z = deflateRaw(d.bytes, m.level, m.strategy);
            ASSERT_FALSE(z.isNull());
            const Decoded r = inflateAll(z);
            EXPECT_EQ(r.result, kResultOk) << d.name << " level " << m.level << " strategy " << m.strategy;
            EXPECT_TRUE(r.out == d.bytes) << d.name << " level " << m.level << " strategy " << m.strategy;
        }
}

TEST(DeflateDecoder, InputInSmallPiecesGivesTheSameOutput) {
    const QByteArray text = sampleDocumentXml(400'000, 2) + randomBytes(70'000);
    const QByteArray z = deflateRaw(text, 9);
    for (std::uint32_t chunk : {1u, 7u, 4096u, 131071u}) {
        TDeflateDecoder decoder;
        ChunkedInStream in(z, chunk);
        QByteArray out;
        TMyOutStream sink(out);
        EXPECT_EQ(decoder.decode(&in, &sink), kResultOk) << chunk;
        EXPECT_TRUE(out == text) << chunk;
        EXPECT_EQ(crc32Final(sink.crc()), zlibCrc(text));
    }
}

TEST(DeflateDecoder, DecoderIsReusableAndKeepsNoHistory) {
    TDeflateDecoder decoder;
    const QByteArray a = sampleDocumentXml(50'000, 1);
    // A stream that refers back 1 byte as its very first symbol is only valid with history.
    const QByteArray backRef =
        BitWriter().bits(1, 1).bits(1, 2).fixedLit(257).fixedDist(0).fixedLit(256).bytes();
    for (int round = 0; round < 2; ++round) {
        const QByteArray za = deflateRaw(a);
        TMyInStream in(za.constData(), static_cast<std::size_t>(za.size()));
        QByteArray out;
        TMyOutStream sink(out);
        ASSERT_EQ(decoder.decode(&in, &sink), kResultOk);
        ASSERT_TRUE(out == a);
        TMyInStream in2(backRef.constData(), static_cast<std::size_t>(backRef.size()));
        TMyOutStream sink2(out);
        EXPECT_EQ(decoder.decode(&in2, &sink2), kResultDataError);
    }
}

// Hand-made streams, each a case the decoder must accept or reject exactly.
TEST(DeflateDecoder, MalformedStreams) {
    // Dynamic block header: HLIT, HDIST and HCLEN fields, then code-length code lengths in the
    // order 16, 17, 18, 0, 8, ...
    auto dynamicHeader = [](BitWriter& w, unsigned hlit, unsigned hdist,
                            std::vector<unsigned> preLens) -> BitWriter& {
        w.bits(1, 1).bits(2, 2).bits(hlit, 5).bits(hdist, 5).bits(static_cast<unsigned>(preLens.size()) - 4,
                                                                  4);
        for (unsigned l : preLens)
            w.bits(l, 3);
        return w;
    };
    // Code-length code 0 -> "00", 1 -> "01", 18 -> "10", with "11" unused.
    const std::vector<unsigned> twoBitPre = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    auto zeros = [](BitWriter& w, unsigned n) {
        while (n >= 11) {
            const unsigned k = std::min(n, 138u);
            w.code(2, 2).bits(k - 11, 7);
            n -= k;
        }
        while (n-- > 0)
            w.code(0, 2);
    };
    struct Case {
        const char* name;
        QByteArray stream;
        TResult expected;
        QByteArray expectedOut;
    };
    std::vector<Case> cases;
    {
        BitWriter w;
        w.bits(1, 1).bits(0, 2).align().bits(3, 16).bits(0xFFFC, 16).byte('a').byte('b').byte('c');
        cases.push_back({"stored block", w.bytes(), kResultOk, "abc"});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(0, 2).align().bits(3, 16).bits(0xFFFD, 16).byte('a').byte('b').byte('c');
        cases.push_back({"stored block with a bad NLEN", w.bytes(), kResultDataError, {}});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(0, 2).align().bits(5, 16).bits(0xFFFA, 16).byte('a').byte('b').byte('c');
        cases.push_back({"stored block longer than the data", w.bytes(), kResultDataError, {}});
    }
    {
        BitWriter w;
        w.bits(0, 1).bits(0, 2).align().bits(3, 16).bits(0xFFFC, 16).byte('a').byte('b').byte('c');
        cases.push_back({"no final block", w.bytes(), kResultDataError, {}});
    }
    {
        BitWriter w;
        w.bits(0, 1).bits(1, 2).fixedLit('a').fixedLit(256);
        cases.push_back({"non-final Huffman block, then the end", w.bytes(), kResultDataError, {}});
    }
    cases.push_back({"block type 3", BitWriter().bits(1, 1).bits(3, 2).bytes(), kResultDataError, {}});
    cases.push_back({"empty input", QByteArray(), kResultDataError, {}});
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2).fixedLit('a').fixedLit(257).fixedDist(0).fixedLit(256);
        cases.push_back({"match at distance 1", w.bytes(), kResultOk, "aaaa"});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2).fixedLit('a').fixedLit(257).fixedDist(1).fixedLit(256);
        cases.push_back({"distance before the output", w.bytes(), kResultDataError, {}});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2).fixedLit('a').fixedLit(286).fixedDist(0).fixedLit('b').fixedLit(256);
        cases.push_back({"length symbol 286", w.bytes(), kResultDataError, {}});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2).fixedLit('a').fixedLit(257).fixedDist(30);
        cases.push_back({"distance code 30", w.bytes(), kResultDataError, {}});
    }
    // A dynamic block "a" that is valid except for the one defect under test, so that a decoder
    // missing that check would decode it. Code-length code: 0 -> "00", 1 -> "01", 16 -> "10",
    // 18 -> "11".
    auto smallDynamic = [&](unsigned hdist, bool repeatFirst, bool overshoot = false) {
        BitWriter w;
        dynamicHeader(w, 0, hdist, {2, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
        auto zeros18 = [&](unsigned n) {
            while (n >= 11) {
                const unsigned k = std::min(n, 138u);
                w.code(3, 2).bits(k - 11, 7);
                n -= k;
            }
            while (n-- > 0)
                w.code(0, 2);
        };
        if (repeatFirst)
            w.code(2, 2).bits(0, 2); // three copies of a previous length that does not exist
        zeros18(repeatFirst ? 94 : 97);
        w.code(1, 2); // 'a'
        zeros18(256 - 98);
        w.code(1, 2); // end of block
        w.code(1, 2); // distance code 0
        if (overshoot)
            w.code(3, 2).bits(hdist + 1 - 11, 7); // one zero more than there are codes left
        else
            zeros18(hdist);              // the other distance codes
        w.code(0, 1).code(1, 1).align(); // 'a', end of block
        return w.bytes();
    };
    cases.push_back({"dynamic block", smallDynamic(29, false), kResultOk, "a"});
    cases.push_back({"HDIST + 1 = 31", smallDynamic(30, false), kResultDataError, {}});
    cases.push_back({"HDIST + 1 = 32", smallDynamic(31, false), kResultDataError, {}});
    cases.push_back({"repeat code 16 first", smallDynamic(0, true), kResultDataError, {}});
    cases.push_back({"repeat past the last length", smallDynamic(10, false, true), kResultDataError, {}});
    // A distance reaching exactly the first byte, and one further, inside a block long enough
    // for the decoder's fast path.
    for (unsigned extra : {43u, 44u}) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        for (int i = 0; i < 300; ++i)
            w.fixedLit('x');
        w.fixedLit(257).fixedDist(16).bits(extra, 7); // length 3, distance 257 + extra
        for (int i = 0; i < 100; ++i)
            w.fixedLit('y');
        w.fixedLit(256);
        cases.push_back({extra == 43 ? "long block, distance to the first byte"
                                     : "long block, distance before the output",
                         w.bytes(), extra == 43 ? kResultOk : kResultDataError,
                         QByteArray(303, 'x') + QByteArray(100, 'y')});
    }
    {
        BitWriter w;
        dynamicHeader(w, 0, 0, {1, 1, 1, 0}).bits(0, 32);
        cases.push_back({"over-subscribed code-length code", w.bytes(), kResultDataError, {}});
    }
    {
        // 'a', 256 and 257 all one bit long.
        BitWriter w;
        dynamicHeader(w, 1, 0, twoBitPre);
        zeros(w, 97);
        w.code(1, 2);
        zeros(w, 256 - 98);
        w.code(1, 2).code(1, 2).code(1, 2).bits(0, 16);
        cases.push_back({"over-subscribed literal/length code", w.bytes(), kResultDataError, {}});
    }
    {
        // 'a' -> "0", end of block -> "1", one distance code of one bit: incomplete codes.
        BitWriter w;
        dynamicHeader(w, 0, 0, twoBitPre);
        zeros(w, 97);
        w.code(1, 2);
        zeros(w, 256 - 98);
        w.code(1, 2).code(1, 2);
        w.code(0, 1).code(0, 1).code(1, 1);
        cases.push_back({"incomplete codes are accepted", w.bytes(), kResultOk, "aa"});
    }
    {
        BitWriter w;
        dynamicHeader(w, 0, 0, twoBitPre).code(3, 2).bits(0, 16);
        cases.push_back({"unused code-length code", w.bytes(), kResultDataError, {}});
    }
    {
        // Same code, but the distance code is hit where it has no entry ("1").
        BitWriter w;
        dynamicHeader(w, 0, 0, twoBitPre);
        zeros(w, 97);
        w.code(1, 2);
        zeros(w, 256 - 98);
        w.code(0, 2).code(1, 2); // 256 without a code: "0" is 'a', nothing else
        w.code(0, 1).code(1, 1).bits(0, 16);
        cases.push_back({"unused literal/length code", w.bytes(), kResultDataError, {}});
    }

    for (const Case& c : cases) {
        const Decoded r = inflateAll(c.stream);
        EXPECT_EQ(r.result, c.expected) << c.name;
        if (c.expected == kResultOk) {
            EXPECT_EQ(r.out, c.expectedOut) << c.name;
        }
    }
}

// Input may end inside the last byte of the final block, but taking a single bit more is an
// error: a good stream cut anywhere must fail, however little is missing.
TEST(DeflateDecoder, TruncatedStreamsFail) {
    const QByteArray text = sampleDocumentXml(20'000, 4);
    for (int level : {0, 1, 9}) {
        const QByteArray z = deflateRaw(text, level);
        ASSERT_EQ(inflateAll(z).result, kResultOk);
        for (qsizetype cut = 1; cut <= 12; ++cut)
            EXPECT_EQ(inflateAll(z.left(z.size() - cut)).result, kResultDataError) << level << " cut " << cut;
    }
}

TEST(DeflateDecoder, OutputSizeEndsDecodingWithoutError) {
    const QByteArray text = sampleDocumentXml(300'000, 6);
    const QByteArray z = deflateRaw(text);
    for (std::uint64_t limit :
         {std::uint64_t(1), std::uint64_t(1000), std::uint64_t(262'144 + 5), std::uint64_t(text.size())}) {
        const Decoded r = inflateAll(z, limit);
        EXPECT_EQ(r.result, kResultOk) << limit;
        EXPECT_TRUE(r.out == text.left(static_cast<qsizetype>(limit))) << limit;
    }
}

namespace {
class CountingSink : public ISequentialOutStream {
  public:
    TResult write(const void*, std::uint32_t size, std::uint32_t* processed) override {
        total += size;
        *processed = size;
        return kResultOk;
    }
    std::uint64_t total = 0;
};
} // namespace

// The general limit: a stream that goes on past 1,000,000,000 bytes stops there without error.
TEST(DeflateDecoder, StopsAtOneBillionBytes) {
    BitWriter w;
    w.bits(0, 1).bits(1, 2).fixedLit('q');
    const std::uint64_t matches = TDeflateDecoder::kAnnouncedOutSize / 258 + 10;
    for (std::uint64_t i = 0; i < matches; ++i)
        w.fixedLit(285).fixedDist(0);
    w.fixedLit(256); // not final: decoding past the limit would fail
    const QByteArray z = w.bytes();
    TDeflateDecoder decoder;
    TMyInStream in(z.constData(), static_cast<std::size_t>(z.size()));
    CountingSink sink;
    EXPECT_EQ(decoder.decode(&in, &sink), kResultOk);
    EXPECT_EQ(sink.total, TDeflateDecoder::kAnnouncedOutSize);
    EXPECT_EQ(decoder.outProcessed(), TDeflateDecoder::kAnnouncedOutSize);
}

TEST(DeflateDecoder, ConstructionVariants) {
    // Length code 285: 258 in plain Deflate, 3 plus 16 extra bits in Deflate64.
    const QByteArray plain =
        BitWriter().bits(1, 1).bits(1, 2).fixedLit('a').fixedLit(285).fixedDist(0).fixedLit(256).bytes();
    EXPECT_EQ(inflateAll(plain).out, QByteArray(259, 'a'));
    const QByteArray d64 = BitWriter()
                               .bits(1, 1)
                               .bits(1, 2)
                               .fixedLit('a')
                               .fixedLit(285)
                               .bits(997, 16)
                               .fixedDist(0)
                               .fixedLit(256)
                               .bytes();
    const Decoded r = inflateAll(d64, TDeflateDecoder::kAnnouncedOutSize, false, true);
    EXPECT_EQ(r.result, kResultOk);
    EXPECT_EQ(r.out, QByteArray(1001, 'a'));

    // A stored block without NLEN.
    const QByteArray noNlen =
        BitWriter().bits(1, 1).bits(0, 2).align().bits(2, 16).byte('o').byte('k').bytes();
    EXPECT_EQ(inflateAll(noNlen, TDeflateDecoder::kAnnouncedOutSize, true).out, QByteArray("ok"));
    EXPECT_EQ(inflateAll(noNlen).result, kResultDataError);
}

namespace {
class FailingSink : public ISequentialOutStream {
  public:
    TResult write(const void*, std::uint32_t, std::uint32_t* processed) override {
        *processed = 0;
        return static_cast<TResult>(0x80070070); // disk full
    }
};
// Delivers the data up to a point, then throws.
class ThrowingInStream : public ISequentialInStream {
  public:
    ThrowingInStream(QByteArray data, qsizetype throwAt) : data_(std::move(data)), throwAt_(throwAt) {}
    TResult read(void* buf, std::uint32_t size, std::uint32_t* processed) override {
        if (pos_ >= throwAt_)
            throw std::runtime_error("read failed");
        const auto n = static_cast<std::uint32_t>(std::min<qsizetype>(size, throwAt_ - pos_));
        std::memcpy(buf, data_.constData() + pos_, n);
        pos_ += n;
        *processed = n;
        return kResultOk;
    }

  private:
    QByteArray data_;
    qsizetype throwAt_;
    qsizetype pos_ = 0;
};
} // namespace

TEST(DeflateDecoder, InterfaceErrorsReachTheCaller) {
    const QByteArray z = deflateRaw(sampleDocumentXml(10'000));
    TDeflateDecoder decoder;
    TMyInStream in(z.constData(), static_cast<std::size_t>(z.size()));
    FailingSink failing;
    EXPECT_EQ(decoder.decode(&in, &failing), static_cast<TResult>(0x80070070));

    // A progress sink that asks to stop ends decoding with its code, after the first step.
    struct StopAtFirstStep : ICompressProgressInfo {
        TResult setRatioInfo(std::uint64_t, std::uint64_t outProcessed) override {
            seen = outProcessed;
            return static_cast<TResult>(0x80004004); // aborted
        }
        std::uint64_t seen = 0;
    } progress;
    const QByteArray big = sampleDocumentXml(1'000'000, 12);
    const QByteArray zbig = deflateRaw(big);
    TMyInStream bigIn(zbig.constData(), static_cast<std::size_t>(zbig.size()));
    QByteArray partial;
    TMyOutStream partialSink(partial);
    EXPECT_EQ(decoder.decode(&bigIn, &partialSink, &progress), static_cast<TResult>(0x80004004));
    EXPECT_GT(progress.seen, 0u);
    EXPECT_LT(partial.size(), big.size());
    EXPECT_TRUE(big.startsWith(partial));

    // An exception from the input passes through, and what was decoded before it is flushed.
    const QByteArray text = sampleDocumentXml(3'000'000, 8);
    const QByteArray zt = deflateRaw(text);
    ASSERT_GT(zt.size(), 200'000);
    ThrowingInStream throwing(zt, 200'000);
    QByteArray out;
    TMyOutStream sink(out);
    EXPECT_THROW(decoder.decode(&throwing, &sink), std::runtime_error);
    EXPECT_GT(out.size(), 262'144);
    EXPECT_TRUE(text.startsWith(out));
}
