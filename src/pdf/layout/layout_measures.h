// The layout measures of a PDF: each page's glyphs, lines and painted paths turned into the
// DOC_PROPS counters and samples the check run reports, and the paragraph list made ready for the
// content rules.
//
// AnalysePage runs at the end of every page of the load, after FinishGraphics; AnalyseDocument
// runs once after a load that did not fail and only rewrites the paragraph list.
#pragma once

#include "pdf/layout/page_data.h"
#include "records/doc_props.h"
#include "records/paragraph_list.h"

#include <QString>

namespace norvelk::pdf {

// The margin judgement, the drawing-stamp test, the graphic extents and margins, the flag runs,
// A4 and the page numbers of one page; frees the page's image records at the end.
void AnalysePage(TPdfPageData& page, DOC_PROPS& props, ParagraphList& paragraphs);
// Clean-up, the shared paragraph operations, the hyphenation repair and the joining of wrapped
// source entries. The hyphenation repair asks the process-wide dictionary (lookupWord), which the
// program builds at start-up; the first call builds it otherwise.
void AnalyseDocument(ParagraphList& paragraphs);

// "Стр. N" (", Стр. N" after the first) appended to the counter's sample, with the page as its
// place; the counter grows by `amount`.
void PageSample(DOC_PROPS& props, int counter, int pageNo, int amount = 1);
// The page prefix, a space and the first 50 characters of `text` in double quotes; the counter
// grows by `glyphCount`, or by the text's length when that is 0. The piece's place is `place`,
// or the page when `place` has the document scope.
void TextSample(DOC_PROPS& props, int counter, int pageNo, const QString& text, int glyphCount,
                Place place = Place{});

} // namespace norvelk::pdf
