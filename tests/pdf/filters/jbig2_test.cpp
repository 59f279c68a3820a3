// JBIG2Decode on segment streams written here field by field (ITU-T T.88,
// 7.2 segment headers, 7.4.8 page information, 7.4.6 generic regions coded
// with MMR), in the embedded organisation a PDF uses: no file header.
#include "pdf/filters/filters.h"
#include "pdf/filters/jbig2_generic.h"
#include "records/errors.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// ---------------------------------------------------------------------------------------------
// Generic regions coded with the arithmetic coder, as scanners' OCR tools write whole pages.

// The MQ coder of T.88 Annex E.2, to write such regions.
class MqEncoder {
  public:
    void encode(uint8_t& cx, int d) {
        const jbig2::MqState& s = jbig2::kMqStates[cx & 0x7F];
        const int mps = cx >> 7;
        a_ -= s.qe;
        if (d == mps) {
            if (!(a_ & 0x8000)) {
                if (a_ < s.qe)
                    a_ = s.qe;
                else
                    c_ += s.qe;
                cx = uint8_t(s.nmps | (mps << 7));
                renormalise();
            } else {
                c_ += s.qe;
            }
        } else {
            if (a_ < s.qe)
                c_ += s.qe;
            else
                a_ = s.qe;
            cx = uint8_t(s.nlps | ((mps ^ s.swap) << 7));
            renormalise();
        }
    }
    // The coded bytes, ended by the marker FF AC.
    QByteArray finish() {
        const uint32_t temp = c_ + a_;
        c_ |= 0xFFFF;
        if (c_ >= temp)
            c_ -= 0x8000;
        c_ <<= ct_;
        byteOut();
        c_ <<= ct_;
        byteOut();
        QByteArray out(reinterpret_cast<const char*>(bytes_.data() + 1), qsizetype(bytes_.size() - 1));
        if (out.isEmpty() || uint8_t(out.back()) != 0xFF)
            out.append(char(0xFF));
        return out.append(char(0xAC));
    }

  private:
    void renormalise() {
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0)
                byteOut();
        } while (!(a_ & 0x8000));
    }
    void byteOut() {
        uint8_t& b = bytes_.back();
        if (b != 0xFF && c_ >= 0x8000000) {
            ++b;
            if (b == 0xFF)
                c_ &= 0x7FFFFFF;
        }
        if (bytes_.back() == 0xFF) {
            bytes_.push_back(uint8_t(c_ >> 20));
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else {
            bytes_.push_back(uint8_t(c_ >> 19));
            c_ &= 0x7FFFF;
            ct_ = 8;
        }
    }
    uint32_t a_ = 0x8000, c_ = 0;
    int ct_ = 12;
    std::vector<uint8_t> bytes_{0}; // a byte before the data, never written
};

// A bitmap of 0/1 pixels, row after row.
struct Bitmap {
    int width, height;
    std::vector<uint8_t> px;
    int at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : px[size_t(y * width + x)];
    }
    QByteArray packed() const {
        const int rowBytes = (width + 7) / 8;
        QByteArray out(rowBytes * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y))
                    out[y * rowBytes + x / 8] = char(uint8_t(out[y * rowBytes + x / 8]) | (0x80 >> (x % 8)));
        return out;
    }
};

// The context of pixel (x, y), gathered pixel by pixel in the order T.88 and jbig2dec give, with
// the nominal template pixels.
uint32_t contextOf(const Bitmap& b, int t, int x, int y) {
    // (dx, dy) of each pixel in turn.
    static const std::vector<int> kOrder[4] = {
        {-1, 0,  -2, 0,  -3, 0,  -4, 0,  3, -1, 2, -1, 1,  -1, 0,  -1,
         -1, -1, -2, -1, -3, -1, 2,  -2, 1, -2, 0, -2, -1, -2, -2, -2},
        {-1, 0, -2, 0, -3, 0, 3, -1, 2, -1, 1, -1, 0, -1, -1, -1, -2, -1, 2, -2, 1, -2, 0, -2, -1, -2},
        {-1, 0, -2, 0, 2, -1, 1, -1, 0, -1, -1, -1, -2, -1, 1, -2, 0, -2, -1, -2},
        {-1, 0, -2, 0, -3, 0, -4, 0, 2, -1, 1, -1, 0, -1, -1, -1, -2, -1, -3, -1}};
    uint32_t cx = 0;
    for (size_t i = 0; 2 * i < kOrder[t].size(); ++i)
        cx |= uint32_t(b.at(x + kOrder[t][2 * i], y + kOrder[t][2 * i + 1])) << i;
    return cx;
}

// The data of an immediate generic region of the bitmap at (x, y), arithmetic-coded with
// template t.
QByteArray arithmeticRegion(const Bitmap& b, int t, bool typical, uint32_t x, uint32_t y, uint8_t op) {
    static const uint32_t kTypical[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
    std::vector<uint8_t> contexts(size_t(1) << 16, 0);
    MqEncoder mq;
    int ltp = 0;
    for (int row = 0; row < b.height; ++row) {
        if (typical) {
            bool same = true;
            for (int col = 0; col < b.width && same; ++col)
                same = b.at(col, row) == b.at(col, row - 1);
            mq.encode(contexts[kTypical[t]], int(same) ^ ltp);
            ltp = int(same);
            if (same)
                continue;
        }
        for (int col = 0; col < b.width; ++col)
            mq.encode(contexts[contextOf(b, t, col, row)], b.at(col, row));
    }
    QByteArray d;
    put32(d, uint32_t(b.width));
    put32(d, uint32_t(b.height));
    put32(d, x);
    put32(d, y);
    d.append(char(op));
    d.append(char((t << 1) | (typical ? 8 : 0)));
    const QByteArray at = t == 0   ? QByteArray::fromHex("03FFFDFF02FEFEFE")
                          : t == 1 ? QByteArray::fromHex("03FF")
                                   : QByteArray::fromHex("02FF");
    return d + at + mq.finish();
}

// The same region segment with a reference to segment 0, the page information: jbig2dec takes no
// notice of it, while the decoder's own reading of generic regions takes only regions that refer
// to nothing, so the whole page is jbig2dec's.
QByteArray referringSegment(uint32_t number, uint8_t type, const QByteArray& data) {
    QByteArray b;
    put32(b, number);
    b.append(char(type));
    b.append(char(1 << 5)); // one referred-to segment
    b.append(char(0));      // segment 0
    b.append(char(1));
    put32(b, uint32_t(data.size()));
    return b + data;
}

// Text-like strokes and runs of blank and repeated rows, so that both the pixel contexts and the
// typical rows are exercised.
Bitmap scanLike(int width, int height, uint32_t seed) {
    Bitmap b{width, height, std::vector<uint8_t>(size_t(width * height), 0)};
    for (int y = 0; y < height; ++y) {
        seed = seed * 1103515245u + 12345u;
        if (y > 0 && (seed >> 16) % 4 == 0) { // a row like the one above
            std::copy_n(b.px.begin() + (y - 1) * width, width, b.px.begin() + y * width);
            continue;
        }
        if ((seed >> 16) % 5 == 1)
            continue; // blank
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            b.px[size_t(y * width + x)] = (seed >> 16) % 7 < 2 ? 1 : 0;
        }
    }
    return b;
}

TEST(Jbig2, ArithmeticGenericRegionsReadAsJbig2decReadsThem) {
    // Each region is decoded twice: as written, and written so that the whole page is left to
    // jbig2dec. Both must give the bitmap that was coded, composed onto the page.
    struct Case {
        const char* name;
        int templ;
        bool typical;
        int width, height;
        uint32_t x, y;
        uint8_t op;
        bool defaultBlack;
    } cases[] = {
        {"template 0, typical rows, the whole page", 0, true, 61, 40, 0, 0, kOr, false},
        {"template 0 without typical rows", 0, false, 33, 20, 0, 0, kOr, false},
        {"template 1", 1, true, 29, 17, 0, 0, kOr, false},
        {"template 2", 2, false, 24, 15, 0, 0, kOr, false},
        {"template 3", 3, true, 19, 16, 0, 0, kOr, false},
        {"off the byte grid, XOR onto black", 0, true, 21, 9, 5, 3, kXor, true},
        {"replace, off the byte grid", 1, false, 13, 7, 11, 2, 4, true},
        {"and", 2, true, 22, 10, 3, 1, 1, true},
        {"xnor", 3, false, 17, 6, 7, 4, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap b = scanLike(c.width, c.height, uint32_t(c.width * 31 + c.height));
        const uint32_t pageW = c.x + uint32_t(c.width) + 3, pageH = c.y + uint32_t(c.height) + 2;
        const QByteArray region = arithmeticRegion(b, c.templ, c.typical, c.x, c.y, c.op);
        const QByteArray page = pageInformation(pageW, pageH, c.defaultBlack);
        QByteArray here, library;
        ASSERT_EQ(decode(here, page + segment(1, kImmediateGenericRegion, region)), 0);
        ASSERT_EQ(decode(library, page + referringSegment(1, kImmediateGenericRegion, region)), 0);
        EXPECT_EQ(here.toHex(), library.toHex());
        if (c.x == 0 && c.y == 0 && !c.defaultBlack && c.op == kOr && pageW == uint32_t(c.width) + 3) {
            // On a white page the region's own pixels come back, each row padded.
            Bitmap onPage{int(pageW), int(pageH), std::vector<uint8_t>(size_t(pageW * pageH), 0)};
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    onPage.px[size_t(y) * pageW + size_t(x)] = uint8_t(b.at(x, y));
            EXPECT_EQ(here.toHex(), onPage.packed().toHex());
        }
    }
    // A region jbig2dec composes first (MMR-coded), the arithmetic one over it by XOR.
    const Bitmap b = scanLike(16, 5, 7);
    const QByteArray region = arithmeticRegion(b, 0, true, 0, 0, kXor);
    const QByteArray page = pageInformation(16, 5, false) + barRegion(1, 4, kOr);
    QByteArray here, library;
    ASSERT_EQ(decode(here, page + segment(2, kImmediateGenericRegion, region)), 0);
    ASSERT_EQ(decode(library, page + referringSegment(2, kImmediateGenericRegion, region)), 0);
    EXPECT_EQ(here.toHex(), library.toHex());
    EXPECT_NE(here.toHex(), QByteArray(here.size(), 0).toHex());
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
