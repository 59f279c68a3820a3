// ASCIIHex, ASCII85 and RunLength: tables of small inputs with the exact
// bytes or failure each must give.
#include "pdf/filters/filter_output.h"
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <optional>

using namespace norvelk::pdf;

namespace {

// Appends each value truncated to char, so bytes such as 0xFE or 0x80 can be written as plain
// integers.
QByteArray bytes(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

using Decoder = int (*)(QByteArray&, const uint8_t*, qsizetype);

struct Case {
    const char* name;
    QByteArray input;
    // Each case needs exactly one of these: the whole output bytes, or a throw.
    std::optional<QByteArray> expected; // nullopt: the decoder must throw a LocationError
};

void runCases(Decoder decode, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts out non-empty, so a decoder that appended to it instead of replacing
        // it would fail the comparison with the expected bytes.
        QByteArray out("stale bytes from a previous stream");
        const auto* in = reinterpret_cast<const uint8_t*>(c.input.constData());
        if (c.expected) {
            // Success is a return of 0 together with output equal to every expected byte, with
            // nothing left over.
            EXPECT_EQ(decode(out, in, c.input.size()), 0);
            EXPECT_EQ(out, *c.expected);
        } else {
            EXPECT_THROW(decode(out, in, c.input.size()), norvelk::LocationError);
        }
    }
}

TEST(AsciiHex, Cases) {
    // In "414>" the lone final 4 becomes 0x40, since the missing low nibble is zero. The white
    // space row uses QByteArrayLiteral because its input holds a NUL byte, which a plain string
    // literal would end at. Bytes after '>' are never checked, so "zz" there does not fail.
    runCases(decodeAsciiHex,
             {
                 {"pairs then end mark", "48656C6C6F>", QByteArray("Hello")},
                 {"either case", "4a4B>", QByteArray("JK")},
                 {"odd last digit gets a zero nibble", "414>", bytes({0x41, 0x40})},
                 {"white space anywhere", QByteArrayLiteral(" 4\t8\r\n6\f5 \0 >"), QByteArray("He")},
                 {"end of input without mark", "4865", QByteArray("He")},
                 {"bytes after the mark are not read", "41>zz", QByteArray("A")},
                 {"empty", "", QByteArray()},
                 {"only the mark", ">", QByteArray()},
                 {"unknown letter", "48G5>", std::nullopt},
                 {"high byte", "48\xC0>", std::nullopt},
             });
}

TEST(AsciiHex, UnknownCharacterIsNamed) {
    QByteArray out;
    const QByteArray in("4G>");
    try {
        decodeAsciiHex(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size());
        // Reached only when the decoder returns instead of throwing.
        FAIL() << "no failure";
    } catch (const norvelk::LocationError& e) {
        // The message must end with the offending character itself, here G.
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" - Unknown character in ASCIIHex string: G")))
            << e.message().toStdString();
    }
}

TEST(Ascii85, Cases) {
    // "9jqo^" is the five-character group for "Man ". A partial final group of k characters gives
    // k − 1 bytes: four give "Man", three "Ma", two "M", and one alone fails. "s8W-!" is the
    // largest legal group, 0xFFFFFFFF, and raising its last digit by one overflows. Input without
    // "~>" fails, even when it is empty.
    runCases(decodeAscii85,
             {
                 {"full group", "9jqo^~>", QByteArray("Man ")},
                 {"z is four zero bytes", "z~>", bytes({0, 0, 0, 0})},
                 {"z between groups", "9jqo^z9jqo^~>", QByteArray("Man ") + bytes({0, 0, 0, 0}) + "Man "},
                 {"partial group of four", "9jqo~>", QByteArray("Man")},
                 {"partial group of three", "9jn~>", QByteArray("Ma")},
                 {"partial group of two", "9`~>", QByteArray("M")},
                 {"longer text", "87cURD_*#TDfTZ)+T~>", QByteArray("Hello, world!")},
                 {"white space inside a group and the end mark", "9j\nqo\r\n^ ~ >", QByteArray("Man ")},
                 {"empty data", "~>", QByteArray()},
                 {"largest group", "s8W-!~>", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
                 {"group over 2^32 - 1", "s8W-\"~>", std::nullopt},
                 {"all u overflows", "uuuuu~>", std::nullopt},
                 {"final group of one", "9jqo^9~>", std::nullopt},
                 {"z inside a group", "9jzqo^~>", std::nullopt},
                 {"character past u", "9jqv^~>", std::nullopt},
                 {"no end mark", "9jqo^", std::nullopt},
                 {"tilde without >", "9jqo^~x", std::nullopt},
                 {"empty input", "", std::nullopt},
             });
}

TEST(RunLength, Cases) {
    // A length byte n of 0..127 copies the next n + 1 bytes, 129..255 repeats the next byte 257 −
    // n times, and 128 is skipped. For example 02 → "ABC", FE → three 'D's, 80 is skipped, 00 →
    // "E", giving "ABCDDDE". Input that stops early keeps what it decoded and still succeeds.
    runCases(decodeRunLength,
             {
                 {"literal, repeat, 128 passed over",
                  bytes({0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80, 0x00, 0x45}), QByteArray("ABCDDDE")},
                 {"longest repeat", bytes({0x81, 0x5A}), QByteArray(128, 'Z')},
                 {"longest literal", QByteArray(1, char(0x7F)) + QByteArray(128, 'q'), QByteArray(128, 'q')},
                 {"literal cut by the end", bytes({0x05, 0x41, 0x42}), QByteArray("AB")},
                 {"repeat without its byte", bytes({0x00, 0x41, 0xFD}), QByteArray("A")},
                 {"only 128s", bytes({0x80, 0x80}), QByteArray()},
                 {"empty", QByteArray(), QByteArray()},
             });
}

// A run-length stream that repeats 128 bytes per two input bytes reaches the
// output bound from 4 MiB of input and must stop there.
TEST(RunLength, OutputBoundHolds) {
    QByteArray in;
    // Each pair 0x81 'x' decodes to 128 bytes, so one pair more than the bound divided by 128
    // takes the output past kMaxDecodedStreamBytes.
    const qsizetype pairs = kMaxDecodedStreamBytes / 128 + 1;
    in.reserve(pairs * 2);
    for (qsizetype i = 0; i < pairs; ++i)
        in.append(char(0x81)).append('x');
    QByteArray out;
    // The bound is reported as the return code kFilterTooLarge, not thrown, and the output is not
    // left over the bound.
    EXPECT_EQ(decodeRunLength(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size()),
              kFilterTooLarge);
    EXPECT_LE(out.size(), kMaxDecodedStreamBytes);
}

// The sink every incremental decoder writes through: filling it to its limit
// exactly succeeds, one byte more fails, and the array is left at the bytes
// written whichever way it ends.
TEST(FilterOutput, LimitAndFinalSize) {
    using norvelk::pdf::filters_detail::FilterOutput;
    // Three whole kOutputStep steps plus 5 bytes, so filling crosses several growth steps and
    // stops partway through one.
    const qsizetype limit = 3 * kOutputStep + 5;
    QByteArray out;
    {
        FilterOutput sink(out, limit);
        // limit − 1 bytes by fill and one more by put land exactly on the limit, and both succeed.
        EXPECT_TRUE(sink.fill('a', limit - 1));
        EXPECT_TRUE(sink.put(uint8_t('b')));
        // Once the sink is full, put, fill and reserve all refuse even a single byte, and reserve
        // signals this with nullptr.
        EXPECT_FALSE(sink.put(uint8_t('c')));
        EXPECT_FALSE(sink.fill('c', 1));
        EXPECT_EQ(sink.reserve(1), nullptr);
    }
    // Checked after the sink's scope ends, so any final sizing of the array has already been done.
    ASSERT_EQ(out.size(), limit);
    EXPECT_EQ(out.back(), 'b');
    {
        // A new sink on the same array starts it again from empty, so the earlier limit bytes are
        // replaced, not extended.
        FilterOutput sink(out, limit);
        const uint8_t two[2] = {'x', 'y'};
        EXPECT_TRUE(sink.put(two, 2));
    }
    EXPECT_EQ(out, QByteArray("xy"));
}

} // namespace
