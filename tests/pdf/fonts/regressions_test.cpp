// Replays every input the font fuzz target found (tests/pdf/fonts/regressions/) through the same
// harness: each once crashed, hung, ran out of memory or broke a contract of the mapping.
#include "font_fuzz_harness.h"
#include "support/regression_inputs.h"

#include <gtest/gtest.h>

TEST(FontFuzzRegressions, EveryKeptInputEndsCleanly) {
    const auto inputs = norvelk::testsupport::regressionInputs(QStringLiteral("tests/pdf/fonts/regressions"));
    if (inputs.empty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(norvelk::pdf::fuzzing::mapFuzzedFont(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                         static_cast<size_t>(bytes.size())));
    }
}
