#pragma once
// The spell check's output: each unknown word with its number of occurrences,
// in the order the spell check leaves them.
#include <QString>
#include <vector>

namespace norvelk {

struct WordCount {
    QString word;
    int count = 0;
    // Where the word first occurs: the entry of the paragraph list the spell check read, and the
    // position in the entry's text; -1 when unknown.
    int entry = -1;
    qsizetype pos = 0;
};

using UnknownWordList = std::vector<WordCount>;

} // namespace norvelk
