#include "records/paragraph_list.h"

#include <algorithm>

namespace norvelk {

QString quoteAround(QStringView text, qsizetype pos, qsizetype length) {
    const qsizetype size = text.size();
    pos = std::clamp<qsizetype>(pos, 0, size);
    length = std::clamp<qsizetype>(length, 0, size - pos);
    // The finding in the middle, as much of it as fits, the rest of the window on both sides.
    const qsizetype shown = std::min<qsizetype>(length, kPlaceQuoteLength);
    const qsizetype spare = kPlaceQuoteLength - shown;
    qsizetype from = std::max<qsizetype>(pos - spare / 2, 0);
    qsizetype to = std::min<qsizetype>(from + kPlaceQuoteLength, size);
    from = std::max<qsizetype>(to - kPlaceQuoteLength, 0);
    return text.mid(from, to - from).trimmed().toString();
}

Place placeOfOrigin(const ParagraphOrigin& origin, QStringView text, qsizetype pos, qsizetype length) {
    Place place;
    if (!origin.known())
        return place;
    if (origin.textLength >= 0 && origin.textLength < text.size()) {
        // The origin's own text ends at its length, at the last word boundary not past it: a
        // word joined across a line break reads differently on the page.
        qsizetype end = origin.textLength;
        if (text[end].isLetterOrNumber())
            while (end > 0 && !text[end - 1].isSpace())
                --end;
        text = text.left(end);
    }
    place.quote = quoteAround(text, pos, length);
    if (origin.line > 0) {
        place.scope = PlaceScope::line;
        place.line = origin.line;
        place.page = origin.page;
        place.box = origin.box;
        place.hasBox = origin.hasBox;
    } else {
        place.scope = PlaceScope::paragraph;
        place.paragraph = origin.paragraph;
        place.part = origin.part;
        place.offset = origin.offset;
    }
    return place;
}

Place placeInEntry(const ParagraphList& list, int entry, qsizetype pos, qsizetype length) {
    if (entry < 0 || entry >= list.count())
        return Place{};
    return placeOfOrigin(list.origin(entry), list.text(entry), pos, length);
}

} // namespace norvelk
