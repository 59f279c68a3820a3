// What the content fuzz targets do with an input, shared with the test that replays every input
// they found (tests/pdf/content/regressions/). For the content target the input is a page's
// content, interpreted in a small document with a font, a form that shows text and draws itself,
// and an image; for the inline-image target it is what follows "BI", drawn and rendered.
#pragma once

#include "pdf/content/content_documents.h"
#include "pdf/content/content_interpreter.h"
#include "pdf/content/image.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvelk::pdf::fuzzing {

inline std::vector<QByteArray> FuzzXObjects() {
    using testing::FormXObject;
    return {FormXObject("BT /F1 9 Tf 2 2 Td (form) Tj ET 1 g 0 0 20 20 re f q 0.5 0 0 0.5 5 5 cm /X6 Do Q",
                        "[0 0 50 50]", "/Resources << /Font << /F1 5 0 R >> /XObject << /X6 6 0 R >> >>"),
            testing::ImageXObject()};
}

// The document both targets run in, built once: it only serves the font and the XObjects.
struct FuzzHost {
    FuzzHost() { doc.LoadBytes(testing::PageDocumentBytes("BT ET", FuzzXObjects())); }
    DOC_PROPS props;
    TPdfDocument doc{props};
};

inline FuzzHost& fuzzHost() {
    static FuzzHost host;
    return host;
}

// Interprets the input as the page's content; true when it ends with glyphs and paths that hold
// finite coordinates, or with a location failure.
inline bool runContent(const uint8_t* data, size_t size) {
    FuzzHost& host = fuzzHost();
    TPdfContentReader reader;
    try {
        reader.beginPage(host.doc);
        reader.loadPageResources(testing::PageResources(FuzzXObjects().size()));
        reader.RunContent(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    } catch (const NorvelkError&) {
        return true;
    }
    for (const PDF_GLYPH& g : reader.glyphs()) {
        if (!(std::abs(g.Center.x) <= kMaxCoordinate && std::abs(g.Center.y) <= kMaxCoordinate))
            return false;
    }
    for (const TPdfPath& p : reader.paintedPaths()) {
        for (float v : p.Box)
            if (!(std::abs(v) <= kMaxCoordinate))
                return false;
    }
    return true;
}

// Kept inputs of the inline-image target are named with this prefix, so that the replay test
// hands each to its own harness.
constexpr const char* kInlineImageInputPrefix = "inline-image-";

// Draws the input as an inline image ("BI" and then the input) with one of four placements the
// first byte chooses (upright, a quarter turn, a free turn, mirrored), rendering it as the page
// data does; true when it ends with records whose rasters have the size they claim, or with a
// location failure.
inline bool runInlineImage(const uint8_t* data, size_t size) {
    if (size < 1)
        return true;
    static const char* const kPlacements[] = {"120 0 0 80 10 10 cm", "0 50 -50 0 100 10 cm",
                                              "86.6 50 -50 86.6 100 10 cm", "100 0 0 -100 10 200 cm"};
    struct ImageDevice : TPdfContentDevice {
        int drawImage(TPdfXObjectImage& image, const PDF_MATRIX& ctm, PDF_COLOR fill) override {
            return recordImage(image, ctm, fill, 0, images, props);
        }
        bool imagePainted(int index, PDF_POINT) const override {
            return images.at(size_t(index)).hasPixels();
        }
        std::vector<PDF_IMAGE_DATA> images;
        DOC_PROPS props;
    } device;
    const QByteArray content =
        QByteArray("BT /F1 12 Tf (text under the image) Tj ET q ") + kPlacements[data[0] % 4] + " BI " +
        QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)) + " Q";
    TPdfContentReader reader(&device);
    try {
        reader.beginPage(fuzzHost().doc);
        reader.loadPageResources(testing::PageResources(FuzzXObjects().size()));
        reader.RunContent(content);
    } catch (const NorvelkError&) {
        return true;
    }
    for (const PDF_IMAGE_DATA& image : device.images) {
        if (image.pixelWidth < 0 || image.pixelHeight < 0)
            return false;
        if (image.hasPixels() &&
            image.pixels.size() != size_t(image.pixelWidth) * size_t(image.pixelHeight + 1))
            return false;
    }
    return true;
}

} // namespace norvelk::pdf::fuzzing
