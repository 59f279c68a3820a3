// The table walker: frames for tables, rows and cells so that table styles, conditional formats
// and shading reach the text of the cells, and the table measures (floating tables, tables wider
// than the text area or than their text box, low rows and exact rows whose text cannot fit).
#include "word/model/word_document.h"

#include "records/limits.h"
#include "word/body/walk_children.h"

namespace norvelk::word {

namespace {

const QString kParagraphEnd = QStringLiteral("\r\n");

// Page widths up to this are portrait A4-like pages; wider ones are landscape.
constexpr float kLandscapeWidthMm = 230;
// Tolerances of the table measures: a table may stand 5 mm beyond the text width, and 6 mm
// beyond the text box that holds it, before it is reported.
constexpr float kOutsideTextToleranceMm = 5;
constexpr float kTextBoxToleranceMm = 6;
// An exact row lower than this cannot hold a line of 12 pt text with its cell margins.
constexpr float kLowRowMm = 6;
// Area one character of 12 pt text needs (mm²), and the share of the row it may fill.
constexpr double kCharAreaMm2 = 12.2;
constexpr double kRowFillFactor = 2;
constexpr double kReferenceSizeHalfPoints = 24;
// Widths below this are no width: the grid gives it instead.
constexpr float kNoWidthMm = 0.01f;
// w:tblW of type pct is in fiftieths of a per cent.
constexpr double kPctUnit = 0.0002;
constexpr int kCnfStyleLength = 12;
constexpr int kTailSample = 50;

// The revision marks a table, a row or a cell may hold.
bool isTableRevision(std::string_view n) {
    return n == "w:ins" || n == "w:del" || n == "w:moveFrom" || n == "w:moveTo" ||
           n == "w:moveFromRangeStart" || n == "w:moveFromRangeEnd" || n == "w:moveToRangeStart" ||
           n == "w:moveToRangeEnd";
}

} // namespace

float TWordDocument::maxTextWidth(const PAGE_DATA& section) {
    return float(section.pageSize.x < kLandscapeWidthMm ? limits::maxObjectWidthMm
                                                        : limits::maxObjectHeightMm);
}

float TWordDocument::maxTextHeight(const PAGE_DATA& section) {
    return float(section.pageSize.x < kLandscapeWidthMm ? limits::maxObjectHeightMm
                                                        : limits::maxObjectWidthMm);
}

namespace {

// One occurrence of a table measure, sampled with the text that precedes it.
void countTable(TWordDocument& doc, DocCounter counter) {
    ++doc.props[counter];
    if (doc.props.appendSamplePiece(counter, doc.tailText(kTailSample)))
        doc.placeAtTail(counter);
}

// What every table level (table, row, cell) holds besides its own parts: content controls and
// formulas, walked, and the containers it counts and skips. False for any other element.
bool walkTableLevelChild(TWordDocument& doc, std::string_view n) {
    if (n == "w:sdt") {
        doc.walkSdt();
        return true;
    }
    if (n == "m:oMathPara") {
        doc.walkMathPara();
        return true;
    }
    if (n == "m:oMath") {
        doc.walkMath();
        return true;
    }
    if (n == "w:customXml")
        countTable(doc, customXml);
    else if (isTableRevision(n))
        countTable(doc, revisionMarks);
    else
        return false;
    doc.parser.skipElement();
    return true;
}

} // namespace

void TWordDocument::walkTable() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    if (tooDeepToWalk(p)) {
        p.skipElement();
        return;
    }
    tableStart = p.position();
    pushAttr(AK_TABLE);
    // Width and wrapping are the table's own: a table nested in a floating table or in a text
    // box does not take them from the frame it is copied from.
    currentAttr().shape.extent.x = 0;
    currentAttr().shape.wrap = 0;
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "w:tr")
            walkRow();
        else if (n == "w:tblPr")
            readTableProps(currentAttr());
        else if (n == "w:tblGrid")
            readTableGrid(currentAttr());
        else
            walkTableLevelChild(*this, n);
        return true;
    });

    const TEXT_ATTR& table = currentAttr();
    const float width = table.shape.extent.x;
    if (textBoxStart > 0 &&
        (boxWidth + kTextBoxToleranceMm < width || boxHeight + kTextBoxToleranceMm < table.shape.extent.y))
        countTable(*this, tablesOverflowingTextBoxes);
    if (table.shape.wrap == 7)
        countTable(*this, wrappedTables);
    if (maxTextWidth(sectionAt(p.position())) + kOutsideTextToleranceMm < width)
        countTable(*this, tablesOutsideText);
    popAttr();
    // The rest of an enclosing table counts as outside any table for the colour measures.
    tableStart = 0;
}

void TWordDocument::readTableProps(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    QByteArray v;
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "w:tblStyle") {
            p.getAttribute("w:val", v);
            if (const STYLE_ATTR* style = findStyle(toView(v), ST_TABLE)) {
                applyFrom(frame, style->attr);
                frame.tableStyle = style;
            }
        } else if (n == "w:tblpPr") {
            frame.shape.wrap = 7;
            const PAGE_DATA section = sectionAt(p.position());
            // margins: right, top, left, bottom
            const auto origin = [&](const char* anchorAttr, float margin, float gutter) {
                QByteArray anchor;
                p.getAttribute(anchorAttr, anchor);
                return anchor == "text" || anchor == "margin" ? margin + gutter : 0.0f;
            };
            const float x0 = origin("w:horzAnchor", section.margins[2], section.gutter.x);
            const float y0 = origin("w:vertAnchor", section.margins[1], section.gutter.y);
            frame.shape.position.x =
                x0 + (p.getAttribute("w:tblpX", v) ? intValue(toView(v)) * TWIPS_TO_MM : 0);
            frame.shape.position.y =
                y0 + (p.getAttribute("w:tblpY", v) ? intValue(toView(v)) * TWIPS_TO_MM : 0);
        } else if (n == "w:tblOverlap") {
            p.getAttribute("w:val", v);
            if (v == "never")
                frame.shape.allowOverlap = 0;
            else if (v == "overlap")
                frame.shape.allowOverlap = 1;
        } else if (n == "w:tblW") {
            const float maxWidth = maxTextWidth(sectionAt(p.position()));
            QByteArray type;
            p.getAttribute("w:type", type);
            p.getAttribute("w:w", v);
            if (type == "pct") {
                // Fiftieths of a per cent; later writers may give the per cent itself ("100%").
                const double pct =
                    v.endsWith('%') ? realValue(toView(v.chopped(1))) * 50 : double(intValue(toView(v)));
                frame.shape.extent.x = float(pct * kPctUnit * maxWidth);
            } else if (type == "dxa") {
                frame.shape.extent.x = intValue(toView(v)) * TWIPS_TO_MM;
            } else {
                frame.shape.extent.x = maxWidth; // auto, nil or no type: as wide as the text
            }
        } else if (n == "w:shd") {
            readShading(frame.shading, frame.kind);
        } else if (n == "w:tblPrChange") {
            countTable(*this, revisionMarks);
            p.skipElement();
        }
        return true;
    });
}

void TWordDocument::readTableGrid(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    if (frame.shape.extent.x >= kNoWidthMm) {
        p.skipElement();
        return;
    }
    QByteArray v;
    double sum = 0;
    walkChildren(p, Others::Skip, [&](std::string_view n) {
        if (n == "w:gridCol" && p.getAttribute("w:w", v))
            sum += intValue(toView(v));
        return false;
    });
    frame.shape.extent.x = float(sum * TWIPS_TO_MM);
}

void TWordDocument::walkRow() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushAttr(AK_ROW);
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "w:tc")
            walkCell();
        else if (n == "w:trPr")
            readRowProps(currentAttr());
        else
            walkTableLevelChild(*this, n);
        return true;
    });
    TEXT_ATTR& row = currentAttr();
    if (exactRow) {
        // The row's text needs more than twice the row's area at 12.2 mm² per 12 pt character.
        const double area = double(row.shape.extent.x) * rowHeight;
        const double needed = rowText.size() * kCharAreaMm2 * row.font.size / kReferenceSizeHalfPoints;
        if (mainTextStarted && kRowFillFactor * area < needed)
            countTable(*this, exactTableRows);
        rowText.clear();
    }
    exactRow = false;
    addText(kParagraphEnd, row);
    popAttr();
}

void TWordDocument::readRowProps(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // A table style's row properties describe no row of the document.
    const bool bodyRow = &frame == &currentAttr();
    QByteArray v;
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "w:cnfStyle") {
            applyCnfStyle(frame);
        } else if (n == "w:trHeight") {
            QByteArray rule;
            if (bodyRow && p.getAttribute("w:hRule", rule) && rule == "exact") {
                exactRow = true;
                if (p.getAttribute("w:val", v)) {
                    rowHeight = intValue(toView(v)) * TWIPS_TO_MM;
                    if (rowHeight < kLowRowMm)
                        countTable(*this, lowTableRows);
                }
            }
        } else if (n == "w:ins" || n == "w:del" || n == "w:trPrChange") {
            countTable(*this, revisionMarks);
            p.skipElement();
        }
        return true;
    });
}

void TWordDocument::walkCell() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushAttr(AK_CELL);
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "w:p") {
            walkParagraph();
        } else if (n == "w:tcPr") {
            readCellProps(currentAttr());
        } else if (n == "w:tbl") {
            walkTable();
        } else if (n == "w:altChunk") {
            countTable(*this, importedDocuments);
            p.skipElement();
        } else {
            walkTableLevelChild(*this, n);
        }
        return true;
    });
    popAttr();
}

void TWordDocument::readCellProps(TEXT_ATTR& frame) {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "w:cnfStyle") {
            applyCnfStyle(frame);
        } else if (n == "w:shd") {
            readShading(frame.shading, frame.kind);
        } else if (n == "w:cellIns" || n == "w:cellDel" || n == "w:cellMerge" || n == "w:tcPrChange") {
            countTable(*this, revisionMarks);
            p.skipElement();
        }
        return true;
    });
}

void TWordDocument::applyCnfStyle(TEXT_ATTR& frame) {
    if (!frame.tableStyle)
        return;
    QByteArray v;
    parser.getAttribute("w:val", v);
    if (v.size() != kCnfStyleLength)
        return;
    if (frame.kind == AK_ROW)
        frame.setCnfStyle(toView(v));
    // A cell of the first or last row keeps the row's look: the column and vertical band
    // formats do not reach it.
    const std::string_view rowCnf = frame.cnfStyleView();
    const bool headerOrFooterCell =
        frame.kind == AK_CELL && rowCnf.size() >= 2 && (rowCnf[0] == '1' || rowCnf[1] == '1');
    const STYLE_ATTR& style = *frame.tableStyle;
    for (int k = 0; k < kCnfStyleLength; ++k) {
        if (v[k] != '1')
            continue;
        if (headerOrFooterCell && k >= 2 && k <= 5)
            continue;
        applyFrom(frame, style.conditional[static_cast<std::size_t>(k)]);
    }
}

} // namespace norvelk::word
