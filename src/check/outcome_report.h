#pragma once
// A run's outcome in the forms the command line prints: text lines and JSON.
#include "check/check_run.h"

#include <QJsonObject>
#include <QStringList>

namespace norvelk {

// The memo lines, or one "info: " / "error: " line for a message box; with
// `withParagraphs` the reader's paragraph list comes first as FLAGS<TAB>TEXT.
// A stage's own error box comes as an "error: " line before the memo lines.
// With `withPlaces` each numbered remark is followed by its places, one an indented line.
QStringList outcomeTextLines(const CheckOutcome& out, bool withParagraphs, bool withPlaces = false);

// One place as a line of text in Russian ("стр. 4, «2.1 Структура данных»: «…»").
QString placeText(const Place& place);
// One place as JSON: its scope and the fields that apply to it.
QJsonObject placeJson(const Place& place);

// Everything a script may want of one run: the outcome, the counters with
// their samples, the run record and the unknown words.
QJsonObject outcomeJson(const QString& file, const QString& kind, const CheckOutcome& out,
                        bool withParagraphs);

} // namespace norvelk
