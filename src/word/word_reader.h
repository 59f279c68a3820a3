// The Word reader as the check run sees it: loads a DOCX file into a TWordDocument and hands on
// its measurement record and its paragraph list.
#pragma once

#include "records/document_reader.h"
#include "word/model/word_document.h"

#include <memory>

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

} // namespace norvelk::word
