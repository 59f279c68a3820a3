// A small DOCX writer for the Word reader's tests: builds a whole package in memory from the
// body XML of the document and, when a test needs them, the other parts (styles, numbering,
// settings, headers, footers, extra relationships or any raw member), stored or deflated.
//
// The writer is deliberately permissive: a test may omit document.xml, replace it with broken
// bytes or add members the reader should ignore, to drive the reader's failure paths.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace norvelk::word::testing {

// The namespace declarations Word writes on the root of a document part, so that fragments
// copied from real documents parse with every prefix they use.
extern const char* const kWordNamespaces;

// Wraps `inner` in the root element `root` ("w:styles", "w:hdr", ...) with the usual namespaces.
QByteArray wordXml(const char* root, const QByteArray& inner);

// A paragraph with one run of `text` (no escaping: pass plain text or already escaped XML).
QByteArray para(const QByteArray& text, const QByteArray& pPr = {}, const QByteArray& rPr = {});

// A section properties element for A4 portrait with the given margins in millimetres.
QByteArray sectPr(double topMm, double rightMm, double bottomMm, double leftMm, const QByteArray& extra = {},
                  bool landscape = false);

// Millimetres to twips, rounded.
int twips(double mm);

class DocxWriter {
  public:
    enum class Method { Stored, Deflated };

    // Everything inside w:body.
    DocxWriter& body(QByteArray inner);
    // The whole word/document.xml as given (takes precedence over body()).
    DocxWriter& documentXml(QByteArray bytes);
    // Leaves word/document.xml out of the package.
    DocxWriter& withoutDocument();
    // The inner content of the optional parts; each is written only when set.
    DocxWriter& styles(QByteArray inner);
    DocxWriter& numbering(QByteArray inner);
    DocxWriter& settings(QByteArray inner);
    DocxWriter& theme(QByteArray wholeXml);
    // Adds word/headerN.xml or word/footerN.xml with a relationship; returns its id ("rIdH1").
    std::string addHeader(QByteArray inner);
    std::string addFooter(QByteArray inner);
    // A relationship of document.xml (type is the last segment, e.g. "image", "hyperlink").
    DocxWriter& relationship(std::string id, std::string type, std::string target, bool external = false);
    // Any member, with the name it has in the ZIP ("word/media/image1.png").
    DocxWriter& member(std::string name, QByteArray data);
    DocxWriter& method(Method m);

    QByteArray documentBytes() const;
    QByteArray build() const;

  private:
    struct Rel {
        std::string id, type, target;
        bool external;
    };
    struct Member {
        std::string name;
        QByteArray data;
    };
    std::string addHeaderFooter(const char* kind, const char* root, QByteArray inner);

    QByteArray body_;
    QByteArray documentXml_;
    bool hasDocumentXml_ = false;
    bool omitDocument_ = false;
    QByteArray styles_, numbering_, settings_, theme_;
    bool hasStyles_ = false, hasNumbering_ = false, hasSettings_ = false;
    std::vector<Rel> rels_;
    std::vector<Member> extra_;
    int headers_ = 0, footers_ = 0;
    Method method_ = Method::Deflated;
};

// The ZIP container alone: members in order, stored or deflated (raw Deflate through zlib).
QByteArray zipPackage(const std::vector<std::pair<std::string, QByteArray>>& members,
                      DocxWriter::Method method);

// A package written to a file in a temporary folder that is removed with the object.
class TempDocx {
  public:
    explicit TempDocx(const QByteArray& bytes, const QString& fileName = QStringLiteral("test.docx"));
    const QString& path() const { return path_; }
    bool ok() const { return ok_; }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    bool ok_ = false;
};

} // namespace norvelk::word::testing
