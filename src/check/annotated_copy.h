#pragma once
// The copy of a checked file with its remarks written in at their places: Word comments in a
// DOCX file, annotations in a PDF file. The front ends name it, write it and offer it; the
// readers' writers make its bytes.
#include "check/check_run.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace norvelk {

// "<name>-замечания.docx" or ".pdf" for the file at `path`: its name without its last extension.
QString annotatedCopyName(const QString& path, bool isWord);

// The remarks the copy carries: the outcome's remarks with their places or, when the outcome
// holds none for its memo, each numbered remark of the memo as one about the whole work.
std::vector<RemarkPlaces> remarksForCopy(const CheckOutcome& out);

// The copy's bytes from the checked file's bytes; false when the file cannot be carried over
// (a package or a PDF file the writers cannot read as they must).
bool annotatedCopyBytes(const CheckOutcome& out, const QByteArray& original, QByteArray& copy);

struct AnnotatedCopyResult {
    bool written = false;
    QString path;  // the copy's path, written or not
    QString error; // why it was not written, naming the path
};

// Reads the checked file again (by `nativePath` when given, as the run opened it), makes the copy
// and writes it as `target` through a temporary file in the same folder that is renamed over it,
// so that a failure leaves neither a half-written copy nor a changed earlier one. The checked file
// is only read. An outcome that is a message gives no copy.
AnnotatedCopyResult writeAnnotatedCopy(const CheckOutcome& out, const QString& path,
                                       const QByteArray& nativePath, const QString& target);

} // namespace norvelk
