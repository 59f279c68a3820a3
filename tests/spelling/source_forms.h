#pragma once
// Every word form of the source dictionary, expanded by the same affix rules
// the dictionary builder reads; the quality tests measure the built-in
// dictionary against it.
#include <QString>
#include <vector>

struct SourceForms {
    // Distinct forms, lower case, "ё" as "е", letters а..я only, sorted.
    std::vector<QString> normalised;
    // Every 16th expanded form as written, for checking the expansion itself.
    std::vector<QString> sample;
    size_t expanded = 0;
};

// Empty when the source dictionary is not installed.
const SourceForms& sourceForms();

// The forms of OpenCorpora's dictionary (the build's copy), normalised as
// above, without the letters standing alone and the forms too long to be
// looked up: the words the dictionary adds to the source's. Sorted; empty
// when the files are not there.
const std::vector<QString>& openCorporaForms();
