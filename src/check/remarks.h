#pragma once
// The remarks made from a reader's measurements at the end of a run, and the
// helpers on the run's remark list.
#include "records/doc_props.h"
#include "records/doc_test_data.h"
#include "records/paragraph_list.h"
#include "records/place.h"
#include "records/word_list.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace norvelk {

// Appends the measurement remarks for `props` in their fixed order. `isWord`
// picks the Word wording where the two readers differ; `data` supplies the
// level and kind codes. With `sources`, each remark's counters and their places are appended
// there too, one record per remark (number, text and stars are left to the caller).
void addMeasurementRemarks(QStringList& remarks, const DOC_PROPS& props, const DOC_TEST_DATA& data,
                           bool isWord, std::vector<RemarkPlaces>* sources = nullptr);

// Orders unknown words by count, largest first, with the exchange procedure
// whose placement of equal counts users have come to know.
void sortUnknownWords(UnknownWordList& words);

// Joins sorted unknown words with ", " until the running total (length + 2
// per word) reaches 1000; ends with "…" when it stopped there, else ".".
QString joinUnknownWords(const UnknownWordList& sorted);

// Sorts `words` in place and appends the unknown-words remark when the
// spell-check statistics in `data` call for it. With `sources`, its record goes there too: the
// first occurrences of the words it names, as entries of `paragraphs` (the list the spell check
// read).
void addUnknownWordsRemark(QStringList& remarks, const DOC_TEST_DATA& data, UnknownWordList& words,
                           std::vector<RemarkPlaces>* sources = nullptr,
                           const ParagraphList* paragraphs = nullptr);

// Removes every "<...>" stretch; a "<" with no later ">" and what follows stay.
QString stripMarkup(QString text);
void stripMarkup(QStringList& remarks);

} // namespace norvelk
