// JBIG2Decode on segment streams written here field by field (ITU-T T.88,
// 7.2 segment headers, 7.4.8 page information, 7.4.6 generic regions coded
// with MMR), in the embedded organisation a PDF uses: no file header.
#include "pdf/filters/filters.h"
#include "records/errors.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

using namespace norvelk::pdf;

namespace {

void put32(QByteArray& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.append(char(v >> (8 * i)));
}

// A segment header: number, type (flags byte, one-byte page association),
// no referred-to segments, page 1, data length; then the data.
QByteArray segment(uint32_t number, uint8_t type, const QByteArray& data) {
    QByteArray b;
    put32(b, number);
    b.append(char(type));
    b.append(char(0));
    b.append(char(1));
    put32(b, uint32_t(data.size()));
    return b + data;
}

constexpr uint8_t kImmediateGenericRegion = 38;
constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kEndOfPage = 49;

QByteArray pageInformation(uint32_t width, uint32_t height, bool defaultBlack) {
    QByteArray d;
    put32(d, width);
    put32(d, height);
    put32(d, 0); // resolutions unknown
    put32(d, 0);
    d.append(char(defaultBlack ? 0x04 : 0x00)); // bit 2: the page's default pixel
    d.append(char(0)).append(char(0));          // not striped
    return segment(0, kPageInformation, d);
}

// Combination operators of a region with the page (7.4.1.5).
constexpr uint8_t kOr = 0, kXor = 2;

// An 8 x 3 region whose rows have pixels 2 to 4 black, in MMR (T.6) code:
// row 1 against the white reference is horizontal mode (001), white run 2
// (0111), black run 3 (10), then V0 (1) to the row's end; rows 2 and 3 repeat
// the row above: V0 at each of its three changes (111).
// Bits: 0010111101 111 111.
const QByteArray kBarMmr = QByteArray::fromHex("2F7F");
constexpr uint8_t kBarRow = 0x38;

QByteArray barRegion(uint32_t number, uint32_t x, uint8_t op) {
    QByteArray d;
    put32(d, 8); // width, height, x, y
    put32(d, 3);
    put32(d, x);
    put32(d, 0);
    d.append(char(op));
    d.append(char(0x01)); // generic region flags: MMR
    return segment(number, kImmediateGenericRegion, d + kBarMmr);
}

int decode(QByteArray& out, const QByteArray& in) {
    PDF_DECODE_PARAMS p;
    return decodeJbig2(out, reinterpret_cast<const uint8_t*>(in.constData()), in.size(), p);
}

TEST(Jbig2, Pages) {
    const QByteArray endOfPage = segment(9, kEndOfPage, {});
    struct Case {
        const char* name;
        QByteArray stream;
        QByteArray rows;
    } cases[] = {
        {"a white page", pageInformation(16, 2, false) + endOfPage, QByteArray(4, 0)},
        {"a bar drawn with MMR", pageInformation(8, 3, false) + barRegion(1, 0, kOr) + endOfPage,
         QByteArray(3, char(kBarRow))},
        {"no end-of-page segment: the page ends with the data",
         pageInformation(8, 3, false) + barRegion(1, 0, kOr), QByteArray(3, char(kBarRow))},
        {"black page, region at x 8 combined by XOR",
         pageInformation(16, 3, true) + barRegion(1, 8, kXor) + endOfPage,
         QByteArray::fromHex("FFC7FFC7FFC7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        ASSERT_EQ(decode(out, c.stream), 0);
        EXPECT_EQ(out.toHex(), c.rows.toHex());
    }
}

// Rows are as wide as the page rounded up to whole bytes, 1 meaning black.
TEST(Jbig2, RowsPadToWholeBytes) {
    QByteArray out;
    ASSERT_EQ(decode(out, pageInformation(10, 3, true)), 0);
    ASSERT_EQ(out.size(), 6);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(uint8_t(out[2 * row]), 0xFF);
        EXPECT_EQ(uint8_t(out[2 * row + 1]) & 0xC0, 0xC0);
    }
}

TEST(Jbig2, Failures) {
    struct Case {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"empty", QByteArray()},
        {"a region with no page", barRegion(1, 0, kOr)},
        {"bytes that are no segments", QByteArray("%PDF-1.7 not JBIG2 at all, but long enough")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        // jbig2dec's own report of the fatal error stays unsaid.
        EXPECT_EQ(stderrOf([&] { EXPECT_THROW(decode(out, c.stream), norvelk::LocationError); }), "");
    }
}

// A page information segment claiming 100000 x 100000 pixels (1.25 GB of
// bitmap) is refused by the decoder's memory budget when the page is made.
TEST(Jbig2, HugePageIsRefused) {
    QByteArray out;
    EXPECT_EQ(decode(out, pageInformation(100000, 100000, false) + barRegion(1, 0, kOr)), kFilterTooLarge);
    EXPECT_TRUE(out.isEmpty());
}

// Regions one after another, each within the working budget and each decoded
// whole, are bounded in all: a stream of a few kilobytes decoding region after
// region would take minutes. White 8192 x 8192 regions in MMR (a V0 code a row,
// one bit) on a page as large: twenty are read, forty are refused.
TEST(Jbig2, RegionsAreBoundedInAll) {
    auto whiteRegion = [](uint32_t number) {
        QByteArray d;
        put32(d, 8192); // width, height, x, y
        put32(d, 8192);
        put32(d, 0);
        put32(d, 0);
        d.append(char(kOr));
        d.append(char(0x01)); // MMR
        return segment(number, kImmediateGenericRegion, d + QByteArray(8192 / 8, char(0xFF)));
    };
    auto stream = [&](int regions) {
        QByteArray s = pageInformation(8192, 8192, false);
        for (int i = 1; i <= regions; ++i)
            s += whiteRegion(uint32_t(i));
        return s;
    };
    QByteArray out;
    EXPECT_EQ(decode(out, stream(20)), 0);
    EXPECT_EQ(out.size(), 8192 * 8192 / 8);
    EXPECT_EQ(decode(out, stream(40)), kFilterTooLarge);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
