// word\styles.xml: the document defaults and every style, read with the same property readers as a
// run's, a paragraph's and a table's own formatting (run_props.cpp, tables.cpp), so that a style
// and direct formatting are never read two ways. That is why reading the part stands here, above
// the model, while resolving what was read into complete attribute sets is the model's
// (model/styles.cpp).
#include "word/model/word_document.h"

#include "records/errors.h"

#include <utility>

namespace norvelk::word {

bool TWordDocument::loadStyles() {
    QByteArray bytes;
    switch (readPart(QStringLiteral("word\\styles.xml"), bytes)) {
    case PartStatus::Missing:
        return readStyles(nullptr);
    case PartStatus::Failed:
        return false;
    case PartStatus::Read:
        break;
    }
    return readStyles(&bytes);
}

// Properties inside w:style or w:tblStylePr, read by the same readers as direct formatting.
void TWordDocument::readStyleProps(TEXT_ATTR& attr) {
    const std::string_view n = parser.name();
    if (n == "w:pPr") {
        const int32_t kind = attr.kind;
        attr.kind = AK_PARAGRAPH;
        readParaProps(attr);
        attr.kind = kind;
    } else if (n == "w:rPr") {
        readRunProps(attr);
    } else if (n == "w:tblPr") {
        // A style's table properties have no w:tblStyle in the schema. One that is there anyway
        // must not leave a pointer into `styles`, which the styles read after it reallocate.
        const STYLE_ATTR* const ownTableStyle = attr.tableStyle;
        readTableProps(attr);
        attr.tableStyle = ownTableStyle;
    } else if (n == "w:tcPr") {
        readCellProps(attr);
    } else if (n == "w:trPr") {
        // The row reader also keeps the body walk's row state and counts low rows; a style's row
        // height is not a row of the document, so neither may change here.
        const bool exact = exactRow;
        const float height = rowHeight;
        const int32_t lowRows = props[lowTableRows];
        readRowProps(attr);
        exactRow = exact;
        rowHeight = height;
        props[lowTableRows] = lowRows;
    } else {
        parser.skipElement();
    }
}

void TWordDocument::readStyle(STYLE_ATTR& style) {
    TXMLParcer& p = parser;
    QByteArray v;
    if (p.getAttribute("w:type", v) && !v.isEmpty()) {
        switch (v[0]) {
        case 'p':
            style.type = ST_PARAGRAPH, style.attr.kind = AK_PARAGRAPH;
            break;
        case 'c':
            style.type = ST_CHARACTER, style.attr.kind = AK_RUN;
            break;
        case 'n':
            style.type = ST_NUMBERING, style.attr.kind = AK_PARAGRAPH;
            break;
        case 't':
            style.type = ST_TABLE, style.attr.kind = AK_PARAGRAPH;
            break;
        default:
            break;
        }
    }
    p.getAttribute("w:styleId", style.styleId);
    if (p.getAttribute("w:default", v))
        style.isDefault = v == "true" || v == "on" || v == "1";
    if (p.isEmptyElement())
        return;
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && !p.isStart() && n == "w:style")
            return;
        if (!p.isStart())
            continue;
        if (n == "w:name") {
            p.getAttribute("w:val", style.name);
        } else if (n == "w:basedOn") {
            p.getAttribute("w:val", style.basedOn);
        } else if (n == "w:link") {
            p.getAttribute("w:val", style.link);
        } else if (n == "w:pPr" || n == "w:rPr" || n == "w:tblPr" || n == "w:trPr" || n == "w:tcPr") {
            readStyleProps(style.attr);
            continue;
        } else if (n == "w:tblStylePr") {
            p.getAttribute("w:type", v);
            const int slot = conditionalIndex(toView(v));
            TEXT_ATTR unkept; // wholeTable and unknown conditions are read but not kept
            TEXT_ATTR& target = slot >= 0 ? style.conditional[static_cast<std::size_t>(slot)] : unkept;
            if (p.isEmptyElement())
                continue;
            while (p.next()) {
                const std::string_view c = p.name();
                if (p.isEnd() && !p.isStart() && c == "w:tblStylePr")
                    break;
                if (!p.isStart())
                    continue;
                if (c == "w:pPr" || c == "w:rPr" || c == "w:tblPr" || c == "w:trPr" || c == "w:tcPr")
                    readStyleProps(target);
                else
                    p.skipElement();
            }
            continue;
        }
        if (!p.isEnd())
            p.skipElement();
    }
}

bool TWordDocument::readStyles(const QByteArray* xml) {
    styles.clear();
    resetStyleIndex();
    bool ok = true;
    if (xml) {
        TXMLParcer& p = parser;
        p.reset(*xml);
        try {
            while (p.next()) {
                if (!p.isStart())
                    continue;
                const std::string_view n = p.name();
                if (n == "w:docDefaults") {
                    STYLE_ATTR s;
                    s.type = ST_DEFAULTS;
                    s.attr.kind = AK_DEFAULTS;
                    if (!p.isEmptyElement()) {
                        while (p.next()) {
                            const std::string_view c = p.name();
                            if (p.isEnd() && !p.isStart() && c == "w:docDefaults")
                                break;
                            if (!p.isStart() || c == "w:rPrDefault" || c == "w:pPrDefault")
                                continue;
                            if (c == "w:rPr")
                                readRunProps(s.attr);
                            else if (c == "w:pPr")
                                readParaProps(s.attr);
                            else
                                p.skipElement();
                        }
                    }
                    styles.push_back(std::move(s));
                } else if (n == "w:style") {
                    if (styles.size() >= kMaxStyles) {
                        ok = false;
                        break;
                    }
                    STYLE_ATTR s;
                    readStyle(s);
                    styles.push_back(std::move(s));
                } else if (n == "w:latentStyles") {
                    p.skipElement();
                }
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (p.openCount() != 0)
            ok = false;
    }
    resolveStyles();
    return ok;
}

} // namespace norvelk::word
