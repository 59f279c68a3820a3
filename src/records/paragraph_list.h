#pragma once
// The reader's running text, one trimmed paragraph (Word) or text line (PDF)
// per entry, each with flag bits that the rules consult.
#include "records/place.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace norvelk {

enum ParagraphFlag : int {
    kParaNumbered = 1, // a numbered paragraph (Word)
    kParaFramed = 2,   // inside a text box (Word) or a framed area (PDF)
    kParaInTable = 4,  // inside a table
};

// Where an entry was read, so that a finding made on the entry later (by a rule, by the spell
// check) points to the place in the file. Word: the paragraph that first wrote text to the entry;
// PDF: the text line.
struct ParagraphOrigin {
    int paragraph = 0;  // Word: 1-based ordinal of the paragraph in document order; 0 unknown
    int line = 0;       // PDF: 1-based ordinal of the text line in the document; 0 unknown
    int page = 0;       // PDF: 1-based page
    int64_t offset = -1; // Word: byte offset of the paragraph's "<w:p" in `part`
    QString part;       // Word: the package part ("word/document.xml")
    PlaceBox box;       // PDF: the line's box in page space
    bool hasBox = false;
    // PDF: the length of the line's own text; a later join of wrapped lines appends to the entry,
    // and a quote stays within the line. -1: the whole entry is the origin's.
    int textLength = -1;

    bool known() const { return paragraph > 0 || line > 0; }
};

struct Paragraph {
    QString text;
    int flags = 0;
    ParagraphOrigin origin;
};

class ParagraphList {
public:
    int count() const { return static_cast<int>(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    const QString& text(int i) const { return items_[static_cast<size_t>(i)].text; }
    QString& text(int i) { return items_[static_cast<size_t>(i)].text; }
    int flags(int i) const { return items_[static_cast<size_t>(i)].flags; }
    void setFlags(int i, int flags) { items_[static_cast<size_t>(i)].flags = flags; }

    const ParagraphOrigin& origin(int i) const { return items_[static_cast<size_t>(i)].origin; }
    ParagraphOrigin& origin(int i) { return items_[static_cast<size_t>(i)].origin; }

    void add(QString text, int flags = 0) { items_.push_back({std::move(text), flags, {}}); }
    void add(QString text, int flags, ParagraphOrigin origin)
    {
        items_.push_back({std::move(text), flags, std::move(origin)});
    }
    void insert(int i, QString text, int flags = 0)
    {
        items_.insert(items_.begin() + i, Paragraph{std::move(text), flags, {}});
    }
    void removeAt(int i) { items_.erase(items_.begin() + i); }
    // Removes `n` entries starting at `i`.
    void removeRange(int i, int n) { items_.erase(items_.begin() + i, items_.begin() + i + n); }
    void clear() { items_.clear(); }

    const std::vector<Paragraph>& items() const { return items_; }
    std::vector<Paragraph>& items() { return items_; }

private:
    std::vector<Paragraph> items_;
};

// The place of a finding in entry `entry` of `list`: the entry's origin, and as its quote up to
// kPlaceQuoteLength characters of the entry's text around [pos, pos + length). An entry outside
// the list, or one whose origin is unknown, gives the document scope.
Place placeInEntry(const ParagraphList& list, int entry, qsizetype pos = 0, qsizetype length = 0);
// The same from an origin and the text it was read into.
Place placeOfOrigin(const ParagraphOrigin& origin, QStringView text, qsizetype pos, qsizetype length);
// Up to kPlaceQuoteLength characters of `text` around [pos, pos + length), trimmed.
QString quoteAround(QStringView text, qsizetype pos, qsizetype length);

} // namespace norvelk
