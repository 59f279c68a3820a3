#pragma once
// The nearest heading above a place, as the reader's paragraph list knows headings: the
// structural elements by their names and the numbered headings of the main part.
#include "records/paragraph_list.h"
#include "records/place.h"

#include <QString>
#include <vector>

namespace norvelk {

class HeadingIndex {
  public:
    // `list` as the reader's analysis left it, before the rules shortened it.
    explicit HeadingIndex(const ParagraphList& list);

    // Sets the place's heading: the last heading at or above it (for a section, at or above its
    // first paragraph; for a page, above the page). Document-wide places and parts other than the
    // body keep none.
    void resolve(Place& place) const;
    void resolve(PlaceList& places) const {
        for (Place& p : places)
            resolve(p);
    }

    // Whether an entry's trimmed text reads as a heading; `inContents` says the contents list is
    // being read (its lines name headings but are none), and is updated.
    static bool isHeading(const QString& text, int flags, bool& inContents);

  private:
    struct Heading {
        int key = 0; // the Word paragraph or the PDF line ordinal
        int page = 0;
        bool opensPage = false; // PDF: the first line of its page
        QString text;
    };
    std::vector<Heading> paragraphs_; // Word, by paragraph ordinal
    std::vector<Heading> lines_;      // PDF, by line ordinal
};

} // namespace norvelk
