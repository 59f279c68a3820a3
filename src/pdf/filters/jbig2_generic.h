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

struct GenericRegion {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    int op = 0;       // 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE
    int templ = 0;    // GBTEMPLATE
    bool tpgd = false; // TPGDON: typical prediction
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
