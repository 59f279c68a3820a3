// The PDF reader as the check run sees it: loads a PDF file page by page through the content
// interpreter and the page data, takes each page's measures as it goes, and hands on the
// measurement record and the paragraph list (one entry per text line).
#pragma once

#include "records/document_reader.h"
#include "records/place.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace norvelk::pdf {

class TPdfReader : public TDocumentReader {
  public:
    TPdfReader();
    ~TPdfReader() override;

    // A file that cannot be read or parsed sets parseFailed; an encrypted one sets
    // documentProtected as well and throws NorvelkError; an empty path throws NorvelkError.
    void load(const QString& path) override;
    // The same on the file's bytes, as the check run reads them.
    void loadBytes(QByteArray bytes) override;
    // Clean-up, hyphenation repair and wrapped source entries; nothing after a failed load.
    void analyse() override;
    bool isWord() const override { return false; }

    // Pages the last load read, whether or not it failed later on.
    int pagesRead() const { return pagesRead_; }
    // When on, the next loads keep the wall-clock seconds of each page (interpretation, page
    // data and page measures; the cross-reference and page tree are not part of any page), so
    // that the slowest pages of a file can be named.
    void setTimePages(bool on) { timePages_ = on; }
    const std::vector<double>& pageSeconds() const { return pageSeconds_; }

  private:
    class PageLoop;
    template <typename LoadFn> void loadWith(LoadFn&& loadDocument);

    int pagesRead_ = 0;
    bool timePages_ = false;
    std::vector<double> pageSeconds_;
};

// The annotated copy of a PDF file: an incremental update appended to the original bytes, which
// stay its prefix. Each line place becomes a Highlight annotation over its box; a page-wide place,
// or a line without a usable box, a note at the shown page's top left (after its crop box and
// rotation); the remarks without a place one note on page 1 that lists them. Every annotation
// holds "N. text" (UTF-16BE), is by "Norvelk" and has an appearance of its own; each page's
// annotation list is extended, never replaced. The update is a cross-reference stream when the
// newest section is one, a classic table otherwise. False, with `copy` empty, for a file that
// cannot be read (damaged, encrypted). Without remarks the copy is the original.
bool annotatePdfCopy(const QByteArray& original, const std::vector<RemarkPlaces>& remarks, QByteArray& copy);

} // namespace norvelk::pdf
