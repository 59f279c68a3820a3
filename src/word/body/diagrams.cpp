// SmartArt diagrams: a diagram reference in the body names a data part, whose extension names
// the drawing Word saved for it. The drawing part is walked with a parser and a relationship set
// of its own: its shapes are recorded like any figure and its text like a text box's.
#include "word/body/drawings_internal.h"

#include <QStringList>

namespace norvelk::word {

using namespace drawing;

namespace {

// A relationship target as a package member name: relative targets are resolved against the
// folder of the part that holds them ("word" for the document), absolute ones against the root.
QString memberPath(const QByteArray& target, const QString& baseFolder) {
    QString t = fromCp1251(toView(target));
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    if (!t.startsWith(QLatin1Char('/')))
        parts = baseFolder.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& segment : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (segment != QLatin1String("."))
            parts.append(segment);
    }
    return parts.join(QLatin1Char('\\'));
}

// A member name as a target the way the document's own relationships give them: relative to
// "word", or from the root with a leading "/".
QByteArray wordTarget(const QString& member) {
    static const QString word = QStringLiteral("word\\");
    QString t =
        member.startsWith(word, Qt::CaseInsensitive) ? member.mid(word.size()) : QLatin1Char('\\') + member;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return toCp1251(t);
}

// The relationships of a diagram drawing part, their targets turned into targets relative to
// "word" so that the drawing's pictures are found like the document's.
std::vector<REL_DATA> readPartRelationships(const QByteArray& xml, const QString& partFolder) {
    std::vector<REL_DATA> rels;
    TXMLParcer p(xml);
    while (p.next()) {
        if (!p.isStart() || p.name() != "Relationship")
            continue;
        REL_DATA r;
        p.getAttribute("Id", r.id);
        p.getAttribute("Type", r.type);
        r.type = r.type.mid(r.type.lastIndexOf('/') + 1).left(REL_TYPE_MAX);
        QByteArray target;
        p.getAttribute("Target", target);
        if (attribute(p, "TargetMode") != "External")
            r.target = wordTarget(memberPath(target, partFolder));
        rels.push_back(std::move(r));
    }
    return rels;
}

QString folderOf(const QString& member) {
    const qsizetype slash = member.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : member.left(slash);
}

// Everything a diagram part swaps or pushes, put back however the part's walk ends.
class TPartScope {
  public:
    explicit TPartScope(TWordDocument& doc)
        : doc_(doc), parser_(doc.parser), rels_(doc.currentRels), depth_(doc.diagramDepth),
          top_(doc.attrStack.topIndex()), partName_(doc.partName) {}
    ~TPartScope() {
        // Frames of a walk that ended early are dropped without being recorded.
        while (doc_.attrStack.topIndex() > top_)
            doc_.attrStack.pop();
        doc_.parser = parser_;
        doc_.currentRels = rels_;
        doc_.diagramDepth = depth_;
        doc_.partName = partName_;
    }
    TPartScope(const TPartScope&) = delete;
    TPartScope& operator=(const TPartScope&) = delete;

  private:
    TWordDocument& doc_;
    TXMLParcer parser_;
    const std::vector<REL_DATA>* rels_;
    int depth_;
    int top_;
    QString partName_;
};

void walkDiagramShapes(TWordDocument& doc) {
    TXMLParcer& p = doc.parser;
    ++doc.diagramDepth;
    walkChildren(p, Others::Descend, [&doc, &p](std::string_view n) {
        if (n != "dsp:sp")
            return false;
        if (p.isEmptyElement())
            return true;
        doc.pushAttr(AK_SHAPE);
        walkChildren(p, Others::Skip, [&doc](std::string_view c) {
            if (c == "dsp:spPr")
                doc.readShapeProps();
            else if (c == "dsp:txBody")
                doc.walkTextBoxContent(&doc.diagramSection);
            else
                return false;
            return true;
        });
        doc.popAttr();
        return true;
    });
    --doc.diagramDepth;
}

void walkDiagramDrawing(TWordDocument& doc, const QByteArray& target) {
    const QString member = memberPath(target, QStringLiteral("word"));
    QByteArray bytes;
    if (target.isEmpty() || doc.readPart(member, bytes) != PartStatus::Read)
        return;
    const QString folder = folderOf(member);
    const QString name = member.mid(folder.size() + (folder.isEmpty() ? 0 : 1));
    QByteArray relsBytes;
    std::vector<REL_DATA> rels;
    if (doc.readPart(folder + QStringLiteral("\\_rels\\") + name + QStringLiteral(".rels"), relsBytes) ==
        PartStatus::Read)
        rels = readPartRelationships(relsBytes, folder);

    try {
        TPartScope scope(doc);
        doc.pushAttr(AK_DRAWING);
        doc.currentAttr().shape.inGroup = 1;
        doc.currentRels = &rels;
        doc.partName = QString(member).replace(QLatin1Char('\\'), QLatin1Char('/'));
        doc.parser.reset(bytes);
        TXMLParcer& p = doc.parser;
        // The root element, after the XML declaration, must be the drawing.
        while (p.next() && (p.tag().empty() || p.tag().starts_with("<?")))
            ;
        if (!p.isStart() || p.name() != "dsp:drawing")
            return;
        while (p.next()) {
            if (p.isStart() && p.name() == "dsp:spTree")
                walkDiagramShapes(doc);
        }
        doc.popAttr();
    } catch (const NorvelkError&) {
        // A damaged diagram costs only its own measures.
    }
}

} // namespace

void TWordDocument::walkDiagram() {
    TXMLParcer& p = parser;
    const QByteArray dataTarget = relTarget(toView(attribute(p, "r:dm")));
    diagramPos = p.position();
    diagramSection = sectionAt(diagramPos);
    if (dataTarget.isEmpty())
        return;
    QByteArray data;
    if (readPart(memberPath(dataTarget, QStringLiteral("word")), data) != PartStatus::Read)
        return;

    try {
        TPartScope scope(*this);
        pushObjectFrame(*this, AK_DRAWING);
        parser.reset(data);
        std::vector<QByteArray> drawings;
        while (parser.next()) {
            if (parser.isStart() && parser.name() == "dsp:dataModelExt") {
                const QByteArray relId = attribute(parser, "relId");
                if (!relId.isEmpty())
                    drawings.push_back(relTarget(toView(relId)));
            }
        }
        // The drawing parts are named by the document's relationships, not the data part's.
        for (const QByteArray& target : drawings)
            walkDiagramDrawing(*this, target);
        popAttr();
    } catch (const NorvelkError&) {
        // A damaged data part ends the diagram quietly.
    }
}

} // namespace norvelk::word
