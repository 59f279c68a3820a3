/*
 * Finds why listening on a host and port failed by resolving it and trying each address itself. It
 * returns the reason from the last address tried, or a note that the address is free now.
 */
#include "server/listen_reason.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelk::server {

namespace {

// Turns three common bind errors into advice and leaves the rest to strerror.
std::string reasonOf(int error) {
    switch (error) {
    case EADDRINUSE:
        return "the address is in use (another program listens on that port)";
    case EACCES:
        return "permission denied (ports below 1024 need privileges; pick a port of 1024 or above "
               "and let the reverse proxy listen on the low one)";
    case EADDRNOTAVAIL:
        return "the address is not one of this machine's";
    default:
        return std::strerror(error);
    }
}

} // namespace

// An empty host passes null, so AI_PASSIVE yields the wildcard addresses; AI_NUMERICSERV takes the
// port as a number.
std::string listenFailureReason(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0)
        return std::string("the address cannot be resolved: ") + ::gai_strerror(rc);
    // Kept only when resolution gives no address.
    std::string reason = "the address cannot be used";
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            reason = reasonOf(errno);
            continue;
        }
        // As the HTTP library binds: a port whose old connections are still closing is free.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const bool bound = ::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1) == 0;
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // A successful bind stops the loop, since the earlier failure was passing. Each failed
        // address overwrites the reason, so the last failure is reported.
        if (bound) {
            reason = "the address was taken for a moment and is free now; start the service again";
            break;
        }
        reason = reasonOf(error);
    }
    ::freeaddrinfo(found);
    return reason;
}

} // namespace norvelk::server
