// The small package parts read before the body: relationships, theme, settings, and the
// analysis of header and footer parts.
#include "word/model/word_document.h"

#include "word/model/colors.h"

#include <QHash>

#include <algorithm>

namespace norvelk::word {

namespace {

// Runs a walk and turns any error raised inside it, and open elements at its end, into failure.
template <typename Walk> bool guardedWalk(TXMLParcer& parser, const QByteArray& xml, Walk walk) {
    parser.reset(xml);
    try {
        walk();
    } catch (const std::exception&) {
        return false;
    }
    return parser.openCount() == 0;
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

bool TWordDocument::loadRelationships(const QString& partName) {
    return loadOptionalPart(partName, [this](const QByteArray& b) { return readRelationships(b); });
}

bool TWordDocument::readRelationships(const QByteArray& xml) {
    rels.clear();
    headerFooters.clear();
    const bool ok = guardedWalk(parser, xml, [this] {
        while (parser.next()) {
            if (!parser.isStart() || parser.name() != "Relationship")
                continue;
            REL_DATA r;
            parser.getAttribute("Id", r.id);
            parser.getAttribute("Type", r.type);
            r.type = r.type.mid(r.type.lastIndexOf('/') + 1).left(REL_TYPE_MAX);
            parser.getAttribute("Target", r.target);
            rels.push_back(std::move(r));
        }
    });
    for (const REL_DATA& r : rels) {
        if (r.type == "header" || r.type == "footer") {
            FOOTER_DATA f;
            f.type = r.type;
            f.target = r.target;
            f.relId = r.id;
            headerFooters.push_back(std::move(f));
        }
    }
    return ok;
}

bool TWordDocument::loadTheme() {
    return loadOptionalPart(QStringLiteral("word\\theme\\theme1.xml"),
                            [this](const QByteArray& b) { return readTheme(b); });
}

bool TWordDocument::readTheme(const QByteArray& xml) {
    TXMLParcer& p = parser;
    return guardedWalk(p, xml, [this, &p] {
        THEME_COLOR_TABLE& table = themeColorTable();
        QByteArray v;
        while (p.next()) {
            if (!p.isStart())
                continue;
            const std::string_view n = p.name();
            if (n == "a:clrScheme") {
                if (p.isEmptyElement())
                    continue;
                while (p.next()) {
                    const std::string_view c = p.name();
                    if (p.isEnd() && !p.isStart() && c == "a:clrScheme")
                        break;
                    if (!p.isStart())
                        continue;
                    // "a:dk1" names entry dk1: the name is matched from its third character on.
                    const int entry = c.size() >= 3 ? findThemeSchemeName(c.substr(2)) : -1;
                    if (entry < 0 || p.isEmptyElement()) {
                        p.skipElement();
                        continue;
                    }
                    THEME_COLOR_ENTRY& e = table[static_cast<std::size_t>(entry)];
                    readDmlColor(p, e.schemeColor);
                    if (entry <= 3)
                        e.wordColor = e.schemeColor;
                }
            } else if (n == "a:fontScheme") {
                if (p.isEmptyElement())
                    continue;
                QByteArray* pending = nullptr;
                while (p.next()) {
                    const std::string_view c = p.name();
                    if (p.isEnd() && !p.isStart() && c == "a:fontScheme")
                        break;
                    if (!p.isStart())
                        continue;
                    if (c == "a:majorFont") {
                        pending = &majorFont;
                    } else if (c == "a:minorFont") {
                        pending = &minorFont;
                    } else if (c == "a:latin") {
                        if (pending && p.getAttribute("typeface", v))
                            *pending = v;
                        pending = nullptr;
                        p.skipElement();
                    } else if (c == "a:extLst") {
                        p.skipElement();
                    } else {
                        p.skipElement();
                    }
                }
            } else if (n == "a:fmtScheme") {
                p.skipElement();
            }
        }
    });
}

bool TWordDocument::loadSettings() {
    gutterAtTop = false;
    return loadOptionalPart(QStringLiteral("word\\settings.xml"),
                            [this](const QByteArray& b) { return readSettings(b); });
}

bool TWordDocument::readSettings(const QByteArray& xml) {
    gutterAtTop = false;
    TXMLParcer& p = parser;
    return guardedWalk(p, xml, [this, &p] {
        THEME_COLOR_TABLE& table = themeColorTable();
        QByteArray v;
        // Word-side names of the mapping attributes and the entries they feed; the first four
        // set both colours of their entry, the others only the Word colour.
        struct Mapping {
            const char* attribute;
            int entry;
            bool both;
        };
        static constexpr Mapping kMappings[] = {
            {"w:bg1", 13, true},     {"w:t1", 14, true},         {"w:bg2", 15, true},
            {"w:t2", 16, true},      {"w:accent1", 4, false},    {"w:accent2", 5, false},
            {"w:accent3", 6, false}, {"w:accent4", 7, false},    {"w:accent5", 8, false},
            {"w:accent6", 9, false}, {"w:hyperlink", 10, false}, {"w:followedHyperlink", 11, false},
        };
        while (p.next()) {
            const std::string_view n = p.name();
            if (n == "w:gutterAtTop") {
                gutterAtTop = true;
            } else if (!p.isStart()) {
                continue;
            } else if (n == "w:evenAndOddHeaders") {
                evenAndOddHeaders = true;
            } else if (n == "w:clrSchemeMapping") {
                for (const Mapping& m : kMappings) {
                    if (!p.getAttribute(m.attribute, v))
                        continue;
                    const int source = findThemeWordName(toView(v));
                    if (source < 0)
                        continue;
                    // Copied first: the source may be the entry being written.
                    const ATTR_COLOR colour = table[static_cast<std::size_t>(source)].wordColor;
                    THEME_COLOR_ENTRY& e = table[static_cast<std::size_t>(m.entry)];
                    e.wordColor = colour;
                    if (m.both)
                        e.schemeColor = colour;
                }
            }
        }
    });
}

namespace {

// What the analysis of one header or footer takes from its part; the rest depends on the kind of
// part that names it.
struct HeaderFooterText {
    int paragraphs = 0;
    bool centred = false;
    bool anyText = false;     // a non-empty text
    bool anyNonDigit = false; // a text with anything but decimal digits
    int64_t firstParagraph = -1; // byte offset of the first "<w:p"
    QString text;                // the beginning of the first paragraph's text, for a place's quote
};

// One walk over a header or footer part; false when it does not parse.
bool walkHeaderFooter(TWordDocument& doc, const QByteArray& xml, HeaderFooterText& out) {
    TXMLParcer& p = doc.parser;
    out = {};
    return guardedWalk(p, xml, [&] {
        QByteArray v;
        while (p.next()) {
            if (!p.isStart())
                continue;
            const std::string_view n = p.name();
            if (n == "w:p") {
                if (out.paragraphs++ == 0)
                    out.firstParagraph = static_cast<int64_t>(p.tag().data() - p.text());
            } else if (n == "w:jc") {
                if (p.getAttribute("w:val", v) && v == "center")
                    out.centred = true;
            } else if (n == "w:pStyle") {
                if (p.getAttribute("w:val", v))
                    if (const STYLE_ATTR* s = doc.findStyle(toView(v), ST_PARAGRAPH);
                        s && s->attr.para.align == 2)
                        out.centred = true;
            } else if (n == "w:t" && !p.isEnd()) {
                const QString t = p.readText().trimmed();
                if (!t.isEmpty())
                    out.anyText = true;
                if (out.paragraphs == 1 && out.text.size() < kPlaceQuoteLength) // the quoted paragraph
                    out.text = (out.text + t).left(kPlaceQuoteLength);
                if (!std::all_of(t.begin(), t.end(), isDigit))
                    out.anyNonDigit = true;
            }
        }
    });
}

void judgeHeaderFooter(const HeaderFooterText& text, int levelCode, FOOTER_DATA& part) {
    // Level code 5 expects the page number in the header, every other level in the footer.
    const QByteArray numberKind = levelCode == 5 ? "header" : "footer";
    const bool numberPart = part.type == numberKind;
    const bool otherText = numberPart ? text.anyNonDigit : text.anyText;
    part.pageNumberOnly = otherText ? 0 : 1;
    if ((numberPart && !text.centred) || text.paragraphs > 1)
        part.pageNumberOnly = 0;
}

} // namespace

bool TWordDocument::analyseHeaderFooters() {
    // A part named by many relationships is read and walked once: a package of 22 kB named one
    // 10 MB header part a thousand times and took 74 s to be inflated and walked for each. The
    // judgement still falls on every relationship, as its kind (header or footer) decides it.
    QHash<QString, HeaderFooterText> walked;
    for (FOOTER_DATA& part : headerFooters) {
        QString name = QStringLiteral("word\\") + QString::fromLatin1(part.target);
        // Targets are relative to word\ as Word writes them; an absolute "/word/..." names the
        // same member from the package root.
        name.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (part.target.startsWith('/'))
            name = QString::fromLatin1(part.target.mid(1)).replace(QLatin1Char('/'), QLatin1Char('\\'));
        const QString key = name.toCaseFolded();
        auto it = walked.constFind(key);
        if (it == walked.cend()) {
            QByteArray bytes;
            HeaderFooterText text;
            if (readPart(name, bytes) != PartStatus::Read || !walkHeaderFooter(*this, bytes, text))
                return false;
            it = walked.insert(key, text);
        }
        judgeHeaderFooter(*it, levelCode, part);
        part.partName = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        part.firstParagraphOffset = it->firstParagraph;
        part.text = it->text.trimmed();
    }
    return true;
}

bool TWordDocument::analyseHeaderFooter(const QByteArray& xml, FOOTER_DATA& part) {
    HeaderFooterText text;
    if (!walkHeaderFooter(*this, xml, text))
        return false;
    judgeHeaderFooter(text, levelCode, part);
    return true;
}

} // namespace norvelk::word
