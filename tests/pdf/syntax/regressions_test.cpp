// Replays every input the fuzz targets found (tests/pdf/syntax/regressions/) through the same
// harness: each once crashed, hung or ran out of memory.
#include "pdf/syntax/fuzz_harness.h"
#include "support/regression_inputs.h"

#include <gtest/gtest.h>

TEST(FuzzRegressions, EveryKeptInputEndsCleanly) {
    const auto inputs = norvelk::testsupport::regressionInputs(QStringLiteral("tests/pdf/syntax/regressions"));
    if (inputs.empty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const auto size = static_cast<size_t>(bytes.size());
        if (name.startsWith("object-"))
            EXPECT_TRUE(norvelk::pdf::fuzzing::parseObject(data, size));
        else
            EXPECT_TRUE(norvelk::pdf::fuzzing::loadDocument(data, size));
    }
}
