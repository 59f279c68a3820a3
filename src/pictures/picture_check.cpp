#include "pictures/picture_check.h"

#include "records/errors.h"
#include "word/model/word_document.h"

#include <QBuffer>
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

bool TPicText::decodePicture(const QString& extension, const QByteArray& bytes, std::mutex& lock) {
    tooManyPixels = false;
    width = height = 0;
    if (isMetafile(extension))
        return false;

    const std::lock_guard<std::mutex> guard(lock);
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format().toLower();
    if (std::none_of(kBitmapFormats.begin(), kBitmapFormats.end(),
                     [&format](QLatin1StringView f) { return f == QLatin1StringView(format); }))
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
        for (const word::SHAPE_DATA& picture : doc.pictures) {
            const QString member = memberOf(picture.target);
            if (doc.zip.memberSize(member) > kMaxPictureFileBytes)
                continue;
            QByteArray bytes;
            if (!doc.zip.extract(member, bytes))
                continue;
            const qsizetype dot = member.lastIndexOf(QLatin1Char('.'));
            const qsizetype slash = member.lastIndexOf(QLatin1Char('\\'));
            const QString extension = dot > slash ? member.mid(dot) : QString();
            TPicText pic;
            pic.decodePicture(extension, bytes, lock);
            if (pic.tooManyPixels) {
                ++props[oversizedPicturePixels];
                props.appendSamplePiece(oversizedPicturePixels, picture.text);
            }
        }
    } catch (const NorvelkError&) {
        return false;
    }
    return true;
}

} // namespace norvelk::pictures
