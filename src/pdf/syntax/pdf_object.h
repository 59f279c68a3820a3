// One PDF object, as a light view onto its text in the document buffer.
//
// The reader never builds a tree of objects. A TPdfObject records where the text of a value
// begins and how long it is, what kind of value it is, and, for a stream, where the raw stream
// bytes lie and which filters decode them. Dictionary entries are found on demand by scanning the
// raw text (DictLookup) and handed out as the raw text of their values. `Value` and `RawData`
// point into the document buffer: they stay valid while that buffer is neither freed nor grown
// (the document grows it only while expanding object streams, before any page is read).
//
// A stream is decoded when its bytes are first asked for, once; the decoded bytes are owned by the
// object and copied with it.
#pragma once

#include "pdf/filters/filters.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>

namespace norvelk::pdf {

class TPdfDocument;

// Kind codes. There is no code 1, and no kind for booleans or references: a boolean as a whole
// object fails to parse, and a reference parses as its object number, an integer.
enum : int32_t {
    OBJ_NONE = 0,
    OBJ_INTEGER = 2,
    OBJ_REAL = 3,
    OBJ_STRING = 4,     // "(" to the matching ")", or "<" to ">", inclusive
    OBJ_NAME = 5,       // with its "/", number-sign escapes left as written
    OBJ_ARRAY = 6,      // "[" to the matching "]"
    OBJ_DICTIONARY = 7, // "<<" to the matching ">>"; also a stream's dictionary
    OBJ_NULL = 8,       // any bare word that begins with "n"
};

// Filters an object holds; the standard filters never need more than two in a row (an ASCII
// wrapper over a compression), and four is what the object has room for.
constexpr int kMaxFilters = 4;

class TPdfObject {
  public:
    // Empty, for a document (which may be null for text that never refers to other objects).
    explicit TPdfObject(TPdfDocument* doc = nullptr);
    // Loads the object with that number and generation at once (LoadRef, streams allowed).
    TPdfObject(TPdfDocument* doc, int32_t number, int32_t generation);
    // A reference text ("12 0 R") is loaded through LoadRef; any other text is parsed in place,
    // streams allowed.
    TPdfObject(TPdfDocument* doc, const char* text, const char* end);

    TPdfObject(const TPdfObject& other);
    TPdfObject& operator=(const TPdfObject& other);
    TPdfObject(TPdfObject&& other) noexcept = default;
    TPdfObject& operator=(TPdfObject&& other) noexcept = default;
    virtual ~TPdfObject();

    // Decodes the raw stream through the filter chain into `Stream`. Throws a LocationError for
    // an unknown filter, a failing decoder, a malformed parameter dictionary or an encrypted
    // stream (which also marks the document protected).
    virtual void DecodeStream();
    // Parses one object at the cursor, which is advanced past what was consumed; nothing at or
    // past `end` is read. With `noStream` a stream after a dictionary is not looked for.
    virtual bool Parse(const char*& cursor, const char* end, bool noStream);
    // Parses the object the document's cross-reference gives for this number and generation and
    // records them. Throws a LocationError when the cross-reference does not know the object;
    // false when the text there does not parse or its header names another object.
    virtual bool LoadRef(int32_t number, int32_t generation, bool noStream);

    // Back to the empty state, keeping the document.
    void Reset();

    // Reads the filters' decode parameters as decoding reads them first (a caller that looks at a
    // stream before decoding it); throws what that reading throws.
    void ReadDecodeParams() { readDecodeParams(true); }
    // A stream's bytes, decoded on first use; nullptr and 0 for anything that is not a stream.
    const char* GetData();
    int32_t GetDataLength();
    bool IsStream() const { return Kind == OBJ_DICTIONARY && Value && RawData && RawLength != 0; }
    // A copy of the value's text.
    QByteArray GetText() const;
    QByteArrayView Text() const { return QByteArrayView(Value, Value ? ValueLength : 0); }

    // The raw text of a dictionary entry (see DictLookup); false and empty when it is absent or
    // this is no dictionary.
    bool Lookup(QByteArrayView key, QByteArray& value) const;
    // The entry's leading decimal integer (0 when there is none; for a reference its object
    // number). When the key is absent the result is false and `value` is left as it was.
    bool LookupInt(QByteArrayView key, int32_t& value) const;
    bool LookupInt(QByteArrayView key, int16_t& value) const;

    TPdfDocument* Doc = nullptr;        // not owned
    std::unique_ptr<QByteArray> Stream; // decoded stream data, made on first decoding
    int32_t Number = 0;                 // -1 after parsing text without an object header
    int32_t Generation = 0;
    char RefMark = 0; // 'R' while Number/Generation hold an unloaded reference
    int32_t Kind = OBJ_NONE;
    bool DataReady = false; // the stream bytes may be handed out as they are
    int32_t FilterCount = 0;
    QByteArray Filters[kMaxFilters]; // in order of application, as written
    PDF_DECODE_PARAMS DecodeParams[kMaxFilters];
    const char* Value = nullptr; // first byte of the value's text
    int32_t ValueLength = 0;
    const char* RawData = nullptr; // first raw byte of the stream
    int32_t RawLength = 0;

  private:
    void decode(bool allowGlobals);
    void readDecodeParams(bool allowGlobals);
    void applyParams(int index, QByteArrayView dict, bool allowGlobals);
    void readFilterNames(QByteArrayView text);
    bool findStreamExtent(const char*& cursor, const char* end);
    // The text of a value, or of the object it refers to when it is a reference.
    QByteArray resolved(QByteArray text) const;
    [[noreturn]] void refuseEncrypted() const;

    bool tooManyFilters_ = false;
    // The decoded "JBIG2Globals" bytes that DecodeParams point to, kept as long as the object.
    QByteArray globals_[kMaxFilters];
};

} // namespace norvelk::pdf
