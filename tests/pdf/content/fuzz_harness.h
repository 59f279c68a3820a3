// What the content fuzz target does with an input, shared with the test that replays every input
// it found (tests/pdf/content/regressions/): the input is a page's content, interpreted in a small
// document with a font, a form that shows text and draws itself, and an image.
#pragma once

#include "pdf/content/content_documents.h"
#include "pdf/content/content_interpreter.h"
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

// Interprets the input as the page's content; true when it ends with glyphs and paths that hold
// finite coordinates, or with a location failure.
inline bool runContent(const uint8_t* data, size_t size) {
    // Built once: the document only serves the font and the XObjects.
    struct Host {
        Host() { doc.LoadBytes(testing::PageDocumentBytes("BT ET", FuzzXObjects())); }
        DOC_PROPS props;
        TPdfDocument doc{props};
    };
    static Host host;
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

} // namespace norvelk::pdf::fuzzing
