#pragma once
// The rules on the text of a work: title page and the name of the kind of work,
// structural elements with their order and sizes, the contents against the
// headings, the list of sources and the citations. They read the reader's
// paragraph list only, so they behave the same for Word and PDF files.
#include "records/doc_test_data.h"
#include "records/paragraph_list.h"

#include <QString>
#include <QStringList>

namespace norvelk {

// Runs every structure rule once on the reader's paragraph list. Positions,
// volume fields and counters go to `data` (and its `props`); the remarks that
// the rules add themselves are appended to `remarks` with their colour tags.
// `titleWords` is the title-page word list as the window loaded it (lines
// lower-cased and trimmed, empty ones dropped).
//
// At its end the title part and, when it is sound, the list of sources are
// removed from `paragraphs`, so that the spell check does not read them.
//
// A fault inside the contents and headings rules, the list of sources, the
// citations or the work-name check ends only that rule. Any other fault ends
// the whole check and is thrown (NorvelkError or another std::exception); the
// remarks and samples added before it stay.
void CheckStructure(ParagraphList& paragraphs, DOC_TEST_DATA& data, QStringList& remarks,
                    const QStringList& titleWords);

// The abbreviation of a kind of work ("1" → "КуП", "2" → "КуР", "3" → "НИР",
// "14" → "Пр8", …); empty for a thesis and for any unknown code.
QString workAbbrevFor(const QString& kindCode);

} // namespace norvelk
