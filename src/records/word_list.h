#pragma once
// The spell check's output: each unknown word with its number of occurrences,
// in the order the spell check leaves them.
#include <QString>
#include <vector>

namespace norvelk {

struct WordCount {
    QString word;
    int count = 0;
};

using UnknownWordList = std::vector<WordCount>;

} // namespace norvelk
