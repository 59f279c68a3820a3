// The annotated copy of a PDF file, written as an incremental update: the new objects, a new
// cross-reference section and a trailer whose "Prev" points back are appended to the original
// bytes, which stay a byte-for-byte prefix of the copy (the way a signed file keeps its
// signature). Nothing of the original is parsed into a tree and written again; a page whose
// annotation list changes is written anew from its own dictionary text with that one entry
// changed.
#include "pdf/pdf_reader.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace norvelk::pdf {

namespace {

// A note's icon: a square of 20 points, as viewers draw their own note icons, set in from the
// page's corner by 10 points and stacked every 24 points.
constexpr double kNoteSize = 20;
constexpr double kNoteInset = 10;
constexpr double kNoteStep = 24;
// A remark's first annotation carries its whole text, up to this many characters (a remark
// listing unknown words stops at about a thousand); every further one of the same remark the
// beginning only, so that a remark with thousands of places adds about half a kilobyte for each
// (its dictionary, the reference in the page's list and its cross-reference entry).
constexpr qsizetype kMaxNoteChars = 4000;
constexpr qsizetype kRepeatNoteChars = 160;

QByteArray number(double v) {
    if (!std::isfinite(v))
        v = 0;
    QByteArray s = QByteArray::number(v, 'f', 2);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

QByteArray ref(int32_t number, int32_t generation) {
    return QByteArray::number(number) + ' ' + QByteArray::number(generation) + " R";
}

// A text string as UTF-16BE with its byte order mark, in a literal string: the bytes that end or
// escape a string and the line ends (which a reader would normalise) are escaped.
QByteArray textString(const QString& text) {
    QByteArray s = "(\\376\\377";
    s.reserve(4 + text.size() * 2 + 8);
    const auto put = [&s](char16_t byte) {
        const char c = static_cast<char>(byte);
        switch (c) {
        case '(':
        case ')':
        case '\\':
            s += '\\';
            s += c;
            break;
        case '\r':
            s += "\\r";
            break;
        case '\n':
            s += "\\n";
            break;
        default:
            s += c;
        }
    };
    for (const QChar c : text) {
        put(c.unicode() >> 8);
        put(c.unicode() & 0xFF);
    }
    return s + ')';
}

QString numberedText(const RemarkPlaces& remark) {
    const QString prefix = QString::number(remark.number) + QStringLiteral(". ");
    return remark.text.startsWith(prefix) ? remark.text : prefix + remark.text;
}

QString capped(const QString& text, qsizetype chars) {
    return text.size() <= chars ? text : text.left(chars) + QStringLiteral("…");
}

// The entries of a dictionary's text at its top level: where the value of `key` lies. False when
// the key is absent or the text does not read as a dictionary.
bool valueSpan(QByteArrayView dict, QByteArrayView key, qsizetype& start, qsizetype& end) {
    const char* const begin = dict.data();
    const char* const stop = begin + dict.size();
    const char* p = begin;
    if (!SkipSpacesAndComments(p, stop) || stop - p < 2 || p[0] != '<' || p[1] != '<')
        return false;
    p += 2;
    for (;;) {
        if (!SkipSpacesAndComments(p, stop) || *p != '/')
            return false; // ">>" or damage: the key is not there
        const char* name = ++p;
        while (p < stop && !IsTokenEnd(*p))
            ++p;
        const QByteArrayView found(name, p - name);
        if (!SkipSpacesAndComments(p, stop))
            return false;
        const char* value = p;
        bool ok = true;
        if (*p == '[') {
            ok = SkipArray(p, stop);
        } else if (*p == '<' && p + 1 < stop && p[1] == '<') {
            ok = SkipDictionary(p, stop);
        } else if (*p == '<') {
            ok = SkipHexString(p, stop);
        } else if (*p == '(') {
            ok = SkipLiteralString(p, stop);
        } else {
            if (*p == '/')
                ++p;
            while (p < stop && !IsTokenEnd(*p))
                ++p;
            // "12 0 R": a reference reads as three tokens.
            const char* q = p;
            int32_t generation = 0;
            if (IsDigit(*value) && ReadInteger(q, stop, generation) && SkipSpaces(q, stop) && *q == 'R' &&
                (q + 1 == stop || IsTokenEnd(q[1])))
                p = q + 1;
        }
        if (!ok || p == value)
            return false;
        if (found == key) {
            start = value - begin;
            end = p - begin;
            return true;
        }
    }
}

// "[a b c d]" into a box, normalised so that the first corner is the lower left.
bool readBox(QByteArrayView text, double box[4]) {
    if (!ParseBox(text, box))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(box[i]))
            return false;
    if (box[0] > box[2])
        std::swap(box[0], box[2]);
    if (box[1] > box[3])
        std::swap(box[1], box[3]);
    return true;
}

// What a page needs of the copy.
struct PageNotes {
    std::vector<QByteArray> annotations; // references to the page's new annotations
    int notes = 0;                       // note icons placed so far
};

// The page as a viewer shows it: the visible box (the crop box inside the media box) and the
// directions of the shown right and down in page space, after the page's rotation.
struct ShownPage {
    double box[4] = {0, 0, 612, 792};
    double right[2] = {1, 0};
    double down[2] = {0, -1};
    double corner[2] = {0, 792}; // the shown top left

    // A note's square at slot `index`, filling the shown page from its top left down in columns.
    void noteRect(int index, double rect[4]) const {
        const bool sideways = std::abs(right[0]) < 0.5;
        const double height = sideways ? box[2] - box[0] : box[3] - box[1];
        const int rows = std::max(1, static_cast<int>((height - 2 * kNoteInset) / kNoteStep));
        const double across = kNoteInset + (index / rows) * kNoteStep;
        const double along = kNoteInset + (index % rows) * kNoteStep;
        const double x = corner[0] + right[0] * across + down[0] * along;
        const double y = corner[1] + right[1] * across + down[1] * along;
        const double x2 = x + (right[0] + down[0]) * kNoteSize;
        const double y2 = y + (right[1] + down[1]) * kNoteSize;
        rect[0] = std::min(x, x2);
        rect[1] = std::min(y, y2);
        rect[2] = std::max(x, x2);
        rect[3] = std::max(y, y2);
    }
};

ShownPage shownPage(TPdfDocument& doc, int index) {
    ShownPage shown;
    const PDF_PAGE_GEOMETRY& g = doc.pageGeometry(index);
    double media[4] = {g.MediaBox[0], g.MediaBox[1], g.MediaBox[2], g.MediaBox[3]};
    if (media[2] - media[0] <= 0 || media[3] - media[1] <= 0) {
        media[0] = media[1] = 0;
        media[2] = 612;
        media[3] = 792;
    }
    std::copy(media, media + 4, shown.box);
    QByteArray v;
    double crop[4];
    if (doc.LookupInherited(doc.page(index), "CropBox", v) && readBox(v, crop)) {
        const double inside[4] = {std::max(crop[0], media[0]), std::max(crop[1], media[1]),
                                  std::min(crop[2], media[2]), std::min(crop[3], media[3])};
        if (inside[2] > inside[0] && inside[3] > inside[1])
            std::copy(inside, inside + 4, shown.box);
    }
    const double* b = shown.box;
    // A page turned clockwise by its "Rotate" shows its left edge on top at 90, its bottom at 180,
    // its right edge at 270.
    switch (((g.Rotate % 360) + 360) % 360) {
    case 90:
        shown = {{b[0], b[1], b[2], b[3]}, {0, 1}, {1, 0}, {b[0], b[1]}};
        break;
    case 180:
        shown = {{b[0], b[1], b[2], b[3]}, {-1, 0}, {0, 1}, {b[2], b[1]}};
        break;
    case 270:
        shown = {{b[0], b[1], b[2], b[3]}, {0, -1}, {-1, 0}, {b[2], b[3]}};
        break;
    default:
        shown.corner[0] = b[0];
        shown.corner[1] = b[3];
    }
    return shown;
}

// Highlights are yellow under the text (multiplied, so the text stays black); notes are yellow
// squares with three lines, in the manner of viewers' own note icons. One appearance serves every
// highlight: its box is the unit square, which a viewer maps onto each annotation's rectangle.
const QByteArray kHighlightDrawing = "/M gs 1 0.9 0.2 rg 0 0 1 1 re f\n";
const QByteArray kNoteDrawing = "1 0.85 0.1 rg 0.45 0.35 0 RG 1 w 0.5 0.5 19 19 re B\n"
                                "1.2 w 4 15 m 16 15 l 4 11 m 16 11 l 4 7 m 12 7 l S\n";

QByteArray formObject(const QByteArray& box, const QByteArray& resources, const QByteArray& drawing) {
    return "<</Type/XObject/Subtype/Form/BBox" + box + resources + "/Length " +
           QByteArray::number(drawing.size()) + ">>\nstream\n" + drawing + "\nendstream";
}

// zlib's own format, as FlateDecode reads it; empty when zlib fails.
QByteArray flate(const QByteArray& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(length), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(static_cast<qsizetype>(length));
    return out;
}

class Update {
  public:
    Update(const QByteArray& original, qint64 headerOffset) : out_(original), headerOffset_(headerOffset) {
        if (!out_.isEmpty() && out_.back() != '\n' && out_.back() != '\r')
            out_ += '\n';
    }
    void put(int32_t number, int32_t generation, const QByteArray& body) {
        offsets_[number] = {generation, out_.size() - headerOffset_};
        out_ += QByteArray::number(number) + ' ' + QByteArray::number(generation) + " obj\n" + body +
                "\nendobj\n";
    }
    // A classic table, or a cross-reference stream as object `streamNumber`, then the trailer.
    bool finish(const QByteArray& trailerEntries, qint64 previous, int32_t streamNumber) {
        const qint64 at = out_.size() - headerOffset_;
        if (streamNumber > 0)
            offsets_[streamNumber] = {0, at};
        const int32_t size = offsets_.empty() ? 1 : offsets_.rbegin()->first + 1;
        // Runs of consecutive object numbers, one subsection each.
        std::vector<std::pair<int32_t, int32_t>> runs;
        for (const auto& [n, entry] : offsets_) {
            if (!runs.empty() && runs.back().first + runs.back().second == n)
                ++runs.back().second;
            else
                runs.emplace_back(n, 1);
        }
        const QByteArray tail =
            "/Size " + QByteArray::number(size) + trailerEntries + "/Prev " + QByteArray::number(previous);
        if (streamNumber <= 0) {
            out_ += "xref\n";
            auto entry = offsets_.begin();
            for (const auto& [first, count] : runs) {
                out_ += QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n';
                for (int32_t k = 0; k < count; ++k, ++entry)
                    out_ += QByteArray::number(entry->second.second).rightJustified(10, '0') + ' ' +
                            QByteArray::number(entry->second.first).rightJustified(5, '0') + " n\r\n";
            }
            out_ += "trailer\n<<" + tail + ">>\n";
        } else {
            QByteArray rows, index;
            for (const auto& [first, count] : runs)
                index += QByteArray::number(first) + ' ' + QByteArray::number(count) + ' ';
            for (const auto& [n, entry] : offsets_) {
                const qint64 offset = entry.second;
                const char row[7] = {1,
                                     char(offset >> 24),
                                     char(offset >> 16),
                                     char(offset >> 8),
                                     char(offset),
                                     char(entry.first >> 8),
                                     char(entry.first)};
                rows.append(row, 7);
            }
            const QByteArray data = flate(rows);
            if (data.isEmpty())
                return false;
            out_ += QByteArray::number(streamNumber) + " 0 obj\n<</Type/XRef/W[1 4 2]/Index[" +
                    index.trimmed() + "]" + tail + "/Filter/FlateDecode/Length " +
                    QByteArray::number(data.size()) + ">>\nstream\n" + data + "\nendstream\nendobj\n";
        }
        out_ += "startxref\n" + QByteArray::number(at) + "\n%%EOF\n";
        return true;
    }
    QByteArray& bytes() { return out_; }

  private:
    QByteArray out_;
    qint64 headerOffset_;
    std::map<int32_t, std::pair<int32_t, qint64>> offsets_; // number -> generation, offset
};

} // namespace

bool annotatePdfCopy(const QByteArray& original, const std::vector<RemarkPlaces>& remarks, QByteArray& copy) {
    copy.clear();
    DOC_PROPS props;
    if (remarks.empty()) {
        copy = original;
        return true;
    }
    TPdfDocument doc(props);
    doc.LoadBytes(original);
    if (props.parseFailed || props.documentProtected || doc.pageCount() == 0)
        return false;
    try {
        const qint64 headerOffset = original.size() - doc.FileLength;
        const qint64 previous = doc.LastXRefOffset();
        const char* const begin = doc.Buffer.constData();
        const char* const fileEnd = begin + doc.FileLength;
        const char* p = begin + previous;
        if (previous < 0 || previous >= doc.FileLength || !SkipSpaces(p, fileEnd))
            return false;
        // The newest section's own dictionary: what the new trailer carries on.
        const bool streamSection = IsDigit(*p);
        TPdfObject trailer(&doc);
        if (!streamSection) {
            const qsizetype at = QByteArrayView(begin, doc.FileLength).indexOf("trailer", previous);
            if (at < 0)
                return false;
            p = begin + at + 7;
            if (!SkipSpaces(p, fileEnd))
                return false;
        }
        if (!trailer.Parse(p, fileEnd, !streamSection) || trailer.Kind != OBJ_DICTIONARY)
            return false;
        int32_t size = 0;
        trailer.LookupInt("Size", size);
        for (const PDF_XREF& e : doc.XRef)
            size = std::max(size, e.Number + 1);
        QByteArray trailerEntries = "/Root " + ref(doc.Catalog.Number, doc.Catalog.Generation);
        QByteArray v;
        if (trailer.Lookup("Info", v))
            trailerEntries += "/Info " + v;
        if (trailer.Lookup("ID", v))
            trailerEntries += "/ID" + v;

        Update update(original, headerOffset);
        int32_t next = size;
        const int32_t highlightLook = next++;
        const int32_t noteLook = next++;
        update.put(
            highlightLook, 0,
            formObject("[0 0 1 1]", "/Resources<</ExtGState<</M<</BM/Multiply>>>>>>", kHighlightDrawing));
        update.put(noteLook, 0, formObject("[0 0 20 20]", {}, kNoteDrawing));

        std::map<int, PageNotes> pages;
        std::unordered_map<int, ShownPage> shown;
        const auto shownOf = [&](int index) -> const ShownPage& {
            auto it = shown.find(index);
            if (it == shown.end())
                it = shown.emplace(index, shownPage(doc, index)).first;
            return it->second;
        };
        const auto common = [&](int index, const QString& text) {
            const TPdfObject& page = doc.page(index);
            return "/C[1 0.85 0.1]/P " + ref(page.Number, page.Generation) + "/T(Norvelk)/Contents" +
                   textString(text);
        };
        const auto addNote = [&](int index, const QString& text) {
            PageNotes& notes = pages[index];
            double r[4];
            shownOf(index).noteRect(notes.notes++, r);
            const QByteArray rect =
                "[" + number(r[0]) + ' ' + number(r[1]) + ' ' + number(r[2]) + ' ' + number(r[3]) + "]";
            // Print, and neither zoomed nor turned with the page: an icon, as viewers draw notes.
            update.put(next, 0,
                       "<</Type/Annot/Subtype/Text/Rect" + rect + "/Name/Comment/Open false/F 28" +
                           common(index, text) + "/AP<</N " + ref(noteLook, 0) + ">>>>");
            notes.annotations.push_back(ref(next++, 0));
        };

        QStringList documentWide;
        for (const RemarkPlaces& remark : remarks) {
            const QString full = capped(numberedText(remark), kMaxNoteChars);
            const QString repeat = capped(numberedText(remark), kRepeatNoteChars);
            bool first = true;
            bool anywhere = false;
            for (const Place& place : remark.places) {
                const int index = place.page - 1;
                if (index < 0 || index >= doc.pageCount())
                    continue;
                anywhere = true;
                const QString& text = first ? full : repeat;
                first = false;
                const PlaceBox& b = place.box;
                const bool box = place.scope == PlaceScope::line && place.hasBox && std::isfinite(b.left) &&
                                 std::isfinite(b.right) && std::isfinite(b.bottom) && std::isfinite(b.top) &&
                                 b.right > b.left && b.top > b.bottom;
                if (!box) {
                    addNote(index, text);
                    continue;
                }
                const QByteArray l = number(b.left), r = number(b.right), bt = number(b.bottom),
                                 t = number(b.top);
                update.put(next, 0,
                           "<</Type/Annot/Subtype/Highlight/Rect[" + l + ' ' + bt + ' ' + r + ' ' + t +
                               "]/QuadPoints[" + l + ' ' + t + ' ' + r + ' ' + t + ' ' + l + ' ' + bt + ' ' +
                               r + ' ' + bt + "]/F 4" + common(index, text) + "/AP<</N " +
                               ref(highlightLook, 0) + ">>>>");
                pages[index].annotations.push_back(ref(next++, 0));
            }
            if (!anywhere)
                documentWide << full;
        }
        if (!documentWide.isEmpty())
            addNote(0, documentWide.join(QLatin1Char('\n')));

        // Each page's list gains its new annotations. A list of its own, given by reference, is
        // written anew under its number; a list inside the page's dictionary, or one that other
        // pages share, makes the page's dictionary be written anew with a list of its own.
        std::map<std::pair<int32_t, int32_t>, int> listUsers;
        for (int i = 0; i < doc.pageCount(); ++i)
            if (doc.page(i).Lookup("Annots", v)) {
                int32_t n = 0, g = 0;
                if (ParseReference(v, n, g))
                    ++listUsers[{n, g}];
            }
        for (const auto& [index, notes] : pages) {
            const TPdfObject& page = doc.page(index);
            QByteArray added;
            for (const QByteArray& r : notes.annotations)
                added += ' ' + r;
            QByteArray list;
            int32_t n = 0, g = 0;
            const bool hasList = page.Lookup("Annots", v);
            if (hasList && ParseReference(v, n, g)) {
                TPdfObject array(&doc);
                if (doc.FindObject(n, g) && array.LoadRef(n, g, true) && array.Kind == OBJ_ARRAY) {
                    QByteArray text = array.GetText();
                    text.insert(text.lastIndexOf(']'), added + ' ');
                    if (listUsers[{n, g}] == 1) {
                        update.put(n, g, text);
                        continue;
                    }
                    list = text;
                }
            } else if (hasList && TrimPdfSpace(v).startsWith('[') && v.endsWith(']')) {
                list = v;
                list.insert(list.size() - 1, added + ' ');
            }
            if (list.isEmpty())
                list = "[" + added.mid(1) + "]";
            QByteArray dict = page.GetText();
            qsizetype start = 0, end = 0;
            if (valueSpan(dict, "Annots", start, end)) {
                dict.replace(start, end - start, list);
            } else {
                const qsizetype close = dict.lastIndexOf(">>");
                if (close < 0)
                    return false;
                dict.insert(close, "/Annots" + list);
            }
            update.put(page.Number, page.Generation, dict);
        }
        if (!update.finish(trailerEntries, previous, streamSection ? next : 0))
            return false;
        copy = std::move(update.bytes());
        return true;
    } catch (...) {
        copy.clear();
        return false;
    }
}

} // namespace norvelk::pdf
