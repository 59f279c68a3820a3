// The dictionary of the program's own resources, and the one instance the
// process shares.
#include "records/resources.h"
#include "spelling/dictionary.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace norvelk {

namespace {

// Deflate shrinks data at most 1032 times: a stamp that claims more than that
// of its stream comes from a damaged image and is not allocated for.
constexpr uint64_t kMaxDeflateRatio = 1032;

} // namespace

TRuDict::TRuDict() : TRuDict(PackedResources(&packedResource)) {}

TRuDict::TRuDict(const PackedResources& packed) {
    // The image is used only with exactly the resources it was made from: each
    // stream of the stamped length and check value, inflated straight into a
    // buffer of its stamped size; the stem records, cut in two by the build,
    // on two threads, and the three texts beside them on a third.
    const QByteArray image = packed(QStringLiteral("RU_INDEX"));
    if (const std::optional<TRuStamps> stamps = imageStamps(image)) {
        std::array<QByteArray, kRuResourceCount> resources;
        std::array<char, kRuResourceCount> inflated{};
        auto inflateOne = [&](size_t i) {
            const TRuResourceStamp& stamp = (*stamps)[i];
            const QByteArray stream = packed(QLatin1String(kRuResourceNames[i]));
            std::vector<ZlibCut> cuts;
            if (stamp.cutPacked != 0)
                cuts.push_back(
                    {static_cast<qsizetype>(stamp.cutPacked), static_cast<qsizetype>(stamp.cutInflated)});
            inflated[i] = stamp.size / kMaxDeflateRatio <= stamp.packedSize &&
                          ruStampMatches(stamp, stream) &&
                          inflateZlibPieces(stream, cuts, static_cast<qsizetype>(stamp.size), resources[i]);
        };
        auto inflateTexts = [&] {
            for (size_t i = 0; i < kRuResourceCount; ++i)
                if (i != kRuWordsResource)
                    inflateOne(i);
        };
        std::thread texts;
        try {
            texts = std::thread(inflateTexts);
        } catch (const std::system_error&) {
            inflateTexts(); // no thread to be had: one after the other
        }
        inflateOne(kRuWordsResource);
        if (texts.joinable())
            texts.join();
        const bool all = std::all_of(inflated.begin(), inflated.end(), [](char ok) { return ok != 0; });
        if (all && adopt(resources, image))
            return;
    }
    derive([&packed](const QString& name, QByteArray& out) {
        const QByteArray stream = packed(name);
        if (stream.isEmpty()) {
            out.clear();
            return false;
        }
        return inflateZlib(stream, out);
    });
}

const TRuDict& ruDict() {
    // Never destroyed: see the declaration.
    static const TRuDict* const dict = new TRuDict;
    return *dict;
}

QStringList ruDictLoadErrors() {
    return ruDict().loadErrors();
}

} // namespace norvelk
