#pragma once
// The check service's warm checker. Starting norvelk-check costs more than
// checking a thesis (linking Qt, setting it up, inflating the dictionary), so
// the service keeps one process that has done all of that and forks a fresh
// child of it for every upload. The child is the same program in the same state
// a new norvelk-check would be in before its first file: it checks one file
// under its own limits and ends, and nothing it does reaches the next check.
//
// The service speaks to it over a datagram socket on standard input. Once set
// up, the worker sends the datagram "ready". A request is one datagram, fields ended by NUL bytes:
//     check NUL KIND NUL FILE NUL FOLDER NUL CPU-SECONDS NUL ADDRESS-SPACE-BYTES NUL ANNOTATE NUL
// where ANNOTATE is the folder for the annotated copy, or empty for none,
// carrying two descriptors: where the child writes its JSON (its standard
// output), and a pipe for the worker's report on that child, two lines:
//     started PID
//     ended WAIT-STATUS CPU-MICROSECONDS PEAK-KIB
// after which the worker closes the report pipe. The child runs in its own
// process group, PID, so that the service can kill it when its wall time is up.
#include <QByteArray>
#include <functional>

namespace norvelk::cli {

// The check of one file in a forked child: the kind's name and the file's name
// in FOLDER, which is the child's working folder, and the folder for the annotated copy (empty:
// none). Returns its exit status.
using ForkedCheck =
    std::function<int(const QByteArray& kind, const QByteArray& file, const QByteArray& annotateDir)>;

// Serves requests on `controlFd` until the service closes it. Returns the exit
// status of the worker: 0 after the service closed the socket, 3 when
// `controlFd` is not a datagram socket (a person typed the option), 4 when this
// process may not fork safely (it runs more than one thread).
int serveForkedChecks(int controlFd, const ForkedCheck& check);

} // namespace norvelk::cli
