#pragma once
// What the check run needs of a document reader. The Word and PDF readers
// each own their measurement record and their paragraph list.
#include "records/doc_props.h"
#include "records/paragraph_list.h"

#include <QByteArray>
#include <QString>

namespace norvelk {

class TDocumentReader {
public:
    virtual ~TDocumentReader() = default;

    // The work level from the chosen kind: 0 bachelor and every non-thesis
    // kind, 1 master, 2 specialist, 5 postgraduate.
    void setLevel(int level) { level_ = level; }
    int level() const { return level_; }

    // Reads and measures the file. A file that cannot be read or parsed sets
    // `props().parseFailed`; a protected or encrypted one sets
    // `props().documentProtected` and throws NorvelkError.
    virtual void load(const QString& path) = 0;
    // The same on the file's bytes, which the check run has read itself (it alone decides which
    // files are read at all). A reader that cannot take bytes reports a document it cannot read.
    virtual void loadBytes(QByteArray bytes) {
        bytes.clear();
        props_.parseFailed = true;
    }

    // Finishes the paragraph list and the layout measures after a good load.
    virtual void analyse() = 0;

    // True for the Word reader: the picture pass and the Word wording of
    // remarks apply.
    virtual bool isWord() const = 0;

    DOC_PROPS& props() { return props_; }
    const DOC_PROPS& props() const { return props_; }
    ParagraphList& paragraphs() { return paragraphs_; }
    const ParagraphList& paragraphs() const { return paragraphs_; }
    bool parseFailed() const { return props_.parseFailed; }
    bool documentProtected() const { return props_.documentProtected; }

protected:
    DOC_PROPS props_;
    ParagraphList paragraphs_;
    int level_ = 0;
};

} // namespace norvelk
