// The stages of a run as this build has them: the Word and PDF readers, the
// structure rules, the picture pass over Word documents and the spell check.
#include "check/check_run.h"
#include "pdf/pdf_reader.h"
#include "pictures/picture_check.h"
#include "rules/structure.h"
#include "spelling/spell_check.h"
#include "word/word_reader.h"

namespace norvelk {

CheckStages defaultStages() {
    CheckStages stages;
    stages.createReader = [](DocumentFormat format) -> std::unique_ptr<TDocumentReader> {
        if (format == DocumentFormat::Word)
            return std::make_unique<word::TWordReader>();
        return std::make_unique<pdf::TPdfReader>();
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
