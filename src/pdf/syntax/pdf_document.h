// The PDF document: the whole file in one buffer, its cross-reference, the page tree and the page
// loop.
//
// Loading reads the file once into `Buffer`, finds "startxref", reads the cross-reference sections
// along the "Prev" chain (tables and cross-reference streams), copies the decoded contents of every
// object stream behind the file's own bytes so that each object is reached the same way, through a
// position in the buffer, and collects the pages. Then every page is set up (geometry, contents)
// and handed to the page reader, if one is set.
//
// A file that is damaged, encrypted or hostile ends in DOC_PROPS.parseFailed (with
// documentProtected for encryption): nothing is repaired and nothing is decrypted. Every count,
// offset, length and depth read from the file is checked before use, against the buffer and
// against the named limits below.
#pragma once

#include "pdf/syntax/page_reader.h"
#include "pdf/syntax/pdf_object.h"
#include "records/doc_props.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace norvelk::pdf {

// One cross-reference entry. Free entries are never stored.
struct PDF_XREF {
    int32_t Number = 0;
    int32_t Generation = 0; // for 'c' the object's index in its object stream; 0 for 'u'
    // 'n' in use at an offset of the file; 'c' in an object stream not yet expanded; 'u' expanded
    // from an object stream into the buffer; 'x' an object stream member that could not be placed
    // (its stream does not list it where the cross-reference says), never a position.
    char Type = 'n';
    int32_t Offset = 0; // position in the buffer; for 'c' the number of the object stream
};

// Larger than any real work: a 300-page thesis full of scanned figures stays under 100 MiB. The
// limit keeps the whole buffer, with expanded object streams, inside a 32-bit offset.
constexpr qint64 kMaxPdfFileBytes = qint64(512) << 20;
// The PDF format's own limit on indirect objects in a file (its table of implementation limits);
// object numbers, cross-reference sizes and the entries of the whole chain are held to it, so
// that a hostile "Size" cannot make the reader allocate gigabytes.
constexpr int32_t kMaxObjectCount = 8388607;
// Decoded object streams copied behind the file, in total. A real work's object streams hold a
// few megabytes; object streams that name each other or repeat cannot grow the buffer past this.
// A stream's raw bytes count instead when they are more: finding and decoding them is the work.
constexpr qint64 kMaxObjectStreamExpansion = qint64(256) << 20;
// The cross-reference streams of the chain, decoded (or raw, when more), in total. Entries for
// kMaxObjectCount objects in the widest fields (twelve bytes) take 96 MiB; a real work's take
// kilobytes. The bound stops a chain of compression bombs from being inflated one after another:
// the first that inflates to the decoders' limit ends the load.
constexpr qint64 kMaxXRefStreamBytes = qint64(128) << 20;
// A real work has at most a few thousand pages (the corpus's longest file has 352); twenty
// thousand makes a "million pages" file fail at once instead of filling memory with copies.
constexpr int kMaxPageCount = 20000;
// Page tree levels, and "Parent" steps when an entry is inherited. Writers build trees two to four
// levels deep; a balanced tree of kMaxPageCount pages needs fifteen even when every node has two
// children. The limit bounds the cost of a degenerate chain of nodes.
constexpr int kMaxPageTreeDepth = 256;
// A page's content streams joined; the same bound as one decoded stream.
constexpr qsizetype kMaxPageContentBytes = kMaxDecodedStreamBytes;
// The contents of all pages together, each stream counted by its decoded or its raw bytes,
// whichever are more. A thesis has a few tens of megabytes of content even with drawings in its
// appendices; the bound keeps a file whose pages all name one huge stream from being searched and
// decoded thousands of times.
constexpr qint64 kMaxDocumentContentBytes = qint64(1) << 30;
// The text of all page dictionaries together, counting a page each time the tree names it. Real
// page dictionaries take a few hundred bytes to a few kilobytes; the bound keeps a tree that names
// one huge dictionary kMaxPageCount times from being scanned that often.
constexpr qint64 kMaxPageDictionaryBytes = qint64(64) << 20;

static_assert(kMaxPdfFileBytes + kMaxObjectStreamExpansion < INT32_MAX,
              "buffer positions are 32-bit offsets");

class TPdfDocument {
  public:
    // The reader owns DOC_PROPS (and the paragraph list); the document fills them.
    explicit TPdfDocument(DOC_PROPS& props);
    virtual ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    // Reads the file and loads it. Never throws for a bad file (parseFailed, documentProtected);
    // throws NorvelkError for an empty path. Only regular files of at most kMaxPdfFileBytes are
    // read.
    void Load(const QString& path);
    // The same from bytes in memory.
    void LoadBytes(QByteArray bytes);

    // The position of the object's text in the buffer, or nullptr: the first cross-reference entry
    // in reading order (newest section first) for that number and generation.
    const char* FindObject(int32_t number, int32_t generation) const;
    // The same for a reference text ("12 0 R"); nullptr when it does not give two integers.
    const char* FindObjectByRef(QByteArrayView refText) const;
    // The end of the part of the buffer in use: the bound of every parse of an object.
    const char* BufferEnd() const { return Buffer.constData() + BufferLength; }

    // Where the newest cross-reference section begins ("startxref"), counted from the header as
    // the file's offsets are; throws a LocationError when the file does not say. An incremental
    // update names it as its "Prev".
    qint64 LastXRefOffset() const { return findStartXref(); }

    // The entry of a page dictionary or, while it is absent, of each "Parent" in turn.
    bool LookupInherited(const TPdfObject& page, QByteArrayView key, QByteArray& value);

    int pageCount() const { return static_cast<int>(Pages.size()); }
    const TPdfObject& page(int i) const { return Pages.at(static_cast<size_t>(i)); }
    // Filled by the page loop for every page it has set up.
    const PDF_PAGE_GEOMETRY& pageGeometry(int i) const { return geometries_.at(static_cast<size_t>(i)); }
    void setPageReader(TPdfPageReader* reader) { pageReader_ = reader; }

    QByteArray Buffer;          // the file's bytes from its header on, then the expanded object streams
    int32_t FileLength = 0;     // bytes of the file from its header on
    int32_t BufferLength = 0;   // bytes in use in Buffer
    TPdfObject Catalog;         // first holds the trailer's "Root" reference (RefMark 'R')
    std::vector<PDF_XREF> XRef; // all entries in reading order
    std::vector<TPdfObject> Pages;
    QString FileName;
    int32_t LevelCode = 0; // the work's level, set by the check run before loading
    DOC_PROPS& Props;

  private:
    void reset();
    void loadBuffer(QByteArray bytes);
    void parseDocument();
    qint64 findStartXref() const;
    void readXRefChain(qint64 offset);
    qint64 readXRefTable(const char*& cursor, const char* end);
    qint64 readXRefStream(const char* cursor);
    void refuseEncrypted(const TPdfObject& trailer);
    void recordRoot(const TPdfObject& trailer);
    void addEntry(int32_t number, int32_t generation, char type, int32_t offset);
    void expandObjectStreams();
    void expandObjectStream(int32_t streamNumber, const std::vector<int32_t>& members);
    void readPageTree();
    void readPages();
    void setUpPage(int index, PDF_PAGE_SETUP& setup);
    void appendContent(TPdfObject& stream, int32_t number, int32_t generation, PDF_PAGE_SETUP& setup);
    // The text of a value, or of the object it names when it is a reference.
    QByteArray resolve(const QByteArray& value);
    const PDF_XREF* findEntry(int32_t number, int32_t generation) const;

    // The lookup index over XRef: firstByNumber_[n] is the first entry for object n; an entry
    // for the same number under another key (another generation) goes to otherKeys_, keyed by
    // number and generation. Entries whose key an earlier entry already has are shadowed and not
    // indexed. The key of 'c', 'u' and 'x' entries is generation 0.
    std::vector<int32_t> firstByNumber_;
    std::unordered_map<uint64_t, int32_t> otherKeys_;
    qint64 expandedBytes_ = 0;   // against kMaxObjectStreamExpansion
    qint64 xrefStreamBytes_ = 0; // against kMaxXRefStreamBytes
    qint64 contentBytes_ = 0;    // against kMaxDocumentContentBytes

    // Page tree nodes as LookupInherited has met them, so that a node over many pages is scanned
    // once per key rather than once per page (LibreOffice puts every page under one node).
    struct InheritedNode {
        QByteArrayView text; // the node's dictionary; empty when it could not be read
        QByteArray parent;   // its "Parent" value, if it has one
        bool hasParent = false;
        QHash<QByteArray, std::optional<QByteArray>> values;
    };
    std::unordered_map<uint64_t, InheritedNode> inheritedNodes_;

    std::vector<PDF_PAGE_GEOMETRY> geometries_;
    TPdfPageReader* pageReader_ = nullptr;
};

} // namespace norvelk::pdf
