// Generic regions of a JBIG2 page decoded here instead of by jbig2dec. A page that a scanner and
// its OCR tool write is one generic region the size of the page, arithmetic-coded with typical
// prediction; jbig2dec reads such a region one pixel at a time through a general pixel accessor,
// which made a scanned work with a text layer several times slower to check than to extract.
//
// Only what this code reads exactly as jbig2dec reads it is taken: immediate generic regions with
// arithmetic coding and the nominal template pixels, lying wholly on a page of known size, that
// come after every other region of the page, and whose data end in a marker (so the decoder never
// reads past them). Everything else of the stream is left to jbig2dec, which composes the page up
// to those regions; they are then composed onto its result in order.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvelk::pdf::jbig2 {

// A state of the MQ arithmetic coder's probability estimate (T.88 Table E.1): the less probable
// symbol's estimate, the next state after the more and the less probable symbol, and whether the
// latter swaps the two symbols.
struct MqState {
    uint16_t qe;
    uint8_t nmps;
    uint8_t nlps;
    uint8_t swap;
};
inline constexpr MqState kMqStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

struct GenericRegion {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    int op = 0;                    // 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE
    int templ = 0;                 // GBTEMPLATE
    bool tpgd = false;             // TPGDON: typical prediction
    const uint8_t* data = nullptr; // the arithmetic-coded data
    size_t length = 0;
};

struct PageSplit {
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    QByteArray rest; // the stream without the regions taken out
    std::vector<GenericRegion> regions;
};

// Whether the page stream's trailing generic regions can be decoded here; fills `split` when so.
bool splitGenericRegions(const uint8_t* in, size_t length, PageSplit& split);

// Decodes a region into packed rows of (width + 7) / 8 bytes, most significant bit first, 1 black.
std::vector<uint8_t> decodeGenericRegion(const GenericRegion& region);

// Composes a decoded region onto a page of packed rows (1 black) with the region's operator.
void composeRegion(uint8_t* page, size_t pageRowBytes, const GenericRegion& region,
                   const std::vector<uint8_t>& bits);

} // namespace norvelk::pdf::jbig2
