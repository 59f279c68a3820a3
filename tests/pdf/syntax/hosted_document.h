#pragma once
// A loaded one-page document that hosts the objects a test writes, for tests that load objects
// through the cross-reference rather than through the page tree.
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_writer.h"
#include "records/doc_props.h"

#include <gtest/gtest.h>

#include <memory>

namespace norvelk::pdf::testing {

struct Hosted {
    DOC_PROPS props;
    TPdfDocument doc{props};
};

// Objects 1 to 3 make the document; `build` writes its own from 4 on. The load never reads them.
template <typename Build> std::unique_ptr<Hosted> host(Build build) {
    PdfWriter w;
    w.put(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.put(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    build(w);
    w.finishTable("/Root 1 0 R");
    auto h = std::make_unique<Hosted>();
    h->doc.LoadBytes(w.bytes());
    EXPECT_FALSE(h->props.parseFailed);
    return h;
}

} // namespace norvelk::pdf::testing
