// Images drawn on a page: the record of where each lies and how large it is, and its grey raster,
// which the page data samples under text to find the background.
//
// The content interpreter calls readInlineImage at "BI" and recordImage for every image it draws
// ("Do" of an image XObject, or an inline image). recordImage counts images too large to keep in
// DOC_PROPS and keeps a grey raster of every other one, turned the way it lies on the page: made at
// once, or for an image XObject one pixel at a time as the page asks for them.
#pragma once

#include "pdf/content/color_space.h"
#include "pdf/content/xobject.h"
#include "pdf/syntax/geometry.h"
#include "pdf/syntax/page_reader.h"
#include "records/doc_props.h"

#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace norvelk::pdf {

class ImagePixelSource;

// One image drawn on a page.
struct PDF_IMAGE_DATA {
    // The image object's number and generation; for an inline image those of the content stream
    // that holds it (0 when it is not one of the page's streams).
    uint32_t objNumber = 0;
    uint32_t objGeneration = 0;
    bool inlineImage = false;
    bool fromMask = false; // the grey pixels come from an image mask or from the soft mask
    int32_t contentOffset = 0;
    uint32_t pageIndex = 0;
    // The raster's size: the image's, or its soft mask's when that differs and the image is no
    // mask; after a turn, the turned raster's.
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    float boxLeft = 0; // the corners' bounding box in page space, points
    float boxBottom = 0;
    // The unit square mapped by the CTM: (0,0), (0,1), (1,1), (1,0); for a mirrored image the
    // first and fourth and the second and third are swapped.
    PDF_POINT corners[4];
    float boxWidth = 0;
    float boxHeight = 0;
    float angle = 0;      // radians
    int32_t mirrored = 0; // 2 when the CTM reverses orientation
    // pixelWidth × pixelHeight grey bytes, row-major, 255 where nothing is painted, plus one
    // spare row. Empty when the image was too large to keep (kMaxRasterPixels) or had no samples
    // to give, and for an image whose pixels `source` works out.
    std::vector<uint8_t> pixels;
    // An image XObject keeps its decoded samples instead of a raster, and a pixel's grey is worked
    // out when a glyph asks for the one under it: a scanned page is a raster of tens of millions
    // of pixels of which its text samples a few thousand, and the pictures of a report are mostly
    // asked for none. Null for a raster made at once, and for an image without pixels.
    std::shared_ptr<const ImagePixelSource> source;

    bool hasPixels() const { return !pixels.empty() || source; }
    // The grey of the raster's pixel at column `col`, row `row` (after the turns); 255 outside the
    // raster, where nothing is painted, and for an image without pixels.
    uint8_t pixelAt(int32_t col, int32_t row) const;
};

// Where the content being interpreted comes from, so that an inline image can name its stream.
struct PDF_CONTENT_SOURCE {
    const char* begin = nullptr; // the first byte of the content buffer
    // The streams the buffer was joined from, their offsets relative to `begin` (the page's
    // PDF_PAGE_SETUP::ContentParts, or one part for a form's own stream). Empty when unknown.
    std::span<const PDF_PAGE_OBJ> parts;
};

// Pixels counted as an oversized picture: 16 million, a picture of 4000 × 4000.
constexpr int64_t kOversizedPicturePixels = 16000000;
// Estimated bytes counted as an oversized picture file.
constexpr int64_t kOversizedPictureBytes = 30000000;
// The largest grey raster kept for one image. A page of A3 scanned at 600 dpi is 7016 × 9921, about
// 69.6 million pixels; no picture of a real work is larger, so every one of them keeps its pixels,
// while an image that claims 100,000 × 100,000 pixels is recorded without them.
constexpr int64_t kMaxRasterPixels = 72000000;
// A turn by an angle that is not a quarter turn makes a raster as large as the turned image's
// bounding box: twice the pixels for a square turned by 45°, more for a long thin strip. A turned
// raster past this is not kept.
constexpr int64_t kMaxTurnedRasterPixels = 2 * kMaxRasterPixels;

// Reads an inline image: `cursor` stands just after "BI"; the dictionary up to "ID" and the data up
// to "EI" are read and the cursor is left after "EI". `colorSpaces` (may be null) is searched for
// a colour space by resource name. Throws a LocationError when the content ends before "ID" or
// before "EI", and for what TPdfXObjectImage::parse throws. The image is set inline, with the
// number, generation and content offset of the stream in `source` that holds "BI" (0 when none).
std::unique_ptr<TPdfXObjectImage> readInlineImage(TPdfDocument* doc, const char*& cursor, const char* end,
                                                  TPdfListCs* colorSpaces, const PDF_CONTENT_SOURCE& source);

// Records an image drawn with `ctm` on page `pageIndex`: raises the oversized-picture counters of
// `props`, appends a PDF_IMAGE_DATA to `images` with its geometry and, unless the raster would pass
// kMaxRasterPixels, its grey pixels (image masks painted in `fillColor`). Returns the index of the
// new record, for the painted path that stands for the image. Throws a LocationError when the
// samples cannot be decoded or read.
//
// An image held by a shared_ptr (an XObject of a resource list) is decoded at once, so that it
// fails here as it would when rendered, but its greys are worked out pixel by pixel as they are
// asked for (PDF_IMAGE_DATA::source), each exactly as render and the turns would give it. Others
// (inline images, which live only for the call) and images whose colour space can fail on a
// single sample (an Indexed table shorter than its hival) are rendered at once.
int recordImage(TPdfXObjectImage& image, const PDF_MATRIX& ctm, PDF_COLOR fillColor, uint32_t pageIndex,
                std::vector<PDF_IMAGE_DATA>& images, DOC_PROPS& props);

// Frees the pixels of every record and empties the list.
void clearImages(std::vector<PDF_IMAGE_DATA>& images);

// The raster size render gives: the image's own, or its soft mask's when that differs and the image
// is no mask.
void renderSize(const TPdfXObjectImage& image, int32_t& width, int32_t& height);
// Writes the image's grey pixels (renderSize wide and high) into `target`, row-major, for as many
// pixels as the samples give and `targetSize` holds; the rest is left as it was. Returns whether
// the grey comes from a mask (the image is an image mask, or its soft mask is rendered instead).
// Throws a LocationError when the samples cannot be decoded.
bool render(TPdfXObjectImage& image, PDF_COLOR fillColor, uint8_t* target, size_t targetSize);

// Raster turns. A raster is row-major, one byte per pixel, x to the right and y downwards.
// Output row H - 1 - i is input row i.
void mirrorRows(std::vector<uint8_t>& raster, int32_t width, int32_t height);
// Turns the raster by `angle` radians: in quarter turns when the angle is one, otherwise by
// resampling about the centre. Width and height become the turned raster's. Returns false, leaving
// everything as it was, when the turned raster would pass kMaxTurnedRasterPixels.
bool rotateRaster(std::vector<uint8_t>& raster, int32_t& width, int32_t& height, float angle);

} // namespace norvelk::pdf
