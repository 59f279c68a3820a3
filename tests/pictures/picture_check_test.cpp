// The picture pass: decoding under the picture lock, the pixel limit, the file-size limit, the
// metafile rule, and pictures that cannot be read.
#include "pictures/picture_check.h"

#include "word/model/word_document.h"
#include "word/package/crc32.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace norvelk::pictures {
namespace {

// A failed save is reported as a test failure, but the possibly empty bytes are still returned.
QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// One-bit pictures keep even 20 million pixels small on disk and in memory.
QByteArray png(int width, int height) {
    // fill(1) sets every pixel of the one-bit image to colour index 1.
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return encode(image, "PNG");
}

// Writes low byte first, as ZIP fields are stored; put32 writes the low half first.
void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

// A ZIP package of stored members.
QByteArray storedZip(const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    // Writes each member as a local header followed by its data. It collects a central record per
    // member and ends with the end-of-directory record.
    QByteArray out, directory;
    for (const auto& [name, data] : members) {
        const quint32 crc = word::crc32(data.constData(), std::size_t(data.size()));
        const quint32 offset = quint32(out.size());
        // Method 0 (stored) means the compressed and uncompressed sizes are both the data length.
        // The central record adds a leading version field and, at the end, the comment length, the
        // disk, the attribute fields and the local header's offset.
        auto header = [&](QByteArray& b, bool central) {
            put32(b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(b, 20);
            put16(b, 20);
            put16(b, 0);
            put16(b, 0); // stored
            put16(b, 0);
            put16(b, 0);
            put32(b, crc);
            put32(b, quint32(data.size()));
            put32(b, quint32(data.size()));
            put16(b, quint16(name.size()));
            put16(b, 0);
            if (central) {
                put16(b, 0);
                put16(b, 0);
                put16(b, 0);
                put32(b, 0);
                put32(b, offset);
            }
            b += name;
        };
        header(out, false);
        out += data;
        header(directory, true);
    }
    // Taken before the directory is appended, so it is the directory's own start.
    const quint32 dirOffset = quint32(out.size());
    out += directory;
    // Both disk numbers are zero, the member count appears twice (this disk and total), and the
    // archive has no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, quint32(directory.size()));
    put32(out, dirOffset);
    put16(out, 0);
    return out;
}

// The cases pin the pixel limit at 4000 x 4000: that size itself is not counted, while one column
// more is. Metafile extensions are refused in any letter case even when the bytes are a real PNG.
// Width and height stay 0 whenever nothing is decoded.
TEST(PictureCheck, DecodeCountsPicturesAboveTheLimitOnly) {
    QImage gray(4001, 4000, QImage::Format_Grayscale8);
    gray.fill(200);
    const QByteArray big = png(5000, 4000);
    // An A4 page scanned at 600 dpi: Qt's default allocation limit refused it as greyscale or
    // one-bit PNG (a format that cannot be decoded at a reduced size), so the most common oversized
    // picture passed as unreadable while its RGB twin was counted.
    QImage a4Gray(4960, 7016, QImage::Format_Grayscale8);
    a4Gray.fill(255);
    struct Case {
        const char* what;
        QString extension;
        QByteArray bytes;
        bool decoded, tooMany;
        int width, height;
    } cases[] = {
        {"5000 x 4000", ".png", big, true, true, 5000, 4000},
        {"exactly the limit", ".png", png(4000, 4000), true, false, 4000, 4000},
        {"A4 at 600 dpi, one bit", ".png", png(4960, 7016), true, true, 4960, 7016},
        {"A4 at 600 dpi, greyscale", ".png", encode(a4Gray, "PNG"), true, true, 4960, 7016},
        {"JPEG just above", ".jpeg", encode(gray, "JPEG"), true, true, 4001, 4000},
        {"metafile", ".emf", big, false, false, 0, 0},
        {"compressed metafile", ".WMZ", big, false, false, 0, 0},
        // Vector pictures have no pixels to count, whatever size they give themselves.
        {"SVG", ".svg",
         QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6000\" height=\"6000\"><rect "
                    "width=\"6000\" height=\"6000\" fill=\"red\"/></svg>"),
         false, false, 0, 0},
        {"not a picture", ".png", QByteArray("this is no picture at all"), false, false, 0, 0},
        {"empty", ".png", QByteArray(), false, false, 0, 0},
    };
    // A fresh TPicText per case keeps flags and sizes from carrying over between cases.
    for (const Case& c : cases) {
        TPicText pic;
        EXPECT_EQ(pic.decodePicture(c.extension, c.bytes), c.decoded) << c.what;
        EXPECT_EQ(pic.tooManyPixels, c.tooMany) << c.what;
        EXPECT_EQ(pic.width, c.width) << c.what;
        EXPECT_EQ(pic.height, c.height) << c.what;
    }
}

TEST(PictureCheck, DecodeWaitsForThePictureLock) {
    std::mutex lock;
    const QByteArray bytes = png(10, 10);
    std::atomic<bool> done = false;
    // The main thread holds the mutex before the decoder starts. If done is still false after 100
    // ms, decodePicture is waiting on the lock passed to it.
    lock.lock();
    std::thread decoder([&] {
        TPicText pic;
        pic.decodePicture(QStringLiteral(".png"), bytes, lock);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "decoded without the lock";
    lock.unlock();
    decoder.join();
    EXPECT_TRUE(done);
}

TEST(PictureCheck, PassOverTheRecordedPictures) {
    const QByteArray big = png(5000, 4000);
    // A file over the size limit is never read, whatever it holds.
    QByteArray huge = big;
    // Zero bytes pad a decodable PNG to one byte over the file-size limit, which the assertion
    // shows is 30000000 bytes. The picture is therefore skipped on size alone.
    huge.append(QByteArray(kMaxPictureFileBytes + 1 - big.size(), '\0'));
    ASSERT_EQ(huge.size(), 30000001);

    word::TWordDocument doc;
    // Only big.png and root.png should count: ok.png is exactly the limit, huge.png is over the
    // file limit, pic.emf is a metafile, and bad.png and cut.png cannot be decoded. missing.png
    // has no member at all. checkPictures still returns true with these unreadable entries
    // present.
    ASSERT_TRUE(doc.zip.openBuffer(storedZip({{"word/media/big.png", big},
                                              {"word/media/ok.png", png(4000, 4000)},
                                              {"word/media/huge.png", huge},
                                              {"word/media/pic.emf", big},
                                              {"word/media/bad.png", "broken"},
                                              // Its header gives 5000 x 4000, its data ends early.
                                              {"word/media/cut.png", big.left(big.size() / 2)},
                                              {"media/root.png", big}})));
    auto add = [&doc](const char* target, const char* text) {
        word::SHAPE_DATA s;
        s.target = target;
        s.text = QString::fromUtf8(text);
        doc.pictures.push_back(s);
    };
    add("media/bad.png", "Плохой");
    add("media/huge.png", "Огромный файл");
    add("media/big.png", "Рисунок 1 – Схема");
    add("media/ok.png", "Рисунок 2");
    add("media/pic.emf", "Метафайл");
    add("media/missing.png", "Нет файла");
    add("media/cut.png", "Оборванный");
    // The leading slash resolves from the package root, so this target finds "media/root.png"
    // rather than a member under "word/".
    add("/media/root.png", "От корня");

    DOC_PROPS props;
    EXPECT_TRUE(checkPictures(doc, props));
    EXPECT_EQ(props[oversizedPicturePixels], 2);
    // Samples are the captions in quotes, joined by ", ", in the order the drawings were added.
    EXPECT_EQ(props.sample(oversizedPicturePixels), QStringLiteral("\"Рисунок 1 – Схема\", \"От корня\""));

    // One member shown by several drawings is decoded once and counted for each of them, under any
    // spelling of its name; the decode of the other names is not redone either.
    add("media/BIG.png", "Рисунок 3");
    add("/word/media/big.png", "Рисунок 4");
    add("media/bad.png", "Плохой снова");
    // A fresh DOC_PROPS is used so counts from the first pass do not add up. "BIG.png" and
    // "/word/media/big.png" both reach the same member, so the count rises from 2 to 4.
    DOC_PROPS again;
    EXPECT_TRUE(checkPictures(doc, again));
    EXPECT_EQ(again[oversizedPicturePixels], 4);
    EXPECT_EQ(again.sample(oversizedPicturePixels),
              QStringLiteral("\"Рисунок 1 – Схема\", \"От корня\", \"Рисунок 3\", \"Рисунок 4\""));
}

// Every corpus document that loads has its pictures checked without the pass breaking down.
TEST(PictureCheck, CorpusDocuments) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx"));
    // The test is skipped, not failed, when the shared corpus directory is absent.
    if (!dir.exists())
        GTEST_SKIP() << "no corpus";
    int withPictures = 0;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name)) {
        word::TWordDocument doc;
        doc.loadWordDocument(file.absoluteFilePath());
        if (doc.props.parseFailed) {
            std::printf("%-48s not loaded\n", qPrintable(file.fileName()));
            continue;
        }
        const std::size_t pictures = doc.pictures.size();
        for (const word::SHAPE_DATA& p : doc.pictures)
            EXPECT_NE(p.relId, "GeomShape") << "figures are never kept as pictures";
        EXPECT_TRUE(checkPictures(doc, doc.props)) << file.fileName().toStdString();
        // Oversized pictures are counted per drawing, so the count can never exceed the number of
        // recorded pictures.
        EXPECT_LE(doc.props[oversizedPicturePixels], static_cast<int>(pictures))
            << file.fileName().toStdString();
        withPictures += pictures > 0;
        const DOC_PROPS& p = doc.props;
        // The printed lines are a report for reading by hand; only the EXPECT checks decide the
        // result.
        if (pictures || !doc.textBoxes.empty() || p[floatingShapes] + p[floatingShapes2] ||
            p[embeddedWordDocuments])
            std::printf(
                "%-48s pictures %zu text boxes %zu | pic float %d/%d outside %d big files %d pixels %d | "
                "shapes %d/%d outside %d | boxes %d/%d outside %d small %d | word %d\n",
                qPrintable(file.fileName()), pictures, doc.textBoxes.size(), p[floatingPictures],
                p[floatingPictures2], p[picturesOutsideText], p[oversizedPictureFiles],
                p[oversizedPicturePixels], p[floatingShapes], p[floatingShapes2], p[shapesOutsideText],
                p[floatingTextBoxes], p[floatingTextBoxes2], p[textBoxesOutsideText], p[smallTextBoxes],
                p[embeddedWordDocuments]);
    }
    // Fails if no loaded corpus document recorded any picture.
    EXPECT_GT(withPictures, 0) << "the corpus has pictures: none was recorded";
}

} // namespace
} // namespace norvelk::pictures
