// The colour readers over every colour in the real documents of the shared corpus:
// each reader must stop on the end of its own element (never run into what follows),
// and the only failures allowed are the transform range errors.
#include "word/model/colors.h"
#include "word/package/xml_parser.h"
#include "word/package/zip.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

using namespace norvelk::word;

namespace {

struct Tally {
    int holders = 0;
    int attributes = 0;
    int rangeErrors = 0;
};

std::string_view view(const QByteArray& b) {
    return std::string_view(b.constData(), size_t(b.size()));
}

// Walks one XML part, handing every colour holder to its reader.
void walkPart(const QByteArray& xml, const std::string& where, Tally& tally) {
    TXMLParcer p(xml);
    QByteArray v;
    while (p.next()) {
        if (!p.isStart())
            continue;
        const std::string holder(p.name());
        const bool empty = p.isEmptyElement();
        ATTR_COLOR color;
        try {
            if (holder == "a:solidFill" || holder == "w14:solidFill" || holder == "a:fgClr" ||
                holder == "a:bgClr" || holder == "a:highlight") {
                readDmlColor(p, color);
            } else if (holder == "a:gradFill" || holder == "w14:gradFill") {
                readGradientFill(p, color);
            } else if (holder == "a:pattFill") {
                PATTERN_FILL s;
                readPatternFill(p, false, s);
            } else {
                if (p.getAttribute("w:val", v) && (holder == "w:color" || holder == "w:highlight")) {
                    parseColorValue(view(v), color);
                    ++tally.attributes;
                }
                if (p.getAttribute("w:fill", v)) {
                    parseColorValue(view(v), color);
                    ++tally.attributes;
                }
                applyThemeColorAttrs(p, ThemeAttrFamily::Color, color);
                applyThemeColorAttrs(p, ThemeAttrFamily::Fill, color);
                continue;
            }
        } catch (const TColorRangeError&) {
            ++tally.rangeErrors;
            std::cout << "range error: " << where << " in " << holder << "\n";
            return; // the load of such a document ends here
        }
        ++tally.holders;
        // The reader ends on the element's own end tag, or stays on it when it is empty.
        if (empty) {
            EXPECT_TRUE(p.isEmptyElement() && p.name() == holder) << where << " " << holder;
        } else {
            EXPECT_TRUE(p.isEnd() && !p.isStart() && p.name() == holder)
                << where << " " << holder << " stopped on " << p.tag();
        }
    }
}

} // namespace

TEST(CorpusColors, EveryColourReaderStopsOnItsElement) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx"));
    if (!dir.exists())
        GTEST_SKIP() << "no corpus at " << NORVELK_SHARED_DIR;
    Tally tally;
    int documents = 0;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name)) {
        TMyDeZip zip;
        if (!zip.open(file.filePath()))
            continue; // the damaged packages are the ZIP reader's concern
        ++documents;
        for (qsizetype i = 0; i < zip.count(); ++i) {
            const QString name = zip.name(i);
            if (!name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
                continue;
            QByteArray xml;
            if (!zip.extract(name, xml))
                continue;
            walkPart(xml, file.fileName().toStdString() + ":" + name.toStdString(), tally);
        }
    }
    std::cout << documents << " documents, " << tally.holders << " DrawingML colour elements, "
              << tally.attributes << " colour attributes, " << tally.rangeErrors << " range errors\n";
    EXPECT_GT(documents, 0);
    EXPECT_GT(tally.holders, 0);
}
