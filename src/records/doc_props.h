#pragma once
// The measurement record a reader fills while it loads and measures a document;
// the remark texts are made from it at the end of a run.
#include "records/place.h"

#include <QString>
#include <array>
#include <cstdint>

namespace norvelk {

// Counter indices. Indices not named here are free for a reader's own use; no
// remark reads them.
enum DocCounter : int {
    lowContrastChars = 1,
    tablesOverflowingTextBoxes = 10,
    smallFontChars = 11,
    largeFontChars = 13,
    condensedChars = 14,
    narrowScaleChars = 16,
    wideScaleChars = 18,
    transparentChars = 19,
    colouredChars = 23,
    shadedChars = 24,
    colouredTableChars = 25,
    shadedTableChars = 26,
    picturesOutsideText = 35,
    oversizedPictureFiles = 36,
    oversizedPicturePixels = 37,
    floatingPictures = 38,
    floatingPictures2 = 39,
    floatingShapes = 40,
    floatingShapes2 = 41,
    shapesOutsideText = 42,
    objectsCoveringText = 43,
    smallTextBoxes = 46,
    textBoxesOutsideText = 47,
    floatingTextBoxes = 48,
    floatingTextBoxes2 = 50,
    customXml = 52,
    importedDocuments = 53,
    revisionMarks = 55,
    subDocuments = 56,
    embeddedWordDocuments = 57,
    lowTableRows = 60,
    exactTableRows = 61,
    wrappedTables = 62,
    tablesOutsideText = 64,
    complexFields = 66,
    unfinishedComplexFields = 67,
    nonA4Pages = 68,
    badLeftMarginPages = 69,
    badRightMarginPages = 70,
    badTopMarginPages = 71,
    badBottomMarginPages = 72,
    charsInMargins = 73,
    charsOffPage = 74,
    graphicsInMargins = 75,
    gutterSections = 76,
    badHeaderFooterDistance = 77,
    leftIndentParas = 78,
    rightIndentParas = 79,
    lineSpacingParas = 80,
    badFooters = 85,
    badHeaders = 87,
    missingToUnicode = 88,
    seriousStructureErrors = 91,
    badStructHeadings = 92,
    emptyStructElements = 95,
    smallStructElements = 96,
    largeStructElements = 97,
    structHeadingsMissingInContents = 98,
    emptySections = 99,
    smallSections = 100,
    contentsEntriesWithoutHeading = 101,
    headingsWithoutContentsEntry = 102,
    sourceCount = 103,
    uncitedSources = 104,
    citationsOfMissingSources = 105,
    doubtfulSources = 106,
    smallThesisVolume = 107,
    formulaChars = 108,
    estimatedPages = 111,
};

constexpr int kCounterCount = 112;
// The samples keep a margin over the counters; a layout that outgrows it is a
// developer error caught at construction.
constexpr int kSampleCount = 140;
constexpr int kSampleStopLength = 1000; // a sample this long takes no further pieces
constexpr int kSamplePieceLength = 50;  // characters of one piece
// Places a counter keeps. A piece enters a sample only while the sample is shorter than
// kSampleStopLength, and every piece after the first takes at least four characters (", \"\""),
// so no sample holds more pieces than this: every piece keeps its place, and a hostile file
// cannot make the places grow without bound.
constexpr int kMaxPlacesPerCounter = 256;
static_assert(kMaxPlacesPerCounter >= 1 + (kSampleStopLength + 3) / 4);

// The counter's name as used in the machine-readable output; empty for an index
// that no remark reads.
const char* counterName(int index);
// The table of names, one per counter; its size must equal kCounterCount.
int counterNameCount();

struct DOC_PROPS {
    std::array<int32_t, kCounterCount> counters{};
    int32_t counterCount = kCounterCount;
    bool parseFailed = false;
    bool documentProtected = false;
    float floatingShapesSize = 0;
    float floatingPicturesSize = 0;
    std::array<QString, kSampleCount> samples;
    // Where the counter's findings lie, one place per piece of its sample (or per finding of a
    // counter without a sample), at most kMaxPlacesPerCounter.
    std::array<PlaceList, kCounterCount> places;

    // Throws NorvelkError when the layout of counters, samples and names disagrees.
    DOC_PROPS();
    void reset();

    int32_t& operator[](DocCounter c) { return counters[c]; }
    int32_t operator[](DocCounter c) const { return counters[c]; }
    QString& sample(int index) { return samples[static_cast<size_t>(index)]; }
    const QString& sample(int index) const { return samples[static_cast<size_t>(index)]; }

    // Appends one quoted piece to a counter's sample in the shared form:
    // the first 50 characters, CR LF shown as "|", pieces joined by ", ",
    // nothing more once the sample holds 1000 characters. Does not count. True when the piece
    // entered the sample: its place is then to be recorded.
    bool appendSamplePiece(int index, QStringView text);
    // The same with the piece's place recorded.
    void appendSamplePiece(int index, QStringView text, Place place);
    // Records one place of a counter's finding, while the counter has fewer than
    // kMaxPlacesPerCounter; returns the place's index there or -1.
    int addPlace(int index, Place place);
    // Whether the counter takes another place.
    bool takesPlace(int index) const {
        return index >= 0 && index < counterCount &&
               places[static_cast<size_t>(index)].size() < static_cast<size_t>(kMaxPlacesPerCounter);
    }

    // Checks the counter/sample/name layout; throws NorvelkError with the
    // developer message that names the fault.
    static void checkLayout(int counterCount, int sampleCount, int nameCount);
};

} // namespace norvelk
