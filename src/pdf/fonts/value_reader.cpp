/*
 * Reads PDF values one element at a time from an object's raw text. NextElement sorts out the next
 * token: it reads numbers and looks ahead for "gen R" so that a reference comes back as one
 * element, and it steps over whole strings, arrays and dictionaries with the lexer's skip
 * functions. OpenArray and ReadNumbers build on it to read numeric arrays. ResolveValue and
 * TryResolveValue follow a single reference through the document, and ForEachResource uses both to
 * walk one category of a resources dictionary.
 */
#include "pdf/fonts/value_reader.h"

#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_object.h"
#include "records/errors.h"

#include <cmath>

namespace norvelk::pdf {

namespace {

// After a non-negative integer: "gen R" with the R ending a token makes it a reference.
bool ReadReferenceTail(const char*& cursor, const char* end, int32_t& generation) {
    // The tail is parsed on a copy, so the caller's cursor moves only when the whole tail matches;
    // "12 0 obj" fails here and leaves the cursor after "12".
    const char* p = cursor;
    // White space must follow the first integer: "12]" and "12/F1" are no references.
    if (p >= end || !IsPdfSpace(*p))
        return false;
    SkipSpacesAndComments(p, end);
    if (p >= end || !IsDigit(*p) || !ReadInteger(p, end, generation))
        return false;
    SkipSpacesAndComments(p, end);
    // The R must end its token, so "12 0 RG" stays two numbers and a word.
    if (p >= end || *p != 'R' || (p + 1 < end && !IsTokenEnd(p[1])))
        return false;
    cursor = p + 1;
    return true;
}

PDF_ELEMENT Element(PDF_ELEMENT_KIND kind, const char* from, const char* to) {
    PDF_ELEMENT e;
    e.Kind = kind;
    e.Text = QByteArrayView(from, to - from);
    return e;
}

} // namespace

PDF_ELEMENT NextElement(const char*& cursor, const char* end) {
    PDF_ELEMENT e;
    // When the skip reports nothing left, the default element, End, is returned with empty text.
    if (!SkipSpacesAndComments(cursor, end))
        return e;
    const char* start = cursor;
    switch (*cursor) {
    case ']':
        ++cursor;
        return Element(PDF_ELEMENT_KIND::Close, start, cursor);
    case '[':
        if (!SkipArray(cursor, end))
            return e;
        return Element(PDF_ELEMENT_KIND::Array, start, cursor);
    case '(':
        if (!SkipLiteralString(cursor, end))
            return e;
        return Element(PDF_ELEMENT_KIND::String, start, cursor);
    case '<':
        if (end - cursor >= 2 && cursor[1] == '<') {
            if (!SkipDictionary(cursor, end))
                return e;
            return Element(PDF_ELEMENT_KIND::Dictionary, start, cursor);
        }
        if (!SkipHexString(cursor, end))
            return e;
        return Element(PDF_ELEMENT_KIND::String, start, cursor);
    case '/':
        ++cursor;
        while (cursor < end && !IsTokenEnd(*cursor))
            ++cursor;
        // The slash itself is left out of Text, so a bare "/" gives an empty Name.
        return Element(PDF_ELEMENT_KIND::Name, start + 1, cursor);
    default:
        break;
    }
    if (IsNumberChar(*cursor)) {
        const char* p = cursor;
        double value = 0;
        if (ReadReal(p, end, value)) {
            cursor = p;
            const QByteArrayView text(start, p - start);
            int32_t number = 0, generation = 0;
            const char* n = start;
            // Only an unsigned integer without a dot can start a reference, so "-1 0 R" and "1.0 0
            // R" come back as plain numbers.
            if (IsDigit(*start) && !text.contains('.') && ReadInteger(n, p, number) &&
                ReadReferenceTail(cursor, end, generation)) {
                e = Element(PDF_ELEMENT_KIND::Reference, start, cursor);
                e.RefNumber = number;
                e.RefGeneration = generation;
                return e;
            }
            e = Element(PDF_ELEMENT_KIND::Number, start, p);
            e.Number = value;
            return e;
        }
    }
    // A word, or a stray delimiter (")", ">", "{", "}"), which is stepped over alone so that the
    // reader always advances.
    ++cursor;
    // The cursor[-1] test stops after a first character that is itself a delimiter: ")abc" gives
    // ")" alone, and the next call reads "abc".
    while (cursor < end && !IsTokenEnd(*cursor) && !IsTokenEnd(cursor[-1]))
        ++cursor;
    return Element(PDF_ELEMENT_KIND::Other, start, cursor);
}

bool OpenArray(QByteArrayView text, const char*& cursor, const char*& end) {
    const QByteArrayView t = TrimPdfSpace(text);
    if (t.isEmpty() || t.front() != '[')
        return false;
    // The end stays at the trimmed end, so the array's own "]" is later read as a Close element.
    cursor = t.data() + 1;
    end = t.data() + t.size();
    return true;
}

bool ReadNumbers(QByteArrayView arrayText, double* out, int count) {
    const char* p = nullptr;
    const char* end = nullptr;
    if (!OpenArray(arrayText, p, end))
        return false;
    for (int i = 0; i < count; ++i) {
        const PDF_ELEMENT e = NextElement(p, end);
        if (e.Kind != PDF_ELEMENT_KIND::Number)
            return false;
        out[i] = e.Number;
    }
    return true;
}

QByteArray ResolveValue(TPdfDocument* doc, const QByteArray& value) {
    int32_t number = 0, generation = 0;
    if (!ParseReference(value, number, generation))
        return value;
    TPdfObject object(doc);
    if (!object.LoadRef(number, generation, true))
        throw NORVELK_LOCATION_ERROR();
    return object.GetText();
}

bool TryResolveValue(TPdfDocument* doc, const QByteArray& value, QByteArray& text) {
    int32_t number = 0, generation = 0;
    if (!ParseReference(value, number, generation)) {
        text = value;
        return true;
    }
    // A null document or an object the document cannot find gives false before any load is tried.
    if (!doc || !doc->FindObject(number, generation))
        return false;
    TPdfObject object(doc);
    if (!object.LoadRef(number, generation, true))
        return false;
    text = object.GetText();
    return true;
}

QByteArray DecodeName(QByteArrayView name) {
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int high = name[i] == '#' && i + 2 < name.size() ? HexValue(name[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(name[i + 2]) : -1;
        // The i + 2 < size test keeps a "#4" at the very end of a name as written. The zero test
        // keeps "#00" as written.
        if (low >= 0 && (high | low) != 0) {
            out += char(high << 4 | low);
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool ForEachResource(TPdfDocument* doc, QByteArrayView resources, QByteArrayView category,
                     const std::function<void(QByteArrayView name, const PDF_ELEMENT& value)>& visit) {
    const QByteArray resourcesText = ResolveValue(doc, resources.toByteArray());
    QByteArray v;
    // A resources value that is no dictionary, or that lacks the category, gives true without any
    // visits.
    if (!TrimPdfSpace(resourcesText).startsWith("<<") || !DictLookup(resourcesText, category, v))
        return true;
    const QByteArray dict = ResolveValue(doc, v);
    const QByteArrayView t = TrimPdfSpace(dict);
    if (t == "null")
        return true;
    if (!t.startsWith("<<") || !t.endsWith(">>") || t.size() < 4)
        return false;
    // The size test keeps p at or before end for the text "<<>>".
    const char* p = t.data() + 2;
    const char* end = t.data() + t.size() - 2;
    for (;;) {
        const PDF_ELEMENT name = NextElement(p, end);
        if (name.Kind == PDF_ELEMENT_KIND::End)
            return true;
        if (name.Kind != PDF_ELEMENT_KIND::Name)
            throw NORVELK_LOCATION_ERROR();
        // An entry whose value is missing gets an End element, and the next pass of the loop then
        // returns true.
        const QByteArray decoded = name.Text.contains('#') ? DecodeName(name.Text) : QByteArray();
        visit(decoded.isEmpty() ? name.Text : QByteArrayView(decoded), NextElement(p, end));
    }
}

int32_t RoundToRange(double value, int32_t lo, int32_t hi) {
    // floor(x + 0.5) rounds half up toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
    const double r = std::floor(value + 0.5);
    if (!(r >= lo)) // also NaN
        return lo;
    if (r > hi)
        return hi;
    return static_cast<int32_t>(r);
}

} // namespace norvelk::pdf
