#include "pdf/content/image.h"

#include "pdf/syntax/lexer.h"
#include "records/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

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

// Reads samples of `bits` bits, most significant bits first, rows starting on byte boundaries.
class SampleReader {
  public:
    SampleReader(QByteArrayView data, int32_t width, int components, int bits)
        : data_(reinterpret_cast<const uint8_t*>(data.data())), size_(size_t(data.size())), bits_(bits),
          rowBytes_((size_t(width) * size_t(components) * size_t(bits) + 7) / 8),
          perRow_(size_t(width) * size_t(components)) {}

    // False when the samples have run out.
    bool next(uint32_t& value) {
        const size_t byte = rowStart_ + bitPos_ / 8;
        if (bits_ == 16) {
            if (byte + 1 >= size_)
                return false;
            value = uint32_t(data_[byte]) << 8 | data_[byte + 1];
        } else {
            if (byte >= size_)
                return false;
            if (bits_ == 8)
                value = data_[byte];
            else
                value = (data_[byte] >> (8 - bits_ - int(bitPos_ % 8))) & ((1u << bits_) - 1);
        }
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

} // namespace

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
    TPdfXObjectImage& source = renderSource(image);
    const bool softMaskSource = &source != &image;
    const bool fromMask = image.imageMask || softMaskSource;

    const QByteArrayView data = source.decode();
    const GreyConverter converter(source);
    const int n = converter.components();
    SampleReader reader(data, source.width, n, source.bitsPerComponent);

    // A soft mask of the image's own size is read in step with the pixels.
    TPdfXObjectImage* mask =
        (!image.imageMask && !softMaskSource && image.sMask) ? image.sMask.get() : nullptr;
    QByteArrayView maskData;
    std::unique_ptr<GreyConverter> maskConverter;
    std::unique_ptr<SampleReader> maskReader;
    if (mask) {
        maskData = mask->decode();
        maskConverter = std::make_unique<GreyConverter>(*mask);
        maskReader = std::make_unique<SampleReader>(maskData, mask->width, maskConverter->components(),
                                                    mask->bitsPerComponent);
    }
    const uint32_t maskMax = mask ? (1u << mask->bitsPerComponent) - 1 : 1;
    const uint8_t paintGrey = fillGrey(fillColor);

    const size_t total = std::min(targetSize, size_t(source.width) * size_t(source.height));
    uint32_t samples[kMaxColorComponents] = {};
    uint32_t maskSamples[kMaxColorComponents] = {};
    for (size_t i = 0; i < total; ++i) {
        bool ok = true;
        for (int c = 0; c < n && ok; ++c)
            ok = reader.next(samples[c < kMaxColorComponents ? c : kMaxColorComponents - 1]);
        if (!ok)
            break;
        if (image.imageMask) {
            const int g = samples[0] ? 255 : 0;
            const bool unpainted = image.decodeInverted ? g < kMaskPaintLimit : g >= kMaskPaintLimit;
            target[i] = unpainted ? 255 : paintGrey;
            continue;
        }
        if (softMaskSource) {
            const int g = converter.grey(samples, nullptr);
            target[i] = g >= kMaskPaintLimit ? uint8_t(254 - g) : 255;
            continue;
        }
        if (!mask) {
            target[i] = converter.grey(samples, nullptr);
            continue;
        }
        const int mn = maskConverter->components();
        bool maskOk = true;
        for (int c = 0; c < mn && maskOk; ++c)
            maskOk = maskReader->next(maskSamples[c < kMaxColorComponents ? c : kMaxColorComponents - 1]);
        if (!maskOk) {
            // Where the mask runs out the image shows as it is.
            target[i] = converter.grey(samples, nullptr);
            continue;
        }
        // Opacity as a byte: the sample brought to 0..255 (a mask of another depth than 8 bits is
        // scaled, so that a 1-bit mask's 1 means opaque), or the mask space's grey.
        int alpha = mn == 1 ? int(std::lround(double(maskSamples[0]) * 255 / maskMax))
                            : int(maskConverter->grey(maskSamples, nullptr));
        if (mn != 1 && alpha == 254)
            alpha = 255;
        if (alpha < kMaskPaintLimit) {
            target[i] = 255;
            continue;
        }
        const float a = float(alpha) / 255.0f;
        const int pixel = converter.grey(samples, image.matteCount > 0 ? &a : nullptr);
        if (alpha == 255) {
            target[i] = uint8_t(pixel);
            continue;
        }
        // The pixel over white paper at the mask's opacity.
        const int blended = 255 - (255 - pixel) * alpha / 255;
        target[i] = uint8_t(blended >= 255 ? 254 : blended);
    }
    return fromMask;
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
    const double a = angle;
    const double q = std::fabs(a * kQuartersPerRadian);
    const double fraction = q - std::trunc(q);
    std::vector<uint8_t> out;
    if (fraction < kQuarterTolerance || fraction > 1 - kQuarterTolerance) {
        // Rounded half up for either sign, so that -π/2 is one quarter back.
        int k = int(std::floor(a * kQuartersPerRadian + 0.5)) % 4;
        if (k < 0)
            k += 4;
        if (k == 0)
            return true;
        const bool swapSides = k != 2;
        const int32_t ow = swapSides ? H : W, oh = swapSides ? W : H;
        out.assign(size_t(ow) * size_t(oh + 1), 255);
        for (int32_t y = 0; y < oh; ++y) {
            uint8_t* row = out.data() + size_t(y) * size_t(ow);
            for (int32_t x = 0; x < ow; ++x) {
                int32_t sx, sy;
                if (k == 1) {
                    sx = W - 1 - y;
                    sy = x;
                } else if (k == 2) {
                    sx = W - 1 - x;
                    sy = H - 1 - y;
                } else {
                    sx = y;
                    sy = H - 1 - x;
                }
                row[x] = raster[size_t(sy) * size_t(W) + size_t(sx)];
            }
        }
        raster.swap(out);
        width = ow;
        height = oh;
        return true;
    }

    const double cx = W * 0.5, cy = H * 0.5;
    auto turn = [a](double dx, double dy, double& tx, double& ty) {
        const double d = std::sqrt(dx * dx + dy * dy);
        const double theta = a + std::atan2(dy, dx);
        tx = d * std::cos(theta);
        ty = d * std::sin(theta);
    };
    double minX = 3e30, minY = 3e30, maxX = -3e30, maxY = -3e30;
    const double cornerX[4] = {0, double(W), double(W), 0};
    const double cornerY[4] = {0, 0, double(H), double(H)};
    for (int i = 0; i < 4; ++i) {
        double tx, ty;
        turn(cornerX[i] - cx, cornerY[i] - cy, tx, ty);
        minX = std::min(minX, cx + tx);
        maxX = std::max(maxX, cx + tx);
        minY = std::min(minY, cy + ty);
        maxY = std::max(maxY, cy + ty);
    }
    const double owD = std::trunc(maxX - minX + 0.5), ohD = std::trunc(maxY - minY + 0.5);
    if (owD < 1 || ohD < 1 || owD * ohD > double(kMaxTurnedRasterPixels))
        return false;
    const int32_t ow = int32_t(owD), oh = int32_t(ohD);
    out.assign(size_t(ow) * size_t(oh + 1), 255);
    // Each output pixel is turned as the corners were. The distance and angle the corners go
    // through come to a rotation by `a`, taken here as its sine and cosine: the trigonometry per
    // pixel made a thin strip turned into a box of a hundred million pixels take most of a minute.
    const double cosA = std::cos(a), sinA = std::sin(a);
    for (int32_t y = 0; y < oh; ++y) {
        uint8_t* row = out.data() + size_t(y) * size_t(ow);
        const double dy = y + minY - cy;
        for (int32_t x = 0; x < ow; ++x) {
            const double dx = x + minX - cx;
            const double tx = dx * cosA - dy * sinA, ty = dx * sinA + dy * cosA;
            const double sxD = std::trunc(tx + cx + 0.5), syD = std::trunc(ty + cy + 0.5);
            if (sxD >= 0 && syD >= 0 && sxD < W && syD < H)
                row[x] = raster[size_t(syD) * size_t(W) + size_t(sxD)];
        }
    }
    raster.swap(out);
    width = ow;
    height = oh;
    return true;
}

} // namespace norvelk::pdf
