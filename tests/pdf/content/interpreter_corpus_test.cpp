// Every PDF of the shared corpus through the content interpreter, against poppler's pdftotext, run
// at test time. A file whose structure loads must also load with its pages interpreted (fonts,
// colour spaces, forms, images and inline images of every writer), and the characters shown must
// be those pdftotext extracts: the same count of non-space characters, within a tolerance for the
// text both sides count differently.
#include "pdf/content/content_interpreter.h"
#include "pdf/syntax/pdf_document.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace norvelk::pdf {
namespace {

// Files whose pages the reader refuses although their structure loads, and why. None at present:
// fonts written in place, DeviceN spaces and CMaps with codes of three and four bytes are read.
const std::map<QString, const char*> kExpectedRefusals = {};
// Files where the count differs by more than the tolerance, and why.
const std::map<QString, const char*> kExpectedDifferences = {
    {"pdfjs-cid-truetype-no-tounicode.pdf",
     "poppler lacks the Adobe-Japan1 language pack and drops the font"},
    {"sf-imagemagick-images.pdf",
     "the text lies above a page 3.84 points high; pdftotext leaves out what is off the page"},
};

// pdftotext leaves out text it places outside the page and joins or drops characters it finds
// overprinted (bold faked by showing a word twice); a twentieth of the text, and twenty
// characters for short files, is room for that.
constexpr double kCountTolerance = 0.05;
constexpr int64_t kCountSlack = 20;

class CountingDevice : public TPdfContentDevice {
  public:
    void recordGlyph(PDF_GLYPH& glyph, int) override {
        if (glyph.Char != u' ')
            ++shown;
    }
    int64_t shown = 0;
};

// Non-space characters pdftotext extracts; -1 when it fails.
int64_t PdftotextCount(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-q", path, "-"});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    int64_t n = 0;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x0C))
            ++n;
    return n;
}

TEST(ContentCorpus, EveryLoadingFileInterpretsAndShowsWhatPdftotextExtracts) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
    const QStringList files = dir.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus";
    const bool peer = !QStandardPaths::findExecutable("pdftotext").isEmpty();
    int interpreted = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        DOC_PROPS plainProps;
        TPdfDocument plain(plainProps);
        plain.LoadBytes(bytes);
        if (plainProps.parseFailed)
            continue;
        DOC_PROPS props;
        TPdfDocument doc(props);
        CountingDevice device;
        TPdfContentReader reader(&device);
        doc.setPageReader(&reader);
        doc.LoadBytes(bytes);
        const auto refused = kExpectedRefusals.find(name);
        if (refused == kExpectedRefusals.end())
            EXPECT_FALSE(props.parseFailed);
        else
            EXPECT_TRUE(props.parseFailed) << "now loads: " << refused->second;
        if (props.parseFailed)
            continue;
        ++interpreted;
        if (!peer)
            continue;
        const int64_t expected = PdftotextCount(dir.filePath(name));
        if (expected < 0)
            continue;
        const int64_t allowed = kCountSlack + static_cast<int64_t>(kCountTolerance * double(expected));
        const bool agrees = std::llabs(device.shown - expected) <= allowed;
        const auto known = kExpectedDifferences.find(name);
        if (known == kExpectedDifferences.end())
            EXPECT_TRUE(agrees) << "shown " << device.shown << ", pdftotext " << expected;
        else
            EXPECT_FALSE(agrees) << "now agrees: " << known->second;
    }
    EXPECT_GT(interpreted, 0);
}

} // namespace
} // namespace norvelk::pdf
