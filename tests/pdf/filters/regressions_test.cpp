// Replays every input the filter fuzz targets found (tests/pdf/filters/regressions/<filter>/)
// through the targets' own body: each once crashed, hung or ran out of memory. The body traps on
// a broken bound, so a regression fails the test run.
#include "../../../fuzz/pdf_filter_target.h"
#include "support/regression_inputs.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using norvelk::pdf::PDF_DECODE_PARAMS;
using Decode = std::function<int(QByteArray&, const uint8_t*, qsizetype, PDF_DECODE_PARAMS&)>;

// Maps each folder name under regressions/ to a decoder with the one four-argument signature that
// runFilterTarget takes, so a folder's name must equal its key here exactly.
const std::map<QString, Decode>& decoders() {
    using namespace norvelk::pdf;
    // The table is built once, on the first call, and returned by reference, so the find and end()
    // calls in the test compare iterators of the same map.
    static const std::map<QString, Decode> table = {
        {"ascii_hex", [](QByteArray& o, const uint8_t* i, qsizetype n, PDF_DECODE_PARAMS&) {
             // The text filters take no decode parameters, so their lambdas drop the last argument
             // only to fit the Decode signature.
             return decodeAsciiHex(o, i, n);
         }},
        {"ascii85", [](QByteArray& o, const uint8_t* i, qsizetype n, PDF_DECODE_PARAMS&) {
             return decodeAscii85(o, i, n);
         }},
        {"run_length", [](QByteArray& o, const uint8_t* i, qsizetype n, PDF_DECODE_PARAMS&) {
             return decodeRunLength(o, i, n);
         }},
        {"lzw", decodeLzw},   {"flate", decodeFlate}, {"dct", decodeDct},
        {"ccitt", decodeCcittFax}, {"jbig2", decodeJbig2}, {"jpx", decodeJpx},
    };
    return table;
}

TEST(FilterFuzzRegressions, EveryKeptInputEndsCleanly) {
    const QDir root(QStringLiteral(NORVELK_SOURCE_DIR "/tests/pdf/filters/regressions"));
    int replayed = 0;
    // Only directories count as filters, taken in name order; plain files directly under the root
    // are passed over.
    for (const QString& filter : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const auto decoder = decoders().find(filter);
        // A folder with no decoder fails the run rather than being skipped, so inputs kept for a
        // new filter also need a table entry.
        ASSERT_NE(decoder, decoders().end()) << "no decoder for the folder " << filter.toStdString();
        for (const auto& [name, bytes] :
             norvelk::testsupport::regressionInputs(QStringLiteral("tests/pdf/filters/regressions/") + filter)) {
            SCOPED_TRACE((filter + QLatin1Char('/') + name).toStdString());
            // A kept file with no bytes would replay nothing, so it is refused outright.
            ASSERT_FALSE(bytes.isEmpty());
            // The decoder's return value is not checked: a regression shows up only as a trap,
            // crash or hang inside the target.
            norvelk::fuzz::runFilterTarget(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           size_t(bytes.size()), decoder->second);
            ++replayed;
        }
    }
    // With no folders or no files the test reports skipped, not passed.
    if (replayed == 0)
        GTEST_SKIP() << "no regression inputs kept";
}

} // namespace
