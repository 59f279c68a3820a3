#include "word/model/word_document.h"

#include <algorithm>

namespace norvelk::word {

namespace {
// Zero bytes appended to every part read: the XML parser looks a few bytes ahead without testing
// for the end.
constexpr qsizetype kPartPadding = 4;
} // namespace

void TAttrStack::clear() {
    frames_.assign(kInitialSize, TEXT_ATTR{});
    top_ = 0;
}

void TAttrStack::push(int32_t kind) {
    if (top_ + 1 >= static_cast<int>(frames_.size()))
        frames_.resize(frames_.size() + kGrowStep);
    TEXT_ATTR& next = frames_[static_cast<std::size_t>(top_ + 1)];
    next = frames_[static_cast<std::size_t>(top_)];
    // The drawing identity belongs to the element that set it; a child starts without one so
    // that popping the child does not record its parent's picture a second time.
    next.shape.relId.clear();
    next.shape.shapeId.clear();
    next.shape.reserved.clear();
    next.kind = kind;
    ++top_;
}

void TAttrStack::pop() {
    top().shape.reset();
    if (top_ > 0)
        --top_;
}

TWordDocument::TWordDocument() {
    clearParts();
}

void TWordDocument::clearParts() {
    styles.clear();
    resetStyleIndex();
    numbering.clear();
    rels.clear();
    currentRels = &rels;
    majorFont.clear();
    minorFont.clear();
    gutterAtTop = false;
    evenAndOddHeaders = false;
    pageColor.setRgb(255, 255, 255);
    pageHasDrawing = false;
    headerFooters.clear();
    sections.clear();
    attrStack.clear();
    pictures.clear();
    inHyperlink = false;
    curStyleId.clear();
}

QByteArray TWordDocument::relTarget(std::string_view relId) const {
    if (!currentRels)
        return {};
    for (const REL_DATA& r : *currentRels)
        if (std::string_view(r.id.constData(), static_cast<std::size_t>(r.id.size())) == relId)
            return r.target;
    return {};
}

PartStatus TWordDocument::readPart(const QString& name, QByteArray& bytes) {
    bytes.clear();
    // The size extract goes by (the local header's, or the central one's behind a data
    // descriptor), compared before anything is inflated.
    const std::int32_t recorded = zip.memberSize(name);
    const std::uint64_t budget =
        partBytesRead_ < kMaxPackagePartBytes ? kMaxPackagePartBytes - partBytesRead_ : 0;
    const std::uint64_t maxSize = std::min(kMaxPartBytes, budget);
    if (recorded >= 0 && std::uint64_t(recorded) > maxSize) {
        partsRefused_ = true;
        return PartStatus::Failed;
    }
    // The padding's room is reserved by extract: appending it to a full buffer would copy the
    // whole part (several megabytes for a long work's document.xml) once more.
    if (zip.extract(name, bytes, kPartPadding, maxSize)) {
        partBytesRead_ += std::uint64_t(bytes.size());
        bytes.append(kPartPadding, '\0');
        return PartStatus::Read;
    }
    // extract does not say why it failed: a member that the directory lists is damaged, one
    // that it does not list is simply absent.
    for (qsizetype i = 0; i < zip.count(); ++i)
        if (zip.name(i).compare(name, Qt::CaseInsensitive) == 0)
            return PartStatus::Failed;
    return PartStatus::Missing;
}

bool TWordDocument::loadOptionalPart(const QString& name,
                                     const std::function<bool(const QByteArray&)>& read) {
    QByteArray bytes;
    switch (readPart(name, bytes)) {
    case PartStatus::Missing:
        return true;
    case PartStatus::Failed:
        return false;
    case PartStatus::Read:
        break;
    }
    return read(bytes);
}

QByteArray TWordDocument::styleKey(int32_t type, std::string_view styleId) {
    QByteArray key;
    key.reserve(static_cast<qsizetype>(styleId.size()) + 1);
    key.append(static_cast<char>(type));
    key.append(styleId.data(), static_cast<qsizetype>(styleId.size()));
    return key;
}

const STYLE_ATTR* TWordDocument::findStyle(std::string_view styleId, int32_t type) const {
    // Looked up for every w:pStyle and w:rStyle, so by hash rather than by a walk over the styles.
    // Styles are appended while their part is read: only the new ones are added, and the first
    // style of a key keeps it. A smaller array (a new load) rebuilds from scratch; code that
    // empties or reorders styles resets the index.
    if (styles.size() < styleIndexSize_) {
        styleIndex_.clear();
        styleIndexSize_ = 0;
    }
    for (std::size_t j = std::max<std::size_t>(styleIndexSize_, 1); j < styles.size(); ++j) {
        const QByteArray key = styleKey(styles[j].type, toView(styles[j].styleId));
        if (!styleIndex_.contains(key))
            styleIndex_.insert(key, j);
    }
    styleIndexSize_ = styles.size();
    const auto it = styleIndex_.constFind(styleKey(type, styleId));
    if (it == styleIndex_.constEnd() || *it >= styles.size())
        return nullptr;
    const STYLE_ATTR& s = styles[*it];
    // Guard against an array changed in place since the index was built.
    if (s.type != type || toView(s.styleId) != styleId)
        return nullptr;
    return &s;
}

} // namespace norvelk::word
