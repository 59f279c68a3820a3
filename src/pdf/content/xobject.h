// XObjects of PDF content: forms, whose content the interpreter runs in their own box, matrix and
// resources, and images, whose parameters the image records and the grey rendering need.
//
// An XObject is a TPdfObject (the stream and its filter chain) plus the resource name under which
// it was found. Forms read their box and matrix when loaded and their own resource lists when the
// interpreter first runs them, so that a form that names itself in its own resources costs one
// load per level the interpreter allows, never an endless chain of loads. Images read their
// dictionary when loaded and decode their samples on first use.
#pragma once

#include "pdf/content/color_space.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/geometry.h"
#include "pdf/syntax/pdf_object.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

namespace norvelk::pdf {

class TPdfListXObject;

// Numbers of a soft mask's "Matte" array that are kept: one per component of the parent image's
// colour space, and the widest space an image may use (DeviceN aside) has four; nine is room for
// writers that pad the array, the rest is ignored.
constexpr int kMaxMatteValues = 9;

// Lists hold their XObjects shared, so that the record of an image drawn on a page can keep the
// image (its samples and colour space) for as long as the page asks for its pixels.
class TPdfXObject : public TPdfObject, public std::enable_shared_from_this<TPdfXObject> {
  public:
    enum class Kind { Form, Image };

    TPdfXObject(TPdfDocument* doc, Kind kind) : TPdfObject(doc), kind(kind) {}
    bool isForm() const { return kind == Kind::Form; }
    bool isImage() const { return kind == Kind::Image; }

    const Kind kind;
    QByteArray name; // the resource name it was found under, without "/"
};

class TPdfXObjectForm final : public TPdfXObject {
  public:
    explicit TPdfXObjectForm(TPdfDocument* doc);
    ~TPdfXObjectForm() override;

    // Loads the stream and parses its dictionary (parse). False when the object does not parse;
    // a LocationError for a form without a readable "BBox" or with a malformed "Matrix".
    bool LoadRef(int32_t number, int32_t generation, bool noStream) override;
    // Reads "BBox" (required, "[ %f %f %f %f") and "Matrix" (identity when absent) from the
    // dictionary text. Throws a LocationError for either when malformed.
    void parse(QByteArrayView dict);
    // Fills the form's own resource lists from its "Resources" entry on the first call; later
    // calls do nothing. Throws what the lists' loaders throw (LocationError).
    void loadResources();

    float bbox[4] = {0, 0, 0, 0}; // as written: llx lly urx ury
    PDF_MATRIX matrix;            // identity when the form has no "Matrix"
    // Whether the form has a "Resources" entry. A form without one uses the resources of the
    // page that draws it, as files written before PDF 1.2 expect.
    bool hasResources = false;
    bool resourcesLoaded = false;

    // The form's own resource lists, empty until loadResources.
    TPdfListFont fonts;
    TPdfListCMap cmaps;
    TPdfListCs colorSpaces;
    std::unique_ptr<TPdfListXObject> xobjects;
};

class TPdfXObjectImage final : public TPdfXObject {
  public:
    explicit TPdfXObjectImage(TPdfDocument* doc);
    ~TPdfXObjectImage() override;

    // Loads the stream and parses its dictionary (parse, without a colour-space list). False when
    // the object does not parse; a LocationError for what parse refuses.
    bool LoadRef(int32_t number, int32_t generation, bool noStream) override;
    // Reads the image's parameters from its dictionary text. `colorSpaces` is searched for the
    // colour space by resource name first (inline images; may be null); otherwise the space is
    // made from the value. With `isSoftMask` an "SMask" entry is ignored, so that a soft mask
    // that names itself or another soft mask ends the chain at once. Throws a LocationError for a
    // missing width or height, a missing colour space (unless the image is a mask or JPX), an
    // "SMask" that is no reference or a soft mask that does not load. A width or height that is
    // no positive whole number, a BitsPerComponent that is absent without a filter to imply it or
    // other than 1, 2, 4, 8 or 16, or a soft mask with either clears `drawable` instead.
    void parse(QByteArrayView dict, TPdfListCs* colorSpaces, bool isSoftMask = false);
    // An inline image: `dict` is its dictionary ("<<" ... ">>", abbreviations allowed) and `data`
    // its bytes between "ID" and "EI". Both are copied. Throws what parse throws.
    void loadInline(QByteArrayView dict, QByteArrayView data, TPdfListCs* colorSpaces);
    // The decoded samples (through the filter chain, once). A JPX image takes the colour space
    // and precision its decoder reports. Throws a LocationError when decoding fails or a JPX
    // image reports no usable colour space.
    QByteArrayView decode();

    // The colour space to read samples with, or nullptr for an image mask.
    TPdfColorSpace* space() const { return colorSpace; }

    bool inlineImage = false;
    int32_t width = 0;         // samples per row
    int32_t height = 0;        // rows
    QByteArray colorSpaceName; // the "ColorSpace"/"CS" value text (abbreviations expanded)
    int32_t bitsPerComponent = 0;
    TPdfColorSpace* colorSpace = nullptr; // in the caller's list or in ownedColorSpace
    std::unique_ptr<TPdfColorSpace> ownedColorSpace;
    std::unique_ptr<TPdfXObjectImage> sMask; // the soft mask, when the image has one
    float matte[kMaxMatteValues] = {};
    int matteCount = 0;      // numbers read from the soft mask's "Matte"; 0 when it has none
    bool isSoftMask = false; // loaded as another image's soft mask: its own "SMask" is ignored
    bool imageMask = false;
    bool decodeInverted = false; // an image mask with "Decode" [1 0]
    bool jpx = false;
    // Whether the samples can be read at all (parse); an image that cannot is passed over where
    // it is drawn.
    bool drawable = true;
    // "Decode" pairs of a non-mask image, one per component, when the array gives them all; an
    // absent or short array leaves decodeCount 0 (the defaults).
    float decodeRange[2 * 4] = {};
    int decodeCount = 0;
    int32_t contentOffset = 0; // an inline image: offset of the byte after "BI" in its stream

  private:
    // A JPX image's space and depth are taken from its decoder once: an image drawn twice keeps
    // the space the first drawing's pixels are read with.
    bool jpxTaken_ = false;
    // An inline image's dictionary and data rewritten as a stream object, which the object's
    // filter chain decodes; `Value` and `RawData` point into it.
    QByteArray inlineText_;
};

// The XObjects of one set of resources, each listed under its resource name.
class TPdfListXObject {
  public:
    explicit TPdfListXObject(TPdfDocument* doc);
    ~TPdfListXObject();
    TPdfListXObject(const TPdfListXObject&) = delete;
    TPdfListXObject& operator=(const TPdfListXObject&) = delete;

    // Loads every XObject of the "XObject" entry of a resources dictionary (its text, or a
    // reference to it). Each value must be a reference; a LocationError otherwise, for an unknown
    // or missing "Subtype", and for what the XObjects' own loads throw. More than
    // kMaxXObjectsPerList entries is a LocationError too.
    void loadResources(QByteArrayView resources);
    // The XObject listed under `name`, else a new one made by its "Subtype" and loaded by
    // reference and listed under `name`.
    TPdfXObject* findOrLoad(QByteArrayView name, int32_t number, int32_t generation);
    // The XObject listed under `name` (without "/"), or nullptr.
    TPdfXObject* find(QByteArrayView name) const;

    int count() const { return static_cast<int>(items_.size()); }
    TPdfXObject* at(int index) const;
    void clear() { items_.clear(); }

    TPdfDocument* doc; // not owned

  private:
    std::vector<std::shared_ptr<TPdfXObject>> items_;
};

// A resources dictionary names at most this many XObjects. A thesis page draws a few images and
// forms; scanned works put one image on each page's resources; a writer that puts every image of
// the document into one shared dictionary reaches a few thousand. The limit keeps a hostile list
// from loading millions of objects for one page.
constexpr int kMaxXObjectsPerList = 65536;

} // namespace norvelk::pdf
