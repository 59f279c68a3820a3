// Small documents for the interpreter's tests and fuzz target: a page tree with one page, a
// standard font "F1" (Helvetica, so widths come from the built-in metrics) and the XObjects a test
// gives, numbered from kFirstXObject in order, so that forms can name each other and themselves.
#pragma once

#include "pdf/syntax/pdf_writer.h"

#include <QByteArray>

#include <vector>

namespace norvelk::pdf::testing {

// Objects: 1 catalog, 2 pages, 3 page, 4 its content, 5 the font, then the XObjects.
constexpr int kFontObject = 5;
constexpr int kFirstXObject = 6;

// The resources of the page: the font, "X<n>" for each XObject n and any further entries.
inline QByteArray PageResources(size_t xobjectCount, const QByteArray& extra = {}) {
    QByteArray r = "<< /Font << /F1 " + QByteArray::number(kFontObject) + " 0 R >> " + extra;
    if (xobjectCount > 0) {
        r += " /XObject <<";
        for (size_t i = 0; i < xobjectCount; ++i) {
            const QByteArray n = QByteArray::number(kFirstXObject + int(i));
            r += " /X" + n + " " + n + " 0 R";
        }
        r += " >>";
    }
    return r + " >>";
}

inline QByteArray PageDocumentBytes(const QByteArray& content, const std::vector<QByteArray>& xobjects = {},
                                    const QByteArray& extraResources = {}) {
    PdfWriter w;
    const int catalog = w.reserve(), pages = w.reserve(), page = w.reserve(), contents = w.reserve(),
              font = w.reserve();
    w.put(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    w.put(pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.put(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources " +
                    PageResources(xobjects.size(), extraResources) + " >>");
    w.put(contents, PdfWriter::stream({}, content));
    w.put(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const QByteArray& x : xobjects)
        w.add(x);
    w.finishTable("/Root " + QByteArray::number(catalog) + " 0 R");
    return w.bytes();
}

// A form XObject over `content` with a box and optional extra dictionary entries.
inline QByteArray FormXObject(const QByteArray& content, const QByteArray& bbox = "[0 0 100 100]",
                              const QByteArray& extra = {}) {
    return PdfWriter::stream("/Type /XObject /Subtype /Form /BBox " + bbox + " " + extra, content);
}

// A 1 × 1 grey image XObject.
inline QByteArray ImageXObject() {
    return PdfWriter::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8",
                             QByteArray(1, '\0'));
}

} // namespace norvelk::pdf::testing
