// A table style's row and cell properties reach the cells that take them: the header-row
// shading of the style colours the header's text, not the body rows', and the style's own row
// height is no row of the document.
#include "walker_fixture.h"

#include <gtest/gtest.h>

namespace norvelk::word::testing {
namespace {

TEST(TableStyle, HeaderRowShadingReachesHeaderCellsOnly) {
    const QByteArray styles = R"(<w:style w:type="table" w:styleId="Shaded"><w:name w:val="Shaded"/>
        <w:trPr><w:trHeight w:val="100" w:hRule="exact"/></w:trPr>
        <w:tblStylePr w:type="firstRow"><w:tcPr><w:shd w:val="clear" w:color="auto" w:fill="A0A0A0"/></w:tcPr>
        </w:tblStylePr></w:style>)";
    WalkedDoc w(styles);
    w.doc.mainTextStarted = true;
    w.walk(
        QByteArray(R"(<w:tbl><w:tblPr><w:tblStyle w:val="Shaded"/><w:tblW w:w="5000" w:type="pct"/></w:tblPr>
        <w:tr><w:trPr><w:cnfStyle w:val="100000000000"/></w:trPr>
          <w:tc><w:tcPr><w:cnfStyle w:val="100000000000"/></w:tcPr><w:p><w:r><w:t>Шапка</w:t></w:r></w:p></w:tc></w:tr>
        <w:tr><w:tc><w:p><w:r><w:t>Строка</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"));

    EXPECT_EQ(w.counter(shadedTableChars), 5) << w.doc.props.sample(shadedTableChars).toStdString();
    EXPECT_EQ(w.doc.props.sample(shadedTableChars), QStringLiteral("\"Шапка\""));
    EXPECT_EQ(w.counter(shadedChars), 0);
    // The style's exact 100-twip row would be low and exact if it counted as a row of the body.
    EXPECT_EQ(w.counter(lowTableRows), 0);
    EXPECT_EQ(w.counter(exactTableRows), 0);
}

} // namespace
} // namespace norvelk::word::testing

namespace norvelk::word::testing {
namespace {

// A style's table properties cannot name a table style (the schema leaves w:tblStyle out of
// them); one that does must not leave the style pointing into the style array, which the styles
// read after it reallocate.
TEST(TableStyle, TableStyleNamedInsideAStyleIsNotKept) {
    QByteArray styles =
        R"(<w:docDefaults/><w:style w:type="table" w:styleId="A"><w:tblPr><w:shd w:val="clear" w:fill="A0A0A0"/>
        </w:tblPr></w:style>
        <w:style w:type="table" w:styleId="B"><w:tblPr><w:tblStyle w:val="A"/></w:tblPr>
        <w:tblStylePr w:type="firstRow"><w:tblPr><w:tblStyle w:val="A"/></w:tblPr></w:tblStylePr></w:style>)";
    for (int i = 0; i < 64; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"P" + QByteArray::number(i) + "\"/>";
    WalkedDoc w(styles);
    for (const STYLE_ATTR& s : w.doc.styles) {
        EXPECT_EQ(s.attr.tableStyle, nullptr) << s.styleId.toStdString();
        for (const TEXT_ATTR& c : s.conditional)
            EXPECT_EQ(c.tableStyle, nullptr) << s.styleId.toStdString();
    }

    // A table that names B walks B's conditional sets without reaching a stale style.
    w.doc.mainTextStarted = true;
    w.walk(QByteArray(R"(<w:tbl><w:tblPr><w:tblStyle w:val="B"/></w:tblPr>
        <w:tr><w:trPr><w:cnfStyle w:val="100000000000"/></w:trPr><w:tc><w:p><w:r><w:t>Шапка</w:t></w:r></w:p>
        </w:tc></w:tr></w:tbl>)"));
    EXPECT_TRUE(w.texts().contains(QStringLiteral("Шапка"))) << w.texts().toStdString();
}

} // namespace
} // namespace norvelk::word::testing
