// The dictionary of the program's own resources, and the one instance the
// process shares.
#include "records/resources.h"
#include "spelling/dictionary.h"

#include <cstring>

namespace norvelk {

namespace {

// Deflate shrinks data at most 1032 times: a stamp that claims more than that
// of its stream comes from a damaged image and is not allocated for.
constexpr uint64_t kMaxDeflateRatio = 1032;

} // namespace

TRuDict::TRuDict() : TRuDict(PackedResources(&packedResource)) {}

TRuDict::TRuDict(const PackedResources& packed) {
    // The image is used only with exactly the resources it was made from: each
    // stream of the stamped length and last four bytes, inflated straight into
    // a buffer of its stamped size.
    const QByteArray image = packed(QStringLiteral("RU_INDEX"));
    if (const std::optional<TRuStamps> stamps = imageStamps(image)) {
        std::array<QByteArray, kRuResourceCount> resources;
        bool fits = true;
        for (int i = 0; i < kRuResourceCount && fits; ++i) {
            const TRuResourceStamp& stamp = (*stamps)[static_cast<size_t>(i)];
            const QByteArray stream = packed(QLatin1String(kRuResourceNames[i]));
            fits =
                stamp.size / kMaxDeflateRatio <= stamp.packedSize &&
                ruResourceStamp(stream, static_cast<qsizetype>(stamp.size)) == stamp &&
                inflateZlib(stream, resources[static_cast<size_t>(i)], static_cast<qsizetype>(stamp.size)) &&
                static_cast<uint64_t>(resources[static_cast<size_t>(i)].size()) == stamp.size;
        }
        if (fits && adopt(resources, image))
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
