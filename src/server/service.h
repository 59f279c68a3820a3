#pragma once
// norvelk-server's HTTP face: the page, the check API and the health probe.
// Every check is a child norvelk-check; the service itself reads no document.
#include "server/child_check.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace norvelk::server {

struct WorkKindEntry {
    std::string name;    // the command line's name, "bak" ...
    std::string caption; // the window's button text, UTF-8
};

// The kinds of work as norvelk-check lists them in its usage text, so that the
// page offers exactly what the child accepts. Empty when the text has none.
std::vector<WorkKindEntry> parseWorkKinds(const std::string& usageText);

struct ServiceOptions {
    std::string checker; // path of norvelk-check
    std::string host = "127.0.0.1";
    int port = 8080;
    // A thesis with its pictures is a few tens of megabytes at most; the
    // largest of the corpus is under 40 MB.
    std::size_t maxUploadBytes = 100u << 20;
    int concurrentChecks = 0; // 0: one per processor core
    int queueLength = 0;      // waiting uploads beyond those; 0: four per check slot
    ChildLimits limits;
    std::filesystem::path tempParent; // empty: $TMPDIR or /tmp
    // Checks forked from one warm norvelk-check rather than each started anew.
    bool warmChecker = true;
};

class Service {
  public:
    explicit Service(ServiceOptions options);
    ~Service();

    // Reads the kinds from the checker, makes the private folder and binds.
    // False with `error` set when any of that fails.
    bool start(std::string& error);
    int port() const { return port_; }
    // Serves until stop() (from a signal handler's thread or another thread).
    void run();
    void stop();

  private:
    class Admission;
    void routes();

    ServiceOptions opt_;
    std::vector<WorkKindEntry> kinds_;
    std::filesystem::path privateDir_;
    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<Admission> admission_;
    std::unique_ptr<WarmChecker> warm_;
    int port_ = 0;
    std::atomic<unsigned long long> uploadSerial_{0};
};

} // namespace norvelk::server
