#include "server/service.h"

#include "server/listen_reason.h"
#include "server/upload_name.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace norvelk::server {

namespace fs = std::filesystem;

namespace {

// Seconds a client is told to wait when the queue is full: a few checks of a
// real thesis, by which time a slot has usually come free.
constexpr int kRetryAfterSeconds = 5;
// Connections served at once, each on a thread of its own. A connection holds
// its thread while its request arrives (at most kHeaderTimeout for the header,
// the body at kMinBodyBytesPerSecond), while its upload waits for a check and
// while the check runs; past this many the service accepts no more until one
// ends, and the system queues them meanwhile.
constexpr int kMaxConnections = 256;
// A request's header must have arrived whole this long after the connection
// was accepted: a browser sends it in one packet, and a client that trickles it
// a byte at a time would otherwise hold its connection for as long as it likes.
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
// A body must arrive at this rate on average, after a grace for the start of
// the transfer: a thesis of 40 MB over a poor mobile line comes at several
// times the rate, a client sending it a byte at a time is cut off.
constexpr auto kBodyGrace = std::chrono::seconds(10);
constexpr double kMinBodyBytesPerSecond = 16 * 1024;
// An upload that stalls this long is given up; a phone on a poor line still
// sends a thesis in well under a minute. Writing the answer is bounded the same.
constexpr int kReadTimeoutSeconds = 30;
// How often an upload waiting for a check slot looks whether its client has gone.
constexpr auto kAbandonPoll = std::chrono::milliseconds(200);
// Bytes kept in memory while the first part of an unnamed upload is looked at.
constexpr std::size_t kSniffBytes = 1024;

// What an annotated copy may add to the uploaded file: a few hundred bytes of comment or
// highlight per place and the rewritten parts; tens of thousands of places stay inside it.
constexpr std::size_t kCopyGrowthBytes = 64u << 20;

const char* const kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

std::string utcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string jsonText(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

void sendError(httplib::Response& res, int status, const char* code, const QString& message) {
    res.status = status;
    QJsonObject o;
    o[QStringLiteral("error")] = QString::fromLatin1(code);
    o[QStringLiteral("message")] = message;
    res.set_content(jsonText(o), "application/json; charset=utf-8");
}

// The annotated copy the child wrote into `folder`, its only file. False when there is none or it
// is larger than `maxBytes`.
bool readCopy(const fs::path& folder, std::size_t maxBytes, std::string& name, std::string& bytes) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st {};
        if (fd < 0)
            continue;
        const bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          static_cast<unsigned long long>(st.st_size) <= maxBytes;
        bytes.resize(fits ? static_cast<std::size_t>(st.st_size) : 0);
        std::size_t got = 0;
        while (fits && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (fits && got == bytes.size()) {
            name = e.path().filename().string();
            return true;
        }
    }
    return false;
}

// A name inside a multipart header, escaped as browsers escape a form's file names.
std::string headerName(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// The check's JSON and the annotated copy as one multipart/form-data answer, as a page's
// fetch(...).formData() reads it. Sets the answer's content type with its boundary.
void sendResultWithCopy(httplib::Response& res, const std::string& json, const std::string& copyName,
                        const std::string& copy) {
    std::random_device random;
    std::string boundary;
    // A boundary that the parts happen to hold would cut them; a fresh one is drawn then.
    do {
        char buf[48];
        std::snprintf(buf, sizeof buf, "norvelk-%08x%08x%08x%08x", random(), random(), random(), random());
        boundary = buf;
    } while (json.find(boundary) != std::string::npos || copy.find(boundary) != std::string::npos);
    const char* type = copyName.ends_with(".pdf")
                           ? "application/pdf"
                           : "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    std::string body;
    body.reserve(json.size() + copy.size() + 512);
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"result\"\r\n" +
            "Content-Type: application/json; charset=utf-8\r\n\r\n" + json + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"copy\"; filename=\"" +
            headerName(copyName) + "\"\r\nContent-Type: " + type + "\r\n\r\n";
    body += copy;
    body += "\r\n--" + boundary + "--\r\n";
    res.status = 200;
    res.set_content(std::move(body), "multipart/form-data; boundary=" + boundary);
}

QByteArray pageFile(const char* name) {
    QFile f(QStringLiteral(":/page/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder for one upload inside the private folder, removed with what it
// holds however the request ends.
class UploadFolder {
  public:
    explicit UploadFolder(const fs::path& parent) {
        std::string pattern = (parent / "upload.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~UploadFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    UploadFolder(const UploadFolder&) = delete;
    UploadFolder& operator=(const UploadFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Writes the body into the upload folder as it arrives, so that a large thesis
// never sits in memory whole, and stops at the size limit.
class UploadWriter {
  public:
    UploadWriter(const fs::path& file, std::size_t maxBytes) : maxBytes_(maxBytes) {
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    ~UploadWriter() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0 && !failed_; }
    bool tooLarge() const { return tooLarge_; }
    std::size_t size() const { return size_; }
    const std::string& head() const { return head_; }

    bool write(const char* data, std::size_t len) {
        if (!ok())
            return false;
        // Counted after any content decoding: a compressed body must not grow past the limit either.
        if (size_ + len > maxBytes_) {
            tooLarge_ = true;
            return false;
        }
        if (head_.size() < kSniffBytes)
            head_.append(data, std::min(len, kSniffBytes - head_.size()));
        while (len > 0) {
            const ssize_t n = ::write(fd_, data, len);
            if (n <= 0) {
                failed_ = true;
                return false;
            }
            data += n;
            len -= static_cast<std::size_t>(n);
            size_ += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_ = -1;
    std::size_t maxBytes_;
    std::size_t size_ = 0;
    bool failed_ = false;
    bool tooLarge_ = false;
    std::string head_;
};

// The socket of the connection the calling thread serves, for a handler that must notice its
// client going away; -1 outside a connection's thread.
thread_local int tClientSocket = -1;

// A connection's socket as the HTTP library reads and writes it, under the service's deadlines:
// the header whole within kHeaderTimeout, the body at kMinBodyBytesPerSecond after kBodyGrace,
// no read or write waiting more than kReadTimeoutSeconds. The library reads the header a byte at
// a time, so the end of the header (the first empty line) is seen exactly.
class DeadlineStream : public httplib::Stream {
  public:
    using Clock = std::chrono::steady_clock;

    explicit DeadlineStream(int sock) : sock_(sock), headerDeadline_(Clock::now() + kHeaderTimeout) {}

    bool is_readable() const override { return off_ < len_ || wait(POLLIN, readDeadline()); }
    bool is_writable() const override { return wait(POLLOUT, Clock::now() + kStall); }

    ssize_t read(char* ptr, size_t size) override {
        if (off_ == len_) {
            if (!wait(POLLIN, readDeadline()))
                return -1;
            ssize_t n;
            do
                n = ::recv(sock_, buf_, sizeof buf_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            off_ = 0;
            len_ = static_cast<size_t>(n);
        }
        const size_t k = std::min(size, len_ - off_);
        if (!inHeader_)
            bodyBytes_ += k;
        for (size_t i = 0; i < k && inHeader_; ++i) {
            // The header ends at an empty line: CR LF CR LF, or LF LF from a lenient client.
            tail_ = (tail_ << 8) | static_cast<unsigned char>(buf_[off_ + i]);
            if (tail_ == 0x0D0A0D0Au || (tail_ & 0xFFFFu) == 0x0A0Au) {
                inHeader_ = false;
                bodyStart_ = Clock::now();
                bodyBytes_ = k - i - 1;
            }
        }
        std::memcpy(ptr, buf_ + off_, k);
        off_ += k;
        return static_cast<ssize_t>(k);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!wait(POLLOUT, Clock::now() + kStall))
            return -1;
        ssize_t n;
        do
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    static constexpr auto kStall = std::chrono::seconds(kReadTimeoutSeconds);

    Clock::time_point readDeadline() const {
        const Clock::time_point stall = Clock::now() + kStall;
        if (inHeader_)
            return std::min(headerDeadline_, stall);
        const auto allowed = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(bodyBytes_) / kMinBodyBytesPerSecond));
        return std::min(bodyStart_ + kBodyGrace + allowed, stall);
    }

    // Whether the socket is ready for `events` before `deadline`; a closed or broken connection
    // counts as ready, so that the read or write that follows reports it.
    bool wait(short events, Clock::time_point deadline) const {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{sock_, events, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    template <class Query> void address(Query query, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        ip.clear();
        port = 0;
        if (query(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    int sock_;
    char buf_[16384];
    size_t off_ = 0;
    size_t len_ = 0;
    bool inHeader_ = true;
    uint32_t tail_ = 0;
    Clock::time_point headerDeadline_;
    Clock::time_point bodyStart_;
    size_t bodyBytes_ = 0;
};

// The HTTP library's server with every connection read through a DeadlineStream. A connection
// serves one request: the next one's header would be read by the library without a deadline
// (its keep-alive wait has none for a header that trickles), and a browser opening a new
// connection for it costs nothing on the loopback address or behind a proxy.
class DeadlineServer : public httplib::Server {
  private:
    bool process_and_close_socket(socket_t sock) override {
        tClientSocket = sock;
        bool ok = false;
        {
            DeadlineStream stream(sock);
            bool closed = false;
            ok = process_request(stream, true, closed, nullptr);
        }
        tClientSocket = -1;
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
};

// The connections' threads, one each, apart from the check slots: a connection slow to send its
// request holds only its own thread, never one that another client's request is waiting for.
class ConnectionThreads : public httplib::TaskQueue {
  public:
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return active_ < kMaxConnections; });
        ++active_;
        lock.unlock();
        try {
            std::thread([this, fn]() mutable {
                fn();
                std::lock_guard done(m_);
                --active_;
                cv_.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the connection is served here, holding up the next accept.
            lock.lock();
            --active_;
            lock.unlock();
            fn();
        }
    }
    void shutdown() override {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return active_ == 0; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int active_ = 0;
};

// A Content-Length the service takes: decimal digits, nothing else (no sign, no spaces).
bool plainLength(const std::string& value) {
    return !value.empty() && value.size() <= 19 && value.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::vector<WorkKindEntry> parseWorkKinds(const std::string& usageText) {
    std::vector<WorkKindEntry> kinds;
    std::istringstream in(usageText);
    std::string line;
    bool inKinds = false;
    while (std::getline(in, line)) {
        if (line == "KIND:") {
            inKinds = true;
            continue;
        }
        if (!inKinds)
            continue;
        // Each kind is "  name  caption"; the block ends at the first other line.
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ' || line[2] == '-')
            break;
        const std::size_t nameEnd = line.find(' ', 2);
        const std::size_t captionStart = line.find_first_not_of(' ', nameEnd);
        if (nameEnd == std::string::npos || captionStart == std::string::npos)
            break;
        kinds.push_back({line.substr(2, nameEnd - 2), line.substr(captionStart)});
    }
    return kinds;
}

// Admission of checks: at most `checks` children at once and `queue` uploads
// waiting for one. An upload is counted from its first byte, so that a full
// service refuses before it reads anything.
class Service::Admission {
  public:
    // Not "slots": Qt makes that word a macro.
    Admission(int checks, int queue) : slots_(checks), limit_(checks + queue) {}

    bool enter() {
        std::lock_guard lock(m_);
        if (inFlight_ >= limit_)
            return false;
        ++inFlight_;
        return true;
    }
    void leave() {
        std::lock_guard lock(m_);
        --inFlight_;
    }
    // False, without a slot, when the client closed its connection while it waited.
    bool acquireSlot(int client) {
        std::unique_lock lock(m_);
        while (running_ >= slots_) {
            cv_.wait_for(lock, kAbandonPoll);
            if (running_ < slots_)
                break;
            if (peerClosed(client))
                return false;
        }
        ++running_;
        return true;
    }
    void releaseSlot() {
        {
            std::lock_guard lock(m_);
            --running_;
        }
        cv_.notify_one();
    }
    std::pair<int, int> load() {
        std::lock_guard lock(m_);
        return {running_, inFlight_ - running_};
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int slots_;
    int limit_;
    int inFlight_ = 0;
    int running_ = 0;
};

Service::Service(ServiceOptions options) : opt_(std::move(options)) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (opt_.concurrentChecks <= 0)
        opt_.concurrentChecks = cores;
    if (opt_.queueLength <= 0)
        opt_.queueLength = 4 * opt_.concurrentChecks;
    admission_ = std::make_unique<Admission>(opt_.concurrentChecks, opt_.queueLength);
}

Service::~Service() {
    http_.reset();
    if (!privateDir_.empty()) {
        std::error_code ec;
        fs::remove_all(privateDir_, ec);
    }
}

bool Service::start(std::string& error) {
    ChildLimits quick = opt_.limits;
    quick.wall = std::chrono::milliseconds(30'000);
    const ChildResult usage = runChild(opt_.checker, {"--help"}, "/", quick);
    if (usage.end != ChildResult::End::Exited || usage.exitCode != 0) {
        error = "cannot run the checker " + opt_.checker;
        return false;
    }
    kinds_ = parseWorkKinds(usage.out);
    if (kinds_.empty()) {
        error = "the checker " + opt_.checker + " lists no kinds of work";
        return false;
    }

    fs::path parent = opt_.tempParent;
    if (parent.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        parent = tmp && *tmp ? tmp : "/tmp";
    }
    // mkdtemp makes the folder with mode 0700: other users of the machine see no upload.
    std::string pattern = (parent / "norvelk-server.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a private folder under " + parent.string();
        return false;
    }
    privateDir_ = pattern;
    // Started before the service listens, so that it holds none of the clients' connections.
    if (opt_.warmChecker) {
        warm_ = std::make_unique<WarmChecker>(opt_.checker, privateDir_.string());
        if (!warm_->start()) {
            std::fprintf(
                stderr,
                "norvelk-server: the checker cannot serve forked checks; each check starts it anew\n");
            warm_.reset();
        }
    }

    http_ = std::make_unique<DeadlineServer>();
    http_->new_task_queue = [] { return new ConnectionThreads; };
    http_->set_payload_max_length(opt_.maxUploadBytes);
    http_->set_read_timeout(kReadTimeoutSeconds, 0);
    http_->set_write_timeout(kReadTimeoutSeconds, 0);
    http_->set_default_headers({{"Content-Security-Policy", kSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
    routes();
    if (opt_.port == 0) {
        port_ = http_->bind_to_any_port(opt_.host);
        if (port_ <= 0) {
            error = "cannot listen on " + opt_.host + ": " + listenFailureReason(opt_.host, 0);
            return false;
        }
    } else {
        if (!http_->bind_to_port(opt_.host, opt_.port)) {
            error = "cannot listen on " + opt_.host + ":" + std::to_string(opt_.port) + ": " +
                    listenFailureReason(opt_.host, opt_.port);
            return false;
        }
        port_ = opt_.port;
    }
    return true;
}

void Service::run() {
    http_->listen_after_bind();
}

void Service::stop() {
    if (http_)
        http_->stop();
}

void Service::routes() {
    auto servePage = [](const char* name, const char* type) {
        return [name, type](const httplib::Request&, httplib::Response& res) {
            const QByteArray body = pageFile(name);
            res.set_content(body.constData(), static_cast<std::size_t>(body.size()), type);
        };
    };
    // A length that is no plain number (a sign, spaces, letters) makes the request malformed,
    // whatever its route: read as a number it would be "too large" or anything else.
    http_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_header("Content-Length") || plainLength(req.get_header_value("Content-Length")))
            return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, 400, "bad-request", QStringLiteral("Запрос составлен неверно."));
        return httplib::Server::HandlerResponse::Handled;
    });
    http_->Get("/", servePage("index.html", "text/html; charset=utf-8"));
    http_->Get("/app.js", servePage("app.js", "text/javascript; charset=utf-8"));
    http_->Get("/style.css", servePage("style.css", "text/css; charset=utf-8"));
    http_->Get("/guide", servePage("guide.html", "text/html; charset=utf-8"));
    http_->Get("/guide-anchors.json", servePage("guide-anchors.json", "application/json; charset=utf-8"));
    // Browsers ask for it on their own; without an answer every visit logs a 404 in their console.
    http_->Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    http_->Get("/api/kinds", [this](const httplib::Request&, httplib::Response& res) {
        QJsonArray kinds;
        for (const WorkKindEntry& k : kinds_) {
            QJsonObject o;
            o[QStringLiteral("name")] = QString::fromStdString(k.name);
            o[QStringLiteral("caption")] = QString::fromStdString(k.caption);
            kinds.append(o);
        }
        QJsonObject o;
        o[QStringLiteral("kinds")] = kinds;
        o[QStringLiteral("maxUploadBytes")] = static_cast<double>(opt_.maxUploadBytes);
        res.set_content(jsonText(o), "application/json; charset=utf-8");
    });

    http_->Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
        const auto [running, waiting] = admission_->load();
        QJsonObject o;
        o[QStringLiteral("status")] = QStringLiteral("ok");
        o[QStringLiteral("running")] = running;
        o[QStringLiteral("waiting")] = waiting;
        res.set_content(jsonText(o), "application/json; charset=utf-8");
    });

    http_->Post("/api/check", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& content) {
        const auto started = std::chrono::steady_clock::now();
        const std::string kind = req.get_param_value("kind");
        std::size_t bytes = 0;
        std::string outcome;
        // One line per check, without the file's name or anything of its content.
        struct LogLine {
            const std::string& kind;
            const std::size_t& bytes;
            std::string& outcome;
            const httplib::Response& res;
            std::chrono::steady_clock::time_point started;
            ~LogLine() {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
                std::fprintf(stderr, "%s check status=%d kind=%s bytes=%zu outcome=%s ms=%lld\n",
                             utcNow().c_str(), res.status, kind.empty() ? "-" : kind.c_str(), bytes,
                             outcome.c_str(), static_cast<long long>(ms));
            }
        } log{kind, bytes, outcome, res, started};
        auto tooLargeMessage = [&] {
            return QStringLiteral("Файл больше допустимого размера (%1 МБ).")
                .arg(static_cast<qulonglong>(opt_.maxUploadBytes >> 20));
        };
        // Refused with the body unread: the connection cannot serve another request.
        auto refuse = [&](int status, const char* code, const QString& message) {
            outcome = code;
            res.set_header("Connection", "close");
            sendError(res, status, code, message);
        };
        // Refused after the body (within the limit) is read and dropped. A client still sending
        // when the server closes gets a reset instead of the answer, and a browser shows that as
        // a network failure; reading costs only the transfer, no disk and no check.
        auto refuseRead = [&](int status, const char* code, const QString& message) {
            std::size_t dropped = 0;
            auto drop = [&](const char*, std::size_t len) {
                dropped += len;
                return dropped <= opt_.maxUploadBytes;
            };
            // A form must be read as a form: the library parses it whatever the caller wants.
            const bool read = req.is_multipart_form_data()
                                  ? content([](const httplib::MultipartFormData&) { return true; }, drop)
                                  : content(drop);
            if (!read)
                res.set_header("Connection", "close");
            outcome = code;
            sendError(res, status, code, message);
        };

        // Refused by its declared length before a byte of it is read: the library, asked to
        // read such a body, would skip through all of it first.
        if (req.has_header("Content-Length") &&
            std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > opt_.maxUploadBytes)
            return refuse(413, "too-large", tooLargeMessage());
        // A body comes with its length or in chunks; without either there is none, and waiting
        // for one would hold a thread until the read times out.
        if (!req.has_header("Content-Length") &&
            req.get_header_value("Transfer-Encoding").find("chunked") == std::string::npos)
            return refuse(400, "no-file", QStringLiteral("Файл не передан."));

        bool known = false;
        for (const WorkKindEntry& k : kinds_)
            known = known || k.name == kind;
        if (!known) {
            QString names;
            for (const WorkKindEntry& k : kinds_)
                names +=
                    (names.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(k.name);
            return refuseRead(
                400, "bad-kind",
                QStringLiteral("Укажите вид работы: параметр kind, одно из значений %1.").arg(names));
        }
        if (!admission_->enter()) {
            res.set_header("Retry-After", std::to_string(kRetryAfterSeconds));
            return refuseRead(
                503, "busy",
                QStringLiteral("Сервис проверки занят. Повторите попытку через несколько секунд."));
        }
        struct Leave {
            Admission& a;
            ~Leave() { a.leave(); }
        } leave{*admission_};

        UploadFolder folder(privateDir_);
        if (folder.path().empty())
            return refuse(500, "internal", QStringLiteral("Не удалось принять файл."));
        const fs::path incoming = folder.path() / ".incoming";
        UploadWriter writer(incoming, opt_.maxUploadBytes);
        std::string name;
        bool haveFile = false;
        bool read = false;
        if (req.is_multipart_form_data()) {
            // Only the part named "file" is the document; other fields are skipped unread.
            bool inFile = false;
            read = content(
                [&](const httplib::MultipartFormData& part) {
                    inFile = part.name == "file" && !haveFile;
                    if (inFile) {
                        haveFile = true;
                        name = cleanUploadName(part.filename);
                    }
                    return true;
                },
                [&](const char* data, std::size_t len) { return !inFile || writer.write(data, len); });
        } else {
            haveFile = true;
            name = cleanUploadName(req.get_param_value("name"));
            read = content([&](const char* data, std::size_t len) { return writer.write(data, len); });
        }
        bytes = writer.size();
        if (writer.tooLarge())
            return refuse(413, "too-large", tooLargeMessage());
        if (!read || !writer.ok())
            return refuse(400, "bad-upload", QStringLiteral("Файл передан не полностью."));
        if (!haveFile || writer.size() == 0)
            return refuse(400, "no-file", QStringLiteral("Файл не передан."));
        if (name.empty())
            name = nameForUnnamedUpload(writer.head());
        std::error_code ec;
        fs::rename(incoming, folder.path() / name, ec);
        if (ec)
            return refuse(500, "internal", QStringLiteral("Не удалось принять файл."));

        // The annotated copy goes into a folder of its own, so that no upload's name can be taken
        // for it.
        const bool annotate = req.get_param_value("annotate") == "1";
        std::string copyDir;
        if (annotate) {
            std::string pattern = (folder.path() / "copy.XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                return refuse(500, "internal", QStringLiteral("Не удалось принять файл."));
            copyDir = pattern;
        }

        // A client that closes its connection gives up its place in the queue and ends its check:
        // nobody would read the answer.
        const int client = tClientSocket;
        auto abandoned = [&] {
            outcome = "abandoned";
            res.status = 499; // never sent: the client has gone
        };
        if (!admission_->acquireSlot(client))
            return abandoned();
        // The name stands alone after "--": the child takes it as a file in its own folder, so
        // that the "Файл: " line and the remarks name it as on the student's desktop.
        std::optional<ChildResult> warmChild;
        if (warm_)
            warmChild = warm_->check(kind, name, folder.path().string(), copyDir, opt_.limits, client);
        std::vector<std::string> args{"--kind", kind, "--json"};
        if (annotate)
            args.insert(args.end(), {"--annotate", copyDir});
        args.insert(args.end(), {"--", name});
        const ChildResult child =
            warmChild ? std::move(*warmChild)
                      : runChild(opt_.checker, args, folder.path().string(), opt_.limits, client);
        admission_->releaseSlot();

        switch (child.end) {
        case ChildResult::End::Abandoned:
            return abandoned();
        case ChildResult::End::Exited:
            if (child.exitCode <= 2) {
                const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(child.out));
                if (doc.isArray() && doc.array().size() == 1 && doc.array().at(0).isObject()) {
                    const QJsonObject result = doc.array().at(0).toObject();
                    outcome = result.value(QStringLiteral("outcome")).toString().toStdString();
                    // The copy is read from its file: the JSON's output limit says nothing of its size.
                    std::string copyName, copy;
                    if (annotate && outcome != "message" &&
                        readCopy(copyDir, opt_.maxUploadBytes + kCopyGrowthBytes, copyName, copy))
                        return sendResultWithCopy(res, jsonText(result), copyName, copy);
                    res.status = 200;
                    res.set_content(jsonText(result), "application/json; charset=utf-8");
                    return;
                }
            }
            break;
        case ChildResult::End::WallTimeout:
            return refuse(422, "time-limit",
                          QStringLiteral("Проверка файла не уложилась в %1 с и прервана.")
                              .arg(opt_.limits.wall.count() / 1000));
        case ChildResult::End::CpuLimit:
            return refuse(
                422, "cpu-limit",
                QStringLiteral("Проверка файла заняла больше %1 с процессорного времени и прервана.")
                    .arg(opt_.limits.cpuSeconds));
        case ChildResult::End::OutputTooLarge:
            return refuse(422, "output-limit",
                          QStringLiteral("Проверка файла дала слишком длинный ответ и прервана."));
        case ChildResult::End::Signalled:
            return refuse(
                422, "check-crashed",
                QStringLiteral("Проверка файла прервалась аварийно (возможно, ей не хватило памяти: "
                               "предел %1 МБ).")
                    .arg(static_cast<qlonglong>(opt_.limits.memoryBytes >> 20)));
        case ChildResult::End::StartFailed:
            break;
        }
        refuse(500, "check-failed", QStringLiteral("Проверку не удалось выполнить."));
    });

    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            if (res.status == 413)
                sendError(res, 413, "too-large", QStringLiteral("Файл больше допустимого размера."));
            else if (res.status == 404)
                sendError(res, 404, "not-found", QStringLiteral("Нет такой страницы."));
        }
    });
}

} // namespace norvelk::server
