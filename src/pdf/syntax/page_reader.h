// What the document's page loop hands to the layers above it for each page.
//
// The syntax layer walks the page tree, works out each page's geometry and decodes its content
// streams into one buffer; a page reader (the content interpreter and the layout measures) takes
// it from there. Without a reader the loop still sets every page up, which is what a check of the
// file's structure alone needs.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace norvelk::pdf {

class TPdfDocument;
class TPdfObject;

// One content stream's place in a page's concatenated content.
struct PDF_PAGE_OBJ {
    int32_t Number = 0; // the stream's object number and generation
    int32_t Generation = 0;
    int32_t Offset = 0; // where its bytes begin in the concatenated content
    int32_t Length = 0; // how many bytes it gave
};

struct PDF_PAGE_GEOMETRY {
    // The media box normalised so that the first corner is the lower left: llx, lly, urx, ury, in
    // default user space units. All zeros when the page's box could not be read.
    float MediaBox[4] = {0, 0, 0, 0};
    int32_t Rotate = 0; // as written (inherited), not reduced modulo 360
    float UserUnit = 1; // stored with the page, not applied to the measures
};

struct PDF_PAGE_SETUP {
    int32_t PageNumber = 0; // counting from 1
    const TPdfObject* PageDict = nullptr;
    PDF_PAGE_GEOMETRY Geometry;
    // The page's content streams, decoded and joined in order. Where one stream ends without white
    // space, a line feed is put between it and the next, since each stream ends on a token
    // boundary and the two must not run together.
    QByteArray Content;
    std::vector<PDF_PAGE_OBJ> ContentParts;
};

class TPdfPageReader {
  public:
    virtual ~TPdfPageReader() = default;
    // Called for every page in order, inside the load's guard: a NorvelkError or any other
    // exception thrown here fails the load (parseFailed).
    virtual void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& page) = 0;
    // Called once after the last page.
    virtual void finishDocument(TPdfDocument& doc) {}
};

} // namespace norvelk::pdf
