#pragma once
// Clean-ups of the paragraph list that both readers run before the rules see it.
#include "records/paragraph_list.h"

#include <QString>

namespace norvelk {

// Removes formula fragments from `text`: stretches of digits, operators and
// short letter runs between formula characters. A stretch stays when it holds
// a run of more than 6 Russian letters or is 20 characters or longer. The text
// ends up trimmed and enclosed in one space on each side. Returns the number
// of characters removed (0 when the text grew by the two spaces).
int stripFormulas(QString& text);

// Deletes every entry with an "=" that is a formula and little else: its
// stripped copy keeps 6 characters or fewer, the enclosing spaces included.
void dropFormulaParagraphs(ParagraphList& list);

// Whether `s` holds a white-space character (QChar::isSpace) other than the plain blank.
// Nearly every stretch of a Russian text answers no, and the readers then skip their
// per-character pass.
bool holdsOtherSpace(QStringView s);

// Trims every entry, deletes empty ones, writes "ё"/"Ё" as "е"/"Е" and keeps
// only the first character of every run of white space.
void normaliseParagraphs(ParagraphList& list);

namespace rules {

enum FindMode : int {
    kFindEqual = 0,  // the entry equals the text
    kFindPrefix = 1, // the entry's first characters, as many as the text has, trimmed, equal it
    kFindContains = 2,
};

// Index of the first matching entry or -1. Forward: from max(start, 0) while
// below `end` (a negative end means the list length). Backward: from `start`
// (negative means the last entry) down to max(end, 0), inclusive.
int findParagraph(const ParagraphList& list, int start, int end, bool forward, int mode, const QString& text);

} // namespace rules

} // namespace norvelk
