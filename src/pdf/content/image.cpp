#include "pdf/content/image.h"

#include "pdf/filters/filters.h"
#include "pdf/syntax/lexer.h"
#include "records/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace norvelk::pdf {

namespace {

constexpr double kPi = 3.141592653589793;
// An angle below this (radians) is no turn at all.
constexpr float kAngleEpsilon = 0.0001f;
// Quarter turns per radian, taken as 2 / 3.141592 rather than 2 / π: an angle that float
// arithmetic gives as a little more than π / 2 still reads as one quarter.
constexpr double kQuartersPerRadian = 0.6366198995931635;
// How far from a whole number of quarter turns an angle may be and still be turned in quarters.
constexpr double kQuarterTolerance = 0.001;
// Grey at or above which a pixel of a mask counts as unpainted.
constexpr int kMaskPaintLimit = 200;

bool isDelimiterOrSpace(char c) {
    return IsPdfSpace(c) || IsPdfDelimiter(c);
}

// The "I" of the keyword "ID" that ends an inline image's dictionary, or nullptr. Strings of the
// dictionary (an Indexed table written inline) are stepped over, so that bytes "ID" inside them
// do not end it early. The search starts just after "BI", which is a boundary itself.
const char* findImageData(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end) {
        const char c = *p;
        if (c == '(') {
            if (!SkipLiteralString(p, end))
                return nullptr;
            continue;
        }
        if (c == '<' && !(p + 1 < end && p[1] == '<')) {
            if (!SkipHexString(p, end))
                return nullptr;
            continue;
        }
        if (c == 'I' && p + 1 < end && p[1] == 'D' && (p + 2 == end || isDelimiterOrSpace(p[2])) &&
            (p == begin || isDelimiterOrSpace(p[-1])))
            return p;
        ++p;
    }
    return nullptr;
}

// The "E" of the "EI" that ends inline data: preceded by `before` (a line feed, or any white space
// when `anySpace`), followed by white space, a NUL byte, a delimiter or the end of the content. The
// byte before it is looked for from `p` on; nullptr when there is no such "EI".
const char* findImageEnd(const char* p, const char* end, bool anySpace) {
    for (; end - p >= 3; ++p) {
        if (!anySpace) {
            p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p - 2)));
            if (!p)
                return nullptr;
        } else if (!IsPdfSpace(*p)) {
            continue;
        }
        if (p[1] == 'E' && p[2] == 'I' && (p + 3 == end || p[3] == '\0' || isDelimiterOrSpace(p[3])))
            return p + 1;
    }
    return nullptr;
}

int componentsForEstimate(const QByteArray& colorSpaceName) {
    if (colorSpaceName.contains("DeviceGray") || colorSpaceName.contains("CalGray"))
        return 1;
    if (colorSpaceName.contains("DeviceCMYK"))
        return 4;
    return 3;
}

// The image that render reads: the image, or its soft mask alone when that has another size.
TPdfXObjectImage& renderSource(TPdfXObjectImage& image) {
    if (!image.imageMask && image.sMask &&
        (image.sMask->width != image.width || image.sMask->height != image.height))
        return *image.sMask;
    return image;
}

int sampleComponents(const TPdfXObjectImage& image) {
    if (image.imageMask || !image.colorSpace)
        return 1;
    return std::max(1, image.colorSpace->componentCount());
}

// Bytes of samples an image's rows take, in 64 bits: a hostile size never wraps.
int64_t sampleBytes(const TPdfXObjectImage& image, int components, int bits) {
    const int64_t rowBits = int64_t(image.width) * components * bits;
    return (rowBits + 7) / 8 * image.height;
}

// The sample of `bits` bits at bit `bitPos` of the row that starts at byte `rowStart`; false when
// the samples have run out there.
inline bool readSample(const uint8_t* data, size_t size, int bits, size_t rowStart, size_t bitPos,
                       uint32_t& value) {
    const size_t byte = rowStart + bitPos / 8;
    if (bits == 16) {
        if (byte + 1 >= size)
            return false;
        value = uint32_t(data[byte]) << 8 | data[byte + 1];
    } else {
        if (byte >= size)
            return false;
        if (bits == 8)
            value = data[byte];
        else
            value = (data[byte] >> (8 - bits - int(bitPos % 8))) & ((1u << bits) - 1);
    }
    return true;
}

size_t rowBytesOf(int32_t width, int components, int bits) {
    return (size_t(width) * size_t(components) * size_t(bits) + 7) / 8;
}

// The samples of the pixel at (x, y), as SampleReader would hand them out in turn (more components
// than kMaxColorComponents share the last slot); false when they have run out. Offsets grow with
// the pixel's place, so a pixel whose samples run out is followed only by such pixels, as a
// reading in turn stops there.
bool samplesAt(QByteArrayView data, int32_t width, int components, int bits, size_t x, size_t y,
               uint32_t* out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const size_t size = size_t(data.size());
    const size_t rowStart = y * rowBytesOf(width, components, bits);
    size_t bitPos = x * size_t(components) * size_t(bits);
    for (int c = 0; c < components; ++c, bitPos += size_t(bits))
        if (!readSample(bytes, size, bits, rowStart, bitPos,
                        out[c < kMaxColorComponents ? c : kMaxColorComponents - 1]))
            return false;
    return true;
}

// Reads samples of `bits` bits, most significant bits first, rows starting on byte boundaries.
class SampleReader {
  public:
    SampleReader(QByteArrayView data, int32_t width, int components, int bits)
        : data_(reinterpret_cast<const uint8_t*>(data.data())), size_(size_t(data.size())), bits_(bits),
          rowBytes_(rowBytesOf(width, components, bits)), perRow_(size_t(width) * size_t(components)) {}

    // False when the samples have run out.
    bool next(uint32_t& value) {
        if (!readSample(data_, size_, bits_, rowStart_, bitPos_, value))
            return false;
        bitPos_ += size_t(bits_);
        if (++inRow_ == perRow_) {
            inRow_ = 0;
            bitPos_ = 0;
            rowStart_ += rowBytes_;
        }
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    int bits_;
    size_t rowBytes_;
    size_t perRow_;
    size_t rowStart_ = 0;
    size_t bitPos_ = 0;
    size_t inRow_ = 0;
};

// Turns one pixel's samples into grey.
class GreyConverter {
  public:
    explicit GreyConverter(const TPdfXObjectImage& image)
        : image_(image), space_(image.imageMask ? nullptr : image.colorSpace),
          components_(sampleComponents(image)), maxValue_((1u << image.bitsPerComponent) - 1) {
        indexed_ = space_ && space_->kind == CS_INDEXED;
        if (indexed_)
            hival_ = std::max(0, static_cast<const TPdfIndexed*>(space_)->hival);
        decode_ = !indexed_ && image.decodeCount == components_;
        // One component of at most 8 bits takes few values: each one's grey is worked out when
        // first met (an Indexed table may be shorter than its hival, which only fails when a
        // sample points past it).
        if (components_ == 1 && image.bitsPerComponent <= 8)
            lut_.assign(size_t(maxValue_) + 1, -1);
        // Colour pictures of 8 bits repeat their colours: greys of the colours met are kept in a
        // table indexed by a hash of the samples, which makes a scanned page several times faster.
        else if (components_ <= 4 && image.bitsPerComponent == 8) {
            cacheKeys_.assign(kCacheSize, kNoKey);
            cacheGrey_.assign(kCacheSize, 255);
        }
    }

    int components() const { return components_; }
    bool hasSpace() const { return space_ != nullptr; }

    // The grey of the samples; with `matteAlpha` (0..1] the colour is first freed of the matte
    // it was pre-blended with.
    uint8_t grey(const uint32_t* samples, const float* matteAlpha) const {
        if (!lut_.empty() && !matteAlpha) {
            int16_t& g = lut_[samples[0]];
            if (g < 0)
                g = compute(samples, nullptr);
            return uint8_t(g);
        }
        if (!cacheKeys_.empty() && !matteAlpha) {
            uint32_t key = 0;
            for (int i = 0; i < components_; ++i)
                key = key << 8 | samples[i];
            const size_t slot = (key * 2654435761u) >> (32 - kCacheBits);
            if (cacheKeys_[slot] != key) {
                cacheKeys_[slot] = key;
                cacheGrey_[slot] = compute(samples, nullptr);
            }
            return cacheGrey_[slot];
        }
        return compute(samples, matteAlpha);
    }

    // The components the samples stand for, each in 0..1 (Indexed: the clamped index).
    void components(const uint32_t* samples, COLOR_COMPONENTS& c) const {
        for (int i = 0; i < components_ && i < kMaxColorComponents; ++i) {
            if (indexed_) {
                c[size_t(i)] = float(std::min<uint32_t>(samples[i], uint32_t(hival_)));
                continue;
            }
            float v = float(samples[i]) / float(maxValue_);
            if (decode_)
                v = image_.decodeRange[2 * i] +
                    v * (image_.decodeRange[2 * i + 1] - image_.decodeRange[2 * i]);
            c[size_t(i)] = v;
        }
    }

  private:
    uint8_t compute(const uint32_t* samples, const float* matteAlpha) const {
        COLOR_COMPONENTS c{};
        components(samples, c);
        int g;
        if (!space_) {
            g = int(std::lround(double(c[0]) * 255));
        } else {
            if (!indexed_) {
                if (matteAlpha && image_.sMask && image_.matteCount >= components_ && *matteAlpha > 0)
                    for (int i = 0; i < components_; ++i) {
                        const float m = image_.matte[i];
                        c[size_t(i)] = std::clamp(m + (c[size_t(i)] - m) / *matteAlpha, 0.0f, 1.0f);
                    }
                space_->scaleFromUnit(c);
            }
            g = space_->grayOf(c);
        }
        g = std::clamp(g, 0, 255);
        // 255 means that nothing is painted there.
        return uint8_t(g == 255 ? 254 : g);
    }

    const TPdfXObjectImage& image_;
    const TPdfColorSpace* space_;
    int components_;
    uint32_t maxValue_;
    bool indexed_ = false;
    int32_t hival_ = 0;
    bool decode_ = false;
    mutable std::vector<int16_t> lut_; // -1 until worked out
    // 2^16 slots: 320 KiB for a whole picture, and enough that the colours of a photograph seldom
    // push each other out.
    static constexpr int kCacheBits = 16;
    static constexpr size_t kCacheSize = size_t(1) << kCacheBits;
    // Four 8-bit samples fill the key; a fifth byte that no key has marks an empty slot.
    static constexpr uint64_t kNoKey = uint64_t(1) << 32;
    mutable std::vector<uint64_t> cacheKeys_;
    mutable std::vector<uint8_t> cacheGrey_;
};

uint8_t fillGrey(PDF_COLOR fill) {
    const int g = int(std::floor(0.299 * fill.R + 0.587 * fill.G + 0.114 * fill.B + 0.5));
    return uint8_t(g >= 255 ? 254 : g);
}

// What render reads for an image: the samples' source and the soft mask read in step with them.
struct RenderPlan {
    TPdfXObjectImage* image;
    TPdfXObjectImage* source; // the image, or its soft mask alone when that has another size
    TPdfXObjectImage* mask;   // a soft mask of the image's own size, or null
    bool softMaskSource;
    bool fromMask;
};

RenderPlan planRender(TPdfXObjectImage& image) {
    TPdfXObjectImage& source = renderSource(image);
    const bool softMaskSource = &source != &image;
    TPdfXObjectImage* mask =
        (!image.imageMask && !softMaskSource && image.sMask) ? image.sMask.get() : nullptr;
    return {&image, &source, mask, softMaskSource, image.imageMask || softMaskSource};
}

// The grey of one pixel from its samples, as render works it out pixel by pixel.
class PixelGrey {
  public:
    PixelGrey(const RenderPlan& plan, PDF_COLOR fillColor)
        : image_(*plan.image), softMaskSource_(plan.softMaskSource), converter_(*plan.source),
          paintGrey_(fillGrey(fillColor)) {
        if (plan.mask) {
            maskConverter_.emplace(*plan.mask);
            maskMax_ = (1u << plan.mask->bitsPerComponent) - 1;
        }
    }

    int components() const { return converter_.components(); }
    int maskComponents() const { return maskConverter_ ? maskConverter_->components() : 0; }

    // `maskSamples` are the soft mask's samples of the same pixel, or null without a mask of the
    // image's size or where its samples have run out.
    uint8_t of(const uint32_t* samples, const uint32_t* maskSamples) const {
        if (image_.imageMask) {
            const int g = samples[0] ? 255 : 0;
            const bool unpainted = image_.decodeInverted ? g < kMaskPaintLimit : g >= kMaskPaintLimit;
            return unpainted ? 255 : paintGrey_;
        }
        if (softMaskSource_) {
            const int g = converter_.grey(samples, nullptr);
            return g >= kMaskPaintLimit ? uint8_t(254 - g) : 255;
        }
        // Where the mask runs out the image shows as it is.
        if (!maskSamples)
            return converter_.grey(samples, nullptr);
        // Opacity as a byte: the sample brought to 0..255 (a mask of another depth than 8 bits is
        // scaled, so that a 1-bit mask's 1 means opaque), or the mask space's grey.
        const int mn = maskConverter_->components();
        int alpha = mn == 1 ? int(std::lround(double(maskSamples[0]) * 255 / maskMax_))
                            : int(maskConverter_->grey(maskSamples, nullptr));
        if (mn != 1 && alpha == 254)
            alpha = 255;
        if (alpha < kMaskPaintLimit)
            return 255;
        const float a = float(alpha) / 255.0f;
        const int pixel = converter_.grey(samples, image_.matteCount > 0 ? &a : nullptr);
        if (alpha == 255)
            return uint8_t(pixel);
        // The pixel over white paper at the mask's opacity.
        const int blended = 255 - (255 - pixel) * alpha / 255;
        return uint8_t(blended >= 255 ? 254 : blended);
    }

  private:
    const TPdfXObjectImage& image_;
    bool softMaskSource_;
    GreyConverter converter_;
    std::optional<GreyConverter> maskConverter_;
    uint32_t maskMax_ = 1;
    uint8_t paintGrey_;
};

// Whether the grey of a sample in `space` can fail: an Indexed table without a base, or shorter
// than its hival, fails where a sample points past it, and render then fails the page. Inside
// another space, where the index is no sample, any Indexed table counts.
bool greyCanFail(const TPdfColorSpace* space, bool nested = false) {
    if (!space)
        return false;
    switch (space->kind) {
    case CS_INDEXED: {
        const auto* s = static_cast<const TPdfIndexed*>(space);
        if (nested || !s->base)
            return true;
        return double(std::max(0, s->hival)) * s->baseComponents >= double(s->lookup.size()) ||
               greyCanFail(s->base.get(), true);
    }
    case CS_ICC_BASED:
        return greyCanFail(static_cast<const TPdfICCBased*>(space)->alternate.get(), true);
    case CS_PATTERN:
        return greyCanFail(static_cast<const TPdfPattern*>(space)->underlying.get(), true);
    case CS_SEPARATION:
        return greyCanFail(static_cast<const TPdfSeparation*>(space)->alternate.get(), true);
    case CS_DEVICE_N:
        return greyCanFail(static_cast<const TPdfDeviceN*>(space)->alternate.get(), true);
    default:
        return false;
    }
}

// Whether an image read through `plan` can have its greys worked out pixel by pixel: its colour
// spaces are its own (they live as long as the image) and no sample can fail.
bool greysByPixel(const RenderPlan& plan) {
    for (const TPdfXObjectImage* im : {plan.source, plan.mask}) {
        if (!im || im->imageMask)
            continue;
        if (im->colorSpace && im->colorSpace != im->ownedColorSpace.get())
            return false;
        if (greyCanFail(im->colorSpace))
            return false;
    }
    return true;
}

// Whether an image's samples may be decoded when a pixel is first asked for rather than when it
// is drawn: a JPEG alone, which decodes (or fails) as the probe of its header and scans says,
// so that the page fails where it would fail. A scanned page without a text layer asks for none.
bool decodesLater(TPdfXObjectImage& image) {
    if (image.DataReady || image.FilterCount != 1 || !image.RawData || image.RawLength <= 0 ||
        (image.Filters[0] != "DCTDecode" && image.Filters[0] != "DCT"))
        return false;
    try {
        image.ReadDecodeParams();
        return probeDct(reinterpret_cast<const uint8_t*>(image.RawData), image.RawLength,
                        image.DecodeParams[0]) == 0;
    } catch (const NorvelkError&) {
        return false; // decoded now, to fail as it fails
    }
}

// A stream's decoded bytes kept beside the image: shared with the stream when it holds them,
// copied when they are the raw bytes of the file.
QByteArray keptData(const TPdfXObjectImage& image, QByteArrayView data) {
    if (image.Stream && data.data() == image.Stream->constData() && data.size() == image.Stream->size())
        return *image.Stream;
    return data.toByteArray();
}

// How rotateRaster turns a raster: the turned size and the input pixel each output pixel shows.
class RasterTurn {
  public:
    // False when the turned raster would pass kMaxTurnedRasterPixels or come out empty.
    bool plan(int32_t w, int32_t h, float angle) {
        inWidth_ = width = w;
        inHeight_ = height = h;
        const double a = angle;
        const double q = std::fabs(a * kQuartersPerRadian);
        const double fraction = q - std::trunc(q);
        if (fraction < kQuarterTolerance || fraction > 1 - kQuarterTolerance) {
            // Rounded half up for either sign, so that -π/2 is one quarter back.
            quarters_ = int(std::floor(a * kQuartersPerRadian + 0.5)) % 4;
            if (quarters_ < 0)
                quarters_ += 4;
            if (quarters_ % 2) {
                width = h;
                height = w;
            }
            free_ = false;
            return true;
        }
        free_ = true;
        cx_ = w * 0.5;
        cy_ = h * 0.5;
        auto turn = [a](double dx, double dy, double& tx, double& ty) {
            const double d = std::sqrt(dx * dx + dy * dy);
            const double theta = a + std::atan2(dy, dx);
            tx = d * std::cos(theta);
            ty = d * std::sin(theta);
        };
        double minX = 3e30, minY = 3e30, maxX = -3e30, maxY = -3e30;
        const double cornerX[4] = {0, double(w), double(w), 0};
        const double cornerY[4] = {0, 0, double(h), double(h)};
        for (int i = 0; i < 4; ++i) {
            double tx, ty;
            turn(cornerX[i] - cx_, cornerY[i] - cy_, tx, ty);
            minX = std::min(minX, cx_ + tx);
            maxX = std::max(maxX, cx_ + tx);
            minY = std::min(minY, cy_ + ty);
            maxY = std::max(maxY, cy_ + ty);
        }
        const double owD = std::trunc(maxX - minX + 0.5), ohD = std::trunc(maxY - minY + 0.5);
        if (owD < 1 || ohD < 1 || owD * ohD > double(kMaxTurnedRasterPixels))
            return false;
        width = int32_t(owD);
        height = int32_t(ohD);
        minX_ = minX;
        minY_ = minY;
        // Each output pixel is turned as the corners were. The distance and angle the corners go
        // through come to a rotation by `a`, taken here as its sine and cosine: the trigonometry
        // per pixel made a thin strip turned into a box of a hundred million pixels take most of
        // a minute.
        cosA_ = std::cos(a);
        sinA_ = std::sin(a);
        return true;
    }

    // Whether the raster stays as it is (whole turns).
    bool none() const { return !free_ && quarters_ == 0; }

    // The input pixel that output pixel (x, y) shows; false when it falls outside the input,
    // where the turned raster is paper.
    bool sourceOf(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
        if (!free_) {
            if (quarters_ == 1) {
                sx = inWidth_ - 1 - y;
                sy = x;
            } else if (quarters_ == 2) {
                sx = inWidth_ - 1 - x;
                sy = inHeight_ - 1 - y;
            } else if (quarters_ == 3) {
                sx = y;
                sy = inHeight_ - 1 - x;
            } else {
                sx = x;
                sy = y;
            }
            return true;
        }
        const double dy = y + minY_ - cy_;
        const double dx = x + minX_ - cx_;
        const double tx = dx * cosA_ - dy * sinA_, ty = dx * sinA_ + dy * cosA_;
        const double sxD = std::trunc(tx + cx_ + 0.5), syD = std::trunc(ty + cy_ + 0.5);
        if (!(sxD >= 0 && syD >= 0 && sxD < inWidth_ && syD < inHeight_))
            return false;
        sx = int32_t(sxD);
        sy = int32_t(syD);
        return true;
    }

    int32_t width = 0; // of the turned raster
    int32_t height = 0;

  private:
    int32_t inWidth_ = 0;
    int32_t inHeight_ = 0;
    bool free_ = false;
    int quarters_ = 0;
    double cx_ = 0, cy_ = 0, minX_ = 0, minY_ = 0, cosA_ = 1, sinA_ = 0;
};

} // namespace

// An image XObject's decoded samples with what turns them into the grey raster of its record:
// render's reading of one pixel, then the mirroring and the turn undone for a pixel of the result.
class ImagePixelSource {
  public:
    // Without `data` (decodesLater) the source's samples are decoded for the first pixel.
    ImagePixelSource(std::shared_ptr<TPdfXObject> owner, const RenderPlan& plan,
                     std::optional<QByteArray> data, QByteArray maskData, PDF_COLOR fillColor, bool mirrored,
                     std::optional<RasterTurn> turn)
        : owner_(std::move(owner)), plan_(plan), data_(std::move(data)), maskData_(std::move(maskData)),
          fillColor_(fillColor), mirrored_(mirrored), turn_(std::move(turn)) {}

    uint8_t grey(int32_t col, int32_t row) const {
        int32_t x = col, y = row;
        if (turn_ && !turn_->sourceOf(col, row, x, y))
            return 255;
        if (!data_)
            data_ = keptData(*plan_.source, plan_.source->decode());
        const TPdfXObjectImage& source = *plan_.source;
        if (mirrored_)
            y = source.height - 1 - y;
        if (!grey_)
            grey_ = std::make_unique<PixelGrey>(plan_, fillColor_);
        uint32_t samples[kMaxColorComponents] = {};
        if (!samplesAt(*data_, source.width, grey_->components(), source.bitsPerComponent, size_t(x),
                       size_t(y), samples))
            return 255;
        uint32_t maskSamples[kMaxColorComponents] = {};
        const bool masked =
            plan_.mask && samplesAt(maskData_, plan_.mask->width, grey_->maskComponents(),
                                    plan_.mask->bitsPerComponent, size_t(x), size_t(y), maskSamples);
        return grey_->of(samples, masked ? maskSamples : nullptr);
    }

  private:
    std::shared_ptr<TPdfXObject> owner_; // keeps the image, its soft mask and their spaces
    RenderPlan plan_;
    mutable std::optional<QByteArray> data_;
    QByteArray maskData_;
    PDF_COLOR fillColor_;
    bool mirrored_;
    std::optional<RasterTurn> turn_; // none when the image lies unturned
    // Made for the first pixel asked for; keeps the greys of the colours met.
    mutable std::unique_ptr<PixelGrey> grey_;
};

uint8_t PDF_IMAGE_DATA::pixelAt(int32_t col, int32_t row) const {
    if (col < 0 || row < 0 || col >= pixelWidth || row >= pixelHeight)
        return 255;
    if (source)
        return source->grey(col, row);
    if (pixels.size() < size_t(pixelWidth) * size_t(pixelHeight))
        return 255;
    return pixels[size_t(row) * size_t(pixelWidth) + size_t(col)];
}

// ---------------------------------------------------------------------------------------------
// Inline images

std::unique_ptr<TPdfXObjectImage> readInlineImage(TPdfDocument* doc, const char*& cursor, const char* end,
                                                  TPdfListCs* colorSpaces, const PDF_CONTENT_SOURCE& source) {
    const char* begin = cursor;
    const char* id = findImageData(begin, end);
    if (!id)
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - inline image without ID"));
    // The keyword and the one white-space byte after it.
    const char* data = std::min(id + 3, end);
    const char* from = data > begin ? data - 1 : data;
    const char* ei = findImageEnd(from, end, false);
    // Writers that put a blank or a carriage return before "EI" would otherwise have the rest of
    // the content taken for image data, and every glyph and path after the image lost.
    if (!ei)
        ei = findImageEnd(from, end, true);
    // Data that never reach "EI" end with the content, which is where the image has to end.
    const char* dataEnd = ei ? ei - 1 : end;
    if (dataEnd < data)
        dataEnd = data;

    QByteArray dict = "<<";
    dict.append(begin, id - begin);
    dict += ">>";
    auto image = std::make_unique<TPdfXObjectImage>(doc);
    image->loadInline(dict, QByteArrayView(data, dataEnd - data), colorSpaces);
    // Unfiltered samples have a length of their own. Bytes "\nEI " inside them (a grey row that
    // happens to hold 10, 69, 73, 32) would end the image early and leave the rest of the samples
    // to be read as operators; when the samples' own end is followed by "EI", that is the end.
    if (image->FilterCount == 0 && !image->jpx) {
        const int64_t length = sampleBytes(*image, sampleComponents(*image), image->bitsPerComponent);
        if (length > dataEnd - data && length <= end - data) {
            const char* p = data + length;
            SkipSpaces(p, end);
            if (end - p >= 2 && p[0] == 'E' && p[1] == 'I' &&
                (p + 2 == end || p[2] == '\0' || isDelimiterOrSpace(p[2]))) {
                ei = p;
                dataEnd = data + length;
                image->loadInline(dict, QByteArrayView(data, dataEnd - data), colorSpaces);
            }
        }
    }
    image->Number = 0;
    image->Generation = 0;
    image->contentOffset = 0;
    if (source.begin && begin >= source.begin) {
        const int64_t offset = begin - source.begin;
        for (const PDF_PAGE_OBJ& part : source.parts) {
            if (offset >= part.Offset && offset < int64_t(part.Offset) + part.Length) {
                image->Number = part.Number;
                image->Generation = part.Generation;
                image->contentOffset = int32_t(offset - part.Offset);
                break;
            }
        }
    }
    cursor = ei ? ei + 2 : end;
    return image;
}

// ---------------------------------------------------------------------------------------------
// Records

void renderSize(const TPdfXObjectImage& image, int32_t& width, int32_t& height) {
    const TPdfXObjectImage& source = renderSource(const_cast<TPdfXObjectImage&>(image));
    width = source.width;
    height = source.height;
}

int recordImage(TPdfXObjectImage& image, const PDF_MATRIX& ctm, PDF_COLOR fillColor, uint32_t pageIndex,
                std::vector<PDF_IMAGE_DATA>& images, DOC_PROPS& props) {
    const int64_t pixelCount = int64_t(image.width) * image.height;
    if (pixelCount > kOversizedPicturePixels)
        ++props[oversizedPicturePixels];
    // A JPX image learns its depth only from its decoder; its dictionary seldom gives one. Eight
    // bits, the depth of nearly every JPEG 2000 picture, stands in so that a large one is counted.
    const int bitsForEstimate = image.bitsPerComponent > 0 ? image.bitsPerComponent : (image.jpx ? 8 : 0);
    const int64_t bytesPerPixel = int64_t(bitsForEstimate) * componentsForEstimate(image.colorSpaceName) / 8;
    if (pixelCount * bytesPerPixel > kOversizedPictureBytes)
        ++props[oversizedPictureFiles];

    images.emplace_back();
    const int index = int(images.size()) - 1;
    PDF_IMAGE_DATA& record = images.back();
    record.objNumber = uint32_t(std::max(0, image.Number));
    record.objGeneration = uint32_t(std::max(0, image.Generation));
    record.inlineImage = image.inlineImage;
    record.contentOffset = image.contentOffset;
    record.pageIndex = pageIndex;
    renderSize(image, record.pixelWidth, record.pixelHeight);

    // Geometry: the unit square through the CTM.
    static const PDF_POINT kUnit[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
        record.corners[i] = TransformPoint(kUnit[i], ctm);
    // The square's own order turns clockwise in page space; a mapping that reverses orientation
    // (a negative determinant) turns it the other way round and mirrors the picture.
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const PDF_POINT& p = record.corners[i];
        const PDF_POINT& q = record.corners[(i + 1) % 4];
        area += double(q.x - p.x) * (double(q.y) + p.y);
    }
    if (area < 0) {
        record.mirrored = 2;
        std::swap(record.corners[0], record.corners[3]);
        std::swap(record.corners[1], record.corners[2]);
    }
    const PDF_POINT side{record.corners[1].x - record.corners[0].x,
                         record.corners[1].y - record.corners[0].y};
    float angle = VectorAngle(PDF_POINT{0, 1}, side);
    if (angle == kNoAngle) {
        // A CTM that flattens the square gives no direction; the image lies unturned.
        angle = 0;
    } else if (VectorAngle(PDF_POINT{1, 0}, side) > float(kPi / 2 + 0.0001)) {
        angle = float(2 * kPi) - angle;
    }
    record.angle = angle;
    float minX = record.corners[0].x, maxX = minX, minY = record.corners[0].y, maxY = minY;
    for (const PDF_POINT& p : record.corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    record.boxLeft = minX;
    record.boxBottom = minY;
    record.boxWidth = maxX - minX;
    record.boxHeight = maxY - minY;

    // Pixels, unless the raster or the samples behind it are too large to keep.
    TPdfXObjectImage& source = renderSource(image);
    const int64_t rasterPixels = int64_t(record.pixelWidth) * record.pixelHeight;
    const int sourceBits = source.bitsPerComponent > 0 ? source.bitsPerComponent : 16;
    if (rasterPixels > kMaxRasterPixels ||
        sampleBytes(source, sampleComponents(source), sourceBits) > int64_t(kMaxDecodedStreamBytes))
        return index;
    const RenderPlan plan = planRender(image);
    if (std::shared_ptr<TPdfXObject> owner = image.weak_from_this().lock()) {
        // Decoded now, so that samples that cannot be decoded fail the page as render would; or,
        // when a probe tells that they decode, when a pixel is first asked for.
        const bool later = greysByPixel(plan) && decodesLater(*plan.source);
        const QByteArrayView data = later ? QByteArrayView() : plan.source->decode();
        const QByteArrayView maskData = plan.mask ? plan.mask->decode() : QByteArrayView();
        if (greysByPixel(plan)) {
            record.fromMask = plan.fromMask;
            std::optional<RasterTurn> turn;
            if (std::fabs(angle) > kAngleEpsilon) {
                turn.emplace();
                if (!turn->plan(record.pixelWidth, record.pixelHeight, angle))
                    return index;
                if (turn->none())
                    turn.reset();
            }
            if (turn) {
                record.pixelWidth = turn->width;
                record.pixelHeight = turn->height;
            }
            record.source = std::make_shared<const ImagePixelSource>(
                std::move(owner), plan,
                later ? std::nullopt : std::optional<QByteArray>(keptData(*plan.source, data)),
                plan.mask ? keptData(*plan.mask, maskData) : QByteArray(), fillColor, record.mirrored != 0,
                std::move(turn));
            return index;
        }
    }
    std::vector<uint8_t> raster;
    try {
        raster.assign(size_t(record.pixelWidth) * size_t(record.pixelHeight + 1), 255);
    } catch (const std::bad_alloc&) {
        return index; // kept without pixels, as an oversized one
    }
    record.fromMask = render(image, fillColor, raster.data(), size_t(rasterPixels));
    int32_t w = record.pixelWidth, h = record.pixelHeight;
    if (record.mirrored)
        mirrorRows(raster, w, h);
    if (std::fabs(angle) > kAngleEpsilon && !rotateRaster(raster, w, h, angle))
        return index;
    record.pixelWidth = w;
    record.pixelHeight = h;
    record.pixels = std::move(raster);
    return index;
}

void clearImages(std::vector<PDF_IMAGE_DATA>& images) {
    images.clear();
    images.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------
// Rendering

bool render(TPdfXObjectImage& image, PDF_COLOR fillColor, uint8_t* target, size_t targetSize) {
    const RenderPlan plan = planRender(image);
    const TPdfXObjectImage& source = *plan.source;
    const QByteArrayView data = plan.source->decode();
    const QByteArrayView maskData = plan.mask ? plan.mask->decode() : QByteArrayView();
    const PixelGrey grey(plan, fillColor);
    const int n = grey.components(), mn = grey.maskComponents();
    SampleReader reader(data, source.width, n, source.bitsPerComponent);
    std::optional<SampleReader> maskReader;
    if (plan.mask)
        maskReader.emplace(maskData, plan.mask->width, mn, plan.mask->bitsPerComponent);

    const size_t total = std::min(targetSize, size_t(source.width) * size_t(source.height));
    uint32_t samples[kMaxColorComponents] = {};
    uint32_t maskSamples[kMaxColorComponents] = {};
    for (size_t i = 0; i < total; ++i) {
        bool ok = true;
        for (int c = 0; c < n && ok; ++c)
            ok = reader.next(samples[c < kMaxColorComponents ? c : kMaxColorComponents - 1]);
        if (!ok)
            break;
        bool maskOk = maskReader.has_value();
        for (int c = 0; c < mn && maskOk; ++c)
            maskOk = maskReader->next(maskSamples[c < kMaxColorComponents ? c : kMaxColorComponents - 1]);
        target[i] = grey.of(samples, maskOk ? maskSamples : nullptr);
    }
    return plan.fromMask;
}

// ---------------------------------------------------------------------------------------------
// Raster turns

void mirrorRows(std::vector<uint8_t>& raster, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || raster.size() < size_t(width) * size_t(height))
        return;
    std::vector<uint8_t> out(raster.size(), 255);
    const size_t w = size_t(width);
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(out.data() + size_t(height - 1 - i) * w, raster.data() + size_t(i) * w, w);
    raster.swap(out);
}

bool rotateRaster(std::vector<uint8_t>& raster, int32_t& width, int32_t& height, float angle) {
    const int32_t W = width, H = height;
    if (W <= 0 || H <= 0 || raster.size() < size_t(W) * size_t(H))
        return false;
    RasterTurn turn;
    if (!turn.plan(W, H, angle))
        return false;
    if (turn.none())
        return true;
    const int32_t ow = turn.width, oh = turn.height;
    std::vector<uint8_t> out(size_t(ow) * size_t(oh + 1), 255);
    for (int32_t y = 0; y < oh; ++y) {
        uint8_t* row = out.data() + size_t(y) * size_t(ow);
        for (int32_t x = 0; x < ow; ++x) {
            int32_t sx, sy;
            if (turn.sourceOf(x, y, sx, sy))
                row[x] = raster[size_t(sy) * size_t(W) + size_t(sx)];
        }
    }
    raster.swap(out);
    width = ow;
    height = oh;
    return true;
}

} // namespace norvelk::pdf
