// FlateDecode through zlib, tolerant of damage: a stream that is cut off or
// corrupt mid-way yields the bytes inflated before the fault, so that a
// damaged file still gives what can be read of it. Then the stream's
// predictor is undone.
#include "pdf/filters/filter_output.h"
#include "pdf/filters/predictor.h"

#include <zlib.h>

#include <climits>

namespace norvelk::pdf {

namespace {

// zlib counts its buffers in uInt; hand it at most this much at a time.
constexpr qsizetype kMaxZlibChunk = qsizetype(UINT_MAX / 2);

struct Inflater {
    z_stream z{};
    bool open = false;
    ~Inflater() {
        if (open)
            inflateEnd(&z);
    }
};

// Inflates into `out`. Returns 0 (also for the tolerated faults), a zlib code
// for the faults that are not tolerated, or kFilterTooLarge.
int inflateAll(QByteArray& out, const uint8_t* in, qsizetype length) {
    // One byte over the limit lets a stream that fills it exactly be told
    // apart from one that would go past it.
    filters_detail::FilterOutput sink(out, kMaxDecodedStreamBytes + 1);
    Inflater inf;
    const int init = inflateInit(&inf.z);
    if (init != Z_OK)
        return init;
    inf.open = true;
    qsizetype consumed = 0;
    for (;;) {
        if (inf.z.avail_in == 0 && consumed < length) {
            const qsizetype chunk = std::min(kMaxZlibChunk, length - consumed);
            inf.z.next_in = const_cast<Bytef*>(in + consumed);
            inf.z.avail_in = uInt(chunk);
            consumed += chunk;
        }
        // A step more of room; the sink doubles its array underneath.
        const qsizetype roomSize = std::min(kOutputStep, kMaxDecodedStreamBytes + 1 - sink.size());
        uint8_t* room = sink.reserve(roomSize);
        inf.z.next_out = room;
        inf.z.avail_out = uInt(roomSize);
        const int r = inflate(&inf.z, Z_NO_FLUSH);
        sink.commit(roomSize - qsizetype(inf.z.avail_out));
        if (sink.size() > kMaxDecodedStreamBytes)
            return kFilterTooLarge;
        switch (r) {
        case Z_STREAM_END:
        case Z_DATA_ERROR: // the decodable prefix stands
            return 0;
        case Z_OK:
        case Z_BUF_ERROR:
            // Output full: go round again with more room. Input gone with room
            // left: the stream was cut short, and what came out stands.
            if (inf.z.avail_out == 0)
                continue;
            if (inf.z.avail_in == 0 && consumed == length)
                return 0;
            if (r == Z_BUF_ERROR)
                return 0; // no progress is possible
            continue;
        default:
            return r;
        }
    }
}

} // namespace

int decodeFlate(QByteArray& out, const uint8_t* in, qsizetype length, PDF_DECODE_PARAMS& params) {
    const int r = inflateAll(out, in, length);
    if (r != 0)
        return r;
    return filters_detail::undoPredictor(out, params);
}

} // namespace norvelk::pdf
