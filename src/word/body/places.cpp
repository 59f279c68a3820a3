// The places of the Word reader's findings: each paragraph the walk enters becomes the origin of
// the text it writes into the paragraph list, and a finding made while the text is read is placed
// at its entry and position there, to be quoted once the entry's text is whole.
#include "word/model/word_document.h"

#include <algorithm>

namespace norvelk::word {

namespace {

const QString kBodyPart = QStringLiteral("word/document.xml");

} // namespace

ParagraphOrigin TWordDocument::enterParagraph() {
    ParagraphOrigin outer = paraOrigin;
    paraOrigin.paragraph = ++paragraphOrdinal;
    paraOrigin.offset = static_cast<int64_t>(parser.tag().data() - parser.text());
    paraOrigin.part = partName.isEmpty() ? kBodyPart : partName;
    if (partName.isEmpty())
        bodyParagraphs.emplace_back(paraOrigin.offset, paraOrigin.paragraph);
    return outer;
}

void TWordDocument::placeInText(int counter, int entry, qsizetype pos, qsizetype length) {
    const int index = props.addPlace(counter, Place{});
    if (index >= 0)
        pendingPlaces.push_back({counter, index, entry, pos, length});
}

void TWordDocument::placeAtTail(int counter) {
    int entry = paragraphs.count() - 1;
    while (entry > 0 && paragraphs.text(entry).isEmpty())
        --entry;
    placeInText(counter, entry, entry >= 0 ? paragraphs.text(entry).size() : 0, 0);
}

void TWordDocument::placeInSection(int counter) {
    Place place;
    place.scope = PlaceScope::section;
    place.section = static_cast<int>(sections.size()) + 1;
    props.addPlace(counter, std::move(place));
}

void TWordDocument::resolvePlaces() {
    for (const PendingPlace& p : pendingPlaces)
        props.places[static_cast<size_t>(p.counter)][static_cast<size_t>(p.index)] =
            placeInEntry(paragraphs, p.entry, p.pos, p.length);
    pendingPlaces.clear();
    picturePlaces.clear();
    for (const SHAPE_DATA& picture : pictures)
        picturePlaces.push_back(placeInEntry(paragraphs, picture.textEntry, picture.textPos, 0));
    // A section's measure points to its first paragraph, where the section begins on the page.
    for (PlaceList& list : props.places) {
        for (Place& place : list) {
            if (place.scope != PlaceScope::section || place.section < 1 ||
                place.section > static_cast<int>(sections.size()))
                continue;
            const int64_t start = sections[static_cast<size_t>(place.section) - 1].startPos;
            const auto first = std::lower_bound(bodyParagraphs.begin(), bodyParagraphs.end(),
                                                std::pair<int64_t, int>(start, 0));
            if (first == bodyParagraphs.end())
                continue;
            place.paragraph = first->second;
            place.offset = first->first;
            place.part = kBodyPart;
        }
    }
}

} // namespace norvelk::word
