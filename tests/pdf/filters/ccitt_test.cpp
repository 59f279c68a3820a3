// The fax decoder against streams written by the tests' own encoder
// (ccitt_encoder.h): every coding (K), every framing (end-of-line codes, byte
// alignment, EOFB/RTC, Rows) and what real scanners add or leave out.
#include "pdf/filters/ccitt_encoder.h"
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <random>

namespace norvelk::pdf {
namespace {

using ccitt_test::Bitmap;
using ccitt_test::encodeFax;
using ccitt_test::EncodeOptions;

// Shapes that call for every mode: white, black and alternating rows, edges
// that move by one to three pixels (vertical), a run that the next row drops
// (pass), rows that start or end in black.
const Bitmap kShapes = {
    "....................", //
    "####################", //
    "#.#.#.#.#.#.#.#.#.#.", //
    "..####......####....", //
    "...####....######...", //
    "......##...........#", //
    "...................#", //
    "#..................#", //
    "..#####.........###.", //
    "....................", //
};

Bitmap runsRow(int width, std::initializer_list<int> runs) {
    std::string row;
    bool black = false;
    for (int run : runs) {
        row.append(size_t(run), black ? '#' : '.');
        black = !black;
    }
    row.resize(size_t(width), black ? '#' : '.');
    return {row};
}

// Runs about every make-up boundary: 63/64/65, 127-129, 1727-1729 (the last
// colour make-up code), 2559-2561 (the last extended one) and runs over 2560
// that need the 2560 code twice.
Bitmap longRuns() {
    const int w = 6000;
    Bitmap b;
    for (const Bitmap& r :
         {runsRow(w, {w}), runsRow(w, {0, w}), runsRow(w, {63, 64, 65, 127, 128, 129, 1727, 1728, 1729}),
          runsRow(w, {2559, 2560, 2561}), runsRow(w, {1, 5998}), runsRow(w, {0, 5200, 10, 1})})
        b.push_back(r[0]);
    return b;
}

// The widest row accepted: 65,536 pixels, runs of 25 make-up codes.
Bitmap widest() {
    const int w = 1 << 16;
    return {runsRow(w, {w})[0], runsRow(w, {30000, 35000, 1})[0], runsRow(w, {0, w - 1})[0]};
}

// An odd width and rows that are partly random, partly the row above with its
// edges moved: every code length and every mode in proportions like a scan's.
Bitmap randomRows() {
    const int w = 81;
    std::mt19937 rng(1234);
    Bitmap b;
    for (int r = 0; r < 40; ++r) {
        std::string row;
        if (r > 0 && rng() % 3 != 0) {
            const int shift = int(rng() % 7) - 3;
            for (int x = 0; x < w; ++x) {
                const int from = std::clamp(x - shift, 0, w - 1);
                row.push_back(b.back()[size_t(from)]);
            }
            if (rng() % 2)
                row[rng() % size_t(w)] ^= ('#' ^ '.');
        } else {
            bool black = rng() % 2;
            while (int(row.size()) < w) {
                row.append(size_t(rng() % 14), black ? '#' : '.');
                black = !black;
            }
            row.resize(size_t(w));
        }
        b.push_back(row);
    }
    return b;
}

Bitmap unpack(const QByteArray& out, int width, bool blackIs1) {
    const int rowBytes = (width + 7) / 8;
    EXPECT_EQ(out.size() % rowBytes, 0);
    Bitmap b;
    for (qsizetype r = 0; r + rowBytes <= out.size(); r += rowBytes) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const bool one = (uint8_t(out[r + x / 8]) >> (7 - x % 8)) & 1;
            row.push_back(one == blackIs1 ? '#' : '.');
        }
        b.push_back(row);
    }
    return b;
}

PDF_DECODE_PARAMS paramsFor(const Bitmap& b, int k) {
    PDF_DECODE_PARAMS p;
    p.K = k;
    p.FaxColumns = int(b[0].size());
    p.EndOfBlock = false;
    return p;
}

int decodeInto(QByteArray& out, const QByteArray& data, PDF_DECODE_PARAMS p) {
    return decodeCcittFax(out, reinterpret_cast<const uint8_t*>(data.constData()), data.size(), p);
}

// A stream written code by code, then filled to a byte.
QByteArray handCoded(const std::vector<const char*>& codes) {
    ccitt_test::BitWriter w;
    for (const char* code : codes)
        w.put(code);
    w.align();
    return w.bytes();
}

Bitmap decode(const QByteArray& data, PDF_DECODE_PARAMS p, int* result = nullptr) {
    QByteArray out("leftover from an earlier stream");
    const int r = decodeInto(out, data, p);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0);
    return unpack(out, p.FaxColumns, p.BlackIs1);
}

// --- every coding, framing and ending -------------------------------------

struct Fixture {
    const char* name;
    Bitmap (*make)();
};
const Fixture kFixtures[] = {
    {"Shapes", [] { return kShapes; }},
    {"LongRuns", longRuns},
    {"Widest", widest},
    {"Random", randomRows},
};

struct Framing {
    const char* name;
    bool endOfLine;
    bool byteAlign;
};
const Framing kFramings[] = {
    {"Bare", false, false},
    {"Eol", true, false},
    {"Aligned", false, true},
    {"EolAligned", true, true},
};

// How the block ends and what the decoder is told about it.
enum class Ending {
    EofbRowsUnknown, // EndOfBlock true, Rows 0: the EOFB/RTC stops decoding
    EofbRowsGiven,   // EndOfBlock true, Rows given
    RowsGiven,       // EndOfBlock false: Rows stops decoding; junk follows
    DataEnd,         // EndOfBlock false, Rows 0: the end of the data stops it
};
const char* const kEndingNames[] = {"EofbRowsUnknown", "EofbRowsGiven", "RowsGiven", "DataEnd"};

using RoundTrip = std::tuple<int, int, int, Ending>; // fixture, K, framing, ending

class CcittRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CcittRoundTrip, DecodesWhatWasEncoded) {
    const auto [fixture, k, framing, ending] = GetParam();
    const Bitmap bitmap = kFixtures[fixture].make();
    EncodeOptions o;
    o.k = k;
    o.endOfLine = kFramings[framing].endOfLine;
    o.byteAlign = kFramings[framing].byteAlign;
    o.endOfBlock = ending == Ending::EofbRowsUnknown || ending == Ending::EofbRowsGiven;
    QByteArray data = encodeFax(bitmap, o);
    if (ending == Ending::RowsGiven)
        data.append("\xff\x55\x00\xff", 4); // never read: Rows ends the image first

    PDF_DECODE_PARAMS p = paramsFor(bitmap, k);
    p.EndOfLine = o.endOfLine;
    p.EncodedByteAlign = o.byteAlign;
    p.EndOfBlock = o.endOfBlock;
    p.Rows = ending == Ending::EofbRowsGiven || ending == Ending::RowsGiven ? int(bitmap.size()) : 0;
    EXPECT_EQ(decode(data, p), bitmap);
}

std::string roundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
    const auto [fixture, k, framing, ending] = info.param;
    return std::string(kFixtures[fixture].name) + "_K" + (k < 0 ? "m1" : std::to_string(k)) + "_" +
           kFramings[framing].name + "_" + kEndingNames[int(ending)];
}

INSTANTIATE_TEST_SUITE_P(All, CcittRoundTrip,
                         ::testing::Combine(::testing::Range(0, int(std::size(kFixtures))),
                                            ::testing::Values(-1, 0, 1, 3),
                                            ::testing::Range(0, int(std::size(kFramings))),
                                            ::testing::Values(Ending::EofbRowsUnknown, Ending::EofbRowsGiven,
                                                              Ending::RowsGiven, Ending::DataEnd)),
                         roundTripName);

TEST(Ccitt, BlackIs1TurnsThePolarity) {
    // Row 0 of kShapes is white, row 1 black; 20 pixels are 3 bytes a row.
    for (bool blackIs1 : {false, true}) {
        for (int k : {-1, 0}) {
            SCOPED_TRACE(testing::Message() << "BlackIs1 " << blackIs1 << " K " << k);
            PDF_DECODE_PARAMS p = paramsFor(kShapes, k);
            p.BlackIs1 = blackIs1;
            QByteArray out;
            const QByteArray data = encodeFax(kShapes, {.k = k});
            ASSERT_EQ(decodeInto(out, data, p), 0);
            const uint8_t white = blackIs1 ? 0x00 : 0xFF;
            EXPECT_EQ(uint8_t(out[0]), white);
            EXPECT_EQ(uint8_t(out[2]) & 0xF0, white & 0xF0);
            EXPECT_EQ(uint8_t(out[3]), uint8_t(~white));
            EXPECT_EQ(uint8_t(out[5]) & 0xF0, ~white & 0xF0);
            EXPECT_EQ(unpack(out, 20, blackIs1), kShapes);
        }
    }
}

// --- what real streams add or leave out --------------------------------------

struct Tolerance {
    const char* name;
    int k;
    // How the stream is written.
    bool endOfLine;
    bool byteAlign;
    bool endOfBlock;
    int extraFill;
    // What the parameters say and what follows the stream.
    void (*adjust)(PDF_DECODE_PARAMS&, QByteArray&);
};

const Tolerance kTolerances[] = {
    // Scanners pad the last strip with zero bytes.
    {"TrailingZeroBytes", -1, false, false, false, 0,
     [](PDF_DECODE_PARAMS&, QByteArray& d) { d.append(16, '\0'); }},
    {"TrailingZeroBytesAfterRtc", 0, true, false, true, 0,
     [](PDF_DECODE_PARAMS& p, QByteArray& d) {
         p.EndOfLine = true;
         d.append(16, '\0');
     }},
    // End-of-line codes that the parameters do not announce.
    {"UnannouncedEolOneD", 0, true, false, false, 0, nullptr},
    {"UnannouncedEolTwoD", -1, true, false, false, 0, nullptr},
    {"UnannouncedEolMixed", 2, true, false, false, 0, nullptr},
    // Fill longer than a byte before each end-of-line code.
    {"ExtraFillOneD", 0, true, false, false, 13,
     [](PDF_DECODE_PARAMS& p, QByteArray&) { p.EndOfLine = true; }},
    {"ExtraFillMixed", 3, true, false, false, 21,
     [](PDF_DECODE_PARAMS& p, QByteArray&) { p.EndOfLine = true; }},
    // EndOfLine announced, codes missing.
    {"MissingEol", 0, false, false, false, 0, [](PDF_DECODE_PARAMS& p, QByteArray&) { p.EndOfLine = true; }},
    {"MissingEolAligned", 0, false, true, false, 0,
     [](PDF_DECODE_PARAMS& p, QByteArray&) {
         p.EndOfLine = true;
         p.EncodedByteAlign = true;
     }},
    // Whatever follows the end of the block is not read.
    {"JunkAfterEofb", -1, false, false, true, 0,
     [](PDF_DECODE_PARAMS& p, QByteArray& d) {
         p.EndOfBlock = true;
         d.append("\xff\xff\x12");
     }},
    {"RowsPastEofb", -1, false, false, true, 0,
     [](PDF_DECODE_PARAMS& p, QByteArray&) {
         p.EndOfBlock = true;
         p.Rows = 1000;
     }},
    // The EOFB of an aligned stream that announces no end-of-line codes,
    // straight after the last row.
    {"AlignedEofb", -1, false, true, true, 0,
     [](PDF_DECODE_PARAMS& p, QByteArray& d) {
         p.EncodedByteAlign = true;
         d.append("\xff\xff");
     }},
};

class CcittTolerates : public ::testing::TestWithParam<Tolerance> {};

TEST_P(CcittTolerates, DecodesTheImage) {
    const Tolerance& t = GetParam();
    EncodeOptions o;
    o.k = t.k;
    o.endOfLine = t.endOfLine;
    o.byteAlign = t.byteAlign;
    o.endOfBlock = t.endOfBlock;
    o.extraFill = t.extraFill;
    QByteArray data = encodeFax(kShapes, o);
    PDF_DECODE_PARAMS p = paramsFor(kShapes, t.k);
    if (t.adjust)
        t.adjust(p, data);
    EXPECT_EQ(decode(data, p), kShapes);
}

INSTANTIATE_TEST_SUITE_P(All, CcittTolerates, ::testing::ValuesIn(kTolerances),
                         [](const ::testing::TestParamInfo<Tolerance>& info) { return info.param.name; });

// --- streams the end of the data cuts short -------------------------------

// Cut at the byte holding the middle bit of row `row`: the rows before come
// out whole, the cut row as far as it was decoded and white after that.
TEST(Ccitt, RowCutShortIsPaddedWhite) {
    for (int k : {-1, 0, 2}) {
        SCOPED_TRACE(k);
        ccitt_test::RowStarts starts;
        const QByteArray full = encodeFax(kShapes, {.k = k}, &starts);
        const int row = 2; // the alternating row: many codes
        const qsizetype cut = qsizetype((starts[row] + starts[row + 1]) / 2 / 8);
        ASSERT_GT(cut * 8, starts[row] + 8);
        const Bitmap got = decode(full.left(cut), paramsFor(kShapes, k));
        ASSERT_EQ(got.size(), size_t(row + 1));
        for (int r = 0; r < row; ++r)
            EXPECT_EQ(got[r], kShapes[r]);
        // Some pixels were decoded, the rest is white.
        const std::string& cutRow = got[row];
        size_t same = 0;
        while (same < cutRow.size() && cutRow[same] == kShapes[row][same])
            ++same;
        EXPECT_GT(same, 0u);
        EXPECT_LT(same, cutRow.size());
        EXPECT_EQ(cutRow.find('#', same), std::string::npos) << cutRow;
    }
}

TEST(Ccitt, CutBetweenRowsGivesTheWholeRows) {
    ccitt_test::RowStarts starts;
    const QByteArray full = encodeFax(kShapes, {.k = -1, .byteAlign = true}, &starts);
    PDF_DECODE_PARAMS p = paramsFor(kShapes, -1);
    p.EncodedByteAlign = true;
    const Bitmap got = decode(full.left(qsizetype(starts[4] / 8)), p);
    EXPECT_EQ(got, Bitmap(kShapes.begin(), kShapes.begin() + 4));
}

TEST(Ccitt, EmptyDataIsNoRows) {
    EXPECT_TRUE(decode(QByteArray(), paramsFor(kShapes, 0)).empty());
    EXPECT_TRUE(decode(QByteArray(8, '\0'), paramsFor(kShapes, -1)).empty());
}

TEST(Ccitt, FirstRowCutShortFails) {
    // The alternating row takes well over two bytes in either coding.
    const Bitmap alternating = {kShapes[2], kShapes[3]};
    for (int k : {-1, 0}) {
        SCOPED_TRACE(k);
        const QByteArray data = encodeFax(alternating, {.k = k}).left(2);
        QByteArray out;
        PDF_DECODE_PARAMS p = paramsFor(alternating, k);
        EXPECT_THROW(decodeInto(out, data, p), LocationError);
    }
}

// --- damage ----------------------------------------------------------------

struct Damage {
    const char* name;
    int k;
    bool endOfLine;
    std::vector<int> damagedRows;
    int tolerated;   // DamagedRowsBeforeError
    Bitmap expected; // empty: decoding fails
};

Bitmap withRows(std::initializer_list<std::pair<int, std::string>> changes) {
    Bitmap b = kShapes;
    for (const auto& [row, text] : changes)
        b[size_t(row)] = text;
    return b;
}

const std::string kWhite20(20, '.');

const Damage kDamages[] = {
    // A damaged row takes the row above; after a damaged row, white.
    {"OneRowRepaired", 0, true, {3}, 1, withRows({{3, kShapes[2]}})},
    {"TwoRowsRepaired", 0, true, {3, 4}, 2, withRows({{3, kShapes[2]}, {4, kWhite20}})},
    {"MixedCodingRepaired", 2, true, {5}, 1, withRows({{5, kShapes[4]}})},
    {"FirstRowRepairedWhite", 0, true, {0, 1}, 3, withRows({{1, kWhite20}})},
    {"NoneTolerated", 0, true, {3}, 0, {}},
    {"MoreThanTolerated", 0, true, {3, 6}, 1, {}},
    // Without end-of-line codes the next row cannot be found again.
    {"NoEolOneD", 0, false, {3}, 5, {}},
    {"NoEolTwoD", -1, false, {3}, 5, {}},
    // Pure two-dimensional coding has no tolerance, with or without codes.
    {"TwoDWithEol", -1, true, {3}, 5, {}},
};

class CcittDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CcittDamage, RepairsOrFails) {
    const Damage& d = GetParam();
    const QByteArray data =
        encodeFax(kShapes, {.k = d.k, .endOfLine = d.endOfLine, .damagedRows = d.damagedRows});
    PDF_DECODE_PARAMS p = paramsFor(kShapes, d.k);
    p.EndOfLine = d.endOfLine;
    p.DamagedRowsBeforeError = uint8_t(d.tolerated);
    if (d.expected.empty()) {
        QByteArray out;
        EXPECT_THROW(decodeInto(out, data, p), LocationError);
    } else {
        EXPECT_EQ(decode(data, p), d.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(All, CcittDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

struct HandCase {
    const char* name;
    int k;
    std::vector<const char*> codes;
};

// Codes that are sound one by one but draw outside the row.
TEST(Ccitt, CodesPastTheRowFail) {
    const HandCase cases[] = {
        // White 15 then black 6 in a row of 20 pixels.
        {"RunsPastTheEnd", 0, {"110101", "0010"}},
        // VR3 against an all-white reference row: b1 is the row's end.
        {"VerticalPastTheEnd", -1, {"0000011"}},
        // Row 0 "..##" and white (H, white 2, black 2, V0), then VL3 at the
        // start of row 1: a1 = b1 - 3 = -1 lies left of the row.
        {"VerticalLeftOfTheRow", -1, {"001", "0111", "11", "1", "0000010"}},
        // Horizontal mode: white 20, black 1.
        {"HorizontalPastTheEnd", -1, {"001", "0001000", "010"}},
        // Uncompressed mode.
        {"Extension", -1, {"0000001111"}},
    };
    for (HandCase c : cases) {
        SCOPED_TRACE(c.name);
        c.codes.push_back("11111111111111111111"); // enough for any further codes
        QByteArray out;
        EXPECT_THROW(decodeInto(out, handCoded(c.codes), paramsFor(kShapes, c.k)), LocationError);
    }
}

// A black run of length zero inside a row (white 5, black 0, white 15) is no
// edge: the rows below, each a single V0, must find no b1 before the row's
// end and come out white, not black from pixel 5 on.
TEST(Ccitt, ZeroLengthRunsLeaveNoEdge) {
    const HandCase cases[] = {
        // H, white 5, black 0; V0 to the row's end. Then V0, V0.
        {"TwoD", -1, {"001", "1100", "0000110111", "1", "1", "1"}},
        // Tag 1: white 5, black 0, white 15. Tag 0: V0, twice.
        {"Mixed", 2, {"1", "1100", "0000110111", "110101", "0", "1", "0", "1"}},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(handCoded(c.codes), paramsFor(kShapes, c.k)), Bitmap(3, kWhite20));
    }
}

// --- parameters and bounds -------------------------------------------------

TEST(Ccitt, RejectsImpossibleParameters) {
    const QByteArray data = encodeFax(kShapes, {.k = -1});
    for (auto [columns, rows] : {std::pair{0, 0}, {-8, 0}, {(1 << 16) + 1, 0}, {20, -1}}) {
        SCOPED_TRACE(testing::Message() << columns << "x" << rows);
        PDF_DECODE_PARAMS p;
        p.K = -1;
        p.FaxColumns = columns;
        p.Rows = rows;
        QByteArray out;
        EXPECT_THROW(decodeInto(out, data, p), LocationError);
    }
}

// Every one bit of a pure two-dimensional stream is a whole white row (V0
// against white), so 4 KiB of them at the widest width are 256 MiB of rows.
TEST(Ccitt, OutputStopsAtTheLimit) {
    const QByteArray data(4097, '\xff');
    PDF_DECODE_PARAMS p;
    p.K = -1;
    p.FaxColumns = 1 << 16;
    QByteArray out;
    EXPECT_EQ(decodeInto(out, data, p), kFilterTooLarge);
    EXPECT_LE(out.size(), kMaxDecodedStreamBytes);
}

// Rows declared beyond the limit are refused before a row is decoded; as many
// as fit are decoded as the data allows.
TEST(Ccitt, DeclaredRowsBeyondTheLimitAreRefusedAtOnce) {
    const QByteArray data(16, '\xff');
    PDF_DECODE_PARAMS p;
    p.K = -1;
    p.FaxColumns = 1 << 16;
    p.Rows = int32_t(kMaxDecodedStreamBytes / (p.FaxColumns / 8)) + 1;
    QByteArray out;
    EXPECT_EQ(decodeInto(out, data, p), kFilterTooLarge);
    EXPECT_TRUE(out.isEmpty());
    p.Rows -= 1;
    EXPECT_EQ(decodeInto(out, data, p), 0);
    EXPECT_EQ(out.size(), 16 * 8 * (p.FaxColumns / 8));
}

} // namespace
} // namespace norvelk::pdf
