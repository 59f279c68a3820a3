#pragma once
// The reader's running text, one trimmed paragraph (Word) or text line (PDF)
// per entry, each with flag bits that the rules consult.
#include <QString>
#include <vector>

namespace norvelk {

enum ParagraphFlag : int {
    kParaNumbered = 1, // a numbered paragraph (Word)
    kParaFramed = 2,   // inside a text box (Word) or a framed area (PDF)
    kParaInTable = 4,  // inside a table
};

struct Paragraph {
    QString text;
    int flags = 0;
};

class ParagraphList {
public:
    int count() const { return static_cast<int>(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    const QString& text(int i) const { return items_[static_cast<size_t>(i)].text; }
    QString& text(int i) { return items_[static_cast<size_t>(i)].text; }
    int flags(int i) const { return items_[static_cast<size_t>(i)].flags; }
    void setFlags(int i, int flags) { items_[static_cast<size_t>(i)].flags = flags; }

    void add(QString text, int flags = 0) { items_.push_back({std::move(text), flags}); }
    void insert(int i, QString text, int flags = 0)
    {
        items_.insert(items_.begin() + i, Paragraph{std::move(text), flags});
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

} // namespace norvelk
