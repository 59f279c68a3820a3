#pragma once
#include <QByteArray>
#include <QString>

namespace norvelk {

// Reads the compressed resource ":/TESTDATA/<name>" and inflates it into `out`.
// Returns false, with `out` empty, when the resource is missing or is not a
// valid zlib stream.
bool loadResource(const QString& name, QByteArray& out);

// Inflates one zlib stream; false when it is damaged or truncated.
bool inflateZlib(const QByteArray& packed, QByteArray& out);

} // namespace norvelk
