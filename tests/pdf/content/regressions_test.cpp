// Replays every input the content and inline-image fuzz targets found (tests/pdf/content/regressions/)
// through the target's own harness: each once crashed, hung or ran out of memory.
#include "pdf/content/fuzz_harness.h"
#include "support/regression_inputs.h"

#include <gtest/gtest.h>

TEST(ContentFuzzRegressions, EveryKeptInputEndsCleanly) {
    const auto inputs =
        norvelk::testsupport::regressionInputs(QStringLiteral("tests/pdf/content/regressions"));
    if (inputs.empty())
        GTEST_SKIP() << "no regression inputs kept";
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name.toStdString());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const auto size = static_cast<size_t>(bytes.size());
        if (name.startsWith(QLatin1String(norvelk::pdf::fuzzing::kInlineImageInputPrefix)))
            EXPECT_TRUE(norvelk::pdf::fuzzing::runInlineImage(data, size));
        else
            EXPECT_TRUE(norvelk::pdf::fuzzing::runContent(data, size));
    }
}
