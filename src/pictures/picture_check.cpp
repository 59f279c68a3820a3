#include "pictures/picture_check.h"

#include "records/errors.h"
#include "word/model/word_document.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>

namespace norvelk::pictures {

namespace {

constexpr std::array<QLatin1StringView, 4> kMetafileExtensions = {
    QLatin1StringView(".wmf"), QLatin1StringView(".emf"), QLatin1StringView(".wmz"),
    QLatin1StringView(".emz")};

// The bitmap formats the pass decodes. Vector pictures (SVG) have no pixels of their own and,
// like metafiles, are not measured; other formats the image plug-ins happen to know are not
// pictures a word processor embeds.
constexpr std::array<QLatin1StringView, 8> kBitmapFormats = {
    QLatin1StringView("png"), QLatin1StringView("jpeg"), QLatin1StringView("jpg"),  QLatin1StringView("gif"),
    QLatin1StringView("bmp"), QLatin1StringView("tiff"), QLatin1StringView("webp"), QLatin1StringView("ico")};

// A picture above the pixel limit is decoded at most this large: enough to prove its data
// readable without holding the whole picture in memory.
constexpr int kProofSide = 1024;
// Memory a decode may ask for, in Qt's reckoning of four bytes a pixel whatever the format. Qt's
// own default of 128 MB refused an A4 page scanned at 600 dpi (4960 x 7016 pixels) as a greyscale
// or one-bit PNG, whose format cannot be decoded at a reduced size, so that the most common
// oversized picture passed as unreadable. 288 MiB admits an A3 page at 600 dpi (7016 x 9921,
// 69.6 million pixels) and keeps a decode well inside a run's gigabyte; a picture larger still
// cannot be decoded in that memory and stays unreadable.
constexpr int kProofAllocationMiB = 288;

// Qt's allocation limit is process-wide: it is raised for one decode under the picture lock, and
// put back after it.
class AllocationLimit {
  public:
    explicit AllocationLimit(int mib) : previous_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(mib);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

  private:
    int previous_;
};

bool isMetafile(const QString& extension) {
    const QString ext = extension.toLower();
    for (QLatin1StringView m : kMetafileExtensions)
        if (ext == m)
            return true;
    return false;
}

// The package member a recorded target names: relative targets lie in "word", a leading "/"
// starts from the package root.
QString memberOf(const QByteArray& target) {
    QString member = QString::fromLatin1(target);
    member.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return member.startsWith(QLatin1Char('\\')) ? member.mid(1) : QStringLiteral("word\\") + member;
}

} // namespace

std::mutex& pictureLock() {
    static std::mutex lock;
    return lock;
}

namespace {

// A reader on `buffer` for a bitmap picture; false when the bytes are not one the pass measures.
bool openBitmap(QBuffer& buffer, QImageReader& reader) {
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    reader.setDevice(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format().toLower();
    return std::any_of(kBitmapFormats.begin(), kBitmapFormats.end(),
                       [&format](QLatin1StringView f) { return f == QLatin1StringView(format); });
}

// False when the decode could not set tooManyPixels: a metafile, a format the pass does not
// measure, or a picture whose header gives a size within the limit. A decode, successful or not,
// leaves the flag clear for those, so the pass need not spend one on them: the pictures of a
// thesis are nearly all such, and decoding them was most of the check of a Word file.
bool mayHaveTooManyPixels(const QString& extension, const QByteArray& bytes, std::mutex& lock) {
    if (isMetafile(extension))
        return false;
    const std::lock_guard<std::mutex> guard(lock);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    if (!openBitmap(buffer, reader))
        return false;
    const QSize size = reader.size();
    return !size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels;
}

} // namespace

bool TPicText::decodePicture(const QString& extension, const QByteArray& bytes, std::mutex& lock) {
    tooManyPixels = false;
    width = height = 0;
    if (isMetafile(extension))
        return false;

    const std::lock_guard<std::mutex> guard(lock);
    const AllocationLimit allocation(kProofAllocationMiB);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    if (!openBitmap(buffer, reader))
        return false;
    QSize size = reader.size();
    const bool large = size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels;
    if (large)
        reader.setScaledSize(size.scaled(kProofSide, kProofSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    if (!size.isValid())
        size = image.size();
    width = size.width();
    height = size.height();
    tooManyPixels = qint64(width) * height > kMaxPicturePixels;
    return true;
}

bool checkPictures(word::TWordDocument& doc, DOC_PROPS& props, std::mutex& lock) {
    try {
        // Whether each member decoded as too many pixels. A picture shown many times is one
        // member named by many drawings: it is read and decoded once, and counted for each drawing,
        // so that a package naming one large picture a thousand times costs one decode.
        QHash<QString, bool> decoded;
        for (std::size_t i = 0; i < doc.pictures.size(); ++i) {
            const word::SHAPE_DATA& picture = doc.pictures[i];
            const QString member = memberOf(picture.target);
            const QString key = member.toCaseFolded();
            auto known = decoded.constFind(key);
            if (known == decoded.cend()) {
                bool tooManyPixels = false;
                if (doc.zip.memberSize(member) <= kMaxPictureFileBytes) {
                    QByteArray bytes;
                    if (doc.zip.extract(member, bytes)) {
                        const qsizetype dot = member.lastIndexOf(QLatin1Char('.'));
                        const qsizetype slash = member.lastIndexOf(QLatin1Char('\\'));
                        const QString extension = dot > slash ? member.mid(dot) : QString();
                        if (mayHaveTooManyPixels(extension, bytes, lock)) {
                            TPicText pic;
                            pic.decodePicture(extension, bytes, lock);
                            tooManyPixels = pic.tooManyPixels;
                        }
                    }
                }
                known = decoded.insert(key, tooManyPixels);
            }
            if (*known) {
                ++props[oversizedPicturePixels];
                props.appendSamplePiece(oversizedPicturePixels, picture.text,
                                        i < doc.picturePlaces.size() ? doc.picturePlaces[i] : Place{});
            }
        }
    } catch (const NorvelkError&) {
        return false;
    }
    return true;
}

} // namespace norvelk::pictures
