#pragma once
// Settings and intermediate results of one check run, reset at its start.
#include "records/doc_props.h"

#include <QString>
#include <cstdint>

namespace norvelk {

struct DOC_TEST_DATA {
    DOC_PROPS* props = nullptr; // the current reader's record; valid during one run only
    int32_t posReferat = -1;
    int32_t posSynopsis = -1;
    int32_t posAnnotation = -1;
    int32_t posAbstract = -1;
    int32_t posAbstractStart = -1;
    int32_t posContents = -1;
    int32_t posNormRefs = -1;
    int32_t posDefinitions = -1;
    int32_t posAbbreviations = -1;
    int32_t posIntroduction = -1;
    int32_t posMainPart = -1;
    int32_t posConclusion = -1;
    int32_t posSources = -1;
    int32_t posAppendixA = -1;
    int32_t posFirstAppendix = -1;
    QString fileName;
    QString fileExt;
    QString kindCode;
    QString workAbbrev;
    QString levelCode;
    int32_t sourceEntriesNotBibliographic = 0;
    int32_t citationCount = 0;
    int32_t wordsChecked = 0;
    int32_t unknownWords = 0;
    int32_t longWordsLength = 0;
    int32_t highestContentsPage = 0;
    int32_t appendixPage = 0;
    int32_t bodyChars = 0;
    int32_t bodyLetters = 0;
    double longWordFactor = 1.0;
    double unknownScore = 0;
    double denseWindowSum = 0;
    double denseWindowMean = 0;
    double densePercent = 0;

    void reset() { *this = DOC_TEST_DATA{}; }
};

// The structure rules' way of recording a finding: appends a quoted piece of
// `text` to the counter's sample and counts one occurrence, or the length of
// the text when `countOne` is false, with `place` as the piece's place. Does nothing while no
// reader is attached.
void addSample(DOC_TEST_DATA& data, int index, const QString& text, bool countOne = true,
               Place place = Place{});

} // namespace norvelk
