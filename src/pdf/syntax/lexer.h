// The lexer every part of the PDF reader scans raw object text with.
//
// Nothing here builds objects: the functions move a cursor over the bytes of the document buffer
// (or any 8-bit text) and hand out the raw text of tokens and values. A cursor is a
// `const char*&` that the function advances; `end` is the first byte that may not be read, and no
// function reads at or past it. Byte classes come from one 256-entry table, so the tests mean the
// same for every byte whatever the locale (document bytes arrive as PDF bytes, code page 1251 or
// UTF-8, never as the C library's idea of a character).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

namespace norvelk::pdf {

// Bits of the byte-class table.
enum : uint8_t {
    kClassSpace = 1,     // tab, line feed, form feed, carriage return, space, NUL
    kClassDelimiter = 2, // % ( ) < > { } [ ] /
    kClassDigit = 4,     // 0-9
    kClassLetter = 8,    // A-Z a-z
    kClassOctal = 16,    // 0-7
    kClassHex = 32,      // 0-9 A-F a-f
    kClassNumber = 64,   // 0-9 + - .
};

// The table, indexed by the byte as an unsigned value, built once at compile time.
constexpr std::array<uint8_t, 256> MakePdfByteClasses() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {'\t', '\n', '\f', '\r', ' ', '\0'})
        t[c] |= kClassSpace;
    for (unsigned char c : {'%', '(', ')', '<', '>', '{', '}', '[', ']', '/'})
        t[c] |= kClassDelimiter;
    for (int c = '0'; c <= '9'; ++c)
        t[c] |= kClassDigit | kClassHex | kClassNumber | (c <= '7' ? kClassOctal : 0);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] |= kClassLetter | (c <= 'F' ? kClassHex : 0);
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] |= kClassLetter | (c <= 'f' ? kClassHex : 0);
    for (unsigned char c : {'+', '-', '.'})
        t[c] |= kClassNumber;
    return t;
}
inline constexpr std::array<uint8_t, 256> kPdfByteClass = MakePdfByteClasses();

inline uint8_t ByteClass(char c) {
    return kPdfByteClass[static_cast<uint8_t>(c)];
}
inline bool IsPdfSpace(char c) {
    return ByteClass(c) & kClassSpace;
}
inline bool IsPdfDelimiter(char c) {
    return ByteClass(c) & kClassDelimiter;
}
inline bool IsDigit(char c) {
    return ByteClass(c) & kClassDigit;
}
inline bool IsLetter(char c) {
    return ByteClass(c) & kClassLetter;
}
inline bool IsOctalDigit(char c) {
    return ByteClass(c) & kClassOctal;
}
inline bool IsHexDigit(char c) {
    return ByteClass(c) & kClassHex;
}
inline bool IsNumberChar(char c) {
    return ByteClass(c) & kClassNumber;
}
// White space or a delimiter: where a token, a name or a keyword ends.
inline bool IsTokenEnd(char c) {
    return ByteClass(c) & (kClassSpace | kClassDelimiter);
}
// The value of a hexadecimal digit, or -1.
int HexValue(char c);

// Russian letters in UTF-16: А..я, Ё, ё.
bool IsCyrillic(char16_t unit);
// Characters that end words for the text side: the space, arithmetic and typographic signs,
// brackets, quotes and punctuation (39 characters).
bool IsPunctuation(char16_t unit);

// Moves over white space; true while the cursor is still before `end`.
bool SkipSpaces(const char*& cursor, const char* end);
// Moves over white space and comments ("%" to the end of its line); true while the cursor is still
// before `end`. Writers put comments between the tokens of objects ("1 0 obj % entry point",
// "/Type /Page % 1"), and the format lets them.
bool SkipSpacesAndComments(const char*& cursor, const char* end);
// The text with its comments left out (each up to its line end; "%" inside strings stays).
QByteArray StripComments(QByteArrayView text);
// Moves back over white space from the byte at `cursor`; true while the cursor is still at or
// after `begin`. The cursor stops on the first byte that is not white space (or before `begin`).
bool SkipSpacesBack(const char*& cursor, const char* begin);

// Skips leading white space, takes the bytes up to the next white space or delimiter as the
// token, and skips the white space after it. The token is empty when a delimiter follows the
// leading white space; the cursor then stops on that delimiter. False, with an empty token, when
// `end` comes before the token has ended.
bool ReadToken(const char*& cursor, const char* end, QByteArray& token);

// Each starts on its opening byte and leaves the cursor after the matching closing one; false
// when `end` comes first (the cursor is then left at `end`).
bool SkipLiteralString(const char*& cursor, const char* end); // ( ... ) with nesting and escapes
bool SkipHexString(const char*& cursor, const char* end);     // < ... >
bool SkipArray(const char*& cursor, const char* end);         // [ ... ] stepping over what nests
bool SkipDictionary(const char*& cursor, const char* end);    // << ... >> likewise

// Containers nested deeper than this make SkipArray and SkipDictionary fail. Writers nest a few
// levels (a page's resources hold a font dictionary that holds a descriptor); 256 leaves ample
// room while keeping a crafted "[[[[..." from running on for the whole buffer.
constexpr int kMaxContainerDepth = 256;

// Moves to the first "endstream" followed by white space or a delimiter; false when there is none
// before `end` (the cursor is then left unmoved).
bool FindEndStream(const char*& cursor, const char* end);

// The raw text of the value of `key` at the top level of a dictionary's text ("<<" to ">>"
// inclusive), trimmed of white space; a name value comes without its "/". False and an empty value
// when the key is absent. Keys of nested dictionaries and text inside strings are never taken for
// keys; comments are left out of keys and values.
bool DictLookup(const char* dict, qsizetype length, QByteArrayView key, QByteArray& value);
inline bool DictLookup(QByteArrayView dict, QByteArrayView key, QByteArray& value) {
    return DictLookup(dict.data(), dict.size(), key, value);
}

// Resolves the escapes of a literal string's contents in place.
void UnescapeString(QByteArray& text);
// The same from the contents of a literal string (between its parentheses) into `out`.
void UnescapeToBuffer(const char* begin, const char* end, QByteArray& out);

// The cursor stands on "<": every four hexadecimal digits give one UTF-16 unit, a remainder of one
// to three digits before ">" one more; other bytes are skipped. `byteCount` grows by half the
// digits of each group, rounded up (the code length of a CMap entry). The cursor ends after ">";
// false when `end` comes first.
bool HexToUnits(const char*& cursor, const char* end, QString& out, int* byteCount = nullptr);
// Every pair of hexadecimal digits in [begin, end) gives one byte; other bytes are skipped and an
// unpaired last digit is dropped.
QByteArray HexToBytes(const char* begin, const char* end);
// The same from the cursor (a leading "<" is stepped over) up to ">", into at most `capacity`
// bytes of `out`; digits past the capacity are read but not stored. The cursor ends after ">"
// (or at `end`). Returns the number of bytes written.
int HexToBytes(const char*& cursor, const char* end, uint8_t* out, int capacity);

// Numbers in object text. Both skip leading white space and read the longest run that forms the
// number; false when there is none. ReadInteger takes an optional sign and decimal digits and
// saturates at the int32 range; ReadReal also takes a fraction (".5", "3.", "-0.25").
bool ReadInteger(const char*& cursor, const char* end, int32_t& value);
bool ReadReal(const char*& cursor, const char* end, double& value);
// Text that is exactly one integer (white space around allowed), as a strict conversion.
bool ParseStrictInteger(QByteArrayView text, int32_t& value);
// Text that reads as "number generation R", white space allowed between and around.
bool ParseReference(QByteArrayView text, int32_t& number, int32_t& generation);
// Removes PDF white space from both ends.
QByteArrayView TrimPdfSpace(QByteArrayView text);
// A rectangle's text "[a b c d]": four numbers in brackets, white space allowed around.
bool ParseBox(QByteArrayView text, double box[4]);

// A one-character string from a byte.
inline QByteArray CharToString(char c) {
    return QByteArray(1, c);
}

} // namespace norvelk::pdf
