// The walker over the body of word\document.xml: one handler per element kind, calling each other
// as the XML nests, working straight on the parser's tag stream. Text pieces go to the text sink
// with the attribute frame in force; tracked changes and containers the checker cannot read are
// counted and skipped whole, so their text never reaches the paragraph list.
#include "word/model/word_document.h"

#include "rules/text_helpers.h"
#include "word/body/walk_children.h"
#include "word/model/colors.h"

#include <array>

namespace norvelk::word {

namespace {

// Every paragraph end, formula paragraph, page break and DrawingML line break appends this pair to
// the text sink, and also to rowText while exactRow is set.
const QString kParagraphEnd = QStringLiteral("\r\n");

// Marks of tracked changes at the levels of body, paragraph and content control.
bool isRevision(std::string_view n) {
    return n == "w:del" || n == "w:ins" || n == "w:moveFromRangeStart" || n == "w:moveToRangeStart" ||
           n == "w:moveFrom" || n == "w:moveTo";
}

// What a content control's content shares with a paragraph's inline content: runs, content
// controls and formulas, walked, and custom XML and tracked changes, counted and skipped. False for
// any other tag.
bool walkRunLevelChild(TWordDocument& doc, std::string_view n) {
    // Runs and formulas are walked from their start tag. The skipped kinds go through skipElement,
    // so nothing inside them is read, measured or added to the paragraph list.
    if (n == "w:r") {
        doc.walkRun();
    } else if (n == "w:sdt") {
        doc.walkSdt();
    } else if (n == "m:oMathPara") {
        doc.walkMathPara();
    } else if (n == "m:oMath") {
        doc.walkMath();
    } else if (n == "w:customXml") {
        ++doc.props[customXml];
        doc.parser.skipElement();
    } else if (isRevision(n)) {
        ++doc.props[revisionMarks];
        doc.parser.skipElement();
    } else {
        // False hands the tag back to the caller. walkSdtContent and walkInlineChild pass this
        // result straight on to their walkChildren.
        return false;
    }
    return true;
}

// Field codes the checker knows to be ordinary parts of a thesis (captions, cross references,
// page numbers, contents, bibliography ...), compared on the first four characters of the code.
constexpr std::array<std::string_view, 18> kKnownFieldPrefixes = {
    "seq ", "ref ", "ref",  "page",  "hype", "styl", "incl", "cita", "addi",
    "bibl", "nump", "goto", "\\* m", "merg", "macr", "embe", "quot", "toc "};
// A code this short is no field the checker knows, even one made of digits.
constexpr qsizetype kMinKnownFieldCode = 3;
constexpr qsizetype kFieldPrefixLength = 4;

bool isKnownFieldCode(const QString& code) {
    // The length test comes before the digit test, so "12" is unknown while "123" is known.
    if (code.size() < kMinKnownFieldCode)
        return false;
    const QChar first = code.at(0);
    if (first >= QLatin1Char('0') && first <= QLatin1Char('9'))
        return true;
    // head holds up to four characters, so the three-character entry "ref" matches only a code
    // that is exactly "ref". "ref _ref1" matches through "ref ", and "refx" matches neither.
    const QString head = code.left(kFieldPrefixLength);
    for (std::string_view prefix : kKnownFieldPrefixes)
        if (head == QLatin1StringView(prefix.data(), qsizetype(prefix.size())))
            return true;
    return false;
}

// A formula shorter than this after cleaning is an index or a symbol, not text.
constexpr qsizetype kMinFormulaText = 6;

} // namespace

// --- walker state

void TWordDocument::resetWalkerState() {
    // Clears the walk's per-document fields so that a second walk starts from the same state as
    // the first.
    exactRow = false;
    rowText.clear();
    rowHeight = 0;
    mathDepth = 0;
    mathText.clear();
    pendingSpace = 0;
    prevStyleId.clear();
    curStyleId.clear();
    diagramDepth = 0;
    tableStart = 0;
    textBoxStart = 0;
    fieldSeparators = 0;
    inHyperlink = false;
    // trackScriptSpan never produces 255, so the first text piece only records its state. Even a
    // superscript first piece opens no span.
    scriptState = 255;
    scriptSpanParagraphs = 0;
    openScriptSpan = WORD_DEL_DATA{};
    labelEntry = -1;
    labelEnd = 0;
    // The memo's frames were read with this document's styles and theme.
    runPropsMemo.clear();
    paraPropsMemo.clear();
}

void TWordDocument::trackScriptSpan(int vertAlign) {
    // Before the sink has made any entry there is no line to place a span on, and scriptState is
    // left unchanged.
    if (paragraphs.isEmpty())
        return;
    // vertAlign values other than 1 and 2 count as normal text.
    const int state = vertAlign == 1 || vertAlign == 2 ? vertAlign : 0;
    if (state == scriptState)
        return;
    const int last = paragraphs.count() - 1;
    if (state != 0 && scriptState == 0) {
        openScriptSpan.line = last;
        openScriptSpan.from = static_cast<int32_t>(paragraphs.text(last).size());
        // Remembers the entry count at opening, so the close can tell whether a new paragraph
        // entry began in between.
        scriptSpanParagraphs = paragraphs.count();
    } else if (state == 0 && (scriptState == 1 || scriptState == 2)) {
        // A span whose paragraph has already ended without closing it cannot be placed.
        if (scriptSpanParagraphs == paragraphs.count()) {
            openScriptSpan.to = static_cast<int32_t>(paragraphs.text(last).size());
            scriptSpans.push_back(openScriptSpan);
        }
        // Reset whether the span was kept or dropped.
        scriptSpanParagraphs = 0;
    }
    scriptState = state;
}

// --- document and body

void TWordDocument::walkDocument() {
    // Only the background and the body are handled here. The inner callback ignores its argument
    // because walkBodyChild reads the tag name from the parser again.
    walkChildren(parser, Others::Descend, [this](std::string_view n) {
        if (n == "w:background") {
            walkBackground();
            return true;
        }
        if (n == "w:body") {
            walkChildren(parser, Others::Descend, [this](std::string_view) { return walkBodyChild(); });
            return true;
        }
        return false;
    });
}

// False for an unknown tag, which walkDocument's walkChildren then handles in Descend mode.
bool TWordDocument::walkBodyChild() {
    TXMLParcer& p = parser;
    const std::string_view n = p.name();
    if (n == "w:sdt") {
        walkSdt();
    } else if (n == "w:customXml") {
        ++props[customXml];
        p.skipElement();
    } else if (n == "w:p") {
        walkParagraph();
    } else if (n == "w:tbl") {
        walkTable();
    } else if (isRevision(n)) {
        ++props[revisionMarks];
        p.skipElement();
    } else if (n == "m:oMathPara") {
        walkMathPara();
    } else if (n == "m:oMath") {
        walkMath();
    } else if (n == "w:altChunk") {
        // Imported content (altChunk) is counted and never read.
        ++props[importedDocuments];
        p.skipElement();
    } else if (n == "w:sectPr") {
        p.skipElement(); // read by the first pass
    } else {
        return false;
    }
    return true;
}

// --- paragraphs and runs

void TWordDocument::walkParagraph() {
    // An empty paragraph and a full one each put exactly one kParagraphEnd into the sink. The
    // value from enterParagraph is handed back to leaveParagraph on both exit paths.
    TXMLParcer& p = parser;
    ParagraphOrigin outer = enterParagraph();
    // A self-closing paragraph pushes no frame of its own: its end mark takes the enclosing frame,
    // and pendingSpace and the style ids are left as they are.
    if (p.isEmptyElement()) {
        addText(kParagraphEnd, currentAttr());
        if (exactRow)
            rowText += kParagraphEnd;
        leaveParagraph(std::move(outer));
        return;
    }
    pushAttr(AK_PARAGRAPH);
    walkChildren(p, Others::Skip, [this](std::string_view n) {
        if (n == "w:pPr") {
            readParaPropsCached(currentAttr());
            const PARA_ATTR& para = currentAttr().para;
            // pendingSpace gathers the space between paragraphs. One paragraph's spaceAfter sets
            // it, and the next paragraph's spaceBefore adds to it. For example, 6 after and 12
            // before give 18. When the style ids are equal and contextual spacing is on, the value
            // is 0 instead.
            if (prevStyleId == curStyleId && para.contextualSpacing > 0)
                pendingSpace = 0;
            else if (isSetReal(para.spaceBefore))
                pendingSpace += para.spaceBefore;
        } else if (n == "m:r") {
            walkRun();
        } else if (n == "mc:AlternateContent") {
            walkAlternateContent();
        } else if (n == "w:dir") {
            walkDir();
        } else {
            // Every other tag is inline content, with hyperlinks walked.
            return walkInlineChild(n);
        }
        return true;
    });
    addText(kParagraphEnd, currentAttr());
    if (exactRow)
        rowText += kParagraphEnd;
    // Read before popAttr, while the paragraph's own frame is still on top.
    const float after = currentAttr().para.spaceAfter;
    pendingSpace = isSetReal(after) ? after : 0;
    popAttr();
    // The style id moves to prevStyleId for the next paragraph's contextual-spacing test. It is
    // then cleared so it is not carried over.
    prevStyleId = curStyleId;
    curStyleId.clear();
    leaveParagraph(std::move(outer));
}

void TWordDocument::walkRun() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // A diagram's runs work on the frame of the diagram shape that holds them.
    const bool ownFrame = diagramDepth <= 0;
    if (ownFrame)
        pushAttr(AK_RUN);
    // Only feeds rowText. The text pieces themselves reach the sink through walkText.
    const auto collect = [this](const QString& s) {
        if (exactRow)
            rowText += s;
    };
    walkChildren(p, Others::Skip, [&](std::string_view n) {
        if (n == "w:rPr" || n == "m:rPr") {
            readRunPropsCached(currentAttr());
        } else if (n == "w:t" || n == "m:t") {
            walkText();
        } else if (n == "mc:AlternateContent") {
            walkAlternateContent();
        } else if (n == "w:br") {
            QByteArray type;
            if (p.getAttribute("w:type", type)) {
                if (type == "page") {
                    // A page break at the start of a numbered paragraph leaves its label alone
                    // on the page before: the label is no text of either page.
                    dropLoneLabel();
                    addText(kParagraphEnd, currentAttr());
                    // numId is cleared on the run's own frame when the run pushed one. Otherwise
                    // it is cleared on the frame below the top, never below frame 0.
                    const int index = ownFrame ? attrStack.topIndex() : std::max(attrStack.topIndex() - 1, 0);
                    PARA_ATTR& para = attrStack.frame(index).para;
                    if (para.numId >= 0)
                        para.numId = -1;
                } else if (type == "column") {
                    addText(QStringLiteral(" "), currentAttr());
                } else {
                    // Any other break type, such as a text-wrapping break, ends the paragraph
                    // text.
                    addText(kParagraphEnd, currentAttr());
                }
            } else if (!paragraphs.isEmpty()) {
                // An ordinary line break keeps the paragraph one text.
                paragraphs.text(paragraphs.count() - 1) += QLatin1Char(' ');
            }
            // rowText gets a paragraph end for every break kind, even one that added only a space
            // to the text.
            collect(kParagraphEnd);
            p.skipElement();
        } else if (n == "w:delText" || n == "w:delInstrText") {
            ++props[revisionMarks];
            p.skipElement();
        } else if (n == "w:instrText") {
            walkInstrText();
        } else if (n == "w:noBreakHyphen") {
            addText(QStringLiteral("-"), currentAttr());
            collect(QStringLiteral("-"));
            p.skipElement();
        } else if (n == "w:cr") {
            if (!paragraphs.isEmpty())
                paragraphs.text(paragraphs.count() - 1) += QLatin1Char(' ');
            collect(kParagraphEnd);
            p.skipElement();
        } else if (n == "w:tab") {
            addText(QStringLiteral(" "), currentAttr());
            collect(QStringLiteral(" "));
            p.skipElement();
        } else if (n == "w:object" || n == "w:pict") {
            walkVmlObject();
        } else if (n == "w:fldChar") {
            walkFieldChar();
        } else if (n == "w:drawing") {
            walkDrawing();
        } else {
            return false;
        }
        return true;
    });
    if (ownFrame)
        popAttr();
}

void TWordDocument::walkText() {
    TXMLParcer& p = parser;
    // DrawingML a:t pieces take this same path as ordinary text, because only m:t is treated as
    // formula text.
    const bool math = p.name() == "m:t";
    // textPiece is reused as the buffer for every piece.
    QString& text = textPiece;
    if (p.isEmptyElement())
        text.resize(0);
    else
        p.readText(text);
    TEXT_ATTR& frame = currentAttr();
    // Runs before the emptiness test because it can empty the piece, which it does for hidden text
    // once the main text has started.
    measureChars(text, frame);
    if (!text.isEmpty()) {
        if (exactRow)
            rowText += text;
        // Formula text waits in mathText until walkMath emits it, so it takes no part in script
        // spans.
        if (math) {
            mathText += text;
        } else {
            trackScriptSpan(frame.font.vertAlign);
            addText(text, frame);
        }
    }
    p.skipElement();
}

// --- fields

void TWordDocument::walkFieldChar() {
    // complexFields and fieldSeparators are balanced against walkInstrText. For a PAGE field,
    // begin gives +1, the known code gives -1 to both counters, and separate gives +1, so the net
    // is 0 and 0. An unknown FORMTEXT field is left at 1 and 1.
    TXMLParcer& p = parser;
    // A hyperlink's field characters belong to its own HYPERLINK field.
    if (!inHyperlink) {
        QByteArray type;
        // A missing attribute leaves type empty, so nothing is counted.
        p.getAttribute("w:fldCharType", type);
        if (type == "begin")
            ++props[complexFields];
        else if (type == "separate")
            ++fieldSeparators;
    }
    p.skipElement();
}

void TWordDocument::walkInstrText() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    if (!inHyperlink) {
        const QString code = p.readText().trimmed().toLower();
        // The guard keeps complexFields from going below zero when an instruction arrives with no
        // begin counted.
        if (isKnownFieldCode(code) && props[complexFields] > 0) {
            // Known fields are expected in a thesis: they neither count nor wait for a result.
            --props[complexFields];
            --fieldSeparators;
        }
    }
    p.skipElement();
}

// A simple field is not counted as a complex field. Its result text is walked as inline content
// under its own frame.
void TWordDocument::walkSimpleField() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushAttr(AK_FIELD);
    walkChildren(p, Others::Skip, [this](std::string_view n) { return walkInlineChild(n); });
    popAttr();
}

// --- formulas

void TWordDocument::walkMathPara() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushAttr(AK_MATH_PARA);
    // Children other than formulas are descended into.
    walkChildren(p, Others::Descend, [this, &p](std::string_view n) {
        if (n == "m:oMathParaPr") {
            p.skipElement();
        } else if (n == "m:oMath") {
            walkMath();
        } else {
            return false;
        }
        return true;
    });
    if (exactRow)
        rowText += kParagraphEnd;
    // A formula paragraph ends its text like an ordinary paragraph.
    addText(kParagraphEnd, currentAttr());
    popAttr();
}

// Nested formulas share one mathText. It is cleared only on entering the outermost formula, and
// emitted only when the depth returns to 0.
void TWordDocument::walkMath() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    if (mathDepth == 0)
        mathText.clear();
    ++mathDepth;
    pushAttr(AK_MATH);
    const auto separate = [this](const QString& s) {
        mathText += s;
        if (exactRow)
            rowText += s;
    };
    walkChildren(p, Others::Descend, [&](std::string_view n) {
        if (n == "m:r") {
            walkRun();
        } else if (n == "m:den") {
            // The separator goes in before the denominator's runs. The numerator's runs have
            // already arrived, so a fraction of a over b becomes "a / b".
            separate(QStringLiteral(" / "));
            return false; // its runs follow
        } else if (n == "m:sub" || n == "m:sup") {
            separate(QStringLiteral(" "));
            return false;
        } else if (n == "w:ins" || n == "w:del" || n == "w:moveFrom" || n == "w:moveTo") {
            ++props[revisionMarks];
            p.skipElement();
        } else if (n == "m:oMathPara") {
            walkMathPara();
        } else if (n == "m:oMath") {
            walkMath();
        } else {
            return false;
        }
        return true;
    });
    if (--mathDepth <= 0) {
        mathDepth = 0;
        // Characters removed by stripFormulas always count toward formulaChars. The remaining text
        // reaches the sink only if it still has at least six characters, so a cleaned "a + b"
        // (five characters) is dropped.
        const int removed = stripFormulas(mathText);
        if (mathText.size() >= kMinFormulaText)
            addText(mathText, currentAttr());
        props[formulaChars] += removed;
    }
    popAttr();
}

// --- content controls

void TWordDocument::walkSdt() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushAttr(AK_SDT);
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        if (n == "w:sdtPr") {
            // Only w:rPr of the properties is read, uncached, into the control's frame. That frame
            // stays on top while the content is walked.
            walkChildren(p, Others::Skip, [this, &p](std::string_view c) {
                if (c == "w:rPr")
                    readRunProps(currentAttr());
                else
                    p.skipElement(); // w:docPartObj and the rest have no effect on the text
                return true;
            });
        } else if (n == "w:sdtContent") {
            walkSdtContent();
        } else {
            return false;
        }
        return true;
    });
    popAttr();
}

void TWordDocument::walkSdtContent() {
    // Content controls occur at body and at paragraph level, so both block and run-level children
    // are taken.
    walkChildren(parser, Others::Descend, [this](std::string_view n) {
        if (n == "w:p")
            walkParagraph();
        else if (n == "w:tbl")
            walkTable();
        else
            return walkRunLevelChild(*this, n);
        return true;
    });
}

// --- inline containers

void TWordDocument::walkHyperlink() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // While set, walkFieldChar and walkInstrText leave the field counters alone.
    inHyperlink = true;
    pushAttr(AK_HYPERLINK);
    walkChildren(p, Others::Skip, [this](std::string_view n) { return walkInlineChild(n); });
    popAttr();
    inHyperlink = false;
}

void TWordDocument::walkSmartTag() {
    // Hyperlinks inside a smart tag are not taken and fall to walkChildren's Skip handling.
    walkChildren(parser, Others::Skip, [this](std::string_view n) { return walkInlineChild(n, false); });
}

bool TWordDocument::walkInlineChild(std::string_view n, bool hyperlinks) {
    if (n == "w:smartTag") {
        walkSmartTag();
    } else if (n == "w:fldSimple") {
        walkSimpleField();
    } else if (hyperlinks && n == "w:hyperlink") {
        walkHyperlink();
    } else if (n == "w:subDoc") {
        ++props[subDocuments];
        parser.skipElement();
    } else {
        return walkRunLevelChild(*this, n);
    }
    return true;
}

void TWordDocument::walkDir() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // Reads its own events instead of using walkChildren. It stops at the first w:dir event after
    // the start, acts only on start tags, and skips whole any child that walkInlineChild does not
    // take.
    while (p.next()) {
        const std::string_view n = p.name();
        if (n == "w:dir")
            return;
        if (!p.isStart() || isDeclaration(n))
            continue;
        if (!walkInlineChild(n))
            p.skipElement();
    }
}

// --- alternate content and the page background

void TWordDocument::walkAlternateContent() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // Nested alternate content (inside a choice's text) must not end this one early.
    int depth = 0;
    bool choiceTaken = false;
    bool inChoice = false;
    bool inFallback = false;
    // Only the first mc:Choice is used. A Fallback is used only when no choice came before it, and
    // any later one is skipped whole. Inside the chosen part, only w:drawing (under a choice) or
    // w:pict (under a fallback) is walked, at any depth. A nested alternate content's own choices
    // are not selected among.
    while (p.next()) {
        const std::string_view n = p.name();
        if (n == "mc:AlternateContent") {
            if (p.isEmptyElement())
                continue;
            if (p.isStart()) {
                ++depth;
                continue;
            }
            if (depth-- == 0)
                return;
            continue;
        }
        // Choices and fallbacks of a nested alternate content belong to it.
        if (!p.isStart()) {
            if (depth == 0 && n == "mc:Choice")
                inChoice = false;
            else if (depth == 0 && n == "mc:Fallback")
                inFallback = false;
            continue;
        }
        if (isDeclaration(n))
            continue;
        if (depth == 0 && n == "mc:Choice" && !inChoice && !inFallback) {
            if (choiceTaken) {
                p.skipElement();
            } else {
                choiceTaken = true;
                // An empty choice leaves inChoice false, so no end tag is waited for.
                inChoice = !p.isEmptyElement();
            }
        } else if (depth == 0 && n == "mc:Fallback" && !inChoice && !inFallback) {
            if (choiceTaken)
                p.skipElement();
            else
                inFallback = !p.isEmptyElement();
        } else if (inChoice && n == "w:drawing") {
            walkDrawing();
        } else if (inFallback && n == "w:pict") {
            walkVmlObject();
        }
    }
}

void TWordDocument::walkBackground() {
    TXMLParcer& p = parser;
    ATTR_COLOR colour;
    QByteArray v;
    // A direct w:color comes first. Theme colour attributes are used only when it is absent.
    if (p.getAttribute("w:color", v))
        parseColorValue(toView(v), colour);
    else
        applyThemeColorAttrs(p, ThemeAttrFamily::Color, colour);
    if (colour.state != COLOR_GIVEN)
        colour.setRgb(255, 255, 255);
    pageColor = colour;
    // Frame 0 is the bottom of the attribute stack, so the page colour sits under every later
    // frame.
    attrStack.frame(0).backColor = colour;
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        if (n != "w:drawing")
            return false;
        // A background drawing is only flagged. Its text is never read.
        pageHasDrawing = true;
        p.skipElement();
        return true;
    });
}

// --- DrawingML text of shapes and diagrams

void TWordDocument::walkDmlParagraph() {
    // Mirrors walkParagraph but keeps no spacing or style bookkeeping. Unlike w:br, a:br always
    // ends the paragraph text.
    TXMLParcer& p = parser;
    ParagraphOrigin outer = enterParagraph();
    if (p.isEmptyElement()) {
        addText(kParagraphEnd, currentAttr());
        if (exactRow)
            rowText += kParagraphEnd;
        leaveParagraph(std::move(outer));
        return;
    }
    pushAttr(AK_PARAGRAPH);
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        if (n == "a:r") {
            walkDmlRun();
        } else if (n == "a:pPr") {
            readDmlParaProps(currentAttr());
        } else if (n == "a:br") {
            addText(kParagraphEnd, currentAttr());
            if (exactRow)
                rowText += kParagraphEnd;
            p.skipElement();
        } else if (n == "a:fld") {
            walkDmlField();
        } else {
            return false;
        }
        return true;
    });
    addText(kParagraphEnd, currentAttr());
    popAttr();
    if (exactRow)
        rowText += kParagraphEnd;
    leaveParagraph(std::move(outer));
}

void TWordDocument::walkDmlRun() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // Always pushes its own frame, unlike walkRun inside a diagram.
    pushAttr(AK_RUN);
    walkChildren(p, Others::Descend, [this](std::string_view n) {
        if (n == "a:t")
            walkText();
        else if (n == "a:rPr")
            readDmlRunProps(currentAttr());
        else
            return false;
        return true;
    });
    popAttr();
}

void TWordDocument::walkDmlField() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    pushAttr(AK_DML_FIELD);
    // A field's displayed text is read like run text. Paragraph properties met inside it go to the
    // field's own frame.
    walkChildren(p, Others::Skip, [this](std::string_view n) {
        if (n == "a:t")
            walkText();
        else if (n == "a:rPr")
            readDmlRunProps(currentAttr());
        else if (n == "a:pPr")
            readDmlParaProps(currentAttr());
        else
            return false;
        return true;
    });
    popAttr();
}

} // namespace norvelk::word
