#pragma once
// Where a finding lies in the checked file. A reader or a rule records the place at the moment it
// adds a piece to a counter's sample (never by searching for the text afterwards), so that a
// student can go from a remark to the paragraph or the page it speaks of, and so that an
// annotated copy of the file can carry the remark at that place.
#include <QString>
#include <cstdint>
#include <vector>

namespace norvelk {

// Characters of a place's quote.
constexpr int kPlaceQuoteLength = 120;

enum class PlaceScope {
    paragraph, // Word: one paragraph (body, table cell, text box, header or footer)
    line,      // PDF: one text line on one page
    section,   // Word: a section-wide measure (margins, gutter, header/footer distance, page size)
    page,      // PDF: a page-wide measure (margins, page size, page number)
    document,  // no place: the remark speaks of the whole work
};

// A box in PDF page space: points, origin bottom left, as the page's own coordinates give it.
struct PlaceBox {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
};

struct Place {
    PlaceScope scope = PlaceScope::document;
    // Word: the paragraph's 1-based ordinal among the document's paragraphs (body, tables and
    // text boxes in document order); in a header or footer its ordinal inside that part.
    int paragraph = 0;
    // Word: the package part that holds the paragraph ("word/document.xml", "word/header1.xml")
    // and the byte offset of its "<w:p" there, where a comment can be inserted without
    // re-serialising the part.
    QString part;
    int64_t offset = -1;
    // Word: the 1-based ordinal of the section (for section-wide measures).
    int section = 0;
    // PDF: the 1-based page, as the remarks count pages, and the text line's box on it.
    int page = 0;
    // PDF: the 1-based ordinal of the text line in the document, the order in which the nearest
    // heading is looked up. Not shown.
    int line = 0;
    PlaceBox box;
    bool hasBox = false;
    // The nearest heading above the place (numbered heading or structural element), if any.
    QString heading;
    // Up to 120 characters of the text around the finding; empty only for section, page and
    // document scope.
    QString quote;
};

using PlaceList = std::vector<Place>;

// A numbered remark with the places it applies to, as the front ends and the annotated copy
// read it. The text is the remark exactly as the memo shows it.
struct RemarkPlaces {
    int number = 0;
    QString text;
    int stars = 0;           // leading "*" marks: the remark's severity
    std::vector<int> counters; // the counters the remark was made from
    PlaceList places;        // empty with `documentWide` for a remark about the whole work
    bool documentWide = false;
};

} // namespace norvelk
