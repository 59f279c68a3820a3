// The fax decoder against poppler on the fax images of the shared corpus:
// qpdf gives each image's raw stream and its DecodeParms, pdfimages the
// pixels (PBM), and every pixel must agree. pdfimages cannot extract the one
// inline fax image ("Bad two dim code" and a blank bitmap), though poppler
// draws it: that one is compared with pdftoppm's page at one device pixel per
// image pixel. Skipped when the corpus or a tool is absent.
#include "pdf/filters/filters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvelk::pdf {
namespace {

struct PeerImage {
    const char* name;
    const char* file;
    int page;
    int indexOnPage; // the image's place in `pdfimages -list -f page -l page`
    int object;      // the image XObject
    // pdfimages writes a grey image as it looks (PBM 1 = black = sample 0),
    // that is the samples inverted, and a stencil mask sample for sample.
    bool stencil;
};

const PeerImage kImages[] = {
    {"ImagemagickG4", "sf-imagemagick-ccitt.pdf", 1, 0, 8, false},
    {"G4NoEndOfBlock", "pdfjs-ccitt-k-all.pdf", 1, 0, 6, false},
    {"G4EndOfBlock", "pdfjs-ccitt-k-all.pdf", 1, 1, 7, false},
    {"G3OneDNoEndOfBlock", "pdfjs-ccitt-k-all.pdf", 1, 2, 8, false},
    {"G3OneDEndOfBlock", "pdfjs-ccitt-k-all.pdf", 1, 3, 9, false},
    {"G3MixedNoEndOfBlock", "pdfjs-ccitt-k-all.pdf", 1, 4, 10, false},
    {"G3MixedEndOfBlock", "pdfjs-ccitt-k-all.pdf", 1, 5, 11, false},
    {"G3OneDCalGrayScan", "pdfjs-ccitt-k0-calgray.pdf", 1, 0, 9, false},
    {"G4Grey", "pdfjs-1bit-images.pdf", 1, 5, 9, false},
    {"G4GreyBlackIs1", "pdfjs-1bit-images.pdf", 1, 6, 10, false},
    {"G4MaskOfIndexedImage", "pdfjs-ccitt-stencil-mask.pdf", 1, 1, 1, true},
    {"EpsonScanPage1", "pypdf-epson-scan-ccitt.pdf", 1, 0, 9, false},
    {"EpsonScanPage2", "pypdf-epson-scan-ccitt.pdf", 2, 0, 28, false},
    {"EpsonScanPage3", "pypdf-epson-scan-ccitt.pdf", 3, 0, 47, false},
    {"EpsonScanPage4", "pypdf-epson-scan-ccitt.pdf", 4, 0, 66, false},
    {"EpsonScanPage5", "pypdf-epson-scan-ccitt.pdf", 5, 0, 85, false},
    {"DistillerBookPage171", "pdfjs-freeculture-352p.pdf", 171, 0, 610, true},
    {"DistillerBookPage255", "pdfjs-freeculture-352p.pdf", 255, 0, 900, true},
};

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    // qpdf exits with 3 for warnings; the output is still whole.
    EXPECT_TRUE(p.exitCode() == 0 || p.exitCode() == 3) << program.toStdString() << " exit " << p.exitCode();
    return p.readAllStandardOutput();
}

// The text of the DecodeParms dictionary in an object's dictionary text,
// following one indirect reference.
QString decodeParmsText(const QString& dict, const QString& file) {
    static const QRegularExpression key(
        QStringLiteral(R"(/(?:DecodeParms|DP)\s*\[?\s*(?:(\d+)\s+\d+\s+R|<<(.*?)>>))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = key.match(dict);
    if (!m.hasMatch())
        return {};
    if (!m.captured(1).isEmpty())
        return QString::fromLatin1(
            run(QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + m.captured(1), file}));
    return m.captured(2);
}

PDF_DECODE_PARAMS paramsFrom(const QString& text) {
    PDF_DECODE_PARAMS p;
    auto integer = [&](const char* name, int32_t& field) {
        const QRegularExpression re(QStringLiteral("/%1\\s+(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            field = m.captured(1).toInt();
    };
    auto flag = [&](const char* name, bool& field) {
        const QRegularExpression re(QStringLiteral("/%1\\s+(true|false)").arg(QLatin1String(name)));
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            field = m.captured(1) == QLatin1String("true");
    };
    integer("K", p.K);
    integer("Columns", p.FaxColumns);
    integer("Rows", p.Rows);
    flag("EndOfLine", p.EndOfLine);
    flag("EncodedByteAlign", p.EncodedByteAlign);
    flag("EndOfBlock", p.EndOfBlock);
    flag("BlackIs1", p.BlackIs1);
    int32_t damaged = 0;
    integer("DamagedRowsBeforeError", damaged);
    p.DamagedRowsBeforeError = uint8_t(std::clamp(damaged, 0, 255));
    return p;
}

struct Pbm {
    int width = 0;
    int height = 0;
    QByteArray bits;
};

Pbm readPbm(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    // "P4\n<width> <height>\n" then the rows; pdfimages writes no comments.
    static const QRegularExpression header(QStringLiteral(R"(^P4\s+(\d+)\s+(\d+)\s)"));
    const QRegularExpressionMatch m = header.match(QString::fromLatin1(data.left(40)));
    if (!m.hasMatch())
        return {};
    Pbm pbm{m.captured(1).toInt(), m.captured(2).toInt(), {}};
    pbm.bits = data.mid(m.capturedLength(0));
    return pbm;
}

struct Coded {
    QByteArray raw;
    PDF_DECODE_PARAMS params;
};

// The raw stream and decode parameters of an image XObject, or of the first
// inline fax image of a content stream (object 0 and contentObject).
Coded loadCoded(const QString& pdf, int object, int contentObject) {
    Coded c;
    if (object) {
        const QString show = QStringLiteral("--show-object=%1").arg(object);
        c.raw = run(QStringLiteral("qpdf"), {show, QStringLiteral("--raw-stream-data"), pdf});
        const QString dict = QString::fromLatin1(run(QStringLiteral("qpdf"), {show, pdf}));
        EXPECT_TRUE(dict.contains(QLatin1String("/CCITTFaxDecode"))) << dict.toStdString();
        c.params = paramsFrom(decodeParmsText(dict, pdf));
        return c;
    }
    // An inline image: its dictionary runs from BI to ID, its data from the
    // byte after "ID " to the white space before EI.
    const QByteArray content =
        run(QStringLiteral("qpdf"), {QStringLiteral("--show-object=%1").arg(contentObject),
                                     QStringLiteral("--filtered-stream-data"), pdf});
    const qsizetype filter = content.indexOf("/CCF");
    const qsizetype bi = content.lastIndexOf("BI", filter);
    const qsizetype id = content.indexOf("ID", filter);
    // "EI" may occur inside the data; the operator has white space on both sides.
    auto white = [&](qsizetype i) {
        return i < content.size() && QByteArray(" \r\n\t").contains(content[i]);
    };
    qsizetype ei = id + 3;
    while ((ei = content.indexOf("EI", ei + 1)) > 0 && !(white(ei - 1) && white(ei + 2)))
        ;
    if (filter < 0 || bi < 0 || id < bi || ei < id + 3) {
        ADD_FAILURE() << "no inline fax image";
        return c;
    }
    c.params = paramsFrom(decodeParmsText(QString::fromLatin1(content.mid(bi, id - bi)), pdf));
    c.raw = content.mid(id + 3, ei - 1 - (id + 3));
    return c;
}

bool havePeers(const QString& pdf, const char* tool) {
    return QFile::exists(pdf) && !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty() &&
           !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty();
}

QString corpusPdf(const char* file) {
    return QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf/") + QLatin1String(file);
}

class CcittPeer : public ::testing::TestWithParam<PeerImage> {};

TEST_P(CcittPeer, PixelsMatchPdfimages) {
    const PeerImage& image = GetParam();
    const QString pdf = corpusPdf(image.file);
    if (!havePeers(pdf, "pdfimages"))
        GTEST_SKIP() << "corpus file, qpdf or pdfimages absent";
    Coded coded = loadCoded(pdf, image.object, 0);
    ASSERT_FALSE(coded.raw.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = QString::number(image.page);
    run(QStringLiteral("pdfimages"),
        {QStringLiteral("-f"), page, QStringLiteral("-l"), page, pdf, dir.filePath("img")});
    const Pbm peer =
        readPbm(dir.filePath(QStringLiteral("img-%1.pbm").arg(image.indexOnPage, 3, 10, QLatin1Char('0'))));
    ASSERT_GT(peer.width, 0) << "pdfimages wrote no PBM for the image";
    ASSERT_EQ(peer.width, coded.params.FaxColumns);

    QByteArray ours;
    ASSERT_EQ(decodeCcittFax(ours, reinterpret_cast<const uint8_t*>(coded.raw.constData()), coded.raw.size(),
                             coded.params),
              0);
    const int rowBytes = (peer.width + 7) / 8;
    ASSERT_EQ(ours.size(), qsizetype(rowBytes) * peer.height);
    ASSERT_GE(peer.bits.size(), ours.size());

    const uint8_t flip = image.stencil ? 0x00 : 0xFF;
    qsizetype differing = 0;
    int firstRow = -1, firstColumn = -1;
    for (int y = 0; y < peer.height; ++y) {
        for (int x = 0; x < peer.width; ++x) {
            const qsizetype byte = qsizetype(y) * rowBytes + x / 8;
            const int shift = 7 - x % 8;
            if ((((uint8_t(ours[byte]) ^ flip) >> shift) & 1) != ((uint8_t(peer.bits[byte]) >> shift) & 1)) {
                if (differing++ == 0) {
                    firstRow = y;
                    firstColumn = x;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first at row " << firstRow << ", column " << firstColumn;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CcittPeer, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<PeerImage>& info) { return info.param.name; });

// The inline stencil mask of pdfjs-1bit-images.pdf (page 1, content object 5):
// 134 x 33 samples drawn on 268 x 66 points at (60, 300), so at 36 dpi each
// sample is one device pixel, its top left corner at (30, 237) of the page
// (841.89 points high). Where the mask's sample is 0 the page is painted.
TEST(CcittPeer, InlineMaskMatchesPdftoppm) {
    const QString pdf = corpusPdf("pdfjs-1bit-images.pdf");
    if (!havePeers(pdf, "pdftoppm"))
        GTEST_SKIP() << "corpus file, qpdf or pdftoppm absent";
    Coded coded = loadCoded(pdf, 0, 5);
    ASSERT_EQ(coded.params.FaxColumns, 134);
    QByteArray ours;
    ASSERT_EQ(decodeCcittFax(ours, reinterpret_cast<const uint8_t*>(coded.raw.constData()), coded.raw.size(),
                             coded.params),
              0);
    const int width = 134, height = 33, rowBytes = 17;
    ASSERT_EQ(ours.size(), rowBytes * height);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    run(QStringLiteral("pdftoppm"), {"-r",  "36", "-f",        "1",  "-l",    "1",  "-x",
                                     "30",  "-y", "237",       "-W", "134",   "-H", "33",
                                     "-aa", "no", "-aaVector", "no", "-gray", pdf,  dir.filePath("page")});
    QFile f(dir.filePath("page-1.pgm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pgm = f.readAll();
    const QByteArray header = "P5\n134 33\n255\n";
    ASSERT_TRUE(pgm.startsWith(header));
    ASSERT_EQ(pgm.size(), header.size() + width * height);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The fill colour (1 0.2 0.8) comes out grey 129, the page 255.
            const bool painted = uint8_t(pgm[header.size() + y * width + x]) < 200;
            const bool sampleZero = !((uint8_t(ours[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1);
            differing += painted != sampleZero;
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace norvelk::pdf
