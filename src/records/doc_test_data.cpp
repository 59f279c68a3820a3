/*
 * Records one finding of a structure rule in the attached reader's record; it is counted even when
 * the sample is full and the piece is dropped.
 */
#include "records/doc_test_data.h"

namespace norvelk {

void addSample(DOC_TEST_DATA& data, int index, const QString& text, bool countOne, Place place) {
    if (!data.props || index < 0 || index >= data.props->counterCount)
        return;
    data.props->appendSamplePiece(index, text, std::move(place));
    // With countOne false, a 12-character text adds 12.
    data.props->counters[static_cast<size_t>(index)] += countOne ? 1 : static_cast<int32_t>(text.size());
}

} // namespace norvelk
