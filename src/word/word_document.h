// The DOCX reader's document object: it owns the package, the parser, the loaded package parts
// (relationships, styles, numbering, header/footer parts, sections) and the attribute stack in
// whose frames the element walkers read direct formatting.
//
// The class is implemented across several files, one per concern (package_parts.cpp, styles.cpp,
// run_props.cpp, numbering.cpp, ...); a walker added later declares its members here and defines
// them in a file of its own.
#pragma once

#include "check/records/doc_props.h"
#include "word/word_model.h"
#include "word/xml_parser.h"
#include "word/zip.h"

#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

namespace norvelk::word {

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
    // Header and footer parts larger than this are not analysed as page-number parts: a running
    // head is a few paragraphs, and Word's own parts stay under 100 KB even with a logo drawing.
    // The limit only keeps a hostile package from making the analysis parse a huge part; the
    // counters do not depend on it because such a part cannot be a bare page number.
    static constexpr qsizetype kMaxHeaderFooterPart = 64 * 1024 * 1024;
    // Bound on the matches of one style's basedOn chain (a cycle ends there).
    static constexpr int kMaxBasedOnMatches = 1000000;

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
    PartStatus readPart(const QString& name, QByteArray& bytes);

    // --- run and paragraph property readers (the parser stands on the opening element)
    void readRunProps(TEXT_ATTR& frame);
    void readMarkProps(MARK_ATTR& mark);
    void readParaProps(TEXT_ATTR& frame);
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
    std::vector<PAGE_DATA> sections;
    TAttrStack attrStack;
    TXMLParcer parser;
    std::vector<SHAPE_DATA> pictures;
    TMyDeZip zip;
    QString fileName;
    int32_t levelCode = 0;
    DOC_PROPS props;

    // State of the property readers.
    bool inHyperlink = false;
    QByteArray curStyleId;

  private:
    void readStyle(STYLE_ATTR& style);
    void readStyleProps(TEXT_ATTR& attr);
    void resolveStyles();
};

} // namespace norvelk::word
