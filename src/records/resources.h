#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

namespace norvelk {

// Reads the compressed resource ":/TESTDATA/<name>" and inflates it into `out`.
// Returns false, with `out` empty, when the resource is missing or is not a
// valid zlib stream.
bool loadResource(const QString& name, QByteArray& out);

// The bytes of ":/TESTDATA/<name>" as the program carries them (for the
// dictionary's resources, the zlib stream itself), referenced where the program
// image holds them rather than copied; empty when the resource is missing.
QByteArray packedResource(const QString& name);

// Inflates one zlib stream; false when it is damaged or truncated. With
// `expectedSize` the output buffer is made that large before inflating, so
// that a stream of that size is written once into its final place.
bool inflateZlib(const QByteArray& packed, QByteArray& out, qsizetype expectedSize = 0);

// A place where a zlib stream was cut by a full flush: no back reference
// reaches across it, so what follows inflates on its own into its place in the
// output. Offsets count from the start of the stream and of the content.
struct ZlibCut {
    qsizetype packedOffset = 0;
    qsizetype inflatedOffset = 0;
};

// Inflates a zlib stream of known content size that was cut at `cuts`
// (ascending), each piece after the first on a thread of its own, straight into
// `out`; the pieces' Adler-32s together must give the stream's own. False, with
// `out` empty, when a piece does not fill exactly its place or the check fails.
bool inflateZlibPieces(const QByteArray& packed, const std::vector<ZlibCut>& cuts, qsizetype size,
                       QByteArray& out);

} // namespace norvelk
