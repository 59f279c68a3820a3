// What the font fuzz target does with an input, shared with the test that replays every input it
// found (tests/pdf/fonts/regressions/).
//
// The first four bytes are two 16-bit lengths (little-endian, each taken modulo what is left) that
// cut the rest into the text of a font dictionary (object 3), the data of a CMap stream (object 4)
// and the bytes of a shown string. Object 5 is an array of widths and object 6 an encoding
// dictionary, so that the references the fuzzer writes can reach something of each kind. The font
// is loaded through a resources dictionary that names it twice (and once more as a dictionary
// written in place), and the string is mapped code by
// code with it (or without a font when it did not load), as the content interpreter would.
#pragma once

#include "font_documents.h"

#include "pdf/fonts/fonts.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace norvelk::pdf::fuzzing {

// True when every mapped code kept to its contract and the decision lies in 0..100.
inline bool mapFuzzedFont(const uint8_t* data, size_t size) {
    if (size < 4)
        return true;
    const auto bytes = reinterpret_cast<const char*>(data) + 4;
    const size_t left = size - 4;
    const size_t fontLength = (data[0] | size_t(data[1]) << 8) % (left + 1);
    const size_t cmapLength = (data[2] | size_t(data[3]) << 8) % (left - fontLength + 1);
    const QByteArray font(bytes, qsizetype(fontLength));
    const QByteArray cmap(bytes + fontLength, qsizetype(cmapLength));
    const QByteArray shown(bytes + fontLength + cmapLength, qsizetype(left - fontLength - cmapLength));

    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(testing::FontDocumentBytes({font, testing::PdfWriter::stream({}, cmap), "[ 250 300 ]",
                                              "<< /Differences [ 65 /afii10017 /B ] >>"}));
    if (props.parseFailed)
        return true; // the font's text broke the document's frame: nothing to load

    TPdfListFont fonts(&doc);
    TPdfListCMap cmaps(&doc);
    try {
        LoadFonts(fonts, cmaps, "<< /Font << /F1 3 0 R /F2 3 0 R >> >>");
    } catch (const NorvelkError&) {
    }
    // The same text as a font written in place in the resources.
    TPdfListFont inPlace(&doc);
    TPdfListCMap inPlaceCMaps(&doc);
    try {
        LoadFont(inPlace, inPlaceCMaps, "F3", font);
    } catch (const NorvelkError&) {
    }
    TPdfCMap direct;
    try {
        ParseCMap(direct, cmap);
    } catch (const NorvelkError&) {
    }

    const TPdfFont* f = fonts.count() > 0 ? fonts.Items[0].get() : nullptr;
    PDF_UNICODE_COUNTS counts;
    PDF_MAPPED_CODE m;
    uint32_t sum = 0;
    for (qsizetype at = 0; MapCode(f, cmaps, shown, at, counts, m); at += m.ByteCount) {
        if (m.ByteCount < 1 || m.ByteCount > 2 || at + m.ByteCount > shown.size())
            return false;
        if (m.Text.Size < 0 || m.Text.Size > kMaxCMapDestinationUnits)
            return false;
        for (const char16_t c : m.Text.view())
            sum += c; // every unit of the text must be readable
        if (f)
            sum += uint32_t(FontWidth(*f, m.Code));
        PDF_CODE_TEXT t;
        CMapLookup(direct, m.Code, m.ByteCount, t);
        sum += uint32_t(t.view().size());
    }
    [[maybe_unused]] static volatile uint32_t sink; // keeps the reads above from being left out
    sink = sum;
    UnicodeCoverage(counts, props);
    const int32_t decision = props[missingToUnicode];
    return decision >= 0 && decision <= 100;
}

} // namespace norvelk::pdf::fuzzing
