// A document for the image and XObject tests: catalog 1, pages 2, one page 3, then the objects a
// test gives, numbered from kFirstTestObject in order.
#pragma once

#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_writer.h"
#include "records/doc_props.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvelk::pdf::testing {

constexpr int kFirstTestObject = 4;

struct ImageTestDocument {
    explicit ImageTestDocument(const std::vector<QByteArray>& objects) : doc(props) {
        PdfWriter w;
        w.put(w.reserve(), "<< /Type /Catalog /Pages 2 0 R >>");
        w.put(w.reserve(), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        w.put(w.reserve(), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
        for (const QByteArray& o : objects)
            w.add(o);
        w.finishTable("/Root 1 0 R");
        doc.LoadBytes(w.bytes());
        EXPECT_FALSE(props.parseFailed);
    }
    DOC_PROPS props;
    TPdfDocument doc;
};

// An image XObject's stream object.
inline QByteArray ImageStream(const QByteArray& entries, const QByteArray& samples) {
    return PdfWriter::stream("/Type /XObject /Subtype /Image " + entries, samples);
}

// Whether `f` throws a LocationError.
template <typename F> bool failsWithLocation(F f) {
    try {
        f();
    } catch (const LocationError&) {
        return true;
    }
    return false;
}

} // namespace norvelk::pdf::testing
