// The stages of a run as this build has them. A stage that is not part of the
// program yet stays empty and the run skips it.
#include "check/check_run.h"
#include "pictures/picture_check.h"
#include "rules/structure.h"
#include "spelling/spell_check.h"
#include "word/word_reader.h"

namespace norvelk {

namespace {

// Stands in for the Word and PDF readers until they exist: every document is
// reported as one that cannot be parsed, which is the truth for this build.
class TNoReader : public TDocumentReader {
  public:
    explicit TNoReader(bool word) : word_(word) {}
    void load(const QString&) override {
        props_.reset();
        props_.parseFailed = true;
    }
    void analyse() override {}
    bool isWord() const override { return word_; }

  private:
    bool word_;
};

} // namespace

CheckStages defaultStages() {
    CheckStages stages;
    stages.createReader = [](DocumentFormat format) -> std::unique_ptr<TDocumentReader> {
        if (format == DocumentFormat::Word)
            return std::make_unique<word::TWordReader>();
        return std::make_unique<TNoReader>(false);
    };
    stages.workAbbrevFor = [](const QString& kindCode) { return workAbbrevFor(kindCode); };
    stages.checkStructure = [](ParagraphList& paragraphs, DOC_TEST_DATA& data, QStringList& remarks,
                               const QStringList& titleWords) {
        CheckStructure(paragraphs, data, remarks, titleWords);
    };
    stages.checkPictures = [](TDocumentReader& reader, DOC_TEST_DATA&, std::mutex& lock) {
        auto* wordReader = dynamic_cast<word::TWordReader*>(&reader);
        return !wordReader || pictures::checkPictures(wordReader->document(), reader.props(), lock);
    };
    stages.spellCheck = [](const ParagraphList& paragraphs, DOC_TEST_DATA& data, UnknownWordList& unknown,
                           QString& errorMessage) { return SpellCheck(paragraphs, data, unknown, errorMessage); };
    return stages;
}

} // namespace norvelk
