// The picture pass over a loaded DOCX document: every picture the drawing walkers recorded that
// may have too many pixels is decoded, and those that have are counted. Decoding holds the process-wide picture
// lock, so that a window that shows pictures and the pass never decode at the same time.
#pragma once

#include "records/doc_props.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>

namespace norvelk::word {
class TWordDocument;
}

namespace norvelk::pictures {

// Members larger than this are never read by the pass; the reader counts them as oversized
// files when it records them.
constexpr std::int32_t kMaxPictureFileBytes = 30000000;
// A picture with more pixels than this is reported.
constexpr std::int64_t kMaxPicturePixels = 16000000;

// The process-wide picture lock.
std::mutex& pictureLock();

// One picture file's decode.
struct TPicText {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool tooManyPixels = false;

    // `extension` with its dot (".png"); metafiles (".wmf", ".emf", ".wmz", ".emz") are never
    // decoded. True when the picture was decoded; only then are the size and the flag set.
    bool decodePicture(const QString& extension, const QByteArray& bytes, std::mutex& lock = pictureLock());
};

// The pass over the document's recorded pictures; raises oversizedPicturePixels of `props` with
// each picture's text as the sample. False when the pass broke down.
bool checkPictures(word::TWordDocument& doc, DOC_PROPS& props, std::mutex& lock = pictureLock());

} // namespace norvelk::pictures
