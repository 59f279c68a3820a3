#pragma once
// The inputs a fuzz target once failed on, kept in a folder of the tests so that every run replays
// them. Each test feeds them to the target's own harness.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace norvelk::testsupport {

// Every file of `folder` (relative to the source tree), by name, with its bytes; a file that
// cannot be read gives no bytes, which no harness accepts as a kept input. A missing folder is a
// failure, not an empty list: a misspelt or moved folder would otherwise let the replay skip for
// ever without anyone noticing. An empty folder (held in git by a hidden ".keep") is a skip.
inline std::vector<std::pair<QString, QByteArray>> regressionInputs(const QString& folder) {
    std::vector<std::pair<QString, QByteArray>> inputs;
    const QDir dir(QStringLiteral(NORVELK_SOURCE_DIR "/") + folder);
    if (!dir.exists())
        ADD_FAILURE() << "the folder of kept fuzz inputs is missing: " << folder.toStdString();
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        inputs.emplace_back(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return inputs;
}

} // namespace norvelk::testsupport
