// A device that records what the interpreter hands it, and a reader run on a small document.
#pragma once

#include "pdf/content/content_documents.h"
#include "pdf/content/content_interpreter.h"
#include "pdf/syntax/pdf_document.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvelk::pdf::testing {

// Everything the interpreter hands to its device, kept for the tests to look at.
class RecordingDevice : public TPdfContentDevice {
  public:
    void recordGlyph(PDF_GLYPH& glyph, int index) override { glyphIndexes.push_back(index); }
    void drawPath(const TPdfPath& path) override { drawn.push_back(path); }
    void clipChanged(const QList<TPdfPath>& clipPaths) override { clips.push_back(clipPaths); }
    int drawImage(TPdfXObjectImage&, const PDF_MATRIX& ctm, PDF_COLOR) override {
        images.push_back(ctm);
        return static_cast<int>(images.size()) - 1;
    }
    bool imagePainted(int, PDF_POINT) const override { return imagesPainted; }

    std::vector<int> glyphIndexes;
    std::vector<TPdfPath> drawn;
    std::vector<QList<TPdfPath>> clips;
    std::vector<PDF_MATRIX> images;
    bool imagesPainted = true;
};

// A loaded document and a reader on its page, run directly so that failures reach the test.
struct ContentRun {
    explicit ContentRun(const QByteArray& content, const std::vector<QByteArray>& xobjects = {},
                        const QByteArray& extraResources = {}) {
        doc->LoadBytes(PageDocumentBytes(content, xobjects, extraResources));
        EXPECT_FALSE(props.parseFailed);
        reader.beginPage(*doc);
        reader.loadPageResources(PageResources(xobjects.size(), extraResources));
        reader.RunContent(content);
    }
    const std::vector<PDF_GLYPH>& glyphs() const { return reader.glyphs(); }

    DOC_PROPS props;
    std::unique_ptr<TPdfDocument> doc = std::make_unique<TPdfDocument>(props);
    RecordingDevice device;
    TPdfContentReader reader{&device};
};

} // namespace norvelk::pdf::testing
