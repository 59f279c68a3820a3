// The test DOCX writer's packages go through the real package reader, stored and deflated, so
// that every Word test built on them starts from a package the reader accepts.
#include "support/docx_writer.h"
#include "word/package/zip.h"

#include <gtest/gtest.h>

using namespace norvelk::word;
using namespace norvelk::word::testing;

TEST(DocxWriter, PackagesReadBackThroughThePackageReader) {
    for (auto method : {DocxWriter::Method::Stored, DocxWriter::Method::Deflated}) {
        DocxWriter w;
        w.method(method).body(para("Введение") + sectPr(20, 10, 20, 30)).styles("<w:docDefaults/>");
        const std::string footer = w.addFooter(para("<w:fldSimple w:instr=\"PAGE\"/>"));
        EXPECT_EQ(footer, "rIdF1");
        TMyDeZip zip;
        ASSERT_TRUE(zip.openBuffer(w.build()));
        QByteArray doc, styles, foot, rels;
        ASSERT_TRUE(zip.extract(QStringLiteral("word\\document.xml"), doc));
        EXPECT_EQ(doc, w.documentBytes());
        EXPECT_TRUE(zip.extract(QStringLiteral("word\\styles.xml"), styles));
        EXPECT_TRUE(zip.extract(QStringLiteral("word\\footer1.xml"), foot));
        ASSERT_TRUE(zip.extract(QStringLiteral("word\\_rels\\document.xml.rels"), rels));
        EXPECT_TRUE(rels.contains("Id=\"rIdF1\""));
        EXPECT_TRUE(doc.contains("Введение"));
    }
}
