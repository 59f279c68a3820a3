// LZWDecode: the worked example of the PDF definition as a fixed vector, then
// round trips through an encoder written here (dictionary as a map of
// strings, codes packed most significant bit first), and the failures.
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace norvelk::pdf;

namespace {

class BitWriter {
  public:
    void put(unsigned code, int width) {
        for (int i = width - 1; i >= 0; --i) {
            acc_ = acc_ << 1 | ((code >> i) & 1u);
            if (++bits_ == 8) {
                out_.append(char(acc_));
                acc_ = 0;
                bits_ = 0;
            }
        }
    }
    QByteArray finish() {
        if (bits_ > 0)
            out_.append(char(acc_ << (8 - bits_)));
        return out_;
    }

  private:
    QByteArray out_;
    unsigned acc_ = 0;
    int bits_ = 0;
};

struct EncodeOptions {
    bool earlyChange = true;
    bool clearWhenFull = true; // else the encoder goes on with a full table
    bool endCode = true;
};

// Widths follow the decoder's view of the table: its entry count lags the
// encoder's by one, because it learns each entry one code later.
QByteArray lzwEncode(const QByteArray& data, EncodeOptions o = {}) {
    BitWriter w;
    std::map<std::string, int> dict;
    int encNext = 258, decNext = 258;
    bool firstAfterClear = true;
    auto width = [&] {
        const int n = decNext + (o.earlyChange ? 1 : 0);
        return n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
    };
    auto sendCode = [&](int code) {
        w.put(unsigned(code), width());
        if (!firstAfterClear && decNext < 4096)
            ++decNext;
        firstAfterClear = false;
    };
    auto clear = [&] {
        w.put(256, width());
        dict.clear();
        encNext = decNext = 258;
        firstAfterClear = true;
    };
    auto codeOf = [&](const std::string& s) { return s.size() == 1 ? int(uint8_t(s[0])) : dict.at(s); };
    clear();
    std::string cur;
    for (char c : data) {
        std::string ext = cur + c;
        if (cur.empty() || ext.size() == 1 || dict.count(ext)) {
            cur = ext;
            continue;
        }
        sendCode(codeOf(cur));
        if (encNext < 4096)
            dict[ext] = encNext++;
        if (encNext == 4096 && o.clearWhenFull) {
            sendCode(codeOf(std::string(1, c)));
            clear();
            cur.clear();
            continue;
        }
        cur = std::string(1, c);
    }
    if (!cur.empty())
        sendCode(codeOf(cur));
    if (o.endCode)
        w.put(257, width());
    return w.finish();
}

QByteArray sampleData(int n, uint32_t seed) {
    QByteArray b;
    uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Few distinct bytes, so that strings repeat and the table fills.
        b.append(char('a' + (x >> 16) % 5));
    }
    return b;
}

int decode(QByteArray& out, const QByteArray& in, int earlyChange = 1, int predictor = 1, int columns = 1) {
    PDF_DECODE_PARAMS p;
    p.EarlyChange = earlyChange;
    p.Predictor = predictor;
    p.Columns = columns;
    return decodeLzw(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size(), p);
}

TEST(Lzw, WorkedExampleOfThePdfDefinition) {
    const QByteArray in = QByteArray::fromHex("800B6050220C0C8501");
    QByteArray out;
    ASSERT_EQ(decode(out, in), 0);
    EXPECT_EQ(out, QByteArray("-----A---B"));
    EXPECT_EQ(lzwEncode(out), in); // and the test's encoder agrees with it
}

TEST(Lzw, RoundTrips) {
    const QByteArray big = sampleData(300000, 7);
    struct Case {
        const char* name;
        QByteArray data;
        EncodeOptions options;
    } cases[] = {
        {"empty", QByteArray(), {}},
        {"one byte", QByteArray("x"), {}},
        {"a string followed by itself plus its first byte", QByteArray(40, 'a'), {}},
        {"every byte value",
         [] {
             QByteArray b;
             for (int i = 0; i < 256; ++i)
                 b.append(char(i));
             return b + b;
         }(),
         {}},
        {"table fills and clears, early change", big, {}},
        {"table fills and clears, no early change", big, {.earlyChange = false}},
        {"table stays full without a clear", big, {.clearWhenFull = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        ASSERT_EQ(decode(out, lzwEncode(c.data, c.options), c.options.earlyChange ? 1 : 0), 0);
        EXPECT_EQ(out, c.data);
    }
}

// Any non-zero EarlyChange means early change, as zero alone turns it off.
TEST(Lzw, EarlyChangeOtherThanOneCountsAsOne) {
    const QByteArray data = sampleData(5000, 3);
    QByteArray out;
    ASSERT_EQ(decode(out, lzwEncode(data), 2), 0);
    EXPECT_EQ(out, data);
}

// Every stream must end with code 257: the end code left out, a last clear
// code followed by padding, a stream cut short and an empty one all fail.
TEST(Lzw, Failures) {
    const QByteArray data = sampleData(20000, 11);
    const QByteArray noEndCode = lzwEncode(data, {.endCode = false});
    BitWriter clearAtEnd;
    clearAtEnd.put(256, 9);
    clearAtEnd.put('p', 9);
    clearAtEnd.put('d', 9);
    clearAtEnd.put('f', 9);
    clearAtEnd.put(256, 9);
    BitWriter undefined;
    undefined.put(256, 9);
    undefined.put('a', 9);
    undefined.put(300, 9); // the table holds 258 and no more
    undefined.put(257, 9);
    BitWriter firstTooHigh;
    firstTooHigh.put(256, 9);
    firstTooHigh.put(258, 9);
    firstTooHigh.put(257, 9);
    struct Case {
        const char* name;
        QByteArray in;
    } cases[] = {
        {"code past the table", undefined.finish()},
        {"string code right after a clear", firstTooHigh.finish()},
        {"no end code", noEndCode},
        {"a clear code and padding instead of the end code", clearAtEnd.finish()},
        {"cut short", lzwEncode(data).left(lzwEncode(data).size() / 2)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        EXPECT_THROW(decode(out, c.in), norvelk::LocationError);
    }
}

// PNG prediction is undone on LZW output as on Flate output: rows of four
// bytes, each tagged Up, add the row above.
TEST(Lzw, PngPredictorIsUndone) {
    const QByteArray rows = QByteArray::fromHex("02 01020304 02 01010101 02 FFFFFFFF");
    QByteArray out;
    ASSERT_EQ(decode(out, lzwEncode(rows), 1, 12, 4), 0);
    EXPECT_EQ(out, QByteArray::fromHex("01020304 02030405 01020304"));
}

} // namespace
