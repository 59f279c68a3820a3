// JPXDecode through OpenJPEG: a JPEG 2000 codestream or JP2 file into
// interleaved samples laid out as a PDF image's (rows on byte boundaries,
// 16-bit samples high byte first). The decoder writes back the depth of the
// samples and, when the caller left the scratch area empty, the name of the
// image's colour space, which the image layer takes in place of an absent
// "ColorSpace".
#include "pdf/filters/filters.h"
#include "records/errors.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace norvelk::pdf {

namespace {

// The signatures that tell the two forms apart (ISO/IEC 15444-1, I.5.1 and
// A.4.1): the JP2 signature box, and a codestream's SOC and SIZ markers.
constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

// OpenJPEG keeps every decoded sample as a 32-bit integer, so the samples an
// image may have are bounded by half the output bound counted one byte a
// sample: at most 512 MiB of working memory, which with the output stays under
// the gigabyte a check may take. A page scanned at 600 dpi in colour has 104
// million samples.
constexpr uint64_t kMaxJpxSamples = uint64_t(kMaxDecodedStreamBytes) / 2;

// Tiles times components a codestream may declare. OpenJPEG sets up the coding parameters of
// every tile-component while it reads the main header, before any check of ours could run on what
// it read, and more of them for every tile it decodes, some 6 KB each in all: 65,535 tiles of 256
// components, declared in a header of a kilobyte, took 6 GB, and 65,535 tiles of one component
// 370 MB and more than a second. A page scanned at 600 dpi in colour cut into 256-pixel tiles
// has some 1,700; most writers make one tile.
constexpr uint64_t kMaxJpxTileComponents = 1 << 14;

// OpenJPEG reads its input through a stream of this many bytes a call.
constexpr OPJ_SIZE_T kStreamChunk = 1 << 16;

// The widest precision the output carries; a PDF sample is at most 16 bits.
constexpr int kMaxOutputBits = 16;

struct MemoryInput {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

OPJ_SIZE_T readInput(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* in = static_cast<MemoryInput*>(user);
    if (in->pos >= in->size)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T k = OPJ_SIZE_T(std::min<uint64_t>(n, in->size - in->pos));
    std::memcpy(buffer, in->data + in->pos, k);
    in->pos += k;
    return k;
}

OPJ_OFF_T skipInput(OPJ_OFF_T n, void* user) {
    auto* in = static_cast<MemoryInput*>(user);
    if (n < 0) {
        const uint64_t back = std::min<uint64_t>(uint64_t(-n), in->pos);
        in->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const uint64_t k = std::min<uint64_t>(uint64_t(n), in->size - std::min(in->pos, in->size));
    in->pos += k;
    return OPJ_OFF_T(k);
}

OPJ_BOOL seekInput(OPJ_OFF_T n, void* user) {
    auto* in = static_cast<MemoryInput*>(user);
    if (n < 0 || uint64_t(n) > in->size)
        return OPJ_FALSE;
    in->pos = uint64_t(n);
    return OPJ_TRUE;
}

// OpenJPEG prints nothing unless given handlers; these keep it quiet.
void quiet(const char*, void*) {}

struct OpjResources {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~OpjResources() {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }
};

uint32_t readBig32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Finds the box of type `type` among the boxes in [begin, end) and returns
// its contents, or {nullptr, 0}.
std::pair<const uint8_t*, uint64_t> findBox(const uint8_t* begin, const uint8_t* end, const char* type) {
    const uint8_t* p = begin;
    while (end - p >= 8) {
        uint64_t boxLength = readBig32(p);
        uint64_t header = 8;
        if (boxLength == 1) {
            if (end - p < 16)
                break;
            boxLength = uint64_t(readBig32(p + 8)) << 32 | readBig32(p + 12);
            header = 16;
        } else if (boxLength == 0) {
            boxLength = uint64_t(end - p); // the last box runs to the end
        }
        if (boxLength < header || boxLength > uint64_t(end - p))
            break;
        if (std::memcmp(p + 4, type, 4) == 0)
            return {p + header, boxLength - header};
        p += boxLength;
    }
    return {nullptr, 0};
}

// The number of columns of a JP2 palette: OpenJPEG replaces the palette's
// index component by that many components when it applies the palette, after
// the header has been read, so the size check has to know it beforehand.
int paletteColumns(const uint8_t* in, qsizetype length) {
    const auto [header, headerLength] = findBox(in, in + length, "jp2h");
    if (!header)
        return 0;
    const auto [pclr, pclrLength] = findBox(header, header + headerLength, "pclr");
    return pclr && pclrLength >= 3 ? pclr[2] : 0;
}

uint32_t ceilDiv(uint32_t a, uint32_t b) {
    return uint32_t((uint64_t(a) + b - 1) / b);
}

uint16_t readBig16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// The tile-components the SIZ marker at the start of the codestream declares (ISO/IEC 15444-1,
// A.5.1), read before OpenJPEG is given the data; 0 when there is no SIZ marker where the
// codestream must begin (a JP2 file's codestream is its "jp2c" box), which OpenJPEG would refuse
// too. A tile size or grid OpenJPEG refuses counts as one tile: it fails on its own.
uint64_t declaredTileComponents(const uint8_t* in, qsizetype length, OPJ_CODEC_FORMAT format) {
    const uint8_t* p = in;
    uint64_t size = uint64_t(length);
    if (format == OPJ_CODEC_JP2) {
        const auto [codestream, codestreamLength] = findBox(in, in + length, "jp2c");
        p = codestream;
        size = codestreamLength;
    }
    // SOC, SIZ, Lsiz, Rsiz, then the ten 32-bit sizes and offsets and Csiz.
    constexpr uint64_t kSizFixedBytes = 4 + 2 + 2 + 8 * 4 + 2;
    if (!p || size < kSizFixedBytes || std::memcmp(p, kCodestreamSignature, 4) != 0)
        return 0;
    const uint32_t xsiz = readBig32(p + 8), ysiz = readBig32(p + 12);
    const uint32_t xtsiz = readBig32(p + 24), ytsiz = readBig32(p + 28);
    const uint32_t xtosiz = readBig32(p + 32), ytosiz = readBig32(p + 36);
    const uint16_t components = readBig16(p + 40);
    uint64_t tiles = 1;
    if (xtsiz > 0 && ytsiz > 0 && xsiz > xtosiz && ysiz > ytosiz)
        tiles = uint64_t(ceilDiv(xsiz - xtosiz, xtsiz)) * ceilDiv(ysiz - ytosiz, ytsiz);
    return tiles * std::max<uint16_t>(components, 1);
}

enum class SpaceName { None, Gray, Rgb, Cmyk };

int componentsOf(SpaceName s) {
    return s == SpaceName::Gray ? 1 : s == SpaceName::Rgb ? 3 : s == SpaceName::Cmyk ? 4 : 0;
}

const char* nameOf(SpaceName s) {
    switch (s) {
    case SpaceName::Gray:
        return "DeviceGray";
    case SpaceName::Rgb:
        return "DeviceRGB";
    case SpaceName::Cmyk:
        return "DeviceCMYK";
    default:
        return "";
    }
}

// The depth of the output: the smallest PDF sample width that holds the
// precision (a 12-bit image comes out in 16-bit samples, a 3-bit one in 4).
int outputBits(int precision) {
    for (int b : {1, 2, 4, 8})
        if (precision <= b)
            return b;
    return kMaxOutputBits;
}

// One component's sample for the output pixel (x, y) of a width x height
// grid: subsampled components are stretched by nearest neighbour, signed ones
// shifted to start at zero.
struct ComponentReader {
    const opj_image_comp_t* comp;
    int precision;
    int64_t maxValue;
    int64_t offset;
    uint64_t width, height;

    int64_t at(uint64_t x, uint64_t y) const {
        if (comp->w == width && comp->h == height)
            return std::clamp<int64_t>(int64_t(comp->data[y * width + x]) + offset, 0, maxValue);
        const uint64_t cx = std::min<uint64_t>(comp->w - 1, x * comp->w / width);
        const uint64_t cy = std::min<uint64_t>(comp->h - 1, y * comp->h / height);
        const int64_t v = int64_t(comp->data[cy * comp->w + cx]) + offset;
        return std::clamp<int64_t>(v, 0, maxValue);
    }
};

// Luma and two chromas to red, green and blue (ITU-R BT.601, full range),
// each result in its component's own range.
void yccToRgb(int64_t* px, const ComponentReader* readers) {
    const double half = double(readers[1].maxValue + 1) / 2;
    const double luma = double(px[0]);
    const double cb = double(px[1]) - half;
    const double cr = double(px[2]) - half;
    const double rgb[3] = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
    for (int k = 0; k < 3; ++k)
        px[k] = std::clamp<int64_t>(int64_t(rgb[k] + 0.5), 0, readers[k].maxValue);
}

int decodeJpxImage(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    OPJ_CODEC_FORMAT format;
    if (length >= 12 && std::memcmp(in, kJp2Signature, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (length >= 4 && std::memcmp(in, kCodestreamSignature, 4) == 0)
        format = OPJ_CODEC_J2K;
    else
        throw NORVELK_LOCATION_ERROR();

    const uint64_t tileComponents = declaredTileComponents(in, length, format);
    if (tileComponents == 0)
        throw NORVELK_LOCATION_ERROR();
    if (tileComponents > kMaxJpxTileComponents)
        return kFilterTooLarge;

    OpjResources r;
    r.codec = opj_create_decompress(format);
    if (!r.codec)
        return kFilterNoMemory;
    opj_set_info_handler(r.codec, quiet, nullptr);
    opj_set_warning_handler(r.codec, quiet, nullptr);
    opj_set_error_handler(r.codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(r.codec, &parameters))
        return kFilterNoMemory;

    MemoryInput input{in, uint64_t(length), 0};
    r.stream = opj_stream_create(kStreamChunk, OPJ_TRUE);
    if (!r.stream)
        return kFilterNoMemory;
    opj_stream_set_user_data(r.stream, &input, nullptr);
    opj_stream_set_user_data_length(r.stream, input.size);
    opj_stream_set_read_function(r.stream, readInput);
    opj_stream_set_skip_function(r.stream, skipInput);
    opj_stream_set_seek_function(r.stream, seekInput);

    if (!opj_read_header(r.stream, r.codec, &r.image) || !r.image)
        throw NORVELK_LOCATION_ERROR();
    const opj_image_t& header = *r.image;
    if (header.x1 <= header.x0 || header.y1 <= header.y0 || header.numcomps == 0)
        throw NORVELK_LOCATION_ERROR();
    const uint64_t width = header.x1 - header.x0;
    const uint64_t height = header.y1 - header.y0;

    // Refuse what would pass the bounds before anything is decoded: the
    // samples OpenJPEG will hold, and the output at its widest. A header may
    // claim 2^32 x 2^32 pixels in 16384 components, so the counts are kept
    // in 128 bits.
    using Wide = unsigned __int128;
    Wide samples = 0;
    uint32_t maxPrecision = 1;
    for (uint32_t i = 0; i < header.numcomps; ++i) {
        const opj_image_comp_t& c = header.comps[i];
        if (c.dx == 0 || c.dy == 0)
            throw NORVELK_LOCATION_ERROR();
        const uint64_t w = ceilDiv(header.x1, c.dx) - ceilDiv(header.x0, c.dx);
        const uint64_t h = ceilDiv(header.y1, c.dy) - ceilDiv(header.y0, c.dy);
        samples += Wide(w) * h;
        maxPrecision = std::max(maxPrecision, c.prec);
    }
    const int palette = format == OPJ_CODEC_JP2 ? paletteColumns(in, length) : 0;
    samples += Wide(palette) * width * height;
    const Wide mostComponents = Wide(header.numcomps) + uint64_t(palette);
    const Wide widestOutput =
        (width * mostComponents * uint64_t(outputBits(int(std::min<uint32_t>(maxPrecision, 16)))) + 7) / 8 *
        height;
    if (samples > kMaxJpxSamples || widestOutput > Wide(kMaxDecodedStreamBytes))
        return kFilterTooLarge;

    if (!opj_decode(r.codec, r.stream, r.image) || !opj_end_decompress(r.codec, r.stream))
        throw NORVELK_LOCATION_ERROR();
    const opj_image_t& image = *r.image;

    // The colour components, without alpha channels (a PDF carries those in
    // a soft mask; "SMaskInData" is not read).
    std::vector<const opj_image_comp_t*> colour;
    for (uint32_t i = 0; i < image.numcomps; ++i)
        if (!image.comps[i].alpha)
            colour.push_back(&image.comps[i]);
    SpaceName space = SpaceName::None;
    switch (image.color_space) {
    case OPJ_CLRSPC_SRGB:
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
        space = SpaceName::Rgb;
        break;
    case OPJ_CLRSPC_GRAY:
        space = SpaceName::Gray;
        break;
    case OPJ_CLRSPC_CMYK:
        space = SpaceName::Cmyk;
        break;
    default:
        break;
    }
    // A named space takes its own number of components; an image that has
    // fewer than its space needs keeps them all and goes without a name.
    if (space != SpaceName::None) {
        if (int(colour.size()) >= componentsOf(space))
            colour.resize(size_t(componentsOf(space)));
        else
            space = SpaceName::None;
    }
    if (colour.empty())
        throw NORVELK_LOCATION_ERROR();

    int precision = 0;
    std::vector<ComponentReader> readers;
    for (const opj_image_comp_t* c : colour) {
        if (!c->data || c->w == 0 || c->h == 0 || c->prec == 0 || c->prec > 31)
            throw NORVELK_LOCATION_ERROR();
        const int p = int(c->prec);
        precision = std::max(precision, std::min(p, kMaxOutputBits));
        readers.push_back({c, p, (int64_t(1) << p) - 1, c->sgnd ? int64_t(1) << (p - 1) : 0, width, height});
    }
    const int bits = outputBits(precision);
    const int64_t outMax = (int64_t(1) << bits) - 1;
    const size_t n = readers.size();
    const uint64_t rowBytes = (width * n * uint64_t(bits) + 7) / 8;
    const uint64_t total = rowBytes * height;
    if (total > uint64_t(kMaxDecodedStreamBytes))
        return kFilterTooLarge;
    try {
        out.fill(0, qsizetype(total));
    } catch (const std::bad_alloc&) {
        return kFilterNoMemory;
    }

    // sYCC and e-sYCC images leave OpenJPEG as luma and chroma; the name says
    // DeviceRGB, so the samples are turned into RGB (ITU-R BT.601, full range).
    const bool ycc = (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC) &&
                     space == SpaceName::Rgb;

    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    std::vector<int64_t> px(n);
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* row = dst + y * rowBytes;
        uint64_t bit = 0;
        for (uint64_t x = 0; x < width; ++x) {
            for (size_t i = 0; i < n; ++i)
                px[i] = readers[i].at(x, y);
            if (ycc)
                yccToRgb(px.data(), readers.data());
            for (size_t i = 0; i < n; ++i) {
                const ComponentReader& cr = readers[i];
                // Every component is brought to the output depth.
                const int64_t s =
                    cr.precision == bits ? px[i] : (px[i] * outMax + cr.maxValue / 2) / cr.maxValue;
                if (bits == 16) {
                    row[bit / 8] = uint8_t(s >> 8);
                    row[bit / 8 + 1] = uint8_t(s);
                } else if (bits == 8) {
                    row[bit / 8] = uint8_t(s);
                } else {
                    row[bit / 8] |= uint8_t(s << (8 - bits - int(bit % 8)));
                }
                bit += uint64_t(bits);
            }
        }
    }

    params.BitsPerComponent = bits;
    if (params.scratch[0] == 0) {
        std::memset(params.scratch, 0, sizeof params.scratch);
        std::strcpy(params.scratch, nameOf(space));
    }
    return 0;
}

} // namespace

int decodeJpx(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    out.clear();
    const int r = decodeJpxImage(out, in, length, params);
    if (r != 0)
        out.clear();
    return r;
}

} // namespace norvelk::pdf
