#pragma once
// Why the service cannot listen where it was told to: the HTTP library only says that it failed.
#include <string>

namespace norvelk::server {

// Tries to bind a socket to `host`:`port` as the service would and names what stands in the way
// ("the address is in use ...", "permission denied ..."), or says that it is free again when the
// bind works now.
std::string listenFailureReason(const std::string& host, int port);

} // namespace norvelk::server
