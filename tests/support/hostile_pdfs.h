// Small hostile PDFs, each a page that once took far more time or memory than a thesis may: a
// JPEG 2000 image whose header of a kilobyte declares tens of thousands of tile-components, a path
// of a great many segments zigzagging over the page (filled, stroked or used as a clip), many
// nested clip rectangles, and one huge string shown as text. Each carries a line of ordinary
// text, so that a check that goes on past the hostile part has something to read. Shared by the
// reader's tests and the hostile-input benchmark.
#pragma once

#include <QByteArray>

#include <vector>

namespace norvelk::testsupport {

// One A4 page with `content`, a Helvetica font /F1, `resources` added to the page's resources and
// `objects` numbered from 6 on; a classic cross-reference table.
inline QByteArray hostilePage(const QByteArray& content, const QByteArray& resources = {},
                              const std::vector<QByteArray>& objects = {}) {
    std::vector<QByteArray> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> " +
            resources + " >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    QByteArray out = "%PDF-1.7\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(bodies.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(bodies.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The ordinary line of text every hostile page carries.
inline const QByteArray kHostilePageText = "BT /F1 12 Tf 72 700 Td (Hostile page) Tj ET\n";

// A JPEG 2000 codestream of `tiles` one-pixel tiles in a row, each of `components` 8-bit
// components, with no tile data: SOC, SIZ, COD (no decomposition), QCD, EOC.
inline QByteArray hostileJpxCodestream(int components, int tiles) {
    QByteArray cs;
    auto u16 = [&](int v) { cs.append(char(v >> 8)).append(char(v)); };
    auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            cs.append(char(v >> s));
    };
    cs.append("\xFF\x4F\xFF\x51", 4);
    u16(38 + 3 * components);
    u16(0);               // Rsiz
    u32(uint32_t(tiles)); // Xsiz
    u32(1);               // Ysiz
    u32(0);               // XOsiz
    u32(0);               // YOsiz
    u32(1);               // XTsiz
    u32(1);               // YTsiz
    u32(0);               // XTOsiz
    u32(0);               // YTOsiz
    u16(components);      // Csiz
    for (int i = 0; i < components; ++i)
        cs.append("\x07\x01\x01", 3); // 8 bits unsigned, no subsampling
    cs.append("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 14); // COD
    cs.append("\xFF\x5C\x00\x04\x40\x40", 6); // QCD: no quantisation, one band
    cs.append("\xFF\xD9", 2);                 // EOC
    return cs;
}

inline QByteArray hostileJpxDocument(int components, int tiles = 65535) {
    const QByteArray cs = hostileJpxCodestream(components, tiles);
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(tiles) +
                             " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode "
                             "/Length " +
                             QByteArray::number(cs.size()) + " >>\nstream\n" + cs + "\nendstream";
    return hostilePage(kHostilePageText + "q 500 0 0 100 50 300 cm /Im1 Do Q\n", "/XObject << /Im1 6 0 R >>",
                       {image});
}

// A path of `segments` segments zigzagging between the heights 100 and 700 across the page, and
// what is done with it: "f", "S" or "W n" (a clip, with the text drawn under it).
inline QByteArray hostilePathContent(int segments, const QByteArray& paint) {
    QByteArray path = "0 100 m\n";
    path.reserve(qsizetype(segments) * 10 + 16);
    for (int i = 0; i < segments; ++i)
        path += QByteArray::number(i % 590) + (i % 2 ? " 700 l\n" : " 100 l\n");
    path += paint + "\n";
    return paint.startsWith('W') ? path + kHostilePageText : kHostilePageText + path;
}

inline QByteArray hostilePathDocument(int segments, const QByteArray& paint) {
    return hostilePage(hostilePathContent(segments, paint));
}

// `rects` clip rectangles in force at once, each a little apart from the one before.
inline QByteArray hostileClipRectsContent(int rects) {
    QByteArray content;
    content.reserve(qsizetype(rects) * 20 + 64);
    for (int i = 0; i < rects; ++i)
        content += QByteArray::number(i % 7) + ' ' + QByteArray::number(i % 5) + " 400 500 re W n\n";
    return content + kHostilePageText;
}

inline QByteArray hostileClipRectsDocument(int rects) {
    return hostilePage(hostileClipRectsContent(rects));
}

// One literal string of `bytes` letters shown with Tj.
inline QByteArray hostileStringDocument(qsizetype bytes) {
    return hostilePage("BT /F1 12 Tf 72 700 Td (" + QByteArray(bytes, 'A') + ") Tj ET\n");
}

} // namespace norvelk::testsupport
