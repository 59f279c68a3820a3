// The values inside font dictionaries, read one at a time.
//
// Font dictionaries hold arrays of numbers ("Widths", "W", "FontBBox"), arrays of names and numbers
// ("Differences") and references to arrays or dictionaries, any of them written inline or as an
// object of its own. The object layer hands out a value's raw text; this reader walks such a text
// element by element, telling a reference ("12 0 R") from two numbers and a name, and steps over
// strings, nested arrays and dictionaries as wholes. It reads nothing at or past `end`.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace norvelk::pdf {

class TPdfDocument;

enum class PDF_ELEMENT_KIND {
    End,        // the text ran out (an array that does not close)
    Close,      // "]": the array is over; the cursor is after it
    Number,     // `Number`
    Reference,  // `RefNumber`, `RefGeneration`
    Name,       // `Text` without its "/", number-sign escapes as written
    Array,      // `Text` from "[" to the matching "]"
    Dictionary, // `Text` from "<<" to the matching ">>"
    String,     // `Text`, a literal or hexadecimal string with its delimiters
    Other,      // any other word or stray delimiter, in `Text`
};

struct PDF_ELEMENT {
    PDF_ELEMENT_KIND Kind = PDF_ELEMENT_KIND::End;
    double Number = 0;
    int32_t RefNumber = 0;
    int32_t RefGeneration = 0;
    QByteArrayView Text;
};

// The element at the cursor (white space and comments before it skipped); the cursor moves past
// it. A container or string that does not close gives End.
PDF_ELEMENT NextElement(const char*& cursor, const char* end);

// Steps into an array's text: true with the cursor after its "[" when the text (white space
// around allowed) begins with one.
bool OpenArray(QByteArrayView text, const char*& cursor, const char*& end);

// The first `count` elements of an array's text as numbers; false when the text is no array or
// one of them is not a number. Elements after them are not looked at.
bool ReadNumbers(QByteArrayView arrayText, double* out, int count);

// A value's text, or the text of the object it refers to when it reads as a reference, parsed
// without a stream. Throws a LocationError when that object cannot be loaded. One step only: an
// object whose whole text is another reference is not followed, so objects that name each other
// cannot keep the reader going round.
QByteArray ResolveValue(TPdfDocument* doc, const QByteArray& value);
// The same without the failure: false when the value is a reference that does not load.
bool TryResolveValue(TPdfDocument* doc, const QByteArray& value, QByteArray& text);

// The entries of one category of a resources dictionary ("Font", "XObject", "ColorSpace"): the
// resources and the category's dictionary may each be written in place or as an object of its
// own. `visit` gets each entry's name (without "/", escapes resolved by DecodeName) and its value,
// which it judges itself. A resources text that is no dictionary or lacks the category holds
// nothing; so does a category whose value is null. Returns false when the category's value is
// something else (a stray name, an array), which each caller weighs as it must. Throws a
// LocationError for an entry whose key is no name and for a reference that does not load.
bool ForEachResource(TPdfDocument* doc, QByteArrayView resources, QByteArrayView category,
                     const std::function<void(QByteArrayView name, const PDF_ELEMENT& value)>& visit);

// A name without its "/" with its number-sign escapes resolved ("F#7E1" is "F~1"), so that two
// spellings of one name compare equal: writers escape a resource name in the resources dictionary
// and write it plainly in the content, or the other way round. An escape that is not two
// hexadecimal digits, or that stands for the byte 0 (which no name may hold), stays as written.
QByteArray DecodeName(QByteArrayView name);

// A real number of a font dictionary as an integer, rounded half up and held to [lo, hi].
int32_t RoundToRange(double value, int32_t lo, int32_t hi);

} // namespace norvelk::pdf
