// The image XObjects of every corpus PDF's page resources against pdfimages: each image that
// pdfimages lists on a page (not its soft masks) and that the page's own XObject resources name
// has the pixel size the image parse gives, and its samples decode and render into a grey raster of
// that size, whose pixels its record gives when asked for them.
#include "pdf/content/image.h"
#include "pdf/content/xobject.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace norvelk;
using namespace norvelk::pdf;

namespace {

// Files where the two disagree for a known reason, with that reason. pdfimages lists images without
// decoding them; rendering decodes, and a stream that cannot be decoded fails the page.
const std::map<QString, const char*> kExpectedDisagreements = {
    {"pdfa-unknown-filter.pdf", "the image's filter is /XXXDecode, which no decoder knows"},
    {"pdfium-jpx-lzw.pdf", "the LZW stage of its ASCIIHex + LZW + JPX chain is refused by the LZW decoder "
                           "(a code past its table), while poppler draws the image"},
};

struct PeerImage {
    int page = 0;
    int object = 0;
    int width = 0;
    int height = 0;
};

std::vector<PeerImage> pdfimagesList(const QString& path) {
    QProcess p;
    p.start("pdfimages", {"-list", path});
    std::vector<PeerImage> out;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return out;
    }
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.simplified().split(' ');
        // page num type width height color comp bpc enc interp object ID ...
        if (f.size() < 12 || (f[2] != "image" && f[2] != "stencil"))
            continue;
        bool ok = false;
        PeerImage im{f[0].toInt(&ok), f[10].toInt(), f[3].toInt(), f[4].toInt()};
        if (ok && im.object > 0)
            out.push_back(im);
    }
    return out;
}

// Why the file disagrees with pdfimages, or empty; `compared` counts the images held side by side.
std::string compare(TPdfDocument& doc, const std::vector<PeerImage>& peer, int& compared) {
    std::map<int, std::map<int, std::pair<int, int>>> sizes; // page → object → width, height
    std::vector<std::unique_ptr<TPdfListXObject>> lists;
    std::map<int, std::map<int, TPdfXObjectImage*>> images;
    for (int i = 0; i < doc.pageCount(); ++i) {
        QByteArray resources;
        if (!doc.LookupInherited(doc.page(i), "Resources", resources))
            continue;
        lists.push_back(std::make_unique<TPdfListXObject>(&doc));
        TPdfListXObject& list = *lists.back();
        try {
            list.loadResources(resources);
        } catch (const LocationError& e) {
            return "page " + std::to_string(i + 1) + ": XObjects fail: " + e.message().toStdString();
        }
        for (int k = 0; k < list.count(); ++k)
            if (list.at(k)->isImage()) {
                const auto* image = static_cast<const TPdfXObjectImage*>(list.at(k));
                sizes[i + 1][image->Number] = {image->width, image->height};
                images[i + 1][image->Number] = static_cast<TPdfXObjectImage*>(list.at(k));
            }
    }
    for (const PeerImage& im : peer) {
        const auto page = sizes.find(im.page);
        if (page == sizes.end())
            continue;
        const auto it = page->second.find(im.object);
        if (it == page->second.end())
            continue;
        ++compared;
        if (it->second != std::pair(im.width, im.height))
            return "page " + std::to_string(im.page) + " object " + std::to_string(im.object) + ": " +
                   std::to_string(it->second.first) + "x" + std::to_string(it->second.second) +
                   ", pdfimages " + std::to_string(im.width) + "x" + std::to_string(im.height);
        TPdfXObjectImage& image = *images[im.page][im.object];
        std::vector<PDF_IMAGE_DATA> records;
        DOC_PROPS props;
        try {
            recordImage(image, PDF_MATRIX::Make(100, 0, 0, 100, 0, 0), {}, 0, records, props);
        } catch (const LocationError& e) {
            return "page " + std::to_string(im.page) + " object " + std::to_string(im.object) +
                   ": rendering fails: " + e.message().toStdString();
        }
        int32_t w = 0, h = 0;
        renderSize(image, w, h);
        const bool keeps = int64_t(w) * h <= kMaxRasterPixels;
        const PDF_IMAGE_DATA& record = records[0];
        if (record.hasPixels() != keeps || (keeps && (record.pixelWidth != w || record.pixelHeight != h)))
            return "page " + std::to_string(im.page) + " object " + std::to_string(im.object) +
                   ": raster of the wrong size";
        if (!keeps)
            continue;
        // The listed image's greys are worked out as they are asked for: they must be the raster's
        // that render gives, checked on a grid of at most some 40,000 pixels per image.
        std::vector<uint8_t> raster(size_t(w) * size_t(h), 255);
        render(image, {}, raster.data(), raster.size());
        const int32_t stepX = std::max(1, w / 200), stepY = std::max(1, h / 200);
        for (int32_t y = 0; y < h; y += stepY)
            for (int32_t x = 0; x < w; x += stepX)
                if (record.pixelAt(x, y) != raster[size_t(y) * size_t(w) + size_t(x)])
                    return "page " + std::to_string(im.page) + " object " + std::to_string(im.object) +
                           ": pixel " + std::to_string(x) + "," + std::to_string(y) +
                           " differs from the raster";
    }
    return "";
}

TEST(ImagePeer, PageImagesHaveThePixelSizesPdfimagesLists) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
    const QStringList files = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << dir.path().toStdString();
    if (QStandardPaths::findExecutable("pdfimages").isEmpty())
        GTEST_SKIP() << "pdfimages missing";

    int compared = 0;
    std::map<QString, std::string> disagreements;
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        DOC_PROPS props;
        TPdfDocument doc(props);
        doc.LoadBytes(file.readAll());
        if (props.parseFailed)
            continue; // the load's own peer test answers for these
        const std::string why = compare(doc, pdfimagesList(path), compared);
        if (!why.empty())
            disagreements[name] = why;
    }
    for (const auto& [name, why] : disagreements) {
        const auto expected = kExpectedDisagreements.find(name);
        EXPECT_NE(expected, kExpectedDisagreements.end()) << name.toStdString() << ": " << why;
    }
    for (const auto& [name, why] : kExpectedDisagreements)
        EXPECT_TRUE(disagreements.count(name)) << name.toStdString() << " now agrees; drop it from the list";
    EXPECT_GT(compared, 0);
    std::printf("images compared with pdfimages: %d\n", compared);
}

} // namespace
