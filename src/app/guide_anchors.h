#pragma once
// Where the user guide explains each remark. The table is made at build time from the one the
// guide, the service's page and the window share; the guide's HTML carries its anchors.
#include <QList>
#include <QString>

namespace norvelk {

struct GuideAnchor {
    QString anchor; // the id of the remark's entry in the guide
    QString begins; // the remark as printed, with its stars, up to where it varies
    QString tip;    // a short word beside the remark, or empty
};

// The table as the program carries it; empty if the resource is damaged.
const QList<GuideAnchor>& guideAnchors();

// The row of the longest beginning that `remarkLine` starts with, once the memo's "N. " number is
// taken off; null for a line that is no remark of the guide (the "Файл: " line, the instructions).
const GuideAnchor* guideAnchorFor(const QString& remarkLine);

} // namespace norvelk
