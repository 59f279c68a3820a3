#include "pdf/syntax/pdf_document.h"

#include "pdf/syntax/lexer.h"
#include "records/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace norvelk::pdf {

namespace {

uint64_t entryKey(int32_t number, int32_t generation) {
    return (uint64_t(uint32_t(number)) << 32) | uint32_t(generation);
}

int32_t keyGeneration(const PDF_XREF& e) {
    return e.Type == 'n' ? e.Generation : 0;
}

bool isPosition(const PDF_XREF& e) {
    return e.Type == 'n' || e.Type == 'u';
}

// A file may carry other data before its header (a print workflow's control data ahead of a
// PDF 2.0 file, as in the corpus's "offset start" file); its offsets then count from the header.
// Readers look for the header within the first 1024 bytes, and so does this one.
constexpr qsizetype kMaxHeaderOffset = 1024;

// The page boxes are kept in single precision, as the measures take them.
bool readBox(QByteArrayView text, float box[4]) {
    double v[4];
    if (!ParseBox(text, v))
        return false;
    for (int i = 0; i < 4; ++i)
        box[i] = static_cast<float>(v[i]);
    return true;
}

// The references of an array's text ("[3 0 R 7 0 R]"): at each digit, the text up to and
// including the next "R". False at a reference that does not read as one.
template <typename Visit> void forEachReference(QByteArrayView text, Visit visit) {
    // A comment could hold digits ("% page 1"): it must not be read as a reference.
    const QByteArray list = text.contains('%') ? StripComments(text) : text.toByteArray();
    const char* p = list.constData();
    const char* end = p + list.size();
    while (p < end) {
        if (!IsDigit(*p)) {
            ++p;
            continue;
        }
        const char* r = static_cast<const char*>(std::memchr(p, 'R', static_cast<size_t>(end - p)));
        if (!r)
            throw NORVELK_LOCATION_ERROR();
        int32_t number = 0, generation = 0;
        if (!ParseReference(QByteArrayView(p, r + 1 - p), number, generation))
            throw NORVELK_LOCATION_ERROR();
        p = r + 1;
        visit(number, generation);
    }
}

} // namespace

TPdfDocument::TPdfDocument(DOC_PROPS& props) : Catalog(this), Props(props) {}

TPdfDocument::~TPdfDocument() = default;

void TPdfDocument::reset() {
    Props.reset();
    Buffer.clear();
    FileLength = 0;
    BufferLength = 0;
    XRef.clear();
    Pages.clear();
    Catalog.Reset();
    firstByNumber_.clear();
    otherKeys_.clear();
    expandedBytes_ = 0;
    xrefStreamBytes_ = 0;
    geometries_.clear();
    contentBytes_ = 0;
    inheritedNodes_.clear();
}

void TPdfDocument::Load(const QString& path) {
    reset();
    if (path.isEmpty())
        throw NorvelkError(QStringLiteral("Задайте значения всем параметрам."));
    FileName = path;
    // Only a regular file is read: a pipe or a device could block the run or never end.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > kMaxPdfFileBytes) {
        Props.parseFailed = true;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Props.parseFailed = true;
        return;
    }
    const qint64 size = file.size();
    if (size > kMaxPdfFileBytes) {
        Props.parseFailed = true;
        return;
    }
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) {
        Props.parseFailed = true;
        return;
    }
    loadBuffer(std::move(bytes));
}

void TPdfDocument::LoadBytes(QByteArray bytes) {
    reset();
    FileName.clear();
    loadBuffer(std::move(bytes));
}

void TPdfDocument::loadBuffer(QByteArray bytes) {
    if (bytes.size() > kMaxPdfFileBytes) {
        Props.parseFailed = true;
        return;
    }
    try {
        Buffer = std::move(bytes);
        if (!Buffer.startsWith("%PDF-")) {
            const qsizetype header = QByteArrayView(Buffer)
                                         .first(std::min<qsizetype>(Buffer.size(), kMaxHeaderOffset + 5))
                                         .indexOf("%PDF-");
            if (header > 0)
                Buffer.remove(0, header);
        }
        FileLength = static_cast<int32_t>(Buffer.size());
        BufferLength = FileLength;
        parseDocument();
    } catch (...) {
        // Every failure of the load, ours or a decoder's or the page reader's, including running
        // out of memory, ends here: the file cannot be read.
        Props.parseFailed = true;
    }
}

void TPdfDocument::parseDocument() {
    readXRefChain(findStartXref());
    expandObjectStreams();
    readPageTree();
    readPages();
}

qint64 TPdfDocument::findStartXref() const {
    const char* b = Buffer.constData();
    const qsizetype length = FileLength;
    int state = 0;
    qsizetype numberAt = -1;
    for (qsizetype i = length - 2; i >= 0; --i) {
        const char c = b[i];
        if (IsPdfSpace(c))
            continue;
        switch (state) {
        case 0: // the last "%%EOF" of the file
            if (c == '%' && length - i >= 5 && std::memcmp(b + i, "%%EOF", 5) == 0)
                state = 1;
            break;
        case 1: // the offset's last digit
            if (IsDigit(c))
                state = 2;
            break;
        case 2: // the "f" that ends the keyword
            if (c == 'f') {
                numberAt = i + 1;
                state = 3;
            }
            break;
        default: // its "s"
            if (c == 's') {
                if (length - i < 9 || std::memcmp(b + i, "startxref", 9) != 0)
                    throw NORVELK_LOCATION_ERROR();
                const char* p = b + numberAt;
                int32_t offset = 0;
                if (!ReadInteger(p, b + length, offset))
                    throw NORVELK_LOCATION_ERROR();
                return offset;
            }
            break;
        }
    }
    throw NORVELK_LOCATION_ERROR();
}

void TPdfDocument::readXRefChain(qint64 offset) {
    const char* const begin = Buffer.constData();
    const char* const end = begin + FileLength;
    std::unordered_set<qint64> read;
    for (;;) {
        if (offset < 0 || offset >= FileLength)
            throw NORVELK_LOCATION_ERROR();
        // A "Prev" that returns to a section already read ends the chain: everything it lists is
        // in XRef already.
        if (!read.insert(offset).second)
            break;
        const char* p = begin + offset;
        if (!SkipSpaces(p, end))
            throw NORVELK_LOCATION_ERROR();
        qint64 next = 0;
        if (IsDigit(*p)) {
            next = readXRefStream(p);
        } else if (IsLetter(*p)) {
            QByteArray token;
            if (!ReadToken(p, end, token) || token != "xref")
                throw NORVELK_LOCATION_ERROR();
            next = readXRefTable(p, end);
        } else {
            throw NORVELK_LOCATION_ERROR();
        }
        if (next == 0)
            break;
        offset = next;
    }
}

void TPdfDocument::refuseEncrypted(const TPdfObject& trailer) {
    QByteArray v;
    if (trailer.Lookup("Encrypt", v)) {
        Props.documentProtected = true;
        throw NORVELK_LOCATION_ERROR();
    }
}

void TPdfDocument::recordRoot(const TPdfObject& trailer) {
    QByteArray v;
    int32_t number = 0, generation = 0;
    // The newest section is read first, so its "Root" wins.
    if (Catalog.RefMark != 'R' && trailer.Lookup("Root", v) && ParseReference(v, number, generation)) {
        Catalog.Number = number;
        Catalog.Generation = generation;
        Catalog.RefMark = 'R';
    }
}

namespace {

// "Prev" of a trailer or a cross-reference stream: 0 when absent.
qint64 previousSection(const TPdfObject& trailer) {
    QByteArray v;
    int32_t prev = 0;
    if (trailer.Lookup("Prev", v) && (!ParseStrictInteger(v, prev) || prev < 0))
        throw NORVELK_LOCATION_ERROR();
    return prev;
}

} // namespace

qint64 TPdfDocument::readXRefTable(const char*& p, const char* end) {
    QByteArray first, count, offset, generation, type;
    for (;;) {
        if (!SkipSpaces(p, end))
            throw NORVELK_LOCATION_ERROR(); // no trailer
        if (IsDigit(*p)) {
            int32_t number = 0, entries = 0;
            if (!ReadToken(p, end, first) || !ReadToken(p, end, count) ||
                !ParseStrictInteger(first, number) || !ParseStrictInteger(count, entries) || number < 0 ||
                entries < 0 || qint64(number) + entries > qint64(kMaxObjectCount) + 1)
                throw NORVELK_LOCATION_ERROR();
            for (int32_t k = 0; k < entries; ++k, ++number) {
                if (!ReadToken(p, end, offset) || !ReadToken(p, end, generation) || !ReadToken(p, end, type))
                    throw NORVELK_LOCATION_ERROR();
                if (type.isEmpty())
                    break;
                if (type[0] != 'n')
                    continue;
                int32_t at = 0, gen = 0;
                if (!ParseStrictInteger(offset, at) || !ParseStrictInteger(generation, gen))
                    throw NORVELK_LOCATION_ERROR();
                addEntry(number, gen, 'n', at);
            }
        } else if (IsLetter(*p)) {
            QByteArray word;
            if (!ReadToken(p, end, word) || word != "trailer" || !SkipSpaces(p, end) || end - p < 2 ||
                p[0] != '<' || p[1] != '<')
                throw NORVELK_LOCATION_ERROR();
            TPdfObject trailer(this);
            if (!trailer.Parse(p, end, true))
                throw NORVELK_LOCATION_ERROR();
            refuseEncrypted(trailer);
            recordRoot(trailer);
            return previousSection(trailer);
        } else {
            throw NORVELK_LOCATION_ERROR();
        }
    }
}

qint64 TPdfDocument::readXRefStream(const char* p) {
    TPdfObject stream(this);
    if (!stream.Parse(p, BufferEnd(), false))
        throw NORVELK_LOCATION_ERROR();
    refuseEncrypted(stream);
    const qint64 prev = previousSection(stream);
    QByteArray v;
    if (!stream.Lookup("Type", v) || v != "XRef")
        throw NORVELK_LOCATION_ERROR();
    recordRoot(stream);

    int32_t size = 0;
    if (!stream.Lookup("Size", v) || !ParseStrictInteger(v, size) || size < 0 || size > kMaxObjectCount + 1)
        throw NORVELK_LOCATION_ERROR();

    // Field widths: each at most four bytes (a 32-bit value), none negative, not all zero.
    int32_t widths[3] = {0, 0, 0};
    if (!stream.Lookup("W", v))
        throw NORVELK_LOCATION_ERROR();
    {
        const char* w = v.constData();
        const char* wend = w + v.size();
        if (!SkipSpaces(w, wend) || *w != '[')
            throw NORVELK_LOCATION_ERROR();
        ++w;
        for (int32_t& width : widths) {
            if (!ReadInteger(w, wend, width) || width < 0 || width > 4)
                throw NORVELK_LOCATION_ERROR();
        }
    }
    const int entrySize = widths[0] + widths[1] + widths[2];
    if (entrySize == 0)
        throw NORVELK_LOCATION_ERROR();

    // Subsections: pairs of first object number and count.
    std::vector<std::pair<int32_t, int32_t>> subsections;
    if (stream.Lookup("Index", v)) {
        const char* q = v.constData();
        const char* qend = q + v.size();
        if (!SkipSpaces(q, qend) || *q != '[')
            throw NORVELK_LOCATION_ERROR();
        ++q;
        int32_t a = 0, b = 0;
        while (ReadInteger(q, qend, a)) {
            if (!ReadInteger(q, qend, b) || a < 0 || b < 0 || qint64(a) + b > qint64(kMaxObjectCount) + 1)
                throw NORVELK_LOCATION_ERROR();
            subsections.emplace_back(a, b);
        }
        SkipSpaces(q, qend);
        if (q >= qend || *q != ']')
            throw NORVELK_LOCATION_ERROR();
    } else {
        subsections.emplace_back(0, size);
    }

    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.GetData());
    const qint64 length = stream.GetDataLength();
    xrefStreamBytes_ += std::max<qint64>(length, stream.RawLength);
    if (xrefStreamBytes_ > kMaxXRefStreamBytes)
        throw NORVELK_LOCATION_ERROR();
    qint64 at = 0;
    const auto field = [&](int width, uint32_t fallback) {
        if (width == 0)
            return fallback;
        uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | data[at++];
        return value;
    };
    for (const auto& [firstNumber, count] : subsections) {
        for (int32_t k = 0; k < count; ++k) {
            // A stream shorter than its entries gives the entries it holds.
            if (length - at < entrySize)
                return prev;
            const uint32_t type = field(widths[0], 1);
            const uint32_t second = field(widths[1], 0);
            const uint32_t third = field(widths[2], 0);
            const int32_t number = firstNumber + k;
            if (type == 1) {
                // An offset past 2^31 cannot lie in the buffer: kept as -1, never a position.
                const int32_t offset = second > uint32_t(INT32_MAX) ? -1 : static_cast<int32_t>(second);
                addEntry(number, static_cast<int32_t>(std::min<uint32_t>(third, INT32_MAX)), 'n', offset);
            } else if (type == 2) {
                addEntry(number, static_cast<int32_t>(std::min<uint32_t>(third, INT32_MAX)), 'c',
                         static_cast<int32_t>(std::min<uint32_t>(second, INT32_MAX)));
            }
            // Type 0 (free) and unknown types add nothing.
        }
    }
    return prev;
}

void TPdfDocument::addEntry(int32_t number, int32_t generation, char type, int32_t offset) {
    if (number < 0 || number > kMaxObjectCount || XRef.size() >= size_t(kMaxObjectCount))
        throw NORVELK_LOCATION_ERROR();
    const int32_t index = static_cast<int32_t>(XRef.size());
    XRef.push_back(PDF_XREF{number, generation, type, offset});
    if (size_t(number) >= firstByNumber_.size()) {
        const size_t grown = std::max(size_t(number) + 1, firstByNumber_.size() * 2);
        firstByNumber_.resize(std::min(grown, size_t(kMaxObjectCount) + 1), -1);
    }
    int32_t& first = firstByNumber_[size_t(number)];
    if (first < 0) {
        first = index;
        return;
    }
    const int32_t generationKey = keyGeneration(XRef.back());
    if (keyGeneration(XRef[size_t(first)]) != generationKey)
        otherKeys_.emplace(entryKey(number, generationKey), index); // an earlier one with this key stays
}

const PDF_XREF* TPdfDocument::findEntry(int32_t number, int32_t generation) const {
    if (number < 0 || size_t(number) >= firstByNumber_.size())
        return nullptr;
    const int32_t first = firstByNumber_[size_t(number)];
    if (first < 0)
        return nullptr;
    const PDF_XREF& e = XRef[size_t(first)];
    if (keyGeneration(e) == generation)
        return &e;
    const auto other = otherKeys_.find(entryKey(number, generation));
    return other == otherKeys_.end() ? nullptr : &XRef[size_t(other->second)];
}

const char* TPdfDocument::FindObject(int32_t number, int32_t generation) const {
    const PDF_XREF* e = findEntry(number, generation);
    // An object in an object stream not yet expanded, or one its stream failed to place, has
    // no position: its newest entry says where it is, and that is nowhere readable.
    if (!e || !isPosition(*e))
        return nullptr;
    // An in-use entry points into the file; an expanded one into what follows it.
    const int32_t limit = e->Type == 'n' ? FileLength : BufferLength;
    if (e->Offset < 0 || e->Offset >= limit)
        return nullptr;
    return Buffer.constData() + e->Offset;
}

const char* TPdfDocument::FindObjectByRef(QByteArrayView refText) const {
    const char* p = refText.data();
    const char* end = p + refText.size();
    int32_t number = 0, generation = 0;
    if (!ReadInteger(p, end, number) || !ReadInteger(p, end, generation))
        return nullptr;
    return FindObject(number, generation);
}

void TPdfDocument::expandObjectStreams() {
    // The members of each object stream, in XRef order, so that every stream is expanded once
    // with all its members instead of scanning the whole table again for each stream.
    std::unordered_map<int32_t, std::vector<int32_t>> members;
    std::vector<int32_t> order;
    for (size_t i = 0; i < XRef.size(); ++i) {
        if (XRef[i].Type != 'c')
            continue;
        auto& list = members[XRef[i].Offset];
        if (list.empty())
            order.push_back(XRef[i].Offset);
        list.push_back(static_cast<int32_t>(i));
    }
    for (const int32_t streamNumber : order)
        expandObjectStream(streamNumber, members[streamNumber]);
}

void TPdfDocument::expandObjectStream(int32_t streamNumber, const std::vector<int32_t>& memberEntries) {
    // Only an in-use or expanded entry is a position: a compressed entry naming an object
    // stream would make its stream number an offset.
    const PDF_XREF* holder = findEntry(streamNumber, 0);
    if (!holder || !isPosition(*holder))
        throw NORVELK_LOCATION_ERROR();
    TPdfObject stream(this);
    QByteArray v;
    int32_t count = 0, first = 0;
    if (!stream.LoadRef(streamNumber, 0, false) || stream.Kind != OBJ_DICTIONARY ||
        !stream.Lookup("Type", v) || v != "ObjStm" || !stream.LookupInt("N", count) ||
        !stream.LookupInt("First", first))
        throw NORVELK_LOCATION_ERROR();
    const char* data = stream.GetData();
    const qint64 length = stream.GetDataLength();
    if (count < 0 || count > kMaxObjectCount || first < 0 || first > length)
        throw NORVELK_LOCATION_ERROR();
    expandedBytes_ += std::max<qint64>(length, stream.RawLength) + 7;
    if (expandedBytes_ > kMaxObjectStreamExpansion)
        throw NORVELK_LOCATION_ERROR();
    // The bytes are taken before the buffer grows: growing may move it, and a stream without
    // filters hands out bytes inside it.
    const QByteArray copy(data ? data : "", length);
    const int32_t start = BufferLength;
    Buffer.append(copy);
    Buffer.append(" endobj", 7); // so that the last member, too, is followed by a keyword
    BufferLength = static_cast<int32_t>(Buffer.size());

    // The header: N pairs of object number and offset from "First".
    std::vector<std::pair<int32_t, int32_t>> pairs;
    pairs.reserve(static_cast<size_t>(std::min<qint64>(count, length / 4 + 1)));
    const char* p = Buffer.constData() + start;
    const char* end = p + length;
    for (int32_t k = 0; k < count; ++k) {
        int32_t number = 0, offset = 0;
        if (!ReadInteger(p, end, number) || !ReadInteger(p, end, offset))
            throw NORVELK_LOCATION_ERROR();
        pairs.emplace_back(number, offset);
    }
    for (const int32_t index : memberEntries) {
        PDF_XREF& e = XRef[size_t(index)];
        const int32_t at = e.Generation;
        e.Generation = 0;
        // The stream must list the object at the index the cross-reference gives, at an offset
        // inside the stream; otherwise the entry is no position at all.
        if (at < 0 || at >= count || pairs[size_t(at)].first != e.Number || pairs[size_t(at)].second < 0 ||
            qint64(first) + pairs[size_t(at)].second >= length) {
            e.Type = 'x';
            continue;
        }
        e.Type = 'u';
        e.Offset = start + first + pairs[size_t(at)].second;
    }
}

QByteArray TPdfDocument::resolve(const QByteArray& value) {
    int32_t number = 0, generation = 0;
    if (!ParseReference(value, number, generation))
        return value;
    TPdfObject target(this);
    if (!target.LoadRef(number, generation, true))
        throw NORVELK_LOCATION_ERROR();
    return target.GetText();
}

void TPdfDocument::readPageTree() {
    if (Catalog.RefMark != 'R')
        throw NORVELK_LOCATION_ERROR();
    const int32_t catalogNumber = Catalog.Number, catalogGeneration = Catalog.Generation;
    if (!Catalog.LoadRef(catalogNumber, catalogGeneration, false) || Catalog.Kind != OBJ_DICTIONARY)
        throw NORVELK_LOCATION_ERROR();
    QByteArray v;
    int32_t number = 0, generation = 0;
    if (!Catalog.Lookup("Pages", v) || !ParseReference(v, number, generation))
        throw NORVELK_LOCATION_ERROR();

    struct Node {
        QByteArray kids; // the text of the node's Kids array
        qsizetype scanned = 0;
        size_t pagesBefore = 0;
        int32_t count = 0;
    };
    std::vector<Node> path;
    std::unordered_set<uint64_t> nodesSeen; // a tree that loops fails

    const auto enter = [&](const TPdfObject& node, int32_t nodeNumber, int32_t nodeGeneration) {
        if (!nodesSeen.insert(entryKey(nodeNumber, nodeGeneration)).second ||
            path.size() >= size_t(kMaxPageTreeDepth))
            throw NORVELK_LOCATION_ERROR();
        Node n;
        QByteArray text;
        if (!node.Lookup("Count", text) || !ParseStrictInteger(resolve(text), n.count) || n.count < 0 ||
            Pages.size() + size_t(n.count) > size_t(kMaxPageCount))
            throw NORVELK_LOCATION_ERROR();
        if (node.Lookup("Kids", text)) {
            int32_t arrayNumber = 0, arrayGeneration = 0;
            if (!text.contains('[')) {
                // Kids given as a reference to an array object.
                if (!ParseReference(text, arrayNumber, arrayGeneration))
                    throw NORVELK_LOCATION_ERROR();
                TPdfObject array(this);
                if (!array.LoadRef(arrayNumber, arrayGeneration, true) || array.Kind != OBJ_ARRAY)
                    throw NORVELK_LOCATION_ERROR();
                text = array.GetText();
            }
        }
        n.kids = text.contains('%') ? StripComments(text) : text;
        n.pagesBefore = Pages.size();
        path.push_back(std::move(n));
    };

    TPdfObject root(this);
    if (!root.LoadRef(number, generation, false) || !root.Lookup("Type", v) || v != "Pages")
        throw NORVELK_LOCATION_ERROR();
    Pages.clear();
    qint64 pageTextBytes = 0;
    enter(root, number, generation);
    while (!path.empty()) {
        Node& node = path.back();
        const char* begin = node.kids.constData();
        const char* p = begin + node.scanned;
        const char* end = begin + node.kids.size();
        while (p < end && !IsDigit(*p))
            ++p;
        if (p >= end) {
            if (Pages.size() - node.pagesBefore != size_t(node.count))
                throw NORVELK_LOCATION_ERROR();
            path.pop_back();
            continue;
        }
        const char* r = static_cast<const char*>(std::memchr(p, 'R', size_t(end - p)));
        if (!r || !ParseReference(QByteArrayView(p, r + 1 - p), number, generation))
            throw NORVELK_LOCATION_ERROR();
        node.scanned = r + 1 - begin;
        TPdfObject kid(this);
        if (!kid.LoadRef(number, generation, false) || kid.Kind != OBJ_DICTIONARY || !kid.Lookup("Type", v))
            throw NORVELK_LOCATION_ERROR();
        pageTextBytes += kid.ValueLength;
        if (pageTextBytes > kMaxPageDictionaryBytes)
            throw NORVELK_LOCATION_ERROR();
        if (v == "Page") {
            if (Pages.size() >= size_t(kMaxPageCount))
                throw NORVELK_LOCATION_ERROR();
            Pages.push_back(std::move(kid));
        } else if (v == "Pages") {
            enter(kid, number, generation); // `node` may move: not used after this
        } else {
            throw NORVELK_LOCATION_ERROR();
        }
    }
}

bool TPdfDocument::LookupInherited(const TPdfObject& page, QByteArrayView key, QByteArray& value) {
    if (page.Lookup(key, value))
        return true;
    QByteArray parentRef;
    if (!page.Lookup("Parent", parentRef))
        return false;
    const QByteArray keyText = key.toByteArray();
    // Bounded, so that a "Parent" chain that loops ends.
    for (int depth = 0; depth < kMaxPageTreeDepth; ++depth) {
        int32_t number = 0, generation = 0;
        const char* p = parentRef.constData();
        const char* end = p + parentRef.size();
        if (!ReadInteger(p, end, number) || !ReadInteger(p, end, generation))
            return false;
        auto node = inheritedNodes_.find(entryKey(number, generation));
        if (node == inheritedNodes_.end()) {
            InheritedNode read;
            TPdfObject parent(this);
            if (FindObject(number, generation) && parent.LoadRef(number, generation, true) &&
                parent.Kind == OBJ_DICTIONARY) {
                read.text = parent.Text();
                read.hasParent = parent.Lookup("Parent", read.parent);
            }
            node = inheritedNodes_.emplace(entryKey(number, generation), std::move(read)).first;
        }
        InheritedNode& n = node->second;
        auto known = n.values.find(keyText);
        if (known == n.values.end()) {
            QByteArray found;
            const bool present = DictLookup(n.text.data(), n.text.size(), key, found);
            known = n.values.insert(keyText, present ? std::optional<QByteArray>(found) : std::nullopt);
        }
        if (known->has_value()) {
            value = **known;
            return true;
        }
        if (!n.hasParent)
            return false;
        parentRef = n.parent;
    }
    value.clear();
    return false;
}

void TPdfDocument::readPages() {
    geometries_.reserve(Pages.size());
    for (int i = 0; i < pageCount(); ++i) {
        PDF_PAGE_SETUP setup;
        setUpPage(i, setup);
        geometries_.push_back(setup.Geometry);
        if (pageReader_)
            pageReader_->readPage(*this, setup);
    }
    if (pageReader_)
        pageReader_->finishDocument(*this);
}

void TPdfDocument::setUpPage(int index, PDF_PAGE_SETUP& setup) {
    const TPdfObject& page = Pages[size_t(index)];
    setup.PageNumber = index + 1;
    setup.PageDict = &page;
    PDF_PAGE_GEOMETRY& geometry = setup.Geometry;
    QByteArray v;

    // UserUnit is a real number: 1.5 is as valid as 2. Anything but a positive number fails.
    if (page.Lookup("UserUnit", v)) {
        const QByteArray text = resolve(v);
        const char* p = text.constData();
        const char* end = p + text.size();
        double unit = 0;
        if (!ReadReal(p, end, unit) || SkipSpaces(p, end) || !(unit > 0) || unit > 1e30)
            throw NORVELK_LOCATION_ERROR();
        geometry.UserUnit = static_cast<float>(unit);
    }

    if (!LookupInherited(page, "MediaBox", v))
        throw NORVELK_LOCATION_ERROR();
    if (!readBox(v, geometry.MediaBox)) {
        int32_t number = 0, generation = 0;
        if (ParseReference(v, number, generation) && FindObject(number, generation)) {
            TPdfObject box(this);
            if (box.LoadRef(number, generation, true) && !readBox(box.Text(), geometry.MediaBox))
                throw NORVELK_LOCATION_ERROR();
        }
    }
    float* box = geometry.MediaBox;
    if (box[0] > box[2])
        std::swap(box[0], box[2]);
    if (box[1] > box[3])
        std::swap(box[1], box[3]);

    if (LookupInherited(page, "Rotate", v)) {
        // Some scanners write the rotation as a reference to a number object.
        const QByteArray text = resolve(v);
        const char* p = text.constData();
        int32_t rotate = 0;
        geometry.Rotate = ReadInteger(p, p + text.size(), rotate) ? rotate : 0;
    }

    if (!page.Lookup("Contents", v))
        return; // an empty page
    int32_t number = 0, generation = 0;
    QByteArray list;
    if (ParseReference(v, number, generation)) {
        TPdfObject contents(this);
        if (!contents.LoadRef(number, generation, false))
            throw NORVELK_LOCATION_ERROR();
        if (contents.Kind == OBJ_ARRAY)
            list = contents.GetText();
        else
            appendContent(contents, number, generation, setup);
    } else if (TrimPdfSpace(v).startsWith('[')) {
        list = v;
    } else {
        throw NORVELK_LOCATION_ERROR();
    }
    forEachReference(list, [&](int32_t n, int32_t g) {
        TPdfObject part(this);
        if (!part.LoadRef(n, g, false))
            throw NORVELK_LOCATION_ERROR();
        appendContent(part, n, g, setup);
    });
}

void TPdfDocument::appendContent(TPdfObject& stream, int32_t number, int32_t generation,
                                 PDF_PAGE_SETUP& setup) {
    const char* data = stream.GetData();
    const qsizetype length = data ? stream.GetDataLength() : 0;
    QByteArray& content = setup.Content;
    const bool separate = length > 0 && !content.isEmpty() && !IsPdfSpace(content.back());
    contentBytes_ += std::max<qint64>(length, stream.RawLength);
    if (content.size() + length + 1 > kMaxPageContentBytes || contentBytes_ > kMaxDocumentContentBytes)
        throw NORVELK_LOCATION_ERROR();
    if (separate)
        content.append('\n');
    setup.ContentParts.push_back(
        PDF_PAGE_OBJ{number, generation, static_cast<int32_t>(content.size()), static_cast<int32_t>(length)});
    content.append(data, length);
}

} // namespace norvelk::pdf
