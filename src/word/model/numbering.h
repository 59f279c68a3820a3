// Numbering definitions of word\numbering.xml and the labels ("1.", "2.3.", "А)", a bullet)
// that Word shows in front of numbered paragraphs.
//
// One array holds abstract definitions and instances: the first w:num of a definition takes
// the definition's entry over, every further one is a copy whose levels continue the original
// counters once linkNumberingCopies has run.
#pragma once

#include "word/model/word_model.h"
#include "word/package/xml_parser.h"

#include <QString>

namespace norvelk::word {

// Bound on the redirections through numbering styles that carry their own w:numId.
inline constexpr int kMaxNumStyleRedirections = 10;
// Bound on the basedOn names followed from a numbering style link that carries no w:numId. Word
// refuses style chains deeper than a few dozen levels, so this can only be reached by a cycle.
inline constexpr int kMaxNumStyleLinkSteps = 1000;

// Bounds that keep a hostile numbering part from multiplying memory: each w:num after the first
// of a definition copies all of its levels. ECMA-376 defines nine levels (0-8); the largest
// numbering part of the test corpus has 615 instances. A part beyond these is taken as malformed.
inline constexpr std::size_t kMaxLevelsPerDefinition = 64;
inline constexpr std::size_t kMaxNumberingEntries = 65536;
inline constexpr std::size_t kMaxNumberingLevels = 262144; // all entries together

// Walks a numbering part (the parser is reset on `xml`) into `numbering`, appending to what is
// there. False when an abstract definition has no id, an instance names no definition, or the
// part ends with open elements.
bool readNumberingPart(TXMLParcer& parser, const QByteArray& xml, WORD_NUMBERING& numbering);

// Points every copied level at the level it continues. Call once the array is final: the links
// are pointers into it.
void linkNumberingCopies(WORD_NUMBERING& numbering);

// Label of a paragraph with this reference, with a trailing blank, or "" when there is none.
// Advances the counters, so it is called once per numbered paragraph in document order.
QString numberingLabel(WORD_NUMBERING& numbering, int numId, int level);

} // namespace norvelk::word
