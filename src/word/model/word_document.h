// The DOCX reader's document object: it owns the package, the parser, the loaded package parts
// (relationships, styles, numbering, header/footer parts, sections) and the attribute stack in
// whose frames the element walkers read direct formatting.
//
// The class is implemented across several files, one per concern: the package parts, styles and
// numbering here in the model (package_parts.cpp, styles.cpp, numbering.cpp), the walkers over the
// body and their measures in body/ (body_walker.cpp, run_props.cpp, tables.cpp, ...), the whole
// load in the face (word_loader.cpp). Model code calls none of the body's members; a walker added
// later declares its members here and defines them in a file of its own under body/.
#pragma once

#include "records/doc_props.h"
#include "records/paragraph_list.h"
#include "word/model/word_model.h"
#include "word/package/xml_parser.h"
#include "word/package/zip.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

#include <memory>
#include <string_view>
#include <vector>

namespace norvelk::word {

// Font metrics for placing text-box text (text_boxes.cpp).
class TTextMeasure;

// The stack of attribute frames. Frame 0 is the document defaults and is never popped; a push
// copies the current top so that an element inherits everything its parent has in force.
class TAttrStack {
  public:
    static constexpr int kGrowStep = 10;    // frames added whenever the stack is full
    static constexpr int kInitialSize = 20; // frames before the body walk

    TAttrStack() { clear(); }

    // kInitialSize reset frames, top 0.
    void clear();
    // A copy of the top frame becomes the new top, with the drawing identity strings emptied.
    void push(int32_t kind);
    // Resets the top frame's shape and goes down one frame; frame 0 stays.
    void pop();

    TEXT_ATTR& top() { return frames_[static_cast<std::size_t>(top_)]; }
    const TEXT_ATTR& top() const { return frames_[static_cast<std::size_t>(top_)]; }
    TEXT_ATTR& frame(int index) { return frames_.at(static_cast<std::size_t>(index)); }
    int topIndex() const { return top_; }
    int capacity() const { return static_cast<int>(frames_.size()); }

  private:
    std::vector<TEXT_ATTR> frames_;
    int top_ = 0;
};

// How a package part was found.
enum class PartStatus { Missing, Read, Failed };

class TWordDocument {
  public:
    // Bound on the matches of one style's basedOn chain (a cycle ends there).
    static constexpr int kMaxBasedOnMatches = 1000000;
    // Bound on the basedOn matches of all styles together. Real chains are a few styles deep (the
    // corpus needs a few thousand matches per document); a hostile part with long chains of many
    // styles would otherwise cost the square of its style count in fills.
    static constexpr int kMaxBasedOnMatchesPerDocument = 1000000;
    // A styles part with more styles than this is taken as malformed. The largest one of the test
    // corpus holds 2,672 styles; Word's built-in set is a few hundred.
    static constexpr std::size_t kMaxStyles = 32768;
    // The largest XML part read. A real thesis's document.xml holds 2 to 15 MB (the test corpus's
    // largest, a contract full of tables, 12.6 MB); four times the top of that leaves room for a
    // work of formulas. A part above it (a document.xml inflating to 999 MB from under 1 MB, which
    // took 2.9 GB and half a minute to walk) ends the load as a document that cannot be read.
    static constexpr std::uint64_t kMaxPartBytes = std::uint64_t(64) << 20;
    // All XML parts read in one load together, counted each time a part is read: the document,
    // styles, numbering, headers, footers and diagram parts of a real work stay under 20 MB. The
    // bound keeps parts named many times (twenty header relationships to one 999 MB part, or
    // diagrams that all name one drawing) from being inflated over and over.
    static constexpr std::uint64_t kMaxPackagePartBytes = std::uint64_t(128) << 20;

    TWordDocument();
    TWordDocument(const TWordDocument&) = delete;
    TWordDocument& operator=(const TWordDocument&) = delete;

    // Empties every collection of a previous load (the process-wide theme colours stay).
    void clearParts();

    // --- attribute stack
    void pushAttr(int32_t kind) { attrStack.push(kind); }
    // Records the top frame's drawing, if it has one, before popping it.
    void popAttr() {
        if (!attrStack.top().shape.relId.isEmpty())
            recordDrawing(attrStack.top());
        attrStack.pop();
    }
    TEXT_ATTR& currentAttr() { return attrStack.top(); }
    // Defined by the loader: appends the frame's drawing to `pictures` and counts it.
    void recordDrawing(TEXT_ATTR& frame);

    // Target of the first relationship in force whose id is `relId`, or "".
    QByteArray relTarget(std::string_view relId) const;

    // --- package parts; false when a part is present but unreadable or malformed
    bool loadRelationships(const QString& partName = QStringLiteral("word\\_rels\\document.xml.rels"));
    bool loadTheme();
    bool loadSettings();
    bool loadStyles();
    bool analyseHeaderFooters();
    bool loadNumbering();
    void linkNumberingCopies();
    // Label of a numbered paragraph; advances the counters (call once per paragraph, in order).
    QString numberingLabel(int numId, int level);

    // The same steps on a part already in memory (the loaders above read the part and call these).
    bool readRelationships(const QByteArray& xml);
    bool readTheme(const QByteArray& xml);
    bool readSettings(const QByteArray& xml);
    bool readStyles(const QByteArray* xml); // nullptr: the part is missing
    // One header or footer part: fills pageNumberOnly of `part`.
    bool analyseHeaderFooter(const QByteArray& xml, FOOTER_DATA& part);
    bool readNumbering(const QByteArray& xml);

    // Reads a package member into `bytes` with the four zero bytes the parser expects appended.
    // A part above kMaxPartBytes, or one that takes the load past kMaxPackagePartBytes, is not
    // inflated: it reads as Failed, and the whole load fails (partsRefused).
    PartStatus readPart(const QString& name, QByteArray& bytes);
    // A part was refused for its size during this load; the load fails whatever its callers made of
    // the refusal.
    bool partsRefused() const { return partsRefused_; }
    // Starts a load's count of part bytes afresh.
    void resetPartBudget() {
        partBytesRead_ = 0;
        partsRefused_ = false;
    }
    // Reads a part through `read` when the package has it; a missing part is not an error.
    bool loadOptionalPart(const QString& name, const std::function<bool(const QByteArray&)>& read);

    // --- run and paragraph property readers (the parser stands on the opening element)
    void readRunProps(TEXT_ATTR& frame);
    // readRunProps and readParaProps for the body walk, through the memo of the last properties
    // of their kind.
    void readRunPropsCached(TEXT_ATTR& frame);
    void readParaPropsCached(TEXT_ATTR& frame);
    void readMarkProps(MARK_ATTR& mark);
    void readParaProps(TEXT_ATTR& frame);
    // The two halves of readParaProps: the properties list, and the numbering label of a body
    // paragraph (emitted when the frame is the top of the attribute stack).
    void readParaPropsList(TEXT_ATTR& frame);
    void emitNumberingLabel(TEXT_ATTR& frame);
    void readShading(SHADING_ATTR& shading, int32_t kind);

    // Style with this id and type among styles 1..n, or nullptr.
    const STYLE_ATTR* findStyle(std::string_view styleId, int32_t type) const;

    // --- data shared by the parts and the walkers
    std::vector<STYLE_ATTR> styles; // index 0: the document defaults
    WORD_NUMBERING numbering;
    std::vector<REL_DATA> rels;
    const std::vector<REL_DATA>* currentRels = &rels;
    QByteArray majorFont;
    QByteArray minorFont;
    bool gutterAtTop = false;
    bool evenAndOddHeaders = false;
    ATTR_COLOR pageColor;
    bool pageHasDrawing = false;
    std::vector<FOOTER_DATA> headerFooters;
    // relId -> the first header or footer part with it; built by readSections.
    QHash<QByteArray, std::size_t> headerFooterByRelId;
    std::vector<PAGE_DATA> sections;
    TAttrStack attrStack;
    TXMLParcer parser;
    std::vector<SHAPE_DATA> pictures;
    std::vector<Place> picturePlaces; // one per picture, after the walk
    TMyDeZip zip;
    QString fileName;
    int32_t levelCode = 0;
    DOC_PROPS props;

    // State of the property readers.
    bool inHyperlink = false;
    QByteArray curStyleId;

    // --- body walker (body_walker.cpp): each handler is entered on its element's opening tag and
    // returns on its end tag (or when the text runs out).
    // The handlers recurse as elements nest; past this many open elements an element is skipped
    // whole so that a hostile part cannot exhaust the stack. Word's own documents stay far below
    // it (body, nested tables and text boxes take a few dozen levels).
    static constexpr int kMaxWalkDepth = 512;
    static bool tooDeepToWalk(const TXMLParcer& p) { return p.openCount() > kMaxWalkDepth; }
    void walkDocument();
    // One tag of the body's child list (also the loader's list outside w:document); false when the
    // tag is not one of them.
    bool walkBodyChild();
    void walkParagraph();
    // One tag of the inline content that paragraphs, fields, hyperlinks, smart tags and
    // bidirectional spans share (runs, fields, hyperlinks unless `hyperlinks` is false, content
    // controls, smart tags, formulas, and the counted-and-skipped kinds); false when it is none.
    bool walkInlineChild(std::string_view n, bool hyperlinks = true);
    void walkRun();
    void walkText();
    void walkFieldChar();
    void walkInstrText();
    void walkSimpleField();
    void walkMathPara();
    void walkMath();
    void walkSdt();
    void walkSdtContent();
    void walkHyperlink();
    void walkSmartTag();
    void walkDir();
    void walkAlternateContent();
    void walkBackground();
    void walkDmlParagraph();
    void walkDmlRun();
    void walkDmlField();
    // Drawings, VML objects and pictures: skipped whole until their walkers exist.
    void walkDrawing();
    void walkVmlObject();
    // Empties the last paragraph when it holds a numbering label and nothing after it.
    void dropLoneLabel();
    // Entered on a paragraph's opening tag: it becomes the origin of the text written until it
    // ends. Returns the origin in force before, for leaveParagraph.
    ParagraphOrigin enterParagraph();
    void leaveParagraph(ParagraphOrigin outer) { paraOrigin = std::move(outer); }
    // Superscript/subscript span tracker; the sink calls it with 0 at a paragraph end.
    void trackScriptSpan(int vertAlign);
    // Walker state back to the start of a walk (tracker included).
    void resetWalkerState();

    // --- tables (tables.cpp)
    void walkTable();
    void walkRow();
    void walkCell();
    void readTableProps(TEXT_ATTR& frame);
    void readTableGrid(TEXT_ATTR& frame);
    void readRowProps(TEXT_ATTR& frame);
    void readCellProps(TEXT_ATTR& frame);
    void applyCnfStyle(TEXT_ATTR& frame);
    // Text width allowed for a table or object on this section's pages.
    static float maxTextWidth(const PAGE_DATA& section);
    static float maxTextHeight(const PAGE_DATA& section);

    // --- DrawingML text properties (dml_props.cpp) and the character measures (char_measures.cpp)
    void readDmlParaProps(TEXT_ATTR& frame);
    void readDmlRunProps(TEXT_ATTR& frame);
    // May empty `text` (hidden text after the title part).
    void measureChars(QString& text, TEXT_ATTR& frame);

    // --- defined by the loader (text sink, colours, sections)
    void addText(const QString& text, const TEXT_ATTR& frame, const ATTR_COLOR& background,
                 const ATTR_COLOR& foreground);
    void addText(const QString& text, const TEXT_ATTR& frame) {
        addText(text, frame, backgroundColor, textColor);
    }
    void resolveColors(const TEXT_ATTR& frame);
    QString tailText(int n) const;
    PAGE_DATA sectionAt(std::size_t position) const;

    // --- loading (word_loader.cpp) and sections (sections.cpp)
    // The whole load of a file; failures end in props.parseFailed. Throws NorvelkError for an
    // empty path. levelCode must be set before.
    void loadWordDocument(const QString& path);
    // The same on a package already in memory (the file's bytes); props are reset here too.
    void loadWordBuffer(QByteArray bytes);
    // Every part and both passes over the body; false on the first failing step.
    bool loadPackage();
    // First pass over document.xml (already in the parser): every w:sectPr. Throws when none.
    void readSections();
    // Entered on the opening tag of a w:sectPr.
    void readSection();
    void countHeaderFooters();
    // After a good load: script spans cut, formula paragraphs dropped, texts normalised.
    void cleanUpParagraphs();

    ParagraphList paragraphs; // flags: ParagraphFlag
    // --- places (places.cpp)
    // The paragraph whose text is being written, and the count of paragraphs met so far.
    ParagraphOrigin paraOrigin;
    int paragraphOrdinal = 0;
    // The part the parser walks, as the package names it ("word/document.xml").
    QString partName;
    // The byte offsets of document.xml's paragraphs, with their ordinals: a section's first
    // paragraph is found among them.
    std::vector<std::pair<int64_t, int>> bodyParagraphs;
    // A place whose paragraph and quote are taken when the walk is over, from the entry of the
    // paragraph list that held the finding: the entry's text is whole only then.
    struct PendingPlace {
        int counter = 0;
        int index = 0; // in props.places[counter]
        int entry = 0;
        qsizetype pos = 0;
        qsizetype length = 0;
    };
    std::vector<PendingPlace> pendingPlaces;
    // Records a place of `counter` at [pos, pos + length) of the paragraph list's entry `entry`.
    void placeInText(int counter, int entry, qsizetype pos, qsizetype length);
    // The same for a finding sampled by the text before it (tailText): the last entry with text.
    void placeAtTail(int counter);
    // A section-wide finding of the section being read (readSection).
    void placeInSection(int counter);
    // After the walk: the pending places get their paragraphs and quotes, the sections' places
    // their first paragraphs.
    void resolvePlaces();
    bool mainTextStarted = false;
    ATTR_COLOR textColor;
    ATTR_COLOR backgroundColor;
    std::vector<WORD_DEL_DATA> scriptSpans;
    float boxWidth = 0;
    float boxHeight = 0;
    int32_t textBoxChars = 0;

    // Walker state (Parts of the body walk).
    bool exactRow = false; // inside a table row of exact height: text is collected in rowText
    QString rowText;
    float rowHeight = 0; // mm
    int mathDepth = 0;
    QString mathText;
    QString textPiece; // the w:t being read; kept so that its buffer serves every run
    // Attribute values of the property readers, which run for every run and paragraph: one
    // buffer serves them all instead of an allocation per call. A reader that calls another
    // (a paragraph mark's run properties) takes its values afresh after the call.
    QByteArray valueScratch;
    // The last run (and paragraph) properties read, taken again for the next element whose
    // properties are the same bytes over the same frame: the runs and paragraphs of a work mostly
    // repeat their neighbours' formatting, and reading it is a large share of the walk. Only
    // properties that did nothing but fill the frame (and name the paragraph style) and closed
    // cleanly are kept.
    struct PropsMemo {
        struct Entry {
            bool valid = false;
            bool inHyperlink = false;
            QByteArray bytes; // from the "<" of the start tag to the ">" of the end tag
            std::size_t endTagLength = 0;
            TEXT_ATTR before;
            TEXT_ATTR after;
            bool setsStyleId = false; // a paragraph's w:pStyle named a style: curStyleId follows it
            QByteArray styleId;
        };
        // A few entries, replaced in turn: runs often alternate between two or three formats
        // (plain, bold, a reference), which a single entry would keep missing.
        static constexpr std::size_t kEntries = 8;
        std::array<Entry, kEntries> entries;
        std::size_t nextEntry = 0;

        void clear() {
            for (Entry& e : entries)
                e.valid = false;
        }
    };
    PropsMemo runPropsMemo;
    PropsMemo paraPropsMemo;
    bool propsSideEffect = false; // the property readers counted or walked something
    bool paraStyleSet = false;    // the paragraph property reader set curStyleId
    float pendingSpace = 0;       // mm carried to the next paragraph
    QByteArray prevStyleId;
    int diagramDepth = 0;
    std::size_t tableStart = 0;   // parser position of the current table, 0 outside
    std::size_t textBoxStart = 0; // parser position of the current text box, 0 outside
    int fieldSeparators = 0;
    int scriptState = 255;        // 255 unknown, else the vertAlign in force
    int scriptSpanParagraphs = 0; // paragraph count when the open span began
    WORD_DEL_DATA openScriptSpan;
    // Entry of `paragraphs` holding a numbering label and nothing else yet, and its length.
    int labelEntry = -1;
    qsizetype labelEnd = 0;

    // --- drawings, VML objects, diagrams and text boxes (drawings.cpp, vml.cpp, diagrams.cpp,
    // text_boxes.cpp); entered on the opening tag, each returns after its own end tag.
    void walkInline();
    void walkAnchor();
    void walkGraphic();
    void walkGraphicData();
    void walkPicture();
    void readShapeProps();
    void readGroupShapeProps();
    void readXfrm();
    void readBlipFill();
    void walkShape(); // wps:wsp
    void walkDmlShape();
    void walkShapeText();
    // a:sp
    void readShapeStyle();
    void walkGroup();        // wpg:wgp, wpg:grpSp
    void walkCanvas();       // wpc:wpc
    void walkLockedCanvas(); // lc:lockedCanvas, a:grpSp
    void walkGraphicFrame(); // wpg:graphicFrame, wpc:graphicFrame, a:graphicFrame
    void walkTextBox();
    // `section` is given by the diagram walker, whose parser positions belong to another part.
    void walkTextBoxContent(const PAGE_DATA* section = nullptr);
    void walkVmlShape();
    void walkVmlGroup();
    void readVmlStyle();
    void readVmlImageData();
    void readVmlFill();
    void readVmlWrap();
    void walkDiagram();
    void recordTextBox(TEXT_ATTR& frame);
    // Text-box placement of the text sink: true when the text did not fit into the box being
    // walked; such text reaches no paragraph.
    bool placeTextBoxText(const QString& text, const TEXT_ATTR& frame);
    struct TEXT_EXTENT {
        float width = 0;  // mm
        float height = 0; // mm
        int fitting = 0;  // characters walked
    };
    void selectRunFont(const TEXT_ATTR& frame);
    // `widthLimit` in 0.01 mm.
    TEXT_EXTENT measureText(QStringView text, const TEXT_ATTR& frame, float widthLimit);

    std::vector<SHAPE_DATA> textBoxes;
    float cursorX = 0; // mm
    float cursorY = 0; // mm
    int32_t textBoxOverflowChars = 0;
    QString textBoxText;
    std::size_t diagramPos = 0;
    PAGE_DATA diagramSection;
    std::shared_ptr<TTextMeasure> measureDC; // made on first use

  private:
    std::uint64_t partBytesRead_ = 0;
    bool partsRefused_ = false;

    // (type, styleId) -> index of the first such style from 1 on; rebuilt when styles change size.
    mutable QHash<QByteArray, std::size_t> styleIndex_;
    mutable std::size_t styleIndexSize_ = 0;
    static QByteArray styleKey(int32_t type, std::string_view styleId);
    void resetStyleIndex() const {
        styleIndex_.clear();
        styleIndexSize_ = 0;
    }

    void readStyle(STYLE_ATTR& style);
    void readStyleProps(TEXT_ATTR& attr);
    void resolveStyles();
};

} // namespace norvelk::word
