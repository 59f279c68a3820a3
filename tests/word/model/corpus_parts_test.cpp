// Every DOCX of the shared corpus: the package parts read before the body load, or fail only
// where the package itself is damaged (the manifest marks those files).
#include "word/model/word_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace norvelk::word;

namespace {

// file name -> features column of MANIFEST.tsv
std::map<QString, QString> readManifest(const QString& path) {
    std::map<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QTextStream in(&f);
    in.readLine();
    while (!in.atEnd()) {
        const QStringList cols = in.readLine().split(QLatin1Char('\t'));
        if (cols.size() >= 8)
            out[cols[0]] = cols[7];
    }
    return out;
}

// Runs the part loaders in the loader's order; returns the first step that failed, or "".
std::string loadParts(TWordDocument& doc) {
    if (!doc.loadRelationships())
        return "relationships";
    if (!doc.loadTheme())
        return "theme";
    if (!doc.loadStyles())
        return "styles";
    if (!doc.loadSettings())
        return "settings";
    if (!doc.analyseHeaderFooters())
        return "header/footer";
    if (!doc.loadNumbering())
        return "numbering";
    doc.linkNumberingCopies();
    // Every instance must give a label without running away; the labels themselves are checked
    // on hand-made parts.
    for (const NUMBERING_ATTR& n : doc.numbering.nums)
        if (n.numId >= 0)
            for (int level = 0; level < 9; ++level)
                doc.numberingLabel(n.numId, level);
    return "";
}

TEST(Corpus, PackagePartsLoad) {
    const QString dir = QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx");
    if (!QFileInfo(dir).isDir())
        GTEST_SKIP() << "corpus not present at " << dir.toStdString();
    const auto manifest = readManifest(dir + QStringLiteral("/MANIFEST.tsv"));
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int loaded = 0, damaged = 0, styles = 0, nums = 0, parts = 0, pageNumberParts = 0;
    for (const QString& name : files) {
        const QString features = manifest.count(name) ? manifest.at(name) : QString();
        const bool knownDamaged = features.contains(QLatin1String("broken-zip")) ||
                                  features.contains(QLatin1String("corrupt-member"));
        TWordDocument doc;
        std::string failure;
        if (!doc.zip.open(dir + QLatin1Char('/') + name))
            failure = "package";
        else
            failure = loadParts(doc);
        if (failure.empty()) {
            ++loaded;
            // A present part must have given something: a walker that silently read nothing would
            // otherwise pass here.
            QByteArray bytes;
            if (doc.readPart(QStringLiteral("word\\styles.xml"), bytes) == PartStatus::Read) {
                EXPECT_GT(doc.styles.size(), 1u) << name.toStdString();
            }
            if (doc.readPart(QStringLiteral("word\\numbering.xml"), bytes) == PartStatus::Read &&
                bytes.contains("<w:num ")) {
                EXPECT_FALSE(doc.numbering.nums.empty()) << name.toStdString();
            }
            styles += static_cast<int>(doc.styles.size());
            nums += static_cast<int>(doc.numbering.nums.size());
            parts += static_cast<int>(doc.headerFooters.size());
            for (const FOOTER_DATA& f : doc.headerFooters)
                pageNumberParts += f.pageNumberOnly;
            continue;
        }
        ++damaged;
        std::printf("  %s: %s fails (%s)\n", qPrintable(name), failure.c_str(), qPrintable(features));
        EXPECT_TRUE(knownDamaged) << name.toStdString() << ": " << failure << " fails on an intact package";
    }
    std::printf("  %d packages loaded, %d failed; %d styles, %d numbering entries, %d header/footer parts "
                "(%d page-number only)\n",
                loaded, damaged, styles, nums, parts, pageNumberParts);
}

} // namespace
