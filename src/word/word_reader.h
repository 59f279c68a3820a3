// The Word reader as the check run sees it: loads a DOCX file into a TWordDocument and hands on
// its measurement record and its paragraph list.
#pragma once

#include "records/document_reader.h"
#include "records/place.h"
#include "word/model/word_document.h"

#include <memory>
#include <vector>

namespace norvelk::word {

class TWordReader : public TDocumentReader {
  public:
    TWordReader();
    ~TWordReader() override;

    // A file that cannot be read or parsed sets parseFailed; an empty path throws NorvelkError.
    void load(const QString& path) override;
    // The same on the file's bytes (the check run, benchmarks and fuzzing).
    void loadBytes(QByteArray bytes) override;
    // Script marks cut, formula paragraphs dropped, texts normalised.
    void analyse() override;
    bool isWord() const override { return true; }

    // The loaded document: pictures, sections and parts for the passes that follow.
    TWordDocument& document() { return *doc_; }
    const TWordDocument& document() const { return *doc_; }

  private:
    void takeResults();
    std::unique_ptr<TWordDocument> doc_;
};

// The annotated copy of a DOCX package: every remark a Word comment at its places, by "Norvelk".
// A place's comment range spans its paragraph's content and is inserted at the offset of the
// paragraph's "<w:p" that the reader recorded, so that document.xml changes only by what is
// inserted; a section-wide place goes on the section's first paragraph, a place without a usable
// paragraph (the whole work, a header or footer, which Word cannot comment) on the body's first.
// The package's other members are copied as stored, "[Content_Types].xml" and the document's
// relationships gain the comments part if it is new, and an existing comments part is extended
// with ids above every id the document uses. False, with `copy` empty, for a package that cannot
// be read or carried over as it is (Zip64, encryption, no body).
bool annotateWordCopy(const QByteArray& package, const std::vector<RemarkPlaces>& remarks, QByteArray& copy);

} // namespace norvelk::word
