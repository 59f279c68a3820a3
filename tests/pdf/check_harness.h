// What the whole-check fuzz target does with an input, shared with the test that replays every
// input it found (tests/pdf/regressions/): the input is written to a file and checked as the
// window and norvelk-check check a ".pdf" the user gives, reader, rules, remarks and spell check.
#pragma once

#include "check/check_run.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace norvelk::pdf::fuzzing {

// The check of the input as a PDF file. Inputs of odd length are checked as a postgraduate work,
// whose page numbers belong in the header rather than the footer, so that both branches of the
// page measures are reached.
inline CheckOutcome checkDocument(const uint8_t* data, size_t size) {
    static const QString path =
        QDir::temp().filePath(QStringLiteral("norvelk-check-fuzz-%1.pdf").arg(qint64(getpid())));
    static const QStringList titleWords = [] {
        QStringList words;
        loadTitleWords(words);
        return words;
    }();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    CheckInput input;
    input.path = path;
    input.kind = size % 2 ? WorkKind::Asp : WorkKind::Bak;
    input.titleWords = titleWords;
    return runCheck(input, defaultStages());
}

// Whether an outcome is one a user may see for a file: the file's remarks, or the refusal of a
// damaged or protected file.
inline bool definiteOutcome(const CheckOutcome& out) {
    if (out.kind == CheckOutcome::Kind::Message)
        return out.message == QStringLiteral("Ошибка при разборе содержимого документа.") ||
               out.message == QStringLiteral("Снимите защиту с документа.");
    return !out.memo.isEmpty() && out.memo.first().startsWith(QStringLiteral("Файл: "));
}

} // namespace norvelk::pdf::fuzzing
