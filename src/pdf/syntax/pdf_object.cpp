/*
 * Reads one PDF object at a time out of the document buffer and decodes stream data only when it
 * is asked for. Parse tells the kind of value from its first byte and records its span in Value
 * and ValueLength. For a dictionary it also reads the Filter names and, when a stream follows,
 * calls findStreamExtent to find the raw bytes. LoadRef asks the document's cross-reference where
 * an object is and then calls Parse; references in Filter, Length, DecodeParms and JBIG2Globals
 * are followed by loading a temporary TPdfObject. GetData and GetDataLength call decode, which
 * reads the decode parameters and runs the filter chain into Stream; failures are thrown as
 * NORVELK_LOCATION_ERROR.
 */
#include "pdf/syntax/pdf_object.h"

#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace norvelk::pdf {

namespace {

// Matches a prefix only, with no check that the token ends there, so "objx" passes as "obj" and
// "streamx" as "stream"; false when fewer bytes than the word remain.
bool startsWith(const char* p, const char* end, QByteArrayView word) {
    return end - p >= word.size() && std::memcmp(p, word.data(), static_cast<size_t>(word.size())) == 0;
}

// "12 0 obj" at the cursor: two decimals and the keyword, white space allowed before each.
bool hasObjectHeader(const char* p, const char* end) {
    // Only looks ahead: the cursor is taken by value, so Parse must still read the three tokens
    // itself. For example, "12 0 obj" is true and "12 obj" is false because the second run of
    // digits is missing.
    if (p >= end || !IsDigit(*p))
        return false;
    while (p < end && IsDigit(*p))
        ++p;
    SkipSpaces(p, end);
    if (p >= end || !IsDigit(*p))
        return false;
    while (p < end && IsDigit(*p))
        ++p;
    SkipSpaces(p, end);
    return startsWith(p, end, "obj");
}

enum class FilterKind { Unknown, AsciiHex, Ascii85, Lzw, Flate, RunLength, Dct, Ccitt, Jbig2, Jpx };

// Both the full names and the short names are compared case-sensitively; JBIG2Decode and JPXDecode
// have no short form here, and every other name, such as "Crypt", is Unknown.
FilterKind filterKind(QByteArrayView name) {
    if (name == "FlateDecode" || name == "Fl")
        return FilterKind::Flate;
    if (name == "DCTDecode" || name == "DCT")
        return FilterKind::Dct;
    if (name == "ASCII85Decode" || name == "A85")
        return FilterKind::Ascii85;
    if (name == "ASCIIHexDecode" || name == "AHx")
        return FilterKind::AsciiHex;
    if (name == "LZWDecode" || name == "LZW")
        return FilterKind::Lzw;
    if (name == "RunLengthDecode" || name == "RL")
        return FilterKind::RunLength;
    if (name == "CCITTFaxDecode" || name == "CCF")
        return FilterKind::Ccitt;
    if (name == "JBIG2Decode")
        return FilterKind::Jbig2;
    if (name == "JPXDecode")
        return FilterKind::Jpx;
    return FilterKind::Unknown;
}

// A reference "n g R" at the cursor, advancing past it.
bool readReferenceAt(const char*& cursor, const char* end, int32_t& number, int32_t& generation) {
    // Works on a copy, so the caller's cursor moves only on success. For "5 0 R]" the cursor ends
    // on "]". "5 0 Rx" fails because the R must end its token, and "-1 0 R" fails on the sign
    // check.
    const char* p = cursor;
    if (!ReadInteger(p, end, number) || number < 0 || p >= end || !IsPdfSpace(*p))
        return false;
    SkipSpaces(p, end);
    if (p >= end || !IsDigit(*p) || !ReadInteger(p, end, generation))
        return false;
    SkipSpaces(p, end);
    if (p >= end || *p != 'R' || (p + 1 < end && !IsTokenEnd(p[1])))
        return false;
    cursor = p + 1;
    return true;
}

} // namespace

TPdfObject::TPdfObject(TPdfDocument* doc) : Doc(doc) {}

TPdfObject::TPdfObject(TPdfDocument* doc, int32_t number, int32_t generation) : Doc(doc) {
    LoadRef(number, generation, false);
}

TPdfObject::TPdfObject(TPdfDocument* doc, const char* text, const char* end) : Doc(doc) {
    int32_t number = 0, generation = 0;
    // ParseReference judges the whole text, so "12 0 R" is loaded, while "<< /A 12 0 R >>" is
    // parsed in place starting at text.
    if (ParseReference(QByteArrayView(text, end - text), number, generation)) {
        LoadRef(number, generation, false);
    } else {
        const char* cursor = text;
        Parse(cursor, end, false);
    }
}

// Stream gets its own QByteArray, while Value, RawData and the filter names still describe the
// same document buffer as `other`.
TPdfObject::TPdfObject(const TPdfObject& other)
    : Doc(other.Doc), Stream(other.Stream ? std::make_unique<QByteArray>(*other.Stream) : nullptr),
      Number(other.Number), Generation(other.Generation), RefMark(other.RefMark), Kind(other.Kind),
      DataReady(other.DataReady), FilterCount(other.FilterCount), Value(other.Value),
      ValueLength(other.ValueLength), RawData(other.RawData), RawLength(other.RawLength),
      tooManyFilters_(other.tooManyFilters_) {
    for (int i = 0; i < kMaxFilters; ++i) {
        Filters[i] = other.Filters[i];
        DecodeParams[i] = other.DecodeParams[i];
        // The globals are shared, never written, so the copy's parameters may point at the same
        // bytes: the copy holds a reference to them.
        globals_[i] = other.globals_[i];
    }
    if (Stream)
        Stream->detach(); // the copy's own bytes
}

TPdfObject& TPdfObject::operator=(const TPdfObject& other) {
    // Building the copy first means a throw while copying leaves *this untouched; the move then
    // swaps in the finished state.
    if (this != &other) {
        TPdfObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TPdfObject::~TPdfObject() = default;

// Doc is kept. Every Parse starts here, so no filter, parameter, globals or stream of an earlier
// object carries over into the next one.
void TPdfObject::Reset() {
    Stream.reset();
    Number = 0;
    Generation = 0;
    RefMark = 0;
    Kind = OBJ_NONE;
    DataReady = false;
    FilterCount = 0;
    for (int i = 0; i < kMaxFilters; ++i) {
        Filters[i].clear();
        DecodeParams[i] = PDF_DECODE_PARAMS{};
        globals_[i].clear();
    }
    Value = nullptr;
    ValueLength = 0;
    RawData = nullptr;
    RawLength = 0;
    tooManyFilters_ = false;
}

// Never returns: it flags the document's properties, when there is a document, and then always
// throws.
void TPdfObject::refuseEncrypted() const {
    if (Doc)
        Doc->Props.documentProtected = true;
    throw NORVELK_LOCATION_ERROR();
}

// Follows one level only: the target is loaded without looking for a stream and its own text is
// returned. A failed or mismatched load throws, and text that is not a whole reference comes back
// unchanged.
QByteArray TPdfObject::resolved(QByteArray text) const {
    int32_t number = 0, generation = 0;
    if (!Doc || !ParseReference(text, number, generation))
        return text;
    TPdfObject target(Doc);
    if (!target.LoadRef(number, generation, true))
        throw NORVELK_LOCATION_ERROR();
    return target.GetText();
}

// Any byte that is neither "/" nor a letter is skipped, so "[/AHx /Fl]" and a bare "FlateDecode"
// both yield names; the array gives Filters[0]="AHx" and Filters[1]="Fl". A fifth name is not
// stored and only sets tooManyFilters_, on which decode later throws.
void TPdfObject::readFilterNames(QByteArrayView text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p != '/' && !IsLetter(*p)) {
            ++p;
            continue;
        }
        if (*p == '/')
            ++p;
        const char* name = p;
        while (p < end && !IsTokenEnd(*p))
            ++p;
        const QByteArrayView n(name, p - name);
        // Encryption is refused wherever it is named: a stream behind a crypt filter cannot be
        // read, and the user must learn that the document is protected.
        if (n == "Crypt")
            refuseEncrypted();
        if (FilterCount < kMaxFilters)
            Filters[FilterCount++] = n.toByteArray();
        else
            tooManyFilters_ = true;
    }
}

bool TPdfObject::Parse(const char*& cursor, const char* end, bool noStream) {
    Reset();
    const char* p = cursor;
    SkipSpacesAndComments(p, end);
    DataReady = true;
    // Stays -1 unless an "n g obj" header is read below; LoadRef relies on -1 to accept text that
    // has no header.
    Number = -1;

    const bool header = hasObjectHeader(p, end);
    if (header) {
        QByteArray number, generation, keyword;
        ReadToken(p, end, number);
        ReadToken(p, end, generation);
        ReadToken(p, end, keyword);
        int32_t n = 0, g = 0;
        // hasObjectHeader only saw runs of digits; the strict parse also rejects values that
        // cannot be represented, and the keyword must equal "obj" exactly, which rules out "objx".
        if (!ParseStrictInteger(number, n) || !ParseStrictInteger(generation, g) || keyword != "obj")
            return false;
        Number = n;
        Generation = g;
    }
    if (!SkipSpacesAndComments(p, end))
        return false;

    const char* start = p;
    const char c = *p;
    // "<<" must be tested before "<". A number is any run of number characters, and a single "."
    // makes it real ("-3.5"), otherwise integer ("12"). Any word starting with "n" counts as null,
    // and a value starting with "t" or "f" reaches the final else and fails.
    if (c == '(') {
        Kind = OBJ_STRING;
        if (!SkipLiteralString(p, end))
            return false;
    } else if (c == '/') {
        Kind = OBJ_NAME;
        ++p;
        while (p < end && !IsTokenEnd(*p))
            ++p;
    } else if (c == '<' && p + 1 < end && p[1] == '<') {
        Kind = OBJ_DICTIONARY;
        if (!SkipDictionary(p, end))
            return false;
    } else if (c == '<') {
        Kind = OBJ_STRING;
        if (!SkipHexString(p, end))
            return false;
    } else if (c == '[') {
        Kind = OBJ_ARRAY;
        if (!SkipArray(p, end))
            return false;
    } else if (c == 'n') {
        Kind = OBJ_NULL;
        while (p < end && !IsTokenEnd(*p))
            ++p;
    } else if (IsNumberChar(c)) {
        bool dot = false;
        while (p < end && IsNumberChar(*p))
            dot |= *p++ == '.';
        Kind = dot ? OBJ_REAL : OBJ_INTEGER;
    } else {
        return false;
    }
    // Value points into the buffer; at this point the cursor has moved past the value only, and
    // the stream code below moves it further.
    Value = start;
    ValueLength = static_cast<int32_t>(p - start);
    cursor = p;
    if (noStream)
        return true;

    // Filters are read before the stream is found. DataReady is false whenever there is a filter
    // or an overflow, so GetData will call decode, and decode throws on an overflow.
    if (Kind == OBJ_DICTIONARY) {
        QByteArray filter;
        if (Lookup("Filter", filter))
            readFilterNames(resolved(filter));
        DataReady = FilterCount == 0 && !tooManyFilters_;
    }

    SkipSpacesAndComments(p, end);
    // Returns true even for a dictionary with a Filter entry, but IsStream stays false because
    // RawData was never set.
    if (startsWith(p, end, "endobj"))
        return true;
    if (Kind != OBJ_DICTIONARY || !startsWith(p, end, "stream")) {
        // A direct object, an object-stream member or a trailer needs no keyword after it.
        DataReady = true;
        // Text without a header may end here; an object with a header must be followed by "endobj"
        // or "stream".
        return !header;
    }
    // Skips the 6 bytes of "stream" and the rest of its line, then one line end: CRLF counts as
    // one, a lone CR or LF as one byte. For "stream\r\n", the data begins after the "\n".
    p += 6;
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n')
        p += 2;
    else if (p < end)
        ++p;
    // A "stream" line that ends exactly at the end of the buffer has no data and fails.
    if (p >= end)
        return false;
    if (!findStreamExtent(p, end))
        return false;
    cursor = p;
    return true;
}

// Three routes. An indirect Length is taken whenever it fits in the buffer. A direct Length is
// taken only when "endstream" follows it or the buffer ends right after it. Otherwise the data is
// found by scanning. For example, /Length 100 with only 80 bytes left fails `n <= available` and
// falls through to the scan.
bool TPdfObject::findStreamExtent(const char*& cursor, const char* end) {
    RawData = cursor;
    const qint64 available = end - RawData;
    QByteArray length;
    if (Lookup("Length", length)) {
        // On this route the cursor is not moved: a successful indirect length leaves it at the
        // first data byte.
        if (length.endsWith('R')) {
            int32_t number = 0, generation = 0;
            if (!ParseReference(length, number, generation) || !Doc)
                throw NORVELK_LOCATION_ERROR();
            // A length object that is missing, does not parse or holds no integer gives no
            // length: the data run to the keyword, as with a direct length that is wrong.
            TPdfObject target(Doc);
            bool loaded = false;
            // LoadRef throws for an object the cross-reference does not know; catching that here
            // sends it down the same scan as an unusable length.
            try {
                loaded = target.LoadRef(number, generation, true);
            } catch (const LocationError&) {
                loaded = false;
            }
            // Empty when nothing was parsed, so ReadInteger then sees an empty range and fails.
            const QByteArrayView text = target.Text();
            const char* t = text.data();
            int32_t n = 0;
            // Taken without looking for "endstream", as long as it stays inside the buffer.
            if (loaded && ReadInteger(t, t + text.size(), n) && n >= 0 && n <= available) {
                RawLength = n;
                return true;
            }
        } else {
            const char* t = length.constData();
            int32_t n = 0;
            if (ReadInteger(t, t + length.size(), n) && n >= 0 && n <= available) {
                const char* after = RawData + n;
                QByteArray token;
                if (!ReadToken(after, end, token)) {
                    // The buffer ends there (a file cut after the data): the length stands.
                    RawLength = n;
                    return true;
                }
                if (token == "endstream") {
                    RawLength = n;
                    cursor = RawData + n;
                    return true;
                }
            }
        }
    }
    // No usable length: the data runs to the keyword, line end included.
    const char* keyword = RawData;
    if (!FindEndStream(keyword, end))
        return false;
    RawLength = static_cast<int32_t>(keyword - RawData);
    cursor = keyword;
    return true;
}

// Throws without a document or an offset. Number and Generation are overwritten with the requested
// values even when false is returned; asking for 12 0 and finding "13 0 obj" gives false.
bool TPdfObject::LoadRef(int32_t number, int32_t generation, bool noStream) {
    const char* at = Doc ? Doc->FindObject(number, generation) : nullptr;
    if (!at)
        throw NORVELK_LOCATION_ERROR();
    const bool ok = Parse(at, Doc->BufferEnd(), noStream);
    // A header naming another object means the cross-reference points at the wrong place; what
    // is there is not this object.
    const bool sameObject = Number == -1 || (Number == number && Generation == generation);
    Number = number;
    Generation = generation;
    return ok && sameObject;
}

// A copy, so it stays valid after this object is reset or destroyed; empty when nothing was
// parsed.
QByteArray TPdfObject::GetText() const {
    return Value ? QByteArray(Value, ValueLength) : QByteArray();
}

// Scans the raw dictionary text again on every call; no entry is cached.
bool TPdfObject::Lookup(QByteArrayView key, QByteArray& value) const {
    if (Kind != OBJ_DICTIONARY || !Value) {
        value.clear();
        return false;
    }
    return DictLookup(Value, ValueLength, key, value);
}

// True with 0 when the entry does not start with an integer, such as "/Name"; an entry "12 0 R"
// gives 12.
bool TPdfObject::LookupInt(QByteArrayView key, int32_t& value) const {
    QByteArray text;
    if (!Lookup(key, text))
        return false;
    const char* p = text.constData();
    int32_t v = 0;
    value = ReadInteger(p, p + text.size(), v) ? v : 0;
    return true;
}

bool TPdfObject::LookupInt(QByteArrayView key, int16_t& value) const {
    int32_t v = 0;
    if (!LookupInt(key, v))
        return false;
    // Out-of-range values saturate, for example 70000 becomes 32767 and -40000 becomes -32768.
    value = static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
    return true;
}

const char* TPdfObject::GetData() {
    if (!IsStream())
        return nullptr;
    if (!DataReady)
        DecodeStream();
    if (Stream)
        return Stream->constData();
    return FilterCount == 0 ? RawData : nullptr;
}

int32_t TPdfObject::GetDataLength() {
    if (!IsStream())
        return 0;
    if (!DataReady)
        DecodeStream();
    if (Stream)
        return static_cast<int32_t>(Stream->size());
    return FilterCount == 0 ? RawLength : 0;
}

void TPdfObject::DecodeStream() {
    decode(true);
}

// allowGlobals is false only while decoding a JBIG2 globals stream. Two buffers take turns: with
// two filters, filter 0 writes `first` and filter 1 reads `first` and writes `second`, leaving
// `out` on `first`, so `second` becomes Stream.
void TPdfObject::decode(bool allowGlobals) {
    if (!IsStream()) {
        Stream.reset();
        return;
    }
    // Decoded already, or nothing to decode: decoding again would hand out the raw bytes.
    if (DataReady)
        return;
    if (tooManyFilters_)
        throw NORVELK_LOCATION_ERROR();
    try {
        readDecodeParams(allowGlobals);
        QByteArray first, second;
        QByteArray* out = &first;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(RawData);
        qsizetype inLength = RawLength;
        for (int i = 0; i < FilterCount; ++i) {
            PDF_DECODE_PARAMS& params = DecodeParams[i];
            int result = 0;
            switch (filterKind(Filters[i])) {
            case FilterKind::AsciiHex:
                result = decodeAsciiHex(*out, in, inLength);
                break;
            case FilterKind::Ascii85:
                result = decodeAscii85(*out, in, inLength);
                break;
            case FilterKind::Lzw:
                result = decodeLzw(*out, in, inLength, params);
                break;
            case FilterKind::Flate:
                result = decodeFlate(*out, in, inLength, params);
                break;
            case FilterKind::RunLength:
                result = decodeRunLength(*out, in, inLength);
                break;
            case FilterKind::Dct:
                result = decodeDct(*out, in, inLength, params);
                break;
            case FilterKind::Ccitt:
                result = decodeCcittFax(*out, in, inLength, params);
                break;
            case FilterKind::Jbig2:
                result = decodeJbig2(*out, in, inLength, params);
                break;
            case FilterKind::Jpx:
                result = decodeJpx(*out, in, inLength, params);
                break;
            case FilterKind::Unknown:
                throw NORVELK_LOCATION_ERROR();
            }
            if (result != 0)
                throw NORVELK_LOCATION_ERROR();
            in = reinterpret_cast<const uint8_t*>(out->constData());
            inLength = out->size();
            out = out == &first ? &second : &first;
        }
        // The last output is the buffer that `out` no longer points to.
        Stream = std::make_unique<QByteArray>(std::move(out == &first ? second : first));
    } catch (const NorvelkError&) {
        Stream.reset();
        throw;
    } catch (...) {
        Stream.reset();
        throw NORVELK_LOCATION_ERROR();
    }
    // Set only after success, so a decode that threw is attempted again on the next GetData.
    DataReady = true;
}

// All slots are cleared first, so parameters and globals from an earlier reading do not linger.
// "DecodeParms" is tried before "DP".
void TPdfObject::readDecodeParams(bool allowGlobals) {
    for (int i = 0; i < kMaxFilters; ++i) {
        DecodeParams[i] = PDF_DECODE_PARAMS{};
        globals_[i].clear();
    }
    QByteArray text;
    if (!Lookup("DecodeParms", text) && !Lookup("DP", text))
        return;
    text = resolved(text);
    const char* p = text.constData();
    const char* const end = p + text.size();
    // One walk of the text consumes one entry per filter, whether a dictionary, "null", "]" or a
    // reference. "[null << /Predictor 12 >>]" leaves filter 0 without parameters and gives filter
    // 1 the dictionary. A bare dictionary serves filter 0 only, because the later filters find the
    // text already used up.
    for (int i = 0; i < FilterCount; ++i) {
        // Filter i's parameters: the next dictionary, or nothing at "]" or "null".
        QByteArray dict;
        while (p < end) {
            const char c = *p;
            if (c == '<' && p + 1 < end && p[1] == '<') {
                const char* start = p;
                if (!SkipDictionary(p, end))
                    throw NORVELK_LOCATION_ERROR();
                dict = QByteArray(start, p - start);
                break;
            }
            if (c == '<') {
                // Skipped so that a hex string's "<" is not mistaken for the start of a
                // dictionary.
                SkipHexString(p, end);
                continue;
            }
            if (c == ']') {
                ++p;
                break;
            }
            if (c == 'n' && startsWith(p, end, "null")) {
                p += 4;
                break;
            }
            int32_t number = 0, generation = 0;
            // When the reference does not read, p is unchanged and the ++p below steps over one
            // digit. A referenced object that is not a dictionary still uses up this filter's
            // entry.
            if (IsDigit(c) && Doc && readReferenceAt(p, end, number, generation)) {
                // An indirect parameter dictionary inside the array.
                TPdfObject target(Doc);
                if (!target.LoadRef(number, generation, true))
                    throw NORVELK_LOCATION_ERROR();
                if (target.Kind == OBJ_DICTIONARY)
                    dict = target.GetText();
                break;
            }
            ++p;
        }
        if (!dict.isEmpty())
            applyParams(i, dict, allowGlobals);
    }
}

// Only the keys of this filter's kind are read, and a field changes only when its key is present.
// A present integer that does not parse strictly, such as "/Columns 4.5", throws; a boolean is
// true only when its text starts with "t".
void TPdfObject::applyParams(int index, QByteArrayView dict, bool allowGlobals) {
    PDF_DECODE_PARAMS& params = DecodeParams[index];
    QByteArray v;
    const auto integer = [&](QByteArrayView key, int32_t& field) {
        if (DictLookup(dict, key, v) && !ParseStrictInteger(v, field))
            throw NORVELK_LOCATION_ERROR();
    };
    const auto boolean = [&](QByteArrayView key, bool& field) {
        if (DictLookup(dict, key, v))
            field = v.startsWith('t');
    };
    switch (filterKind(Filters[index])) {
    case FilterKind::Flate:
    case FilterKind::Lzw:
        integer("Predictor", params.Predictor);
        integer("Colors", params.Colors);
        integer("BitsPerComponent", params.BitsPerComponent);
        integer("Columns", params.Columns);
        integer("EarlyChange", params.EarlyChange);
        break;
    case FilterKind::Ccitt:
        integer("K", params.K);
        boolean("EndOfLine", params.EndOfLine);
        boolean("EncodedByteAlign", params.EncodedByteAlign);
        integer("Columns", params.FaxColumns);
        integer("Rows", params.Rows);
        boolean("EndOfBlock", params.EndOfBlock);
        boolean("BlackIs1", params.BlackIs1);
        if (DictLookup(dict, "DamagedRowsBeforeError", v)) {
            // An integer by the format (rows that may be damaged before the decoder gives up);
            // "true" is read as 1 for writers that wrote a boolean.
            int32_t rows = 0;
            // Clamped into a byte: 300 becomes 255 and -2 becomes 0.
            if (ParseStrictInteger(v, rows))
                params.DamagedRowsBeforeError = static_cast<uint8_t>(std::clamp(rows, 0, 255));
            else
                params.DamagedRowsBeforeError = v.startsWith('t') ? 1 : 0;
        }
        break;
    case FilterKind::Dct:
        integer("ColorTransform", params.ColorTransform);
        break;
    case FilterKind::Jbig2:
        // Must be a reference. The globals are loaded with their stream and decoded with
        // allowGlobals false first, so the GetData below finds DataReady set and does not decode
        // them again with globals allowed.
        if (DictLookup(dict, "JBIG2Globals", v)) {
            int32_t number = 0, generation = 0;
            if (!ParseReference(v, number, generation) || !Doc)
                throw NORVELK_LOCATION_ERROR();
            // Globals that name globals of their own would send decoding round in a circle.
            if (!allowGlobals)
                throw NORVELK_LOCATION_ERROR();
            TPdfObject globals(Doc);
            if (!globals.LoadRef(number, generation, false))
                throw NORVELK_LOCATION_ERROR();
            globals.decode(false);
            const char* data = globals.GetData();
            // A copy: the bytes must outlive `globals` until this stream has been decoded.
            globals_[index] = data ? QByteArray(data, globals.GetDataLength()) : QByteArray();
            // Points into globals_[index], which readDecodeParams clears along with DecodeParams
            // before every reading, so the pointer and its bytes are always replaced together.
            params.JBIG2GlobalsData = reinterpret_cast<const uint8_t*>(globals_[index].constData());
            params.JBIG2GlobalsLength = static_cast<int32_t>(globals_[index].size());
        }
        break;
    default:
        break;
    }
}

} // namespace norvelk::pdf
