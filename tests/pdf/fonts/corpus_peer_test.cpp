// The fonts of every page of the shared corpus against poppler's pdffonts, run at test time. For each
// file that loads, every page's fonts must load (fonts of every writer: Type0 fonts with their
// descendants written every way, encodings by name and by dictionary, standard fonts without
// widths), and each font must be one that pdffonts lists under the same object, with a ToUnicode
// CMap exactly when pdffonts says it has one and of the same kind (Type0 a CID font, Type3).
// Fonts reached only through forms and annotations are pdffonts' alone and are not looked for.
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace norvelk::pdf {
namespace {

// Files where the font layer and pdffonts disagree, and why.
struct DISAGREEMENT {
    bool refused; // the font layer refuses a page's fonts (else pdffonts lists fewer fonts)
    const char* reason;
};
const std::map<QString, DISAGREEMENT> kExpectedDisagreements = {
    {"pdfjs-cid-truetype-no-tounicode.pdf",
     {false, "poppler lacks the Adobe-Japan1 language pack and drops the font"}},
    {"pdfjs-identity-v.pdf", {false, "poppler lacks the Adobe-Japan1 language pack and drops the font"}},
};

struct PEER_FONT {
    QString type;
    bool unicode = false;
};

// pdffonts' table: the object number and generation of each font, with its type and "uni" column;
// a font written in place in the resources ("[none]") stands under 0 0, as the font layer numbers it.
std::map<std::pair<int, int>, PEER_FONT> Pdffonts(const QString& path, bool& ok) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("pdffonts", {path});
    ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    std::map<std::pair<int, int>, PEER_FONT> fonts;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    // The columns are fixed by the dashes under the header.
    int typeColumn = -1, typeWidth = 0;
    for (const QString& line : lines) {
        if (line.startsWith("---")) {
            const QStringList dashes = line.split(' ');
            typeColumn = int(dashes.at(0).size()) + 1;
            typeWidth = int(dashes.at(1).size());
            continue;
        }
        const QStringList t = line.simplified().split(' ');
        if (typeColumn < 0 || t.size() < 6)
            continue;
        PEER_FONT f;
        f.type = line.mid(typeColumn, typeWidth).trimmed();
        if (t.back() == "[none]") {
            f.unicode = t.at(t.size() - 2) == "yes";
            fonts[{0, 0}] = f;
            continue;
        }
        f.unicode = t.at(t.size() - 3) == "yes";
        fonts[{t.at(t.size() - 2).toInt(), t.at(t.size() - 1).toInt()}] = f;
    }
    return fonts;
}

TEST(FontCorpus, PageFontsLoadAndAgreeWithPdffonts) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
    if (!dir.exists())
        GTEST_SKIP() << "no shared corpus";
    if (QStandardPaths::findExecutable("pdffonts").isEmpty())
        GTEST_SKIP() << "pdffonts is not installed";
    int fontsSeen = 0;
    for (const QString& name : dir.entryList({"*.pdf"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        DOC_PROPS props;
        TPdfDocument doc(props);
        doc.Load(dir.filePath(name));
        if (props.parseFailed)
            continue;
        const auto expected = kExpectedDisagreements.find(name);
        const DISAGREEMENT* known = expected != kExpectedDisagreements.end() ? &expected->second : nullptr;
        bool peerOk = false;
        const auto peer = Pdffonts(dir.filePath(name), peerOk);
        if (!peerOk)
            continue;
        bool refused = false;
        for (int i = 0; i < doc.pageCount(); ++i) {
            SCOPED_TRACE(i + 1);
            QByteArray resources;
            if (!doc.LookupInherited(doc.page(i), "Resources", resources))
                continue;
            TPdfListFont fonts(&doc);
            TPdfListCMap cmaps(&doc);
            try {
                LoadFonts(fonts, cmaps, resources);
            } catch (const NorvelkError& e) {
                refused = true;
                if (!known || !known->refused)
                    ADD_FAILURE() << "fonts refused: " << e.what();
                continue;
            }
            if (known)
                continue;
            for (const auto& font : fonts.Items) {
                ++fontsSeen;
                const auto it = peer.find({font->Number, font->Generation});
                if (it == peer.end()) {
                    ADD_FAILURE() << "object " << font->Number << " is no font of pdffonts";
                    continue;
                }
                SCOPED_TRACE(font->BaseFont.toStdString());
                EXPECT_EQ(font->ToUnicodeIndex >= 0, it->second.unicode);
                EXPECT_EQ(font->FontType == kFontType0, it->second.type.startsWith("CID"));
                EXPECT_EQ(font->FontType == kFontType3, it->second.type == "Type 3");
            }
        }
        if (known && known->refused) {
            EXPECT_TRUE(refused) << "listed as refused: " << known->reason;
        }
    }
    EXPECT_GT(fontsSeen, 0);
}

} // namespace
} // namespace norvelk::pdf
