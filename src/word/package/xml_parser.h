// Pull parser for the XML parts of a DOCX package.
//
// It builds no tree: the caller moves from tag to tag with next(), looks at name() and the
// start/end flags, asks for attributes of the current tag by name, reads the character data
// that follows a tag, or skips a whole element. The parser keeps only a scan position and a
// stack of open element names; a part is well-formed when that stack is empty after the walk.
//
// The buffer is the part's bytes followed by a NUL (a QByteArray always has one). It is read
// in place and never modified; tag(), name() and the stack are views into it, so the buffer
// must outlive the walk. The text is taken as UTF-8 whatever the declaration says.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

namespace norvelk::word {

class TXMLParcer {
  public:
    // Nesting deeper than this makes the part malformed instead of growing the stack further.
    // libxml2 refuses more than 256 levels by default and real Office documents (nested tables
    // included) stay far below that; 4096 leaves ample room while bounding the stack's memory.
    static constexpr std::size_t kMaxOpenElements = 4096;

    TXMLParcer() = default;
    explicit TXMLParcer(const QByteArray& buffer) { reset(buffer); }
    // The parser keeps views into the buffer: a temporary would dangle.
    explicit TXMLParcer(QByteArray&&) = delete;

    // Starts a walk over a NUL-terminated buffer; empties the stack and clears the current tag.
    void reset(const char* text);
    void reset(const QByteArray& buffer);
    void reset(QByteArray&&) = delete;

    // Moves to the next tag; false at the end of the buffer or when the last tag is unterminated.
    bool next();
    // Skips the subtree of the current start tag, ending after its matching end tag.
    void skipElement();
    // The same for an element whose end the caller knows: it has walked a byte-identical copy of
    // it, whose end tag closed it cleanly, and `end` is the position after that end tag
    // (`endTagLength` bytes long) in this text. The state is the one that walking it leaves.
    void skipWalkedElement(std::size_t end, std::size_t endTagLength);
    // Value of the attribute of the current tag, decoded into code page 1251 with entities replaced.
    bool getAttribute(std::string_view attributeName, QByteArray& value) const;
    // Character data from the scan position to the next "<", as UTF-16 with entities replaced.
    void readText(QString& out);
    QString readText() {
        QString s;
        readText(s);
        return s;
    }

    int openCount() const { return static_cast<int>(openElements_.size()) + (overflowed_ ? 1 : 0); }

    // The current tag from "<" to ">" inclusive, and its qualified element name ("w:p").
    std::string_view tag() const { return tag_; }
    std::string_view name() const { return name_; }
    bool isStart() const { return isStart_; }
    bool isEnd() const { return isEnd_; }
    bool isEmptyElement() const { return isStart_ && isEnd_; }

    const char* text() const { return text_; }
    // Bytes of the text that may be read (the buffer's size; up to the NUL for a bare string).
    std::size_t length() const { return length_; }
    std::size_t position() const { return position_; }
    void setPosition(std::size_t position) { position_ = position; }

  private:
    void start(const char* text, std::size_t length);

    const char* text_ = "";
    std::size_t length_ = 0;
    std::size_t position_ = 0;
    std::string_view tag_;
    std::string_view name_;
    bool isStart_ = false;
    bool isEnd_ = false;
    bool overflowed_ = false;
    std::vector<std::string_view> openElements_;
};

// Entity replacement as the parser applies it, exposed for the few callers that read text
// outside the parser (and for tests). Unknown references become one blank.
void replaceEntities(QByteArray& cp1251);
void replaceEntities(QString& utf16);

// Code page 1251 conversions: the model keeps attribute values in it. Characters that the code
// page lacks become "?".
QByteArray utf8ToCp1251(std::string_view utf8);
QByteArray toCp1251(QStringView s);
QString fromCp1251(QByteArrayView cp1251);
char16_t cp1251ToUnicode(unsigned char c);

} // namespace norvelk::word
