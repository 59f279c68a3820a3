// Small PDFs of Russian text for the reader's end-to-end tests and the fuzz seeds. The text is
// written in code page 1251 bytes with a simple font whose encoding names the Cyrillic glyphs at
// those codes (afii10017 "А" at 192 ...), so that the glyph list, not a ToUnicode CMap, gives the
// characters, as in PDFs from older Windows writers. Every glyph is half an em wide and a space a
// quarter, given as /Widths, so that positions are easy to reason about.
#pragma once

#include "pdf/syntax/pdf_writer.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <vector>

namespace norvelk::pdf::testing {

struct TextRun {
    double x = 0; // origin of the first glyph, in points
    double y = 0;
    QString text;
    double size = 14;
};

struct TextPage {
    std::vector<TextRun> runs;
    double width = 595.28; // A4
    double height = 841.89;
};

// The glyph names of code page 1251's letters: Ё and ё, then А..я at 192..255.
inline QByteArray CyrillicDifferences() {
    QByteArray d = "168 /afii10023 184 /afii10071 192";
    // The afii numbers run in alphabetical order with Ё (10023, 10071) after Е, where code page
    // 1251 leaves it out of the run.
    for (int k = 0; k < 64; ++k) {
        const int inCase = k % 32;
        const int base = k < 32 ? 10017 : 10065;
        d += " /afii" + QByteArray::number(base + inCase + (inCase >= 6 ? 1 : 0));
    }
    return d;
}

inline QByteArray TextFont() {
    QByteArray widths;
    for (int code = 32; code <= 255; ++code)
        widths += code == 32 ? "250 " : "500 ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /TimesNewRomanPSMT /FirstChar 32 /LastChar 255 "
           "/Widths [" +
           widths + "] /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [" + CyrillicDifferences() +
           "] >> >>";
}

// A literal string of the text's code page 1251 bytes.
inline QByteArray PdfString(const QString& text) {
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(text);
    QByteArray out = "(";
    for (const char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

inline QByteArray PageContent(const TextPage& page) {
    QByteArray content;
    for (const TextRun& r : page.runs)
        content += "BT /F1 " + QByteArray::number(r.size) + " Tf " + QByteArray::number(r.x) + ' ' +
                   QByteArray::number(r.y) + " Td " + PdfString(r.text) + " Tj ET\n";
    return content;
}

// The pages in order, all sharing the one font; a classic cross-reference table. Extra trailer
// entries (an "Encrypt" for one) go after "Root".
inline QByteArray TextDocument(const std::vector<TextPage>& pages, const QByteArray& trailerExtra = {}) {
    PdfWriter w;
    const int catalog = w.reserve(), tree = w.reserve(), font = w.reserve();
    w.put(font, TextFont());
    QByteArray kids;
    for (const TextPage& page : pages) {
        const int contents = w.addStream({}, PageContent(page));
        kids += QByteArray::number(w.add(
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + ' ' +
                    QByteArray::number(page.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                    QByteArray::number(contents) + " 0 R >>")) +
                " 0 R ";
    }
    w.put(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size())) +
                    " >>");
    w.put(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    w.finishTable("/Root 1 0 R " + trailerExtra);
    return w.bytes();
}

// Body lines of 14 pt at one and a half spacing (21 pt), from the 30 mm margin (85 pt) down from
// the top of the text area (277 mm, 785 pt), as a thesis page sets them.
inline TextPage BodyPage(const std::vector<QString>& lines) {
    TextPage page;
    double y = 770;
    for (const QString& line : lines) {
        page.runs.push_back({85.04, y, line});
        y -= 21;
    }
    return page;
}

} // namespace norvelk::pdf::testing
