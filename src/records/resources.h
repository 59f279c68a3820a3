#pragma once
#include <QByteArray>
#include <QString>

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

} // namespace norvelk
