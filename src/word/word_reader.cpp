#include "word/word_reader.h"

namespace norvelk::word {

TWordReader::TWordReader() : doc_(std::make_unique<TWordDocument>()) {}

TWordReader::~TWordReader() = default;

void TWordReader::load(const QString& path) {
    doc_->levelCode = level();
    props_.reset();
    try {
        doc_->loadWordDocument(path);
    } catch (...) {
        takeResults();
        throw;
    }
    takeResults();
}

void TWordReader::loadBytes(QByteArray bytes) {
    doc_->levelCode = level();
    props_.reset();
    doc_->loadWordBuffer(std::move(bytes));
    takeResults();
}

void TWordReader::analyse() {
    doc_->cleanUpParagraphs();
    props_ = doc_->props;
    // The run reads the list from here on; the document keeps no use for it.
    paragraphs_ = std::move(doc_->paragraphs);
    doc_->paragraphs.clear();
}

void TWordReader::takeResults() {
    props_ = doc_->props;
}

} // namespace norvelk::word
