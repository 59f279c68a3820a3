// The loop every element handler of the body walk runs over its children. Not part of the
// reader's interface.
#pragma once

#include "word/model/word_document.h"

#include <string_view>

namespace norvelk::word {

// What becomes of a child tag that the handler does not take: skipped whole, or descended into so
// that the handler still sees the tags inside it.
enum class Others { Skip, Descend };

// Comments and other markup declarations ("<!--", "<!DOCTYPE") have no end tag to skip to.
inline bool isDeclaration(std::string_view n) {
    return !n.empty() && n.front() == '!';
}

// Reads the children of the element the parser stands on, calling `child` with the name of every
// opening (or self-closing) tag inside; `child` returns false for a tag it does not handle, which
// is then skipped whole or descended into. Returns after the element's own end tag, or when the
// text runs out. A self-closing element has no children, and a self-closing child of the same
// name does not end its parent.
template <class Child> void walkChildren(TXMLParcer& p, Others others, Child&& child) {
    if (p.isEmptyElement() || !p.isStart())
        return;
    const std::string_view self = p.name();
    while (p.next()) {
        const std::string_view n = p.name();
        if (p.isEnd() && !p.isStart() && n == self)
            return;
        if (!p.isStart() || isDeclaration(n))
            continue;
        // The handlers recurse as the elements nest (groups in groups, text boxes in text boxes,
        // tables in cells): a hostile part must not exhaust the stack.
        if (TWordDocument::tooDeepToWalk(p))
            p.skipElement();
        else if (!child(n) && others == Others::Skip)
            p.skipElement();
    }
}

} // namespace norvelk::word
