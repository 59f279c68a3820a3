// Replays every input the content fuzz target found (tests/pdf/content/regressions/) through the
// same harness: each once crashed, hung or ran out of memory.
#include "pdf/content/fuzz_harness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(ContentFuzzRegressions, EveryKeptInputEndsCleanly) {
    const QDir dir(QStringLiteral(NORVELK_SOURCE_DIR "/tests/pdf/content/regressions"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(norvelk::pdf::fuzzing::runContent(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                      static_cast<size_t>(bytes.size())));
    }
}
