// Replays every input the whole-check fuzz target found (tests/pdf/regressions/) through the same
// harness: each once crashed, hung or ran out of memory somewhere in the check of a PDF.
#include "check_harness.h"
#include "support/regression_inputs.h"

#include <gtest/gtest.h>

TEST(PdfCheckFuzzRegressions, EveryKeptInputEndsInADefiniteOutcome) {
    const auto inputs = norvelk::testsupport::regressionInputs(QStringLiteral("tests/pdf/regressions"));
    if (inputs.empty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const auto out = norvelk::pdf::fuzzing::checkDocument(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        EXPECT_TRUE(norvelk::pdf::fuzzing::definiteOutcome(out)) << out.message.toStdString();
    }
}
