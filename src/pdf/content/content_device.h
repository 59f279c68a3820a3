// What the content interpreter tells whoever listens: the page data (raster, zones, colours) and the
// image code. The interpreter keeps the page's glyphs and painted paths itself, because a later
// path may cover an earlier glyph; the device sees each as it comes and draws what it must.
//
// Every method has a default that does nothing (or skips), so a device overrides only what it
// needs and a test records only what it checks.
#pragma once

#include "pdf/content/graph_state.h"

#include <QByteArray>

#include <vector>

namespace norvelk::pdf {

class TPdfXObjectImage;

class TPdfContentDevice {
  public:
    virtual ~TPdfContentDevice() = default;

    // A character shown. The device may add its own flags; the interpreter then keeps the glyph
    // (at index `index` of the page's glyphs).
    virtual void recordGlyph(PDF_GLYPH& glyph, int index) {}
    // A filled or stroked path that is neither a clip nor a form marker nor an image: for the
    // page raster.
    virtual void drawPath(const TPdfPath& path) {}
    // The clips in force changed (a clip operator, "Q", the end of a form).
    virtual void clipChanged(const QList<TPdfPath>& clipPaths) {}
    // An image drawn ("Do" of an image XObject, or an inline image) with `ctm` mapping the unit
    // square to the page; an image mask paints in `fillColor`. Returns the index of the image
    // record it keeps (recordImage), or -1; for an index the interpreter records a filled path
    // along the image's corners that stands for it.
    virtual int drawImage(TPdfXObjectImage& image, const PDF_MATRIX& ctm, PDF_COLOR fillColor) { return -1; }
    // Whether the image record's pixel under a page point is painted (not 255, nothing painted).
    virtual bool imagePainted(int imageIndex, PDF_POINT pagePoint) const { return true; }
};

} // namespace norvelk::pdf
