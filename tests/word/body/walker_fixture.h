// A Word document prepared the way the loader leaves it before the body walk (styles read, frame 0
// the document defaults, one empty paragraph, one A4 section), walking XML body fragments handed
// straight to the parser.
#pragma once

#include "support/docx_writer.h"
#include "word/model/word_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace norvelk::word::testing {

class WalkedDoc {
  public:
    // `styles` and `numbering`: the inner XML of w:styles and w:numbering, empty for none.
    explicit WalkedDoc(const QByteArray& styles = {}, const QByteArray& numbering = {}) {
        if (styles.isEmpty()) {
            doc.readStyles(nullptr);
        } else {
            stylesXml_ = "<w:styles>" + styles + "</w:styles>";
            EXPECT_TRUE(doc.readStyles(&stylesXml_));
        }
        if (!numbering.isEmpty()) {
            numberingXml_ = "<w:numbering>" + numbering + "</w:numbering>";
            EXPECT_TRUE(doc.readNumbering(numberingXml_));
            doc.linkNumberingCopies();
        }
        doc.resetWalkerState();
        doc.attrStack.clear();
        doc.attrStack.frame(0) = doc.styles.at(0).attr;
        doc.paragraphs.add(QString());
        PAGE_DATA a4;
        a4.pageSize = {210, 297};
        a4.margins = {15, 20, 30, 20};
        a4.startPos = 0;
        a4.endPos = 1 << 30;
        doc.sections.push_back(a4);
    }

    // Walks `body` (the children of w:body) as the loader's second pass does. A well-formed body
    // must leave no element open; `wellFormed` false is for parts the parser calls malformed.
    void walk(const QByteArray& body, bool wellFormed = true) {
        xml_ = "<w:document><w:body>" + body + "</w:body></w:document>";
        doc.parser.reset(xml_);
        while (doc.parser.next())
            if (doc.parser.isStart() && doc.parser.name() == "w:document")
                doc.walkDocument();
        if (wellFormed) {
            EXPECT_EQ(doc.parser.openCount(), 0) << "a handler stopped short of its end tag";
        }
    }

    // Positions the parser on the first tag of `fragment` and hands it to `handler`.
    template <class Handler> void walkElement(const QByteArray& fragment, Handler handler) {
        xml_ = fragment;
        doc.parser.reset(xml_);
        ASSERT_TRUE(doc.parser.next());
        handler(doc);
        EXPECT_EQ(doc.parser.openCount(), 0) << "a handler stopped short of its end tag";
    }

    // The paragraph list, entries joined by "|".
    QString texts() const {
        QStringList all;
        for (const auto& p : doc.paragraphs.items())
            all << p.text;
        return all.join(QLatin1Char('|'));
    }

    int counter(DocCounter c) const { return doc.props[c]; }

    TWordDocument doc;

  private:
    QByteArray stylesXml_;
    QByteArray numberingXml_;
    QByteArray xml_;
};

// A paragraph of one run, properties first as the walker tests mostly vary them.
inline QByteArray runPara(const QByteArray& text, const QByteArray& rPr = {}, const QByteArray& pPr = {}) {
    return para(text, pPr, rPr);
}

} // namespace norvelk::word::testing
