// The annotated copy of a DOCX package. Nothing is parsed into a tree and written back: the
// comment marks are inserted into document.xml at the paragraph offsets the reader recorded, so
// every byte the copy does not mean to change stays as the student's program wrote it, and the
// members the copy does not touch go into the new package as they are stored.
#include "word/package/zip.h"
#include "word/package/zip_writer.h"
#include "word/word_reader.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>

namespace norvelk::word {

namespace {

const QString kDocumentMember = QStringLiteral("word\\document.xml");
const QString kContentTypesMember = QStringLiteral("[Content_Types].xml");
const QString kRelsMember = QStringLiteral("word\\_rels\\document.xml.rels");
constexpr QByteArrayView kCommentsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
constexpr QByteArrayView kCommentsContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
constexpr QByteArrayView kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr QByteArrayView kAuthor = "Norvelk";
// Comment ids are decimal integers that Word reads as 32-bit; the copy's ids stay below that.
constexpr qint64 kMaxCommentId = std::numeric_limits<std::int32_t>::max();

bool isNameEnd(char c) {
    return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n';
}

// An element start "<tag" whose name ends right after `tag` ("<w:p" but not "<w:pPr").
bool startsElement(QByteArrayView xml, qsizetype at, QByteArrayView tag) {
    return at >= 0 && at + tag.size() < xml.size() && xml.sliced(at, tag.size()) == tag &&
           isNameEnd(xml[at + tag.size()]);
}

// The first "<w:p" paragraph start in [from, limit), or -1.
qsizetype nextParagraph(QByteArrayView xml, qsizetype from, qsizetype limit) {
    const QByteArrayView window = xml.first(std::min(limit, xml.size()));
    for (qsizetype i = window.indexOf("<w:p", from); i >= 0; i = window.indexOf("<w:p", i + 4))
        if (startsElement(xml, i, "<w:p"))
            return i;
    return -1;
}

// Past the ">" of the tag that starts at `at`, attribute values stepped over; -1 when it does not end.
qsizetype tagEnd(QByteArrayView xml, qsizetype at) {
    char quote = 0;
    for (qsizetype i = at; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

// Where a paragraph's comment marks go: the range starts after its properties (which must come
// first) and ends before its own "</w:p>", past any paragraph nested in a text box of its runs.
struct ParagraphSpan {
    qsizetype contentStart = -1;
    qsizetype closeAt = -1; // the "</w:p>"; for "<w:p/>" the "/>"
    bool empty = false;     // written as "<w:p .../>"
};

bool paragraphSpan(QByteArrayView xml, qsizetype start, ParagraphSpan& span) {
    const qsizetype end = tagEnd(xml, start);
    if (end < 0)
        return false;
    if (xml[end - 2] == '/') {
        span.empty = true;
        span.contentStart = span.closeAt = end - 2;
        return true;
    }
    span.contentStart = end;
    qsizetype p = end;
    while (p < xml.size() && isNameEnd(xml[p]) && xml[p] != '>' && xml[p] != '/')
        ++p;
    if (startsElement(xml, p, "<w:pPr")) {
        qsizetype propertiesEnd = tagEnd(xml, p);
        if (propertiesEnd < 0)
            return false;
        if (xml[propertiesEnd - 2] != '/') {
            const qsizetype close = xml.indexOf("</w:pPr>", propertiesEnd);
            if (close < 0)
                return false;
            propertiesEnd = close + 8;
        }
        span.contentStart = propertiesEnd;
    }
    int depth = 1;
    for (qsizetype i = end;;) {
        const qsizetype close = xml.indexOf("</w:p>", i);
        if (close < 0)
            return false;
        const qsizetype open = nextParagraph(xml, i, close);
        if (open >= 0) {
            const qsizetype openEnd = tagEnd(xml, open);
            if (openEnd < 0)
                return false;
            if (xml[openEnd - 2] != '/')
                ++depth;
            i = openEnd;
            continue;
        }
        if (--depth == 0) {
            span.closeAt = close;
            return true;
        }
        i = close + 6;
    }
}

// The largest decimal value of a `w:id="..."` attribute in the part, or -1.
qint64 largestId(QByteArrayView xml) {
    qint64 largest = -1;
    for (qsizetype i = xml.indexOf("w:id=\""); i >= 0; i = xml.indexOf("w:id=\"", i + 6)) {
        qint64 value = 0;
        qsizetype p = i + 6;
        bool digits = false;
        while (p < xml.size() && xml[p] >= '0' && xml[p] <= '9' && value <= kMaxCommentId) {
            value = value * 10 + (xml[p] - '0');
            digits = true;
            ++p;
        }
        if (digits)
            largest = std::max(largest, value);
    }
    return largest;
}

// Text as XML character data in UTF-8: markup characters escaped, characters XML cannot carry
// (controls other than the tab, lone surrogates, U+FFFE and U+FFFF) left out.
QByteArray xmlText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
        } else if (c.isSurrogate() || (c.unicode() < 0x20 && c != u'\t') || c.unicode() >= 0xFFFE) {
            continue;
        } else {
            clean += c;
        }
    }
    return clean.toHtmlEscaped().toUtf8();
}

QByteArray commentParagraph(const QString& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlText(text) + "</w:t></w:r></w:p>";
}

// "N. text" for a remark, whether or not its text already begins with its number.
QString numberedText(const RemarkPlaces& remark) {
    const QString prefix = QString::number(remark.number) + QStringLiteral(". ");
    return remark.text.startsWith(prefix) ? remark.text : prefix + remark.text;
}

QByteArray commentElement(qint64 id, const RemarkPlaces& remark, const QString& quote) {
    QByteArray c = "<w:comment w:id=\"" + QByteArray::number(id) + "\" w:author=\"" + kAuthor.toByteArray() +
                   "\" w:initials=\"N\">";
    for (const QString& line : numberedText(remark).split(QLatin1Char('\n')))
        c += commentParagraph(line);
    if (!quote.isEmpty())
        c += commentParagraph(QStringLiteral("«") + quote + QStringLiteral("»"));
    return c + "</w:comment>";
}

// The value of attribute `name` inside the tag text, or empty.
QByteArrayView attribute(QByteArrayView tag, QByteArrayView name) {
    for (qsizetype i = tag.indexOf(name); i >= 0; i = tag.indexOf(name, i + 1)) {
        if (i > 0 && !isNameEnd(tag[i - 1]))
            continue;
        qsizetype p = i + name.size();
        if (p + 1 >= tag.size() || tag[p] != '=' || (tag[p + 1] != '"' && tag[p + 1] != '\''))
            continue;
        const char quote = tag[p + 1];
        const qsizetype close = tag.indexOf(quote, p + 2);
        if (close < 0)
            return {};
        return tag.sliced(p + 2, close - p - 2);
    }
    return {};
}

// The member name of the comments part the relationships name, or empty.
QString commentsTarget(QByteArrayView rels) {
    for (qsizetype i = rels.indexOf("<Relationship"); i >= 0; i = rels.indexOf("<Relationship", i + 1)) {
        if (!startsElement(rels, i, "<Relationship"))
            continue;
        const qsizetype end = tagEnd(rels, i);
        if (end < 0)
            break;
        const QByteArrayView tag = rels.sliced(i, end - i);
        if (attribute(tag, "Type") != kCommentsType)
            continue;
        QString target = QString::fromUtf8(attribute(tag, "Target"));
        if (target.isEmpty())
            continue;
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("word/") + target;
        return target.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return {};
}

// Inserts `text` before the last occurrence of `closing`; false when there is none.
bool insertBeforeLast(QByteArray& xml, QByteArrayView closing, const QByteArray& text) {
    const qsizetype at = xml.lastIndexOf(closing);
    if (at < 0)
        return false;
    xml.insert(at, text);
    return true;
}

// document.xml's paragraphs as the comments need them: the body's first and each section's first.
struct BodyParagraphs {
    qsizetype bodyStart = -1;
    qsizetype first = -1;
    std::vector<qsizetype> sectionFirst; // [0] is `first`

    bool read(QByteArrayView xml) {
        const qsizetype body = xml.indexOf("<w:body");
        bodyStart = body < 0 ? -1 : tagEnd(xml, body);
        if (bodyStart < 0)
            return false;
        // A body without a paragraph (a package with its section properties alone) gets one for
        // the comments at its start: -1 stands for it.
        first = nextParagraph(xml, bodyStart, xml.size());
        sectionFirst.push_back(first);
        if (first < 0)
            return true;
        // A section ends with the paragraph whose properties hold its "w:sectPr"; the next
        // section begins with the paragraph after that one. The body's own last "w:sectPr" is
        // followed by no paragraph and adds nothing.
        for (qsizetype s = xml.indexOf("<w:sectPr", bodyStart); s >= 0; s = xml.indexOf("<w:sectPr", s + 1)) {
            if (!startsElement(xml, s, "<w:sectPr"))
                continue;
            const qsizetype close = xml.indexOf("</w:p>", s);
            if (close < 0)
                break;
            const qsizetype next = nextParagraph(xml, close, xml.size());
            if (next < 0)
                break;
            sectionFirst.push_back(next);
            s = next;
        }
        return true;
    }
};

bool isDocumentPart(const QString& part) {
    QString name = part;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name.compare(QStringLiteral("word/document.xml"), Qt::CaseInsensitive) == 0;
}

// The paragraph a place's comment goes on.
qsizetype targetParagraph(QByteArrayView xml, const BodyParagraphs& body, const Place& place) {
    const bool recorded = place.offset > body.bodyStart && place.offset < xml.size() &&
                          isDocumentPart(place.part) && startsElement(xml, place.offset, "<w:p");
    switch (place.scope) {
    case PlaceScope::paragraph:
    case PlaceScope::line:
        return recorded ? place.offset : body.first;
    case PlaceScope::section:
        if (recorded)
            return place.offset;
        if (place.section >= 1 && size_t(place.section) <= body.sectionFirst.size())
            return body.sectionFirst[size_t(place.section - 1)];
        return body.first;
    default:
        return body.first;
    }
}

struct Insertion {
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray text;
};

} // namespace

bool annotateWordCopy(const QByteArray& package, const std::vector<RemarkPlaces>& remarks, QByteArray& copy) {
    copy.clear();
    TMyDeZip zip;
    if (!zip.openBuffer(package))
        return false;
    QByteArray xml;
    if (!zip.extract(kDocumentMember, xml))
        return false;
    BodyParagraphs body;
    if (!remarks.empty() && !body.read(xml))
        return false;

    QByteArray rels;
    const bool hasRels = zip.extract(kRelsMember, rels);
    QString commentsMember = hasRels ? commentsTarget(rels) : QString();
    const bool commentsRelated = !commentsMember.isEmpty();
    if (!commentsRelated)
        commentsMember = QStringLiteral("word\\comments.xml");
    QByteArray comments;
    const bool hadComments = zip.extract(commentsMember, comments);

    // The comments by paragraph, in the order of the remarks.
    qint64 nextId = std::max(largestId(xml), largestId(comments)) + 1;
    std::map<qsizetype, std::vector<qint64>> byParagraph;
    QByteArray newComments;
    for (const RemarkPlaces& remark : remarks) {
        const auto add = [&](qsizetype paragraph, const QString& quote) {
            byParagraph[paragraph].push_back(nextId);
            newComments += commentElement(nextId, remark, quote);
            ++nextId;
        };
        if (remark.places.empty())
            add(body.first, {});
        for (const Place& place : remark.places)
            add(targetParagraph(xml, body, place), place.quote);
    }
    if (nextId > kMaxCommentId)
        return false;

    QByteArray annotated;
    if (!byParagraph.empty()) {
        std::vector<Insertion> insertions;
        for (const auto& [paragraph, ids] : byParagraph) {
            QByteArray starts, ends;
            for (const qint64 id : ids) {
                const QByteArray n = QByteArray::number(id);
                starts += "<w:commentRangeStart w:id=\"" + n + "\"/>";
                ends += "<w:commentRangeEnd w:id=\"" + n + "\"/><w:r><w:commentReference w:id=\"" + n +
                        "\"/></w:r>";
            }
            if (paragraph < 0) {
                insertions.push_back({body.bodyStart, 0, "<w:p>" + starts + ends + "</w:p>"});
                continue;
            }
            ParagraphSpan span;
            if (!paragraphSpan(xml, paragraph, span))
                return false;
            if (span.empty) {
                insertions.push_back({span.closeAt, 2, ">" + starts + ends + "</w:p>"});
            } else {
                insertions.push_back({span.contentStart, 0, starts});
                insertions.push_back({span.closeAt, 0, ends});
            }
        }
        std::stable_sort(insertions.begin(), insertions.end(),
                         [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
        qsizetype grown = 0;
        for (const Insertion& i : insertions)
            grown += i.text.size();
        annotated.reserve(xml.size() + grown);
        qsizetype done = 0;
        for (const Insertion& i : insertions) {
            annotated.append(xml.constData() + done, i.at - done);
            annotated.append(i.text);
            done = i.at + i.removed;
        }
        annotated.append(xml.constData() + done, xml.size() - done);

        if (hadComments) {
            if (!insertBeforeLast(comments, "</w:comments>", newComments)) {
                // A part with no comment yet may close its root at once ("<w:comments .../>").
                const qsizetype root = comments.indexOf("<w:comments");
                const qsizetype end = root < 0 ? -1 : tagEnd(comments, root);
                if (end < 0 || comments[end - 2] != '/')
                    return false;
                comments.replace(end - 2, 2, ">" + newComments + "</w:comments>");
            }
        } else {
            comments =
                kXmlDeclaration.toByteArray() +
                "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
                newComments + "</w:comments>";
        }
    }

    // The package's lists learn of a comments part only when it is new to them.
    QString partName = commentsMember;
    partName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QByteArray contentTypes;
    bool contentTypesChanged = false;
    bool relsChanged = false;
    if (!annotated.isEmpty()) {
        if (!zip.extract(kContentTypesMember, contentTypes))
            return false;
        const QByteArray partAttribute = "PartName=\"/" + partName.toUtf8() + "\"";
        if (!contentTypes.contains(partAttribute)) {
            if (!insertBeforeLast(contentTypes, "</Types>",
                                  "<Override " + partAttribute + " ContentType=\"" +
                                      kCommentsContentType.toByteArray() + "\"/>"))
                return false;
            contentTypesChanged = true;
        }
        if (!commentsRelated) {
            if (!hasRels)
                rels =
                    kXmlDeclaration.toByteArray() +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "</Relationships>";
            QByteArray id = "rIdNorvelkComments";
            while (rels.contains("Id=\"" + id + "\""))
                id += "1";
            if (!insertBeforeLast(rels, "</Relationships>",
                                  "<Relationship Id=\"" + id + "\" Type=\"" + kCommentsType.toByteArray() +
                                      "\" Target=\"comments.xml\"/>"))
                return false;
            relsChanged = true;
        }
    }

    const auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    TZipWriter writer;
    for (qsizetype i = 0; i < zip.count(); ++i) {
        const QString& name = zip.name(i);
        TMyDeZip::TRawMember raw;
        if (!zip.rawMember(i, raw))
            return false;
        bool ok = true;
        if (!annotated.isEmpty() && same(name, kDocumentMember))
            ok = writer.addMember(raw.name, annotated);
        else if (contentTypesChanged && same(name, kContentTypesMember))
            ok = writer.addMember(raw.name, contentTypes);
        else if (relsChanged && same(name, kRelsMember))
            ok = writer.addMember(raw.name, rels);
        else if (!annotated.isEmpty() && hadComments && same(name, commentsMember))
            ok = writer.addMember(raw.name, comments);
        else
            ok = writer.copyMember(zip, i);
        if (!ok)
            return false;
    }
    if (!annotated.isEmpty() && !hadComments && !writer.addMember(partName.toUtf8(), comments))
        return false;
    if (relsChanged && !hasRels && !writer.addMember("word/_rels/document.xml.rels", rels))
        return false;
    if (!writer.finish())
        return false;
    copy = writer.bytes();
    return true;
}

} // namespace norvelk::word
