// JBIG2Decode through jbig2dec: the embedded-stream organisation of a PDF,
// with the global segments of "JBIG2Globals" read first. The result is the
// page bitmap as jbig2dec gives it: packed 1-bit rows, 1 meaning black.
//
// jbig2dec takes its memory from an allocator with a budget, so that a page
// information segment claiming a page of gigapixels is refused when the page
// is allocated, before anything is decoded into it.
#include "pdf/filters/filters.h"
#include "pdf/filters/jbig2_generic.h"
#include "records/errors.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <jbig2.h>
}

namespace norvelk::pdf {

namespace {

// A page and a region as large as it (a scan coded as one immediate generic
// region is decoded apart and then composed onto the page) must fit, with the
// decoder's contexts. A 1-bit A1 drawing scanned at 600 dpi is 35 MB, so two
// of them and room to spare fit in 128 MiB. The bound is well below twice the
// output bound on purpose: a symbol dictionary of a few bytes may claim a code
// length whose context the decoder allocates and clears whole, and fuzzing
// found 26-byte streams that spent seconds clearing half a gigabyte.
constexpr size_t kMaxJbig2WorkingBytes = size_t(128) << 20;

// Memory jbig2dec may ask for over a whole stream, freed blocks included. Every
// region and symbol bitmap it allocates is decoded pixel by pixel, so what it
// allocates in all is what it decodes: a stream of a few hundred bytes may hold
// region after region, each within the working bound, and decode gigapixels.
// Twice the working bound leaves room for the page and a region as large as it,
// and for the symbols of a text page.
constexpr size_t kMaxJbig2AllocatedBytes = 2 * kMaxJbig2WorkingBytes;

// Each block carries its size in front, so that free and realloc can keep
// the account; the header is padded to malloc's alignment.
constexpr size_t kHeader = alignof(std::max_align_t);

struct BudgetAllocator {
    Jbig2Allocator base; // first, so that jbig2dec's pointer is ours
    size_t used = 0;
    size_t allocated = 0; // against kMaxJbig2AllocatedBytes
    bool overBudget = false;
    bool outOfMemory = false;
};

BudgetAllocator* self(Jbig2Allocator* a) {
    return reinterpret_cast<BudgetAllocator*>(a);
}

void* budgetAlloc(Jbig2Allocator* a, size_t size) {
    BudgetAllocator* b = self(a);
    if (size > kMaxJbig2WorkingBytes - b->used || size > kMaxJbig2AllocatedBytes - b->allocated) {
        b->overBudget = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        b->outOfMemory = true;
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    b->used += size;
    b->allocated += size;
    return block + kHeader;
}

void budgetFree(Jbig2Allocator* a, void* p) {
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    self(a)->used -= size;
    std::free(block);
}

void* budgetRealloc(Jbig2Allocator* a, void* p, size_t size) {
    if (!p)
        return budgetAlloc(a, size);
    BudgetAllocator* b = self(a);
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && (size - old > kMaxJbig2WorkingBytes - b->used ||
                       size - old > kMaxJbig2AllocatedBytes - b->allocated)) {
        b->overBudget = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) {
        b->outOfMemory = true;
        return nullptr;
    }
    std::memcpy(grown, &size, sizeof size);
    b->used = b->used - old + size;
    if (size > old)
        b->allocated += size - old;
    return grown + kHeader;
}

// jbig2dec prints to stderr without a callback; the reader keeps quiet and
// notes only that something was fatal.
void onJbig2Message(void* data, const char*, Jbig2Severity severity, uint32_t) {
    if (severity == JBIG2_SEVERITY_FATAL)
        *static_cast<bool*>(data) = true;
}

// Frees the contexts in the order jbig2dec needs: the page context first, as
// it refers to the globals' segments.
struct Contexts {
    Jbig2Ctx* globals = nullptr;
    Jbig2GlobalCtx* globalCtx = nullptr;
    Jbig2Ctx* page = nullptr;
    Jbig2Image* image = nullptr;
    ~Contexts() {
        if (image)
            jbig2_release_page(page, image);
        if (page)
            jbig2_ctx_free(page);
        if (globalCtx)
            jbig2_global_ctx_free(globalCtx);
        else if (globals)
            jbig2_ctx_free(globals);
    }
};

// A page whose trailing generic regions are read here: jbig2dec composes the rest of the page, and
// the regions are composed onto its result. False when the stream is not of that kind, or the page
// jbig2dec gives is not the size its page information says, and nothing has been decided.
bool decodeSplitPage(int& result, QByteArray& out, const uint8_t* in, qsizetype length,
                     PDF_DECODE_PARAMS& params) {
    jbig2::PageSplit split;
    if (!jbig2::splitGenericRegions(in, size_t(length), split))
        return false;
    result =
        decodeJbig2(out, reinterpret_cast<const uint8_t*>(split.rest.constData()), split.rest.size(), params);
    if (result != 0)
        return true;
    const size_t rowBytes = (size_t(split.pageWidth) + 7) / 8;
    if (size_t(out.size()) != rowBytes * split.pageHeight) {
        out.clear();
        return false;
    }
    auto* page = reinterpret_cast<uint8_t*>(out.data());
    for (const jbig2::GenericRegion& region : split.regions)
        jbig2::composeRegion(page, rowBytes, region, jbig2::decodeGenericRegion(region));
    return true;
}

} // namespace

int decodeJbig2(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    int split = 0;
    if (decodeSplitPage(split, out, in, length, params))
        return split;
    out.clear();
    BudgetAllocator alloc;
    alloc.base = {budgetAlloc, budgetFree, budgetRealloc};
    bool fatal = false;
    auto failure = [&]() -> int {
        if (alloc.overBudget)
            return kFilterTooLarge;
        if (alloc.outOfMemory)
            return kFilterNoMemory;
        throw NORVELK_LOCATION_ERROR();
    };

    {
        Contexts c;
        if (params.JBIG2GlobalsData && params.JBIG2GlobalsLength > 0) {
            c.globals = jbig2_ctx_new(&alloc.base, JBIG2_OPTIONS_EMBEDDED, nullptr, onJbig2Message, &fatal);
            if (!c.globals)
                return kFilterNoMemory;
            if (jbig2_data_in(c.globals, params.JBIG2GlobalsData, size_t(params.JBIG2GlobalsLength)) < 0)
                return failure();
            c.globalCtx = jbig2_make_global_ctx(c.globals);
        }
        c.page = jbig2_ctx_new(&alloc.base, JBIG2_OPTIONS_EMBEDDED, c.globalCtx, onJbig2Message, &fatal);
        if (!c.page)
            return alloc.overBudget ? kFilterTooLarge : kFilterNoMemory;
        if (jbig2_data_in(c.page, in, size_t(length)) < 0)
            return failure();
        // Embedded streams often carry no end-of-page segment: the page ends
        // with the data.
        if (jbig2_complete_page(c.page) < 0 || fatal)
            return failure();
        c.image = jbig2_page_out(c.page);
        if (!c.image || c.image->width == 0 || c.image->height == 0)
            return failure();

        const qsizetype rowBytes = qsizetype((uint64_t(c.image->width) + 7) / 8);
        const uint64_t total = uint64_t(rowBytes) * c.image->height;
        if (total > uint64_t(kMaxDecodedStreamBytes))
            return kFilterTooLarge;
        if (c.image->stride < uint64_t(rowBytes))
            return failure();
        try {
            out.resize(qsizetype(total));
        } catch (const std::bad_alloc&) {
            return kFilterNoMemory;
        }
        auto* dst = reinterpret_cast<uint8_t*>(out.data());
        for (uint32_t y = 0; y < c.image->height; ++y)
            std::memcpy(dst + qsizetype(y) * rowBytes, c.image->data + size_t(y) * c.image->stride,
                        size_t(rowBytes));
    }
    return 0;
}

} // namespace norvelk::pdf
