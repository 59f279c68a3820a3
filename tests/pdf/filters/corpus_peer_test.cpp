// The filters on the streams of the shared corpus, held against the peers:
// qpdf gives every stream raw and, where its own decoders reach, decoded;
// pdfimages gives each image's size and components and the pixels of the
// bi-level ones. For every corpus file whose streams use a filter besides
// Flate:
//  - a chain of ASCIIHex, ASCII85, LZW, Flate and RunLength must give exactly
//    the bytes qpdf gives (predictors included);
//  - DCT and JPX images must decode to width x height x components samples;
//  - JBIG2 images must give the pixels pdfimages writes.
// Skipped when the corpus, qpdf or pdfimages is absent.
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace norvelk::pdf;

namespace {

const QString kCorpus = QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf");

// The filters the MANIFEST's notes name that this test is about.
const char* const kInterestingFilters[] = {"ASCII85Decode", "ASCIIHexDecode", "LZWDecode",  "RunLengthDecode",
                                           "DCTDecode",     "JPXDecode",      "JBIG2Decode"};

std::optional<QByteArray> runPeer(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    // qpdf exits with 3 when it only warned.
    if (p.exitCode() != 0 && !(program == QLatin1String("qpdf") && p.exitCode() == 3))
        return std::nullopt;
    return p.readAllStandardOutput();
}

// The corpus files whose MANIFEST notes name one of the filters above, not
// encrypted.
QStringList corpusFiles() {
    QFile manifest(kCorpus + QStringLiteral("/MANIFEST.tsv"));
    QStringList files;
    if (!manifest.open(QIODevice::ReadOnly))
        return files;
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].split('\t');
        if (cols.size() < 14 || cols[9] != "no")
            continue;
        for (const char* f : kInterestingFilters)
            if (cols[13].contains(f)) {
                files << QString::fromUtf8(cols[0]);
                break;
            }
    }
    return files;
}

// The objects of a file as qpdf's JSON gives them, keyed "obj:N G R".
QJsonObject qpdfObjects(const QString& path, const char* decodeLevel) {
    const auto json = runPeer(QStringLiteral("qpdf"),
                              {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"),
                               QStringLiteral("--json-stream-data=inline"),
                               QStringLiteral("--decode-level=") + QLatin1String(decodeLevel), path});
    if (!json)
        return {};
    const QJsonArray top = QJsonDocument::fromJson(*json).object().value(QLatin1String("qpdf")).toArray();
    return top.size() > 1 ? top[1].toObject() : QJsonObject();
}

struct ListedImage {
    int num = 0;
    int width = 0, height = 0, comps = 0, bits = 0;
    QString type, encoding;
};

int objectNumber(const QString& key) {
    return key.section(QLatin1Char(':'), 1).section(QLatin1Char(' '), 0, 0).toInt();
}

// pdfimages -list, by object number (the first listing of each object). A
// soft mask is listed under its image's number: it is filed under the number
// its image's "SMask" names.
QHash<int, ListedImage> listImages(const QString& path, const QJsonObject& objects) {
    QHash<int, ListedImage> images;
    const auto text = runPeer(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!text)
        return images;
    const QList<QByteArray> lines = text->split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 12)
            continue;
        ListedImage im;
        im.num = f[1].toInt();
        im.type = QString::fromUtf8(f[2]);
        im.width = f[3].toInt();
        im.height = f[4].toInt();
        im.comps = f[6].toInt();
        im.bits = f[7].toInt();
        im.encoding = QString::fromUtf8(f[8]);
        int object = f[10].toInt();
        if (im.type == QLatin1String("smask")) {
            const QString ref = objects.value(QStringLiteral("obj:%1 0 R").arg(object))
                                    .toObject()
                                    .value(QLatin1String("stream"))
                                    .toObject()
                                    .value(QLatin1String("dict"))
                                    .toObject()
                                    .value(QLatin1String("/SMask"))
                                    .toString();
            object = ref.section(QLatin1Char(' '), 0, 0).toInt();
        }
        if (!images.contains(object))
            images.insert(object, im);
    }
    return images;
}

// A PBM (P4) file's rows; empty when it is not one.
QByteArray readPbm(const QString& path, int& width, int& height) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    qsizetype pos = 0;
    QList<QByteArray> tokens;
    while (tokens.size() < 3 && pos < all.size()) {
        while (pos < all.size() && QByteArrayView(" \t\r\n").contains(all[pos]))
            ++pos;
        if (pos < all.size() && all[pos] == '#') {
            while (pos < all.size() && all[pos] != '\n')
                ++pos;
            continue;
        }
        const qsizetype start = pos;
        while (pos < all.size() && !QByteArrayView(" \t\r\n").contains(all[pos]))
            ++pos;
        tokens << all.mid(start, pos - start);
    }
    if (tokens.size() < 3 || tokens[0] != "P4")
        return {};
    width = tokens[1].toInt();
    height = tokens[2].toInt();
    return all.mid(pos + 1);
}

struct Frame {
    int width = 0, height = 0, comps = 0;
};

// The frame header of a JPEG: the first SOFn segment (ITU-T T.81, B.2.2),
// found by walking the segments from SOI.
std::optional<Frame> jpegFrame(const QByteArray& j) {
    qsizetype pos = 2;
    while (pos + 4 <= j.size() && uint8_t(j[pos]) == 0xFF) {
        const uint8_t marker = uint8_t(j[pos + 1]);
        const int length = uint8_t(j[pos + 2]) << 8 | uint8_t(j[pos + 3]);
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && pos + 10 <= j.size())
            return Frame{uint8_t(j[pos + 7]) << 8 | uint8_t(j[pos + 8]),
                         uint8_t(j[pos + 5]) << 8 | uint8_t(j[pos + 6]), uint8_t(j[pos + 9])};
        pos += 2 + length;
    }
    return std::nullopt;
}

// The page size a JBIG2 stream declares in its page information segment,
// found by walking the segment headers of the embedded organisation (ITU-T
// T.88, 7.2).
std::optional<std::pair<int, int>> jbig2PageSize(const QByteArray& s) {
    auto u32 = [&](qsizetype at) {
        return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
               uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
    };
    qsizetype pos = 0;
    while (pos + 6 <= s.size()) {
        const uint32_t number = u32(pos);
        const uint8_t flags = uint8_t(s[pos + 4]);
        const int referred = uint8_t(s[pos + 5]) >> 5;
        if (referred > 4)
            return std::nullopt; // the long form: not met in these files
        const int refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        qsizetype at = pos + 6 + referred * refSize + ((flags & 0x40) ? 4 : 1);
        if (at + 4 > s.size())
            return std::nullopt;
        const uint32_t length = u32(at);
        at += 4;
        if ((flags & 0x3F) == 48 && at + 8 <= s.size())
            return std::pair<int, int>(int(u32(at)), int(u32(at + 4)));
        if (length == 0xFFFFFFFFu)
            return std::nullopt;
        pos = at + qsizetype(length);
    }
    return std::nullopt;
}

using Plain = int (*)(QByteArray&, const uint8_t*, qsizetype);
using WithParams = int (*)(QByteArray&, const uint8_t*, qsizetype, PDF_DECODE_PARAMS&);

struct Filter {
    const char* full;
    const char* abbreviation;
    Plain plain;
    WithParams withParams;
    bool qpdfDecodes; // qpdf's "specialized" decode level covers it
};

const Filter kFilters[] = {
    {"ASCIIHexDecode", "AHx", decodeAsciiHex, nullptr, true},
    {"ASCII85Decode", "A85", decodeAscii85, nullptr, true},
    {"LZWDecode", "LZW", nullptr, decodeLzw, true},
    {"FlateDecode", "Fl", nullptr, decodeFlate, true},
    {"RunLengthDecode", "RL", decodeRunLength, nullptr, true},
    {"DCTDecode", "DCT", nullptr, decodeDct, false},
    {"JPXDecode", nullptr, nullptr, decodeJpx, false},
    {"JBIG2Decode", nullptr, nullptr, decodeJbig2, false},
};

// Files whose LZW data ends without the end code (a clear code and padding
// instead): the decoder refuses such a stream, where qpdf takes what it holds.
const char* const kLzwWithoutEndCode[] = {"pdfium-jpx-lzw.pdf"};

bool lzwWithoutEndCode(const QString& file, const Filter& filter) {
    return QLatin1String(filter.full) == QLatin1String("LZWDecode") &&
           std::any_of(std::begin(kLzwWithoutEndCode), std::end(kLzwWithoutEndCode),
                       [&](const char* f) { return file == QLatin1String(f); });
}

const Filter* findFilter(const QString& name) {
    for (const Filter& f : kFilters)
        if (name == QLatin1String(f.full) || (f.abbreviation && name == QLatin1String(f.abbreviation)))
            return &f;
    return nullptr;
}

QJsonArray asArray(const QJsonValue& v) {
    if (v.isArray())
        return v.toArray();
    if (v.isUndefined() || v.isNull())
        return {};
    return QJsonArray{v};
}

struct FileTally {
    int exact = 0, images = 0, bilevel = 0, inverted = 0, qpdfGaveUp = 0;
};

class CorpusPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QDir(kCorpus).exists())
            GTEST_SKIP() << "no corpus at " << kCorpus.toStdString();
        for (const char* peer : {"qpdf", "pdfimages"})
            if (QStandardPaths::findExecutable(QLatin1String(peer)).isEmpty())
                GTEST_SKIP() << peer << " is not installed";
    }
};

TEST_F(CorpusPeer, FiltersAgreeWithThePeers) {
    const QStringList files = corpusFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = kCorpus + QLatin1Char('/') + name;
        const QJsonObject raw = qpdfObjects(path, "none");
        const QJsonObject decoded = qpdfObjects(path, "specialized");
        ASSERT_FALSE(raw.isEmpty());
        const QHash<int, ListedImage> listed = listImages(path, raw);

        // Bi-level images as pdfimages writes them, for the files that have JBIG2.
        QTemporaryDir extracted;
        bool haveExtracted = false;
        for (const ListedImage& im : listed)
            if (im.encoding == QLatin1String("jbig2"))
                haveExtracted = true;
        if (haveExtracted) {
            ASSERT_TRUE(
                runPeer(QStringLiteral("pdfimages"), {path, extracted.filePath(QStringLiteral("img"))}));
        }

        FileTally tally;
        for (auto it = raw.begin(); it != raw.end(); ++it) {
            const QJsonObject stream = it.value().toObject().value(QLatin1String("stream")).toObject();
            const QJsonObject dict = stream.value(QLatin1String("dict")).toObject();
            const QJsonArray names = asArray(dict.value(QLatin1String("/Filter")));
            if (names.isEmpty())
                continue;
            SCOPED_TRACE(it.key().toStdString());
            QJsonValue parms = dict.value(QLatin1String("/DecodeParms"));
            if (parms.isUndefined())
                parms = dict.value(QLatin1String("/DP"));
            const QJsonArray parmList = asArray(parms);

            std::vector<const Filter*> chain;
            bool known = true, onlyQpdfs = true;
            for (const QJsonValue& n : names) {
                const Filter* f = findFilter(n.toString().mid(1));
                known = known && f;
                if (f)
                    chain.push_back(f);
                onlyQpdfs = onlyQpdfs && f && f->qpdfDecodes;
            }
            if (!known)
                continue; // CCITT fax and the like are tested elsewhere

            const QJsonObject peer =
                decoded.value(it.key()).toObject().value(QLatin1String("stream")).toObject();
            const bool peerDecoded =
                !peer.value(QLatin1String("dict")).toObject().contains(QLatin1String("/Filter"));
            if (onlyQpdfs && !peerDecoded) {
                // qpdf gave up on the stream (a damaged one): ours need not agree.
                ++tally.qpdfGaveUp;
                continue;
            }

            QByteArray data =
                QByteArray::fromBase64(stream.value(QLatin1String("data")).toString().toLatin1());
            QByteArray globals;
            QByteArray codedImage; // what the last filter was given
            PDF_DECODE_PARAMS last;
            bool ok = true;
            for (size_t i = 0; i < chain.size() && ok; ++i) {
                PDF_DECODE_PARAMS p;
                const QJsonObject pd =
                    i < size_t(parmList.size()) ? parmList[qsizetype(i)].toObject() : QJsonObject();
                auto intOf = [&](const char* key, int32_t& field) {
                    const QJsonValue v = pd.value(QLatin1String(key));
                    if (v.isDouble())
                        field = v.toInt();
                };
                intOf("/Predictor", p.Predictor);
                intOf("/Colors", p.Colors);
                intOf("/BitsPerComponent", p.BitsPerComponent);
                intOf("/Columns", p.Columns);
                intOf("/EarlyChange", p.EarlyChange);
                intOf("/ColorTransform", p.ColorTransform);
                const QString globalsRef = pd.value(QLatin1String("/JBIG2Globals")).toString();
                if (!globalsRef.isEmpty()) {
                    const QJsonObject g = decoded.value(QStringLiteral("obj:") + globalsRef).toObject();
                    const QJsonObject gs = g.value(QLatin1String("stream")).toObject();
                    ASSERT_FALSE(
                        gs.value(QLatin1String("dict")).toObject().contains(QLatin1String("/Filter")))
                        << "qpdf did not decode the globals";
                    globals = QByteArray::fromBase64(gs.value(QLatin1String("data")).toString().toLatin1());
                    p.JBIG2GlobalsData = reinterpret_cast<const uint8_t*>(globals.constData());
                    p.JBIG2GlobalsLength = int32_t(globals.size());
                }
                QByteArray out;
                codedImage = data;
                const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
                int r = -1;
                try {
                    r = chain[i]->plain ? chain[i]->plain(out, in, data.size())
                                        : chain[i]->withParams(out, in, data.size(), p);
                } catch (const norvelk::LocationError& e) {
                    if (!lzwWithoutEndCode(name, *chain[i]))
                        ADD_FAILURE() << chain[i]->full << " failed: " << e.what();
                    ok = false;
                }
                if (ok && r != 0) {
                    ADD_FAILURE() << chain[i]->full << " returned " << r;
                    ok = false;
                }
                data = out;
                last = p;
            }

            if (onlyQpdfs) {
                if (!ok)
                    continue;
                const QByteArray expected =
                    QByteArray::fromBase64(peer.value(QLatin1String("data")).toString().toLatin1());
                EXPECT_EQ(data.size(), expected.size());
                EXPECT_TRUE(data == expected);
                ++tally.exact;
                continue;
            }
            if (!ok)
                continue;

            // An image coded by DCT, JPX or JBIG2.
            const int object = objectNumber(it.key());
            const int width = dict.value(QLatin1String("/Width")).toInt();
            const int height = dict.value(QLatin1String("/Height")).toInt();
            const QString codec = QString::fromLatin1(chain.back()->full);
            const auto im = listed.constFind(object);
            if (codec == QLatin1String("JBIG2Decode")) {
                const auto page = jbig2PageSize(codedImage);
                ASSERT_TRUE(page);
                EXPECT_EQ(data.size(), qsizetype((page->first + 7) / 8) * page->second);
                ASSERT_NE(im, listed.constEnd()) << "pdfimages does not list the image";
                int w = 0, h = 0;
                const QByteArray pbm = readPbm(
                    extracted.filePath(QStringLiteral("img-%1.pbm").arg(im->num, 3, 10, QLatin1Char('0'))), w,
                    h);
                ASSERT_EQ(w, width);
                ASSERT_EQ(h, height);
                // pdfimages applies a Decode array of [1 0] and the painting
                // sense of a stencil mask: those come out inverted.
                QByteArray ours = data;
                const QJsonArray decodeArray = dict.value(QLatin1String("/Decode")).toArray();
                const bool inverted = im->type == QLatin1String("stencil") ||
                                      (decodeArray.size() == 2 && decodeArray[0].toInt() == 1);
                if (pbm != ours && inverted) {
                    for (char& c : ours)
                        c = char(~c);
                    ++tally.inverted;
                }
                const int rowBytes = (width + 7) / 8;
                ASSERT_EQ(pbm.size(), qsizetype(rowBytes) * height);
                int differing = 0;
                if (page->first == width && page->second == height) {
                    const uint8_t lastMask = uint8_t(0xFF << ((8 - width % 8) % 8));
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < rowBytes; ++x) {
                            const uint8_t mask = x == rowBytes - 1 ? lastMask : 0xFF;
                            differing += ((ours[y * rowBytes + x] ^ pbm[y * rowBytes + x]) & mask) != 0;
                        }
                } else {
                    // A page of another size than the image: pdfimages reads
                    // the page's bytes in order as rows of the image's width.
                    std::printf("  %s: the JBIG2 page is %dx%d, the dictionary says %dx%d\n",
                                qPrintable(it.key()), page->first, page->second, width, height);
                    ASSERT_GE(ours.size(), pbm.size());
                    for (qsizetype i = 0; i < pbm.size(); ++i)
                        differing += ours[i] != pbm[i];
                }
                EXPECT_EQ(differing, 0) << "bytes that differ from pdfimages";
                ++tally.bilevel;
            } else {
                // An image no page uses (a thumbnail) is not listed: its
                // components are then whatever whole number fits.
                const int bits = codec == QLatin1String("JPXDecode") ? last.BitsPerComponent : 8;
                int comps = 0;
                if (codec == QLatin1String("DCTDecode")) {
                    // The JPEG's frame says what it holds, whatever the
                    // dictionary claims (a 1 x 1 JPEG in a 200 x 100 image).
                    const auto frame = jpegFrame(codedImage);
                    ASSERT_TRUE(frame);
                    EXPECT_EQ(data.size(), qsizetype(frame->width) * frame->height * frame->comps);
                    if (im != listed.constEnd() && (frame->width != width || frame->height != height))
                        std::printf("  %s: the JPEG is %dx%d, the dictionary says %dx%d\n",
                                    qPrintable(it.key()), frame->width, frame->height, width, height);
                    ++tally.images;
                    continue;
                }
                if (im != listed.constEnd()) {
                    EXPECT_EQ(im->width, width);
                    EXPECT_EQ(im->height, height);
                    comps = im->comps;
                } else {
                    for (int c : {1, 3, 4})
                        if (data.size() == qsizetype((width * c * bits + 7) / 8) * height)
                            comps = c;
                }
                EXPECT_EQ(data.size(), qsizetype((width * comps * bits + 7) / 8) * height)
                    << codec.toStdString() << " " << width << "x" << height << " comps " << comps << " bits "
                    << bits;
                ++tally.images;
            }
        }
        std::printf(
            "%-36s %3d exact as qpdf, %2d images sized, %2d bi-level as pdfimages (%d inverted), %d left by "
            "qpdf\n",
            qPrintable(name), tally.exact, tally.images, tally.bilevel, tally.inverted, tally.qpdfGaveUp);
    }
}

} // namespace
