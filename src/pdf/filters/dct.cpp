// DCTDecode through libjpeg(-turbo): baseline and progressive JPEG into
// interleaved 8-bit samples, row after row.
//
// libjpeg reports a fatal error by calling error_exit, whose default ends the
// process; here it jumps back to runDct, and nothing with a destructor lives
// between the setjmp and the library's frames, so the jump skips no cleanup.
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace norvelk::pdf {

namespace {

// Working memory libjpeg may take for its whole-image buffers: a progressive
// or multi-scan image keeps every DCT coefficient (two bytes a sample) until
// its last scan, so twice the largest output, and some room for the tables.
constexpr long kMaxJpegWorkingBytes = long(2 * kMaxDecodedStreamBytes + (16 << 20));

// Real encoders write a few scans (libjpeg's standard progressive script has
// ten; the most elaborate scripts a few dozen). A hostile file can repeat
// scans without end, each costing a pass over the whole image.
constexpr int kMaxJpegScans = 1000;

enum class DctOutcome { Ok, Failed, TooLarge, NoMemory };

struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
    DctOutcome outcome;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (err->outcome == DctOutcome::Ok) {
        switch (err->pub.msg_code) {
        case JERR_OUT_OF_MEMORY:
            err->outcome = DctOutcome::NoMemory;
            break;
        case JERR_NO_BACKING_STORE: // the whole-image buffers would pass kMaxJpegWorkingBytes
            err->outcome = DctOutcome::TooLarge;
            break;
        default:
            err->outcome = DctOutcome::Failed;
            break;
        }
    }
    std::longjmp(err->jump, 1);
}

// Warnings (a damaged or cut-short image whose rest libjpeg fills in) are
// kept silent: the image decodes, and the reader shows nothing on stderr.
void onMessage(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) {
        reinterpret_cast<JpegErrors*>(cinfo->err)->outcome = DctOutcome::Failed;
        onError(cinfo);
    }
}

// Runs the whole decoding between one setjmp and the library. Only plain
// values live in this frame. Without `rows` the decoding stops once it has
// started, with the header read and every scan of a multi-scan image taken in,
// and `out` is left empty.
DctOutcome runDct(QByteArray& out, const uint8_t* in, qsizetype length, int32_t colorTransform, bool rows) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrors err;
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    err.outcome = DctOutcome::Ok;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = onProgress;

    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.outcome == DctOutcome::Ok ? DctOutcome::Failed : err.outcome;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegWorkingBytes;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, in, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);

    // The stream's ColorTransform, when it gives one, says whether the
    // components were transformed at encoding; an Adobe marker in the image
    // data overrides it, as the PDF definition of the entry says. The record
    // holds 0 both for "no entry" and for an explicit 0, so only 1 can be
    // told apart; without it libjpeg's reading of the markers stands.
    if (colorTransform != 0 && !cinfo.saw_Adobe_marker) {
        if (cinfo.num_components == 3)
            cinfo.jpeg_color_space = JCS_YCbCr;
        else if (cinfo.num_components == 4)
            cinfo.jpeg_color_space = JCS_YCCK;
    }
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        break; // samples pass through as they are
    }
    jpeg_calc_output_dimensions(&cinfo);

    // Refuse an image too large for the output bound before any of it is
    // decoded: the header alone may claim 65500 x 65500 pixels.
    const int64_t rowBytes = int64_t(cinfo.output_width) * cinfo.output_components;
    const int64_t total = rowBytes * cinfo.output_height;
    if (rowBytes <= 0 || total > kMaxDecodedStreamBytes) {
        jpeg_destroy_decompress(&cinfo);
        return total > kMaxDecodedStreamBytes ? DctOutcome::TooLarge : DctOutcome::Failed;
    }
    if (!rows) {
        jpeg_start_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return DctOutcome::Ok;
    }
    bool sized = true;
    try {
        out.resize(qsizetype(total));
    } catch (const std::bad_alloc&) {
        sized = false;
    }
    if (!sized) {
        jpeg_destroy_decompress(&cinfo);
        return DctOutcome::NoMemory;
    }

    jpeg_start_decompress(&cinfo);
    auto* base = reinterpret_cast<JSAMPLE*>(out.data());
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = base + (int64_t(first) + i) * rowBytes;
        if (jpeg_read_scanlines(&cinfo, rows, n) == 0)
            break; // a memory source never suspends, so this does not happen
    }
    if (cinfo.output_scanline < cinfo.output_height)
        std::memset(base + int64_t(cinfo.output_scanline) * rowBytes, 0,
                    size_t(total - int64_t(cinfo.output_scanline) * rowBytes));
    // The tail after the last row (to EOI) is not read: damage there would
    // fail an image whose pixels are all in hand.
    jpeg_destroy_decompress(&cinfo);
    return DctOutcome::Ok;
}

} // namespace

namespace {

int dctResult(DctOutcome outcome, QByteArray& out) {
    switch (outcome) {
    case DctOutcome::Ok:
        return 0;
    case DctOutcome::TooLarge:
        out.clear();
        return kFilterTooLarge;
    case DctOutcome::NoMemory:
        out.clear();
        return kFilterNoMemory;
    case DctOutcome::Failed:
        break;
    }
    out.clear();
    throw NORVELK_LOCATION_ERROR();
}

} // namespace

int decodeDct(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    out.clear();
    return dctResult(runDct(out, in, length, params.ColorTransform, true), out);
}

int probeDct(const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    QByteArray out;
    return dctResult(runDct(out, in, length, params.ColorTransform, false), out);
}

} // namespace norvelk::pdf
