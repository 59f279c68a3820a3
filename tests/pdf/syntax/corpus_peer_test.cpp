// Every PDF of the shared corpus against poppler's pdfinfo, run at test time. Either the load
// succeeds with pdfinfo's page count, media boxes and rotations; or documentProtected is set
// exactly when pdfinfo finds the file encrypted; or the load fails on a file that `qpdf --check`
// reports as damaged. The loader refuses damaged files by design where poppler repairs them.
// Any other disagreement must be listed below with its reason.
//
// pdfinfo's per-page "size" line is the crop box and is not turned for /Rotate, so the media box
// is taken from its "-box" lines instead and compared corner by corner.
#include "pdf/syntax/pdf_document.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace norvelk;
using namespace norvelk::pdf;

namespace {

// Files where the loader and the peers disagree, and why. None at present: the eight files the
// loader refuses without encryption are all ones that qpdf --check reports as damaged (not a PDF,
// cut short, a startxref that points at no cross-reference), and the fourteen it finds encrypted
// are the ones pdfinfo finds encrypted.
const std::map<QString, const char*> kExpectedDisagreements = {};

struct PeerPage {
    double box[4] = {0, 0, 0, 0};
    int rotate = 0;
};

struct PeerInfo {
    bool opened = false;
    bool encrypted = false;
    int pages = -1;
    std::map<int, PeerPage> pageInfo;
};

QString runTool(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
        return {};
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

PeerInfo pdfinfo(const QString& path) {
    int code = 0;
    const QString out = runTool("pdfinfo", {"-box", "-f", "1", "-l", "99999", path}, &code);
    PeerInfo info;
    info.opened = code == 0;
    info.encrypted =
        out.contains(QRegularExpression("^Encrypted:\\s+yes", QRegularExpression::MultilineOption)) ||
        out.contains("Incorrect password");
    for (const QString& line : out.split('\n')) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() == 2 && f[0] == "Pages:")
            info.pages = f[1].toInt();
        if (f.size() >= 4 && f[0] == "Page" && f[2] == "rot:")
            info.pageInfo[f[1].toInt()].rotate = f[3].toInt();
        if (f.size() == 7 && f[0] == "Page" && f[2] == "MediaBox:")
            for (int k = 0; k < 4; ++k)
                info.pageInfo[f[1].toInt()].box[k] = f[3 + k].toDouble();
    }
    return info;
}

bool qpdfReportsDamage(const QString& path) {
    int code = 0;
    runTool("qpdf", {"--check", path}, &code);
    return code != 0;
}

int normalisedRotation(int r) {
    r %= 360;
    return r < 0 ? r + 360 : r;
}

// Why the load and pdfinfo disagree, or empty when they agree.
std::string compare(const TPdfDocument& doc, const DOC_PROPS& props, const PeerInfo& peer,
                    const QString& path) {
    if (peer.encrypted)
        return props.documentProtected && props.parseFailed ? ""
                                                            : "pdfinfo finds it encrypted, the load does not";
    if (props.documentProtected)
        return "the load finds it encrypted, pdfinfo does not";
    if (props.parseFailed)
        return qpdfReportsDamage(path) ? "" : "the load fails, qpdf --check finds no damage";
    if (!peer.opened)
        return "the load succeeds, pdfinfo cannot open it";
    if (peer.pages != doc.pageCount())
        return "page count " + std::to_string(doc.pageCount()) + ", pdfinfo " + std::to_string(peer.pages);
    for (int i = 0; i < doc.pageCount(); ++i) {
        const auto it = peer.pageInfo.find(i + 1);
        if (it == peer.pageInfo.end())
            return "pdfinfo lists no page " + std::to_string(i + 1);
        const PDF_PAGE_GEOMETRY& g = doc.pageGeometry(i);
        // pdfinfo prints the box with two decimals, in default units: it does not apply UserUnit
        // (pdfa-compacted-syntax.pdf has 0.88), and neither does the loader.
        for (int k = 0; k < 4; ++k)
            if (std::abs(g.MediaBox[k] - it->second.box[k]) > 0.011)
                return "page " + std::to_string(i + 1) + " media box differs";
        if (normalisedRotation(g.Rotate) != it->second.rotate)
            return "page " + std::to_string(i + 1) + " rotation " + std::to_string(g.Rotate) + ", pdfinfo " +
                   std::to_string(it->second.rotate);
    }
    return "";
}

TEST(CorpusPeer, EveryPdfAgreesWithThePeersOrIsListed) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
    const QStringList files = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << dir.path().toStdString();
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
        QStandardPaths::findExecutable("qpdf").isEmpty())
        GTEST_SKIP() << "pdfinfo or qpdf missing";

    int loaded = 0, refused = 0, protectedFiles = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        DOC_PROPS props;
        TPdfDocument doc(props);
        doc.LoadBytes(file.readAll());
        loaded += !props.parseFailed;
        protectedFiles += props.documentProtected;
        refused += props.parseFailed && !props.documentProtected;

        const std::string why = compare(doc, props, pdfinfo(path), path);
        const auto expected = kExpectedDisagreements.find(name);
        if (!why.empty() && expected == kExpectedDisagreements.end())
            ADD_FAILURE() << why;
        else if (expected != kExpectedDisagreements.end())
            std::printf("now agrees: %s (listed: %s)\n", qPrintable(name), expected->second);
    }
    std::printf("corpus: %d loaded, %d protected, %d refused of %lld\n", loaded, protectedFiles, refused,
                static_cast<long long>(files.size()));
}

} // namespace
