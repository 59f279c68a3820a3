// Every DOCX of the shared corpus goes through the whole Word load and analysis: no crash, no
// hang (ctest's timeout), and no failure other than the documented ones below.
#include "word/word_reader.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

using namespace norvelk;
using namespace norvelk::word;

namespace {

// Files that end in parseFailed, and why. Packages that are no ZIP at all or are damaged are
// unreadable by design; the others lack what the loader requires or hold what the XML reader
// rejects.
const std::map<QString, const char*> kKnownFailures = {
    {"aspose_corrupted-document.docx", "damaged local header of _rels/.rels: not a readable package"},
    {"poi_bug53475-password-is-pass.docx", "encrypted document in a compound file, not a ZIP"},
    {"poi_fuzz_bad_central_dir.docx", "central directory offset points nowhere"},
    {"poi_legacy_doc_as_docm.docx", "Word 97 compound file, not a ZIP"},
    {"poi_truncated62886.docx", "truncated ZIP without its end record"},
    {"ru_word_owner_lockfile.docx", "162-byte owner lock file, not a ZIP"},
    {"m2gw_minimal_3part.docx", "no word/_rels/document.xml.rels (and no section properties)"},
    {"pandoc_alternate_document_path.docx", "main part not at word/document.xml"},
    {"pandoc_ns0-reference.docx", "WordprocessingML under the prefix ns0: no w:sectPr is found"},
    {"poi_stress012.docx", "no section properties in the body"},
    {"aspose_compareoptions_gold.docx",
     "XML comment in document.xml: the parser takes it as an open element"},
    {"aspose_field-sample-eq.docx", "XML comment in document.xml: the parser takes it as an open element"},
    {"docx4j_drawingml_graphicdata_wps.docx",
     "XML comment in document.xml: the parser takes it as an open element"},
};

} // namespace

TEST(Corpus, EveryDocxLoadsOrFailsForADocumentedReason) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx"));
    const QStringList files = dir.entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << dir.path().toStdString();

    int loaded = 0, failed = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        TWordReader reader;
        reader.load(dir.filePath(name));
        const auto known = kKnownFailures.find(name);
        if (reader.parseFailed()) {
            ++failed;
            EXPECT_NE(known, kKnownFailures.end()) << "fails to load without a documented reason";
            continue;
        }
        ++loaded;
        if (known != kKnownFailures.end())
            std::printf("now loads: %s (was: %s)\n", qPrintable(name), known->second);
        EXPECT_FALSE(reader.document().sections.empty());
        reader.analyse();
        // The list the rules get: trimmed, non-empty, single blanks, no "ё".
        for (int i = 0; i < reader.paragraphs().count(); ++i) {
            const QString& t = reader.paragraphs().text(i);
            EXPECT_FALSE(t.isEmpty());
            EXPECT_EQ(t, t.trimmed());
            EXPECT_FALSE(t.contains(QStringLiteral("  ")));
            EXPECT_FALSE(t.contains(QChar(0x0451)));
        }
    }
    std::printf("corpus: %d loaded, %d failed of %lld\n", loaded, failed,
                static_cast<long long>(files.size()));
    EXPECT_GT(loaded, failed);
}
