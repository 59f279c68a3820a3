// Replays every input the content fuzz target found (tests/pdf/content/regressions/) through the
// same harness: each once crashed, hung or ran out of memory.
#include "pdf/content/fuzz_harness.h"
#include "support/regression_inputs.h"

#include <gtest/gtest.h>

TEST(ContentFuzzRegressions, EveryKeptInputEndsCleanly) {
    const auto inputs = norvelk::testsupport::regressionInputs(QStringLiteral("tests/pdf/content/regressions"));
    if (inputs.empty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(norvelk::pdf::fuzzing::runContent(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                      static_cast<size_t>(bytes.size())));
    }
}
