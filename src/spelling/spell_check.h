#pragma once
// The spell check of the paragraph list and the dictionary lookup it uses.
#include "records/doc_test_data.h"
#include "records/paragraph_list.h"
#include "records/word_list.h"

#include <QString>
#include <QStringView>
#include <utility>

namespace norvelk {

class TRuDict;

// Cuts the paragraph list into Russian words, looks each up and fills the
// spell-check statistics of `data`; unknown words are merged into `unknown`
// with their counts, in the Russian alphabetical (case-sensitive) order.
// False for an empty paragraph list or when an error stopped the scan.
bool SpellCheck(const ParagraphList& paragraphs, DOC_TEST_DATA& data, UnknownWordList& unknown);
// The same, handing back the message of an error that stopped the scan (to be
// shown as an error message by the front end).
bool SpellCheck(const ParagraphList& paragraphs, DOC_TEST_DATA& data, UnknownWordList& unknown,
                QString& errorMessage);
bool SpellCheck(const TRuDict& dict, const ParagraphList& paragraphs, DOC_TEST_DATA& data,
                UnknownWordList& unknown, QString& errorMessage);

// Whether a lower-case word is in the process-wide dictionary, directly or
// behind the program prefixes.
bool lookupWord(const QString& lowerCaseWord);
bool lookupWord(const TRuDict& dict, QStringView lowerCaseWord);

// Mask bits of the word classes that a program prefix may precede.
enum ProgPrefixMask : int {
    kMaskNoun = 0x01,        // class 1
    kMaskAdjective = 0x02,   // class 2, subclass 1
    kMaskComparative = 0x04, // class 2, subclass 2
    kMaskSuperlative = 0x08, // class 2, subclass 4
    kMaskVerb = 0x10,        // class 3, subclass 1
    kMaskParticiple = 0x20,  // class 3, subclass 3
};
// The mask bit of a class and subclass, 0 for a pair that no prefix may precede.
int classMaskBit(int wordClass, int subclass);

// (length, mask) of the first program prefix that begins `word`; length 0 if none.
std::pair<int, int> progPrefixLength(QStringView word);
// First record whose stem is `stem`, or -1.
int findStem(const TRuDict& dict, QStringView stem);
// Whether group line `group` of `lines` lets `item` through ("" = the empty prefix or ending).
bool groupAllows(const QStringList& lines, int group, QStringView item);
// Whether prefix P, a stem of R and an ending of R form a dictionary word;
// mask 0 considers every record, otherwise only those of the masked classes.
bool stemLookup(const TRuDict& dict, QStringView prefix, QStringView rest, int mask = 0);

} // namespace norvelk
