/*
 * Holds the name table and methods behind DOC_PROPS. A compile-time table maps counter indices to
 * their output names. The constructor checks that counters, samples and names agree before
 * clearing the record. The append methods build each counter's quoted sample text and its list of
 * places. A place is recorded through the three-argument appendSamplePiece only when its piece
 * entered the sample, so pieces and places stay in step up to kMaxPlacesPerCounter.
 */
#include "records/doc_props.h"

#include "records/errors.h"

namespace norvelk {

namespace {

// Counters at or above this many leave too small a margin in the sample array.
constexpr int kCounterLimit = 120;

// Pairs a DocCounter index with the name written for it in the machine-readable output.
struct NamedCounter {
    int index;
    const char* name;
};

// An index left out of this list gets an empty name. A repeated index would keep the later entry's
// name, since the table is filled in this order.
constexpr NamedCounter kNamedCounters[] = {
    {lowContrastChars, "lowContrastChars"},
    {tablesOverflowingTextBoxes, "tablesOverflowingTextBoxes"},
    {smallFontChars, "smallFontChars"},
    {largeFontChars, "largeFontChars"},
    {condensedChars, "condensedChars"},
    {narrowScaleChars, "narrowScaleChars"},
    {wideScaleChars, "wideScaleChars"},
    {transparentChars, "transparentChars"},
    {colouredChars, "colouredChars"},
    {shadedChars, "shadedChars"},
    {colouredTableChars, "colouredTableChars"},
    {shadedTableChars, "shadedTableChars"},
    {picturesOutsideText, "picturesOutsideText"},
    {oversizedPictureFiles, "oversizedPictureFiles"},
    {oversizedPicturePixels, "oversizedPicturePixels"},
    {floatingPictures, "floatingPictures"},
    {floatingPictures2, "floatingPictures2"},
    {floatingShapes, "floatingShapes"},
    {floatingShapes2, "floatingShapes2"},
    {shapesOutsideText, "shapesOutsideText"},
    {objectsCoveringText, "objectsCoveringText"},
    {smallTextBoxes, "smallTextBoxes"},
    {textBoxesOutsideText, "textBoxesOutsideText"},
    {floatingTextBoxes, "floatingTextBoxes"},
    {floatingTextBoxes2, "floatingTextBoxes2"},
    {customXml, "customXml"},
    {importedDocuments, "importedDocuments"},
    {revisionMarks, "revisionMarks"},
    {subDocuments, "subDocuments"},
    {embeddedWordDocuments, "embeddedWordDocuments"},
    {lowTableRows, "lowTableRows"},
    {exactTableRows, "exactTableRows"},
    {wrappedTables, "wrappedTables"},
    {tablesOutsideText, "tablesOutsideText"},
    {complexFields, "complexFields"},
    {unfinishedComplexFields, "unfinishedComplexFields"},
    {nonA4Pages, "nonA4Pages"},
    {badLeftMarginPages, "badLeftMarginPages"},
    {badRightMarginPages, "badRightMarginPages"},
    {badTopMarginPages, "badTopMarginPages"},
    {badBottomMarginPages, "badBottomMarginPages"},
    {charsInMargins, "charsInMargins"},
    {charsOffPage, "charsOffPage"},
    {graphicsInMargins, "graphicsInMargins"},
    {gutterSections, "gutterSections"},
    {badHeaderFooterDistance, "badHeaderFooterDistance"},
    {leftIndentParas, "leftIndentParas"},
    {rightIndentParas, "rightIndentParas"},
    {lineSpacingParas, "lineSpacingParas"},
    {badFooters, "badFooters"},
    {badHeaders, "badHeaders"},
    {missingToUnicode, "missingToUnicode"},
    {seriousStructureErrors, "seriousStructureErrors"},
    {badStructHeadings, "badStructHeadings"},
    {emptyStructElements, "emptyStructElements"},
    {smallStructElements, "smallStructElements"},
    {largeStructElements, "largeStructElements"},
    {structHeadingsMissingInContents, "structHeadingsMissingInContents"},
    {emptySections, "emptySections"},
    {smallSections, "smallSections"},
    {contentsEntriesWithoutHeading, "contentsEntriesWithoutHeading"},
    {headingsWithoutContentsEntry, "headingsWithoutContentsEntry"},
    {sourceCount, "sourceCount"},
    {uncitedSources, "uncitedSources"},
    {citationsOfMissingSources, "citationsOfMissingSources"},
    {doubtfulSources, "doubtfulSources"},
    {smallThesisVolume, "smallThesisVolume"},
    {formulaChars, "formulaChars"},
    {estimatedPages, "estimatedPages"},
};

// One name per counter, empty where the index is a reader's own.
struct NameTable {
    std::array<const char*, kCounterCount> names{};
    // Every slot is first set to the empty string so none stays null, then each named counter
    // writes its name at its index: slot 37 becomes "oversizedPicturePixels", slot 2 stays empty.
    constexpr NameTable()
    {
        for (auto& n : names)
            n = "";
        for (const auto& c : kNamedCounters)
            names[static_cast<size_t>(c.index)] = c.name;
    }
};

constexpr NameTable kNames;

} // namespace

// An index that is negative or 112 and up gives the empty string instead of reading past the
// table.
const char* counterName(int index)
{
    if (index < 0 || index >= kCounterCount)
        return "";
    return kNames.names[static_cast<size_t>(index)];
}

// Always kCounterCount, the array's fixed size; the constructor still passes it to checkLayout as
// the name count.
int counterNameCount() { return static_cast<int>(kNames.names.size()); }

// The first test catches a counter table that reaches kCounterLimit or outnumbers the sample
// slots, the second a name table of another size. With the shipped sizes (112, 140, 112) neither
// throws.
void DOC_PROPS::checkLayout(int counterCount, int sampleCount, int nameCount)
{
    if (counterCount >= kCounterLimit || counterCount > sampleCount)
        throw NorvelkError(QStringLiteral("Увеличить размер массива строк в свойствах документа!!!"));
    if (counterCount != nameCount)
        throw NorvelkError(QStringLiteral("Кол-во переменных не соответствует кол-ву названий!!!"));
}

DOC_PROPS::DOC_PROPS()
{
    // Checked before anything else, so a bad layout throws before the record can be used.
    checkLayout(static_cast<int>(counters.size()), kSampleCount, counterNameCount());
    counterCount = kCounterCount;
    reset();
}

void DOC_PROPS::reset()
{
    counters.fill(0);
    // Samples are cleared for indices below counterCount, the same bound the append methods
    // accept.
    for (int i = 0; i < counterCount; ++i)
        samples[static_cast<size_t>(i)].clear();
    for (PlaceList& p : places)
        p.clear();
    parseFailed = false;
    documentProtected = false;
    floatingShapesSize = 0;
    floatingPicturesSize = 0;
}

// The stop length is tested before appending, so a sample can end up to 54 characters past 1000:
// ", " plus two quotes plus a 50-character piece.
bool DOC_PROPS::appendSamplePiece(int index, QStringView text) {
    if (index < 0 || index >= counterCount)
        return false;
    QString& s = samples[static_cast<size_t>(index)];
    if (s.size() >= kSampleStopLength)
        return false;
    // Cut before CR LF is replaced, so a pair inside the first 50 characters becomes one
    // character, while a lone CR or LF stays. Example: "A\r\nB" on an empty sample gives "A|B" in
    // quotes; a later "C" appends ", " and "C" in quotes.
    QString piece = text.left(kSamplePieceLength).toString();
    piece.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    if (!s.isEmpty())
        s += QStringLiteral(", ");
    s += QLatin1Char('"') + piece + QLatin1Char('"');
    return true;
}

// A rejected piece leaves no place, which keeps places in step with pieces.
void DOC_PROPS::appendSamplePiece(int index, QStringView text, Place place) {
    if (appendSamplePiece(index, text))
        addPlace(index, std::move(place));
}

// Gives -1 for a bad index or a list already at kMaxPlacesPerCounter; otherwise the new place's
// position, 0 for the first.
int DOC_PROPS::addPlace(int index, Place place) {
    if (!takesPlace(index))
        return -1;
    PlaceList& list = places[static_cast<size_t>(index)];
    list.push_back(std::move(place));
    return static_cast<int>(list.size()) - 1;
}

} // namespace norvelk
