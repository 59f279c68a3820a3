// Small documents for the font tests and the font fuzz target: an empty page tree (objects 1 and 2)
// followed by the objects given, numbered from 3 in order, so that fonts, descriptors, encodings and
// CMap streams can refer to each other by number.
#pragma once

#include "pdf/syntax/pdf_writer.h"

#include <QByteArray>

#include <vector>

namespace norvelk::pdf::testing {

// The first number a document's own objects get.
constexpr int kFirstObject = 3;

inline QByteArray FontDocumentBytes(const std::vector<QByteArray>& objects) {
    PdfWriter w;
    const int catalog = w.reserve();
    const int pages = w.reserve();
    for (const QByteArray& body : objects)
        w.add(body);
    w.put(pages, "<< /Type /Pages /Kids [] /Count 0 >>");
    w.put(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    w.finishTable("/Root " + QByteArray::number(catalog) + " 0 R");
    return w.bytes();
}

// A ToUnicode CMap stream's body, with the usual header and trailer around `mappings`.
inline QByteArray CMapStream(const QByteArray& mappings) {
    return PdfWriter::stream({}, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                                     mappings +
                                     "\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

} // namespace norvelk::pdf::testing
