/*
 * Builds DOCX packages for tests entirely in memory. Free helpers produce XML fragments that a
 * test passes into a DocxWriter: a namespaced part root, a one-run paragraph, and a section's page
 * size and margins in twips. The writer's setters only record parts, relationships and extra
 * members. build() assembles them afresh on each call into content types, root and document
 * relationships and the members, then hands the list to the shared ZIP writer. Setters may be
 * called in any order or repeated; the last value wins, except that relationships and members
 * accumulate. TempDocx writes finished bytes to a file in a temporary folder it owns.
 */
#include "support/docx_writer.h"

#include "support/zip_writer.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <utility>

namespace norvelk::word::testing {

// Defined outside the anonymous namespace so that the header's extern declaration links to it.
const char* const kWordNamespaces =
    " xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " mc:Ignorable=\"w14\"";

namespace {

// Prepended to every generated part, CRLF included, so byte offsets measured in documentBytes()
// count it too.
const char* const kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// Relationship types are given as their last segment and appended to this prefix, so "styles"
// becomes this string followed by styles.
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Id, type and target are pasted in unescaped, so they must already be valid attribute text; only
// external relationships get TargetMode.
QByteArray relXml(const std::string& id, const std::string& type, const std::string& target, bool external) {
    QByteArray s = "<Relationship Id=\"" + QByteArray::fromStdString(id) + "\" Type=\"" + kRelNs +
                   QByteArray::fromStdString(type) + "\" Target=\"" + QByteArray::fromStdString(target) +
                   "\"";
    if (external)
        s += " TargetMode=\"External\"";
    return s + "/>";
}

} // namespace

QByteArray wordXml(const char* root, const QByteArray& inner) {
    return QByteArray(kXmlDecl) + "<" + root + kWordNamespaces + ">" + inner + "</" + root + ">";
}

// An empty pPr or rPr leaves out its wrapper element entirely; xml:space="preserve" keeps leading
// and trailing spaces of the text in the single run.
QByteArray para(const QByteArray& text, const QByteArray& pPr, const QByteArray& rPr) {
    QByteArray p = "<w:p>";
    if (!pPr.isEmpty())
        p += "<w:pPr>" + pPr + "</w:pPr>";
    p += "<w:r>";
    if (!rPr.isEmpty())
        p += "<w:rPr>" + rPr + "</w:rPr>";
    return p + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// 1440 twips per inch over 25.4 mm per inch, then rounded: 210 mm gives 11905.5, so 11906, and 20
// mm gives 1133.86, so 1134.
int twips(double mm) {
    return static_cast<int>(std::lround(mm * 1440.0 / 25.4));
}

QByteArray sectPr(double topMm, double rightMm, double bottomMm, double leftMm, const QByteArray& extra,
                  bool landscape) {
    // A4 in twips is 11906 by 16838; landscape swaps the two and adds w:orient.
    const int w = twips(210), h = twips(297);
    // `extra` goes before pgSz, so elements a test supplies come first inside the section
    // properties.
    QByteArray s = "<w:sectPr>" + extra;
    if (landscape)
        s += "<w:pgSz w:w=\"" + QByteArray::number(h) + "\" w:h=\"" + QByteArray::number(w) +
             "\" w:orient=\"landscape\"/>";
    else
        s += "<w:pgSz w:w=\"" + QByteArray::number(w) + "\" w:h=\"" + QByteArray::number(h) + "\"/>";
    s += "<w:pgMar w:top=\"" + QByteArray::number(twips(topMm)) + "\" w:right=\"" +
         QByteArray::number(twips(rightMm)) + "\" w:bottom=\"" + QByteArray::number(twips(bottomMm)) +
         "\" w:left=\"" + QByteArray::number(twips(leftMm)) +
         "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>";
    return s + "</w:sectPr>";
}

// Ignored by documentBytes() once documentXml() has been called.
DocxWriter& DocxWriter::body(QByteArray inner) {
    body_ = std::move(inner);
    return *this;
}
DocxWriter& DocxWriter::documentXml(QByteArray bytes) {
    documentXml_ = std::move(bytes);
    hasDocumentXml_ = true;
    return *this;
}
// Only build() honours this; documentBytes() still returns the document bytes.
DocxWriter& DocxWriter::withoutDocument() {
    omitDocument_ = true;
    return *this;
}
// A flag rather than emptiness marks the part as set, so styles({}) still writes an empty w:styles
// part.
DocxWriter& DocxWriter::styles(QByteArray inner) {
    styles_ = std::move(inner);
    hasStyles_ = true;
    return *this;
}
DocxWriter& DocxWriter::numbering(QByteArray inner) {
    numbering_ = std::move(inner);
    hasNumbering_ = true;
    return *this;
}
DocxWriter& DocxWriter::settings(QByteArray inner) {
    settings_ = std::move(inner);
    hasSettings_ = true;
    return *this;
}
// Unlike the other parts, this is taken whole without a wrapping root, and it is written only when
// non-empty.
DocxWriter& DocxWriter::theme(QByteArray wholeXml) {
    theme_ = std::move(wholeXml);
    return *this;
}
// Ids are not checked for duplicates, including against the rId100-onward ids that build()
// assigns.
DocxWriter& DocxWriter::relationship(std::string id, std::string type, std::string target, bool external) {
    rels_.push_back({std::move(id), std::move(type), std::move(target), external});
    return *this;
}
// Names are not checked either; a name equal to a built-in part yields two members with that name.
DocxWriter& DocxWriter::member(std::string name, QByteArray data) {
    extra_.push_back({std::move(name), std::move(data)});
    return *this;
}
DocxWriter& DocxWriter::method(Method m) {
    method_ = m;
    return *this;
}

// The first letter of kind picks the counter, so headers and footers are numbered separately from
// 1. For example, the second header is word/header2.xml with id rIdH2, and the first footer is
// word/footer1.xml with id rIdF1. The relationship type is kind itself.
std::string DocxWriter::addHeaderFooter(const char* kind, const char* root, QByteArray inner) {
    const int n = kind[0] == 'h' ? ++headers_ : ++footers_;
    const std::string file = std::string(kind) + std::to_string(n) + ".xml";
    const std::string id = std::string("rId") + char(kind[0] - 'a' + 'A') + std::to_string(n);
    rels_.push_back({id, kind, file, false});
    extra_.push_back({"word/" + file, wordXml(root, inner)});
    return id;
}

std::string DocxWriter::addHeader(QByteArray inner) {
    return addHeaderFooter("header", "w:hdr", std::move(inner));
}
std::string DocxWriter::addFooter(QByteArray inner) {
    return addHeaderFooter("footer", "w:ftr", std::move(inner));
}

// With no body set, this yields a document whose w:body is empty.
QByteArray DocxWriter::documentBytes() const {
    if (hasDocumentXml_)
        return documentXml_;
    return wordXml("w:document", "<w:body>" + body_ + "</w:body>");
}

QByteArray DocxWriter::build() const {
    // Only document.xml gets an Override; the other XML parts fall back to the generic
    // application/xml Default.
    QByteArray types = QByteArray(kXmlDecl) +
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                       "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                       "</Types>";
    const QByteArray rootRels =
        QByteArray(kXmlDecl) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
        relXml("rId1", "officeDocument", "word/document.xml", false) + "</Relationships>";

    QByteArray docRels =
        QByteArray(kXmlDecl) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Automatic ids start at rId100 in the order styles, numbering, settings, theme. With styles
    // and theme set, they are rId100 and rId101, and the caller's relationships follow them.
    int next = 100;
    auto autoRel = [&](const char* type, const char* target) {
        docRels += relXml("rId" + std::to_string(next++), type, target, false);
    };
    if (hasStyles_)
        autoRel("styles", "styles.xml");
    if (hasNumbering_)
        autoRel("numbering", "numbering.xml");
    if (hasSettings_)
        autoRel("settings", "settings.xml");
    if (!theme_.isEmpty())
        autoRel("theme", "theme/theme1.xml");
    for (const Rel& r : rels_)
        docRels += relXml(r.id, r.type, r.target, r.external);
    docRels += "</Relationships>";

    // ZIP order: content types, root rels, document, document rels, the optional parts, then
    // headers, footers and member() entries in the order added.
    std::vector<std::pair<std::string, QByteArray>> members;
    members.emplace_back("[Content_Types].xml", types);
    members.emplace_back("_rels/.rels", rootRels);
    if (!omitDocument_)
        members.emplace_back("word/document.xml", documentBytes());
    members.emplace_back("word/_rels/document.xml.rels", docRels);
    if (hasStyles_)
        members.emplace_back("word/styles.xml", wordXml("w:styles", styles_));
    if (hasNumbering_)
        members.emplace_back("word/numbering.xml", wordXml("w:numbering", numbering_));
    if (hasSettings_)
        members.emplace_back("word/settings.xml", wordXml("w:settings", settings_));
    if (!theme_.isEmpty())
        members.emplace_back("word/theme/theme1.xml", theme_);
    for (const Member& m : extra_)
        members.emplace_back(m.name, m.data);
    return zipPackage(members, method_);
}

// Maps the enum onto the shared writer's deflated flag.
QByteArray zipPackage(const std::vector<std::pair<std::string, QByteArray>>& members,
                      DocxWriter::Method method) {
    return testsupport::zipPackage(members, method == DocxWriter::Method::Deflated);
}

// When the folder cannot be made, path() stays empty and ok() stays false; ok() is true only if
// the whole byte array was written.
TempDocx::TempDocx(const QByteArray& bytes, const QString& fileName)
    : dir_(std::make_unique<QTemporaryDir>()) {
    if (!dir_->isValid())
        return;
    path_ = dir_->filePath(fileName);
    QFile f(path_);
    ok_ = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace norvelk::word::testing
