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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace norvelk::server {

namespace fs = std::filesystem;

namespace {

// Seconds a client is told to wait when the queue is full: a few checks of a
// real thesis, by which time a slot has usually come free.
constexpr int kRetryAfterSeconds = 5;
// Threads beyond those that hold a check or wait for one, so that the health
// probe, the page and the refusals of a full queue are answered at once.
constexpr int kSpareThreads = 4;
// An upload that stalls this long is given up; a phone on a poor line still
// sends a thesis in well under a minute.
constexpr int kReadTimeoutSeconds = 30;
// Bytes kept in memory while the first part of an unnamed upload is looked at.
constexpr std::size_t kSniffBytes = 1024;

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
    void acquireSlot() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return running_ < slots_; });
        ++running_;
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

    http_ = std::make_unique<httplib::Server>();
    const int threads = opt_.concurrentChecks + opt_.queueLength + kSpareThreads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http_->set_payload_max_length(opt_.maxUploadBytes);
    http_->set_read_timeout(kReadTimeoutSeconds, 0);
    http_->set_keep_alive_timeout(5);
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

        admission_->acquireSlot();
        // The name stands alone after "--": the child takes it as a file in its own folder, so
        // that the "Файл: " line and the remarks name it as on the student's desktop.
        std::optional<ChildResult> warmChild;
        if (warm_)
            warmChild = warm_->check(kind, name, folder.path().string(), opt_.limits);
        const ChildResult child = warmChild ? std::move(*warmChild)
                                            : runChild(opt_.checker, {"--kind", kind, "--json", "--", name},
                                                       folder.path().string(), opt_.limits);
        admission_->releaseSlot();

        switch (child.end) {
        case ChildResult::End::Exited:
            if (child.exitCode <= 2) {
                const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(child.out));
                if (doc.isArray() && doc.array().size() == 1 && doc.array().at(0).isObject()) {
                    const QJsonObject result = doc.array().at(0).toObject();
                    outcome = result.value(QStringLiteral("outcome")).toString().toStdString();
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
