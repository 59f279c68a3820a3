/*
 * Reads the guide's table of remarks from the program's resources and matches memo lines against
 * it. guideAnchors parses the JSON array once, on its first call, into a list that lasts for the
 * rest of the run. guideAnchorFor takes the leading number off a line and scans that list for the
 * row with the longest matching beginning.
 */
#include "app/guide_anchors.h"

#include "app/app_setup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace norvelk {

const QList<GuideAnchor>& guideAnchors() {
    // The lambda runs only on the first call, because the list is a function-local static. A
    // resource that will not open, or JSON that is not an array, leaves the table empty for good.
    static const QList<GuideAnchor> table = [] {
        initAppResources();
        QList<GuideAnchor> rows;
        QFile file(QStringLiteral(":/app/guide-anchors.json"));
        if (!file.open(QIODevice::ReadOnly))
            return rows;
        const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue& value : array) {
            const QJsonObject row = value.toObject();
            rows.append({row.value(QLatin1String("anchor")).toString(),
                         row.value(QLatin1String("begins")).toString(),
                         row.value(QLatin1String("tip")).toString()});
        }
        return rows;
    }();
    return table;
}

const GuideAnchor* guideAnchorFor(const QString& remarkLine) {
    static const QRegularExpression number(QStringLiteral("^\\d+\\. "));
    // Only a leading "12. " is removed, so "12. ** Text" is matched as "** Text", stars included.
    const QString remark = QString(remarkLine).remove(number);
    const GuideAnchor* best = nullptr;
    // Rows with an empty beginning are skipped, since every line would start with one. When two
    // beginnings have the same length, the one earlier in the table wins.
    for (const GuideAnchor& row : guideAnchors())
        if (!row.begins.isEmpty() && remark.startsWith(row.begins) &&
            (!best || row.begins.size() > best->begins.size()))
            best = &row;
    return best;
}

} // namespace norvelk
