#pragma once
// The stream decoders that a PDF object's filter chain selects. They are the
// ground floor of the PDF reader: each takes a byte range and the filter's
// parameters and writes a QByteArray, and knows nothing of objects or
// documents (the object layer resolves "JBIG2Globals" before calling).
//
// Every decoder starts writing at position 0 of `out`, leaves `out` sized to
// exactly the bytes produced, and returns 0 for success. A non-zero result or
// a thrown LocationError (records/errors.h) means the stream cannot be read;
// the object layer turns either into its own failure.
#include <QByteArray>

#include <cstdint>

namespace norvelk::pdf {

// Decode parameters of one filter, with the defaults of an object that has no
// "DecodeParms" entry.
struct PDF_DECODE_PARAMS {
    int32_t Predictor = 1;
    int32_t Colors = 1;
    int32_t BitsPerComponent = 8;
    int32_t Columns = 1;
    int32_t EarlyChange = 1;
    int32_t K = 0;
    bool EndOfLine = false;
    bool EncodedByteAlign = false;
    int32_t FaxColumns = 1728;
    int32_t Rows = 0;
    bool EndOfBlock = true;
    bool BlackIs1 = false;
    uint8_t DamagedRowsBeforeError = 0;
    const uint8_t* JBIG2GlobalsData = nullptr;
    int32_t JBIG2GlobalsLength = 0;
    int32_t ColorTransform = 0;
    // Room for the decoder; the JPX decoder leaves the decoded image's colour
    // space name here as a NUL-terminated string when it finds it empty.
    char scratch[40] = {};
};

// No decoded stream may grow past this. The largest stream a real work holds
// is a page scanned at 600 dpi in colour: 4960 x 7016 x 3 bytes, about 100 MiB.
// The limit leaves room over that and keeps a decompression bomb (Flate
// inflates up to 1032:1) from taking more than a quarter of a gigabyte.
constexpr qsizetype kMaxDecodedStreamBytes = qsizetype(256) << 20;

// Output grows in steps of this many bytes.
constexpr qsizetype kOutputStep = 32768;

// Results besides 0 (success).
constexpr int kFilterTooLarge = -30;    // the output would pass kMaxDecodedStreamBytes
constexpr int kFilterNoMemory = -25;    // a codec's working memory could not be had
constexpr int kFilterBadPredictor = -2; // a PNG row tag above 4, or Colors above 256

int decodeAsciiHex(QByteArray& out, const uint8_t* in, qsizetype length);
int decodeAscii85(QByteArray& out, const uint8_t* in, qsizetype length);
int decodeLzw(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);
int decodeFlate(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);
int decodeRunLength(QByteArray& out, const uint8_t* in, qsizetype length);
int decodeDct(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);
// What decodeDct would return (or throw) for the stream, found without decoding its rows: the
// header is read and the decoding started, which takes in every scan of a progressive or
// multi-scan image. Past that point libjpeg only warns, so the rows of a single-scan image are
// left for when they are wanted.
int probeDct(const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);
int decodeCcittFax(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);
int decodeJbig2(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);
int decodeJpx(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params);

} // namespace norvelk::pdf
