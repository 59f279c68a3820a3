#pragma once
// The inputs a fuzz target once failed on, kept in a folder of the tests so that every run replays
// them. Each test feeds them to the target's own harness.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

namespace norvelk::testsupport {

// Every file of `folder` (relative to the source tree), by name, with its bytes; a file that
// cannot be read gives no bytes, which no harness accepts as a kept input.
inline std::vector<std::pair<QString, QByteArray>> regressionInputs(const QString& folder) {
    std::vector<std::pair<QString, QByteArray>> inputs;
    const QDir dir(QStringLiteral(NORVELK_SOURCE_DIR "/") + folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        inputs.emplace_back(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return inputs;
}

} // namespace norvelk::testsupport
