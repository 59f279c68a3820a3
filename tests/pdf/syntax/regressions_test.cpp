// Replays every input the fuzz targets found (tests/pdf/syntax/regressions/) through the same
// harness: each once crashed, hung or ran out of memory.
#include "pdf/syntax/fuzz_harness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FuzzRegressions, EveryKeptInputEndsCleanly) {
    const QDir dir(QStringLiteral(NORVELK_SOURCE_DIR "/tests/pdf/syntax/regressions"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const auto size = static_cast<size_t>(bytes.size());
        if (name.startsWith("object-"))
            EXPECT_TRUE(norvelk::pdf::fuzzing::parseObject(data, size));
        else
            EXPECT_TRUE(norvelk::pdf::fuzzing::loadDocument(data, size));
    }
}
