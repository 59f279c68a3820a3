#pragma once
// Undoing the PNG row predictors that Flate and LZW streams may carry.
#include "pdf/filters/filters.h"

namespace norvelk::pdf::filters_detail {

// Undoes `params.Predictor` on `data` in place: 1 leaves the bytes as they
// are, 2 undoes the TIFF predictor, anything above 2 undoes PNG prediction (a
// tag byte before every row). Returns 0, or kFilterBadPredictor for a row tag above 4 or parameters
// that describe no possible row.
int undoPredictor(QByteArray& data, const PDF_DECODE_PARAMS& params);

} // namespace norvelk::pdf::filters_detail
