// The check's stages with the spell check's statistics raised to call for the unknown-words remark,
// so that a test on a small document sees that remark made from the words the spell check found.
#pragma once

#include "check/check_run.h"

namespace norvelk::testing {

inline CheckStages stagesWithUnknownWordsRemark() {
    CheckStages stages = defaultStages();
    const auto spell = stages.spellCheck;
    stages.spellCheck = [spell](const ParagraphList& list, DOC_TEST_DATA& d, UnknownWordList& words,
                                QString& error) {
        const bool ok = spell(list, d, words, error);
        d.wordsChecked = 1000;
        d.unknownWords = 40;
        d.densePercent = 20;
        d.denseWindowMean = 7;
        d.unknownScore = 10;
        return ok;
    };
    return stages;
}

} // namespace norvelk::testing
