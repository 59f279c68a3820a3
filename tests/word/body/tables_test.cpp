// The table walker: widths against the text area, floating tables, low and exact rows, the row's
// own paragraph end, conditional formats of table styles, tables in text boxes.
#include "walker_fixture.h"

#include <gtest/gtest.h>

namespace norvelk::word::testing {
namespace {

// Builds a w:tbl fragment; an empty tblPr or grid leaves out its wrapper element entirely, so a
// case can walk a table with no properties or no grid.
QByteArray table(const QByteArray& tblPr, const QByteArray& grid, const QByteArray& rows) {
    QByteArray t = "<w:tbl>";
    if (!tblPr.isEmpty())
        t += "<w:tblPr>" + tblPr + "</w:tblPr>";
    if (!grid.isEmpty())
        t += "<w:tblGrid>" + grid + "</w:tblGrid>";
    return t + rows + "</w:tbl>";
}

// Wraps cells in a w:tr, adding w:trPr only when row properties are given.
QByteArray row(const QByteArray& trPr, const QByteArray& cells) {
    return "<w:tr>" + (trPr.isEmpty() ? QByteArray() : "<w:trPr>" + trPr + "</w:trPr>") + cells + "</w:tr>";
}

// One cell holding one paragraph of the given text, with w:tcPr only when cell properties are
// given.
QByteArray cell(const QByteArray& text, const QByteArray& tcPr = {}) {
    return "<w:tc>" + (tcPr.isEmpty() ? QByteArray() : "<w:tcPr>" + tcPr + "</w:tcPr>") + runPara(text) +
           "</w:tc>";
}

const QByteArray kOneRow = row({}, cell("Ячейка"));

struct WidthCase {
    const char* label;
    const char* tblPr;
    const char* grid;
    // Expected count of tablesOutsideText after walking the one table.
    int outside;
    bool landscape = false;
};

class Widths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(Widths, AgainstTextArea) {
    const WidthCase& c = GetParam();
    WalkedDoc w;
    if (c.landscape)
        w.doc.sections[0].pageSize = {297, 210};
    // The paragraph before the table gives context, so the sample for a table outside the text
    // area reads "До таблицы|Ячейка".
    w.walk(runPara("До таблицы") + table(c.tblPr, c.grid, kOneRow));
    EXPECT_EQ(w.counter(tablesOutsideText), c.outside);
    if (c.outside) {
        EXPECT_TRUE(w.doc.props.sample(tablesOutsideText).contains(QString::fromUtf8("До таблицы|Ячейка")))
            << w.doc.props.sample(tablesOutsideText).toStdString();
    }
}

// The wide grid sums to 10100 twips and the narrow one to 4000; a table whose own width is missing
// or zero dxa is judged by this sum, as the no_width and dxa_0 cases show.
#define GRID_WIDE "<w:gridCol w:w=\"5050\"/><w:gridCol w:w=\"5050\"/>"
#define GRID_NARROW "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"

// pct widths are fiftieths of a percent, so 5000 is the full text width and 6000 is 120%; dxa
// widths are twips, where 10000 passes and 10100 is outside on the default page but fits once the
// page is set to 297 mm wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, Widths,
    ::testing::Values(
        WidthCase{"pct_5000_is_text_width", R"(<w:tblW w:w="5000" w:type="pct"/>)", GRID_WIDE, 0},
        WidthCase{"pct_6000_too_wide", R"(<w:tblW w:w="6000" w:type="pct"/>)", GRID_NARROW, 1},
        WidthCase{"pct_written_as_percent", R"(<w:tblW w:w="100%" w:type="pct"/>)", GRID_WIDE, 0},
        WidthCase{"dxa_10000_within_tolerance", R"(<w:tblW w:w="10000" w:type="dxa"/>)", GRID_WIDE, 0},
        WidthCase{"dxa_10100_outside", R"(<w:tblW w:w="10100" w:type="dxa"/>)", GRID_NARROW, 1},
        WidthCase{"auto_is_text_width", R"(<w:tblW w:w="0" w:type="auto"/>)", GRID_WIDE, 0},
        WidthCase{"no_width_takes_grid", R"(<w:jc w:val="center"/>)", GRID_WIDE, 1},
        WidthCase{"dxa_0_takes_grid", R"(<w:tblW w:w="0" w:type="dxa"/>)", GRID_WIDE, 1},
        WidthCase{"dxa_0_narrow_grid", R"(<w:tblW w:w="0" w:type="dxa"/>)", GRID_NARROW, 0},
        WidthCase{"landscape_page_is_wider", R"(<w:tblW w:w="10100" w:type="dxa"/>)", GRID_NARROW, 0, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The outer table floats (tblpPr) and holds a nested 2000-twip table in its only cell; only one
// wrapped table is counted, and tableStart is back to 0 once the walk has left both tables.
TEST(Tables, FloatingTableCountedOnceWithItsNestedTable) {
    WalkedDoc w;
    const QByteArray inner = table(R"(<w:tblW w:w="2000" w:type="dxa"/>)", {}, kOneRow);
    w.walk(table(R"(<w:tblpPr w:horzAnchor="margin" w:tblpX="567" w:tblpY="100"/><w:tblOverlap w:val="never"/>
                    <w:tblW w:w="5000" w:type="dxa"/>)",
                 {}, row({}, "<w:tc>" + inner + "<w:p/></w:tc>")));
    EXPECT_EQ(w.counter(wrappedTables), 1);
    EXPECT_EQ(w.doc.tableStart, 0u);
}

TEST(Tables, EveryRowEndsAParagraphInTheTable) {
    WalkedDoc w;
    w.walk(table({}, {}, row({}, cell("a") + cell("b"))) + runPara("после"));
    // Each cell's paragraph ends, then the row adds its own empty paragraph, giving "a|b||после|";
    // the first paragraph carries kParaInTable and the attribute stack is back at its base frame.
    EXPECT_EQ(w.texts(), QString::fromUtf8("a|b||после|"));
    EXPECT_TRUE(w.doc.paragraphs.flags(0) & kParaInTable);
    EXPECT_EQ(w.doc.attrStack.topIndex(), 0);
}

struct RowCase {
    const char* label;
    const char* trPr;
    int textLength; // characters of the cell's one paragraph
    // Expected counts of lowTableRows and exactTableRows for the one row.
    int low;
    int exact;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, HeightMeasures) {
    const RowCase& c = GetParam();
    WalkedDoc w;
    w.doc.mainTextStarted = true;
    w.doc.attrStack.frame(0).font.size = 24; // 12 pt
    // 9638 twips: a table 170 mm wide.
    w.walk(
        table(R"(<w:tblW w:w="9638" w:type="dxa"/>)", {}, row(c.trPr, cell(QByteArray(c.textLength, 'x')))));
    EXPECT_EQ(w.counter(lowTableRows), c.low);
    EXPECT_EQ(w.counter(exactTableRows), c.exact);
    // Per-row state is reset when the row ends, so no exact flag or row text is left over for a
    // following row.
    EXPECT_FALSE(w.doc.exactRow);
    EXPECT_TRUE(w.doc.rowText.isEmpty());
}

// In these cases only an exact rule makes a row low: 300 twips exact is low, 400 is not, and
// at-least or rule-less 300-twip rows are not low even with 500 characters in the cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rows,
    ::testing::Values(
        RowCase{"exact_300_low", R"(<w:trHeight w:val="300" w:hRule="exact"/>)", 10, 1, 0},
        RowCase{"exact_400_not_low", R"(<w:trHeight w:val="400" w:hRule="exact"/>)", 10, 0, 0},
        RowCase{"at_least_300", R"(<w:trHeight w:val="300" w:hRule="atLeast"/>)", 500, 0, 0},
        RowCase{"no_rule_300", R"(<w:trHeight w:val="300"/>)", 500, 0, 0},
        // 283 twips (4.99 mm) × 170 mm: twice the area holds 139 characters of 12 pt, the
        // paragraph end of the cell included.
        RowCase{"exact_row_fits_139", R"(<w:trHeight w:val="283" w:hRule="exact"/>)", 137, 1, 0},
        RowCase{"exact_row_overflows_140", R"(<w:trHeight w:val="283" w:hRule="exact"/>)", 138, 1, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// Without mainTextStarted the overflow of an exact row is not measured, though 500 characters
// would overflow the 283-twip row; the low count does not depend on the main text having started.
TEST(Tables, ExactRowBeforeMainTextNotMeasured) {
    WalkedDoc w;
    w.walk(table(R"(<w:tblW w:w="9638" w:type="dxa"/>)", {},
                 row(R"(<w:trHeight w:val="283" w:hRule="exact"/>)", cell(QByteArray(500, 'x')))));
    EXPECT_EQ(w.counter(exactTableRows), 0);
    EXPECT_EQ(w.counter(lowTableRows), 1) << "a low row counts wherever it stands";
}

TEST(Tables, RevisionsAndContainersCountedWithSample) {
    WalkedDoc w;
    w.walk(runPara("Текст") + table(R"(<w:tblPrChange w:id="1"><w:tblPr/></w:tblPrChange>)", {},
                                    row("<w:ins w:id=\"2\"/>", cell("a", "<w:cellIns w:id=\"3\"/>")) +
                                        "<w:customXml><w:tr><w:tc><w:p/></w:tc></w:tr></w:customXml>"));
    // Three revision marks: the tblPrChange, the w:ins in the row properties and the w:cellIns;
    // the w:customXml wrapping a whole row counts once, and the sample begins with the paragraph
    // before the table.
    EXPECT_EQ(w.counter(revisionMarks), 3);
    EXPECT_EQ(w.counter(customXml), 1);
    EXPECT_TRUE(w.doc.props.sample(revisionMarks).startsWith(QString::fromUtf8("\"Текст|")))
        << w.doc.props.sample(revisionMarks).toStdString();
}

// A header row of a style with first-row and first-column formats: the first-column colour does
// not reach the header's cells, but does reach the first cell of a body row.
TEST(Tables, HeaderRowCellsSkipColumnFormats) {
    // In a cnfStyle value the first character marks the first row and the third the first column,
    // so the header cell 101000000000 is both, yet only the body cell's six characters of "Строка"
    // take the red colour.
    const QByteArray styles = R"(<w:style w:type="table" w:styleId="T"><w:name w:val="Grid"/>
        <w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr></w:tblStylePr>
        <w:tblStylePr w:type="firstCol"><w:rPr><w:color w:val="FF0000"/></w:rPr></w:tblStylePr></w:style>)";
    WalkedDoc w(styles);
    w.doc.mainTextStarted = true;
    const QByteArray header =
        row(R"(<w:cnfStyle w:val="100000000000"/>)", cell("Шапка", R"(<w:cnfStyle w:val="101000000000"/>)"));
    const QByteArray body = row({}, cell("Строка", R"(<w:cnfStyle w:val="001000000000"/>)"));
    w.walk(table(R"(<w:tblStyle w:val="T"/><w:tblW w:w="5000" w:type="pct"/>)", {}, header + body));
    EXPECT_EQ(w.counter(colouredTableChars), 6) << w.doc.props.sample(colouredTableChars).toStdString();
}

// The cnfStyle has no table style to draw formats from, so no character is coloured.
TEST(Tables, CnfStyleWithoutTableStyleIgnored) {
    WalkedDoc w;
    w.doc.mainTextStarted = true;
    w.walk(table({}, {}, row(R"(<w:cnfStyle w:val="100000000000"/>)", cell("Шапка"))));
    EXPECT_EQ(w.counter(colouredTableChars), 0);
}

struct BoxCase {
    const char* label;
    int widthTwips;
    int overflow;
};

class TextBoxTables : public ::testing::TestWithParam<BoxCase> {};

TEST_P(TextBoxTables, AgainstTheBox) {
    WalkedDoc w;
    // A table inside a text box is measured against the box; with width 50 the 3118-twip (55 mm)
    // table is not counted and the 3232-twip (57 mm) one is, even with no rows.
    w.doc.textBoxStart = 1;
    w.doc.boxWidth = 50;
    w.doc.boxHeight = 30;
    w.walk(
        table("<w:tblW w:w=\"" + QByteArray::number(GetParam().widthTwips) + "\" w:type=\"dxa\"/>", {}, {}));
    EXPECT_EQ(w.counter(tablesOverflowingTextBoxes), GetParam().overflow);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBoxTables,
                         ::testing::Values(BoxCase{"width_57mm", 3232, 1}, BoxCase{"width_55mm", 3118, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace norvelk::word::testing
