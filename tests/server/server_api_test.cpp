// The service end to end: a real norvelk-server on the loopback address, running the real
// norvelk-check, driven over HTTP as a browser or a script would.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kExamples = QStringLiteral(NORVELK_SOURCE_DIR "/examples");

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject parseObject(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// One server for one test, with its own temporary folder, so that what the server leaves in it
// is the test's to see.
class Server {
  public:
    explicit Server(QStringList extraArgs = {}, QString checker = QStringLiteral(NORVELK_CHECK_PROGRAM),
                    const QStringList& extraEnv = {}) {
        // The client library writes with a plain send(): when the server closes on an oversized
        // body while the client is still writing, the test process would die of SIGPIPE instead
        // of seeing the closed connection as a failed request.
        std::signal(SIGPIPE, SIG_IGN);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        for (const QString& nameValue : extraEnv)
            env.insert(nameValue.section(QLatin1Char('='), 0, 0), nameValue.section(QLatin1Char('='), 1));
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(QStringLiteral(NORVELK_SERVER_PROGRAM),
                   QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                               QStringLiteral("--checker"), checker} +
                       extraArgs);
        // The server says where it listens once it does.
        while (proc.waitForReadyRead(20000)) {
            const QByteArray line = proc.readLine();
            const int colon = line.lastIndexOf(':');
            if (line.startsWith("norvelk-server: listening on") && colon > 0) {
                port = line.mid(colon + 1).trimmed().toInt();
                break;
            }
        }
    }
    ~Server() { stop(); }

    void stop() {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(10000))
                proc.kill();
            proc.waitForFinished();
        }
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(60, 0);
        c.set_write_timeout(60, 0);
        return c;
    }
    // What is in the temporary folder, the server's own private folder aside; while it runs that
    // folder may exist, but must hold nothing once the requests are answered.
    QStringList leftovers() const {
        QStringList found;
        QDir root(tmp.path());
        for (const QString& entry : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.startsWith(QStringLiteral("norvelk-server.")) && proc.state() != QProcess::NotRunning) {
                const QStringList inside =
                    QDir(root.filePath(entry))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
                for (const QString& i : inside)
                    found << entry + QLatin1Char('/') + i;
            } else {
                found << entry;
            }
        }
        return found;
    }

    QTemporaryDir tmp;
    QProcess proc;
    int port = 0;
};

httplib::Result postFile(httplib::Client& c, const std::string& kind, const QByteArray& data,
                         const std::string& name) {
    httplib::MultipartFormDataItems items = {{"file", data.toStdString(), name, "application/octet-stream"}};
    return c.Post(("/api/check?kind=" + kind).c_str(), items);
}

QJsonObject cliJson(const QString& dir, const QString& file, const QString& kind) {
    QProcess cli;
    cli.setWorkingDirectory(dir);
    cli.start(QStringLiteral(NORVELK_CHECK_PROGRAM),
              {QStringLiteral("--kind"), kind, QStringLiteral("--json"), QStringLiteral("--"), file});
    cli.waitForFinished(60000);
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).array().at(0).toObject();
}

// A raw connection to the server, for requests no client library sends.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the server sends until it closes the connection (or `seconds` pass), and whether it closed.
std::pair<std::string, bool> readUntilClosed(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            answer.append(buf, static_cast<size_t>(n));
            continue;
        }
        return {answer, n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)};
    }
}

TEST(ServerApi, AnswersWhatTheCommandLineGives) {
    Server server;
    ASSERT_GT(server.port, 0);
    auto c = server.client();
    for (const char* file : {"thesis.docx", "thesis.pdf"}) {
        const QJsonObject expected = cliJson(kExamples, QString::fromLatin1(file), QStringLiteral("bak"));
        ASSERT_FALSE(expected.isEmpty()) << file;
        // Sent as a browser's form would, and as a bare body named in the query.
        auto form = postFile(c, "bak", readFile(kExamples + QLatin1Char('/') + QLatin1String(file)), file);
        ASSERT_TRUE(form) << file;
        EXPECT_EQ(form->status, 200) << form->body;
        EXPECT_EQ(parseObject(form->body), expected) << file;
        const QByteArray data = readFile(kExamples + QLatin1Char('/') + QLatin1String(file));
        auto bare = c.Post((std::string("/api/check?kind=bak&name=") + file).c_str(), data.constData(),
                           static_cast<size_t>(data.size()), "application/octet-stream");
        ASSERT_TRUE(bare) << file;
        EXPECT_EQ(parseObject(bare->body), expected) << file;
    }
    // The remarks name the file as the student named it, not the server's folder.
    auto r =
        postFile(c, "bak", readFile(kExamples + QStringLiteral("/thesis.docx")), "../Диплом Иванов.docx");
    ASSERT_TRUE(r);
    EXPECT_EQ(parseObject(r->body)[QStringLiteral("memo")].toArray().at(0).toString(),
              QStringLiteral("Файл: Диплом Иванов.docx"));
    EXPECT_EQ(server.leftovers(), QStringList());
    server.stop();
    EXPECT_EQ(server.leftovers(), QStringList());
}

TEST(ServerApi, TextFileGetsTheWindowsMessage) {
    Server server;
    auto c = server.client();
    auto r = postFile(c, "kyr", "just some notes\n", "notes.txt");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const QJsonObject o = parseObject(r->body);
    EXPECT_EQ(o[QStringLiteral("outcome")].toString(), QStringLiteral("message"));
    EXPECT_EQ(o[QStringLiteral("message")][QStringLiteral("icon")].toString(), QStringLiteral("information"));
    EXPECT_EQ(o[QStringLiteral("message")][QStringLiteral("text")].toString(),
              QStringLiteral("Укажите (перетащите) файл формата docx или pdf"));
}

TEST(ServerApi, RefusesBadRequestsWithJsonErrors) {
    Server server;
    auto c = server.client();
    struct Case {
        const char* what;
        std::string path;
        bool withFile;
        int status;
        const char* error;
    } cases[] = {
        {"unknown kind", "/api/check?kind=phd", true, 400, "bad-kind"},
        {"no kind", "/api/check", true, 400, "bad-kind"},
        {"no file", "/api/check?kind=bak", false, 400, "no-file"},
    };
    for (const Case& k : cases) {
        httplib::Result r = k.withFile ? c.Post(k.path.c_str(), "PK\x03\x04", 4, "application/octet-stream")
                                       : c.Post(k.path.c_str(), "", 0, "application/octet-stream");
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, k.status) << k.what;
        EXPECT_EQ(parseObject(r->body)[QStringLiteral("error")].toString(), QLatin1String(k.error)) << k.what;
        EXPECT_FALSE(parseObject(r->body)[QStringLiteral("message")].toString().isEmpty()) << k.what;
    }
    // Every answer carries the security headers, the page as much as the API's errors.
    for (const char* path : {"/", "/healthz", "/app.js", "/nowhere"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"),
                  std::string::npos)
            << path;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << path;
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << path;
    }
    EXPECT_EQ(c.Get("/healthz")->status, 200);

    // A length that is no number is a malformed request, not a large one.
    for (const char* length : {"-1", "-100000000000", "12abc", "0x10"}) {
        const int fd = connectTo(server.port);
        ASSERT_GE(fd, 0);
        const std::string head = std::string("POST /api/check?kind=bak&name=a.pdf HTTP/1.1\r\nHost: x\r\n"
                                             "Content-Length: ") +
                                 length + "\r\n\r\n%PDF-1.4\n";
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        const auto [answer, closed] = readUntilClosed(fd, 10);
        ::close(fd);
        EXPECT_TRUE(closed) << length;
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << length << ": " << answer;
        EXPECT_NE(answer.find("\"bad-request\""), std::string::npos) << length << ": " << answer;
    }
    EXPECT_EQ(server.leftovers(), QStringList());
}

// Twenty clients sending their request headers a byte at a time: the page, the kinds and an upload
// are answered all the same, and each of them is cut off at the header deadline (five seconds).
TEST(ServerApi, SlowClientsStarveNobodyAndAreCutOff) {
    Server server(
        {QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--queue"), QStringLiteral("1")});
    ASSERT_GT(server.port, 0);
    constexpr int kSlow = 20;
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(connectTo(server.port));
        ASSERT_GE(slow.back(), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    std::atomic<bool> stop = false;
    std::thread trickle([&] {
        const std::string head = "POST /api/check?kind=bak&name=slow.docx HTTP/1.1\r\nHost: x\r\n";
        for (size_t at = 0; !stop; ++at) {
            for (int fd : slow)
                ::send(fd, &head[at % head.size()], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto c = server.client();
    const auto asked = std::chrono::steady_clock::now();
    auto kinds = c.Get("/api/kinds");
    // Answered without waiting for the slow ones to be cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->status, 200);
    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    auto r = postFile(c, "bak", readFile(kExamples + QStringLiteral("/thesis.docx")), "thesis.docx");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Still trickling, each slow connection is closed by the server.
    for (int fd : slow) {
        EXPECT_TRUE(readUntilClosed(fd, 20).second);
        ::close(fd);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    stop = true;
    trickle.join();
}

// A body above the limit is refused from its declared length: the server answers before the
// client has sent it, so the test sends only the start and waits for the answer.
TEST(ServerApi, RefusesOversizedUploadBeforeReadingIt) {
    Server server({QStringLiteral("--max-upload"), QStringLiteral("1")});
    ASSERT_GT(server.port, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string head = "POST /api/check?kind=bak&name=big.pdf HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/pdf\r\nContent-Length: 50000000\r\n\r\n%PDF-1.4\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        answer.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
    EXPECT_NE(answer.find("\"too-large\""), std::string::npos) << answer;

    // A body that declares nothing (chunked) is stopped at the limit as it arrives.
    auto c = server.client();
    const std::string big(3u << 20, 'x');
    size_t sent = 0;
    auto r = c.Post(
        "/api/check?kind=bak&name=big.pdf",
        [&](size_t, httplib::DataSink& sink) {
            if (sent >= big.size())
                sink.done();
            else if (sink.write(big.data() + sent, 65536))
                sent += 65536;
            else
                return false;
            return true;
        },
        "application/pdf");
    // The server may close before the client has written it all; if an answer came, it is 413.
    if (r) {
        EXPECT_EQ(r->status, 413);
    }
    EXPECT_EQ(server.leftovers(), QStringList());
}

// A command line as /proc shows it: the arguments, each ended by a NUL.
QByteArray commandLine(std::initializer_list<const char*> args) {
    QByteArray line;
    for (const char* a : args)
        line.append(a).append('\0');
    return line;
}

// Processes whose command line (arguments joined by NULs) starts with `cmdline`; with `parent`,
// only its children.
QList<int> processesRunning(const QByteArray& cmdline, qint64 parent = 0) {
    QList<int> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0 ||
            !readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline")).startsWith(cmdline))
            continue;
        // The parent is the fourth field of stat, after the name in parentheses.
        const QByteArray stat = readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (parent == 0 || (fields.size() > 1 && fields[1].toLongLong() == parent))
            found << pid.toInt();
    }
    return found;
}

// The parts of a multipart/form-data answer by name: each part's headers and its bytes.
std::map<std::string, std::pair<std::string, std::string>> formParts(const httplib::Response& r) {
    std::map<std::string, std::pair<std::string, std::string>> parts;
    const std::string type = r.get_header_value("Content-Type");
    const std::size_t at = type.find("boundary=");
    if (!type.starts_with("multipart/form-data") || at == std::string::npos)
        return parts;
    const std::string delimiter = "--" + type.substr(at + 9);
    std::size_t start = r.body.find(delimiter);
    while (start != std::string::npos && r.body.compare(start + delimiter.size(), 2, "\r\n") == 0) {
        const std::size_t headersStart = start + delimiter.size() + 2;
        const std::size_t headersEnd = r.body.find("\r\n\r\n", headersStart);
        const std::size_t next = r.body.find("\r\n" + delimiter, headersEnd);
        if (headersEnd == std::string::npos || next == std::string::npos)
            break;
        const std::string headers = r.body.substr(headersStart, headersEnd - headersStart);
        const std::size_t nameAt = headers.find("name=\"") + 6;
        parts[headers.substr(nameAt, headers.find('"', nameAt) - nameAt)] = {
            headers, r.body.substr(headersEnd + 4, next - headersEnd - 4)};
        start = next + 2;
    }
    return parts;
}

// The annotated copy, through the warm checker and through a checker that cannot serve forked
// checks and so is started anew for each.
class AnnotatedCopy : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(ServerApi, AnnotatedCopy, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Forked" : "StartedAnew";
                         });

TEST_P(AnnotatedCopy, AnswersTheResultAndTheCopyAndKeepsNothing) {
    QTemporaryDir bin;
    const QString coldChecker = bin.filePath(QStringLiteral("cold-checker"));
    QFile script(coldChecker);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n[ \"$1\" = --serve-checks ] && exit 3\nexec '" NORVELK_CHECK_PROGRAM
                 "' \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    Server server({}, GetParam() ? QStringLiteral(NORVELK_CHECK_PROGRAM) : coldChecker);
    ASSERT_GT(server.port, 0);
    auto c = server.client();
    for (const char* file : {"thesis.docx", "thesis.pdf"}) {
        const QByteArray original = readFile(kExamples + QLatin1Char('/') + QLatin1String(file));
        auto plain = postFile(c, "bak", original, file);
        auto annotated = postFile(c, "bak&annotate=1", original, file);
        ASSERT_TRUE(plain && annotated) << file;
        ASSERT_EQ(annotated->status, 200) << annotated->body.substr(0, 300);
        auto parts = formParts(*annotated);
        ASSERT_EQ(parts.size(), 2u) << file;
        EXPECT_EQ(parseObject(parts["result"].second), parseObject(plain->body)) << file;
        const auto& [headers, copy] = parts["copy"];
        const bool pdf = QByteArray(file).endsWith(".pdf");
        EXPECT_NE(
            headers.find(pdf ? "filename=\"thesis-замечания.pdf\"" : "filename=\"thesis-замечания.docx\""),
            std::string::npos)
            << headers;
        if (pdf) {
            EXPECT_GT(copy.size(), static_cast<std::size_t>(original.size()));
            EXPECT_TRUE(copy.starts_with(original.toStdString())) << "the original's bytes lead the copy";
        } else {
            EXPECT_TRUE(copy.starts_with(std::string_view("PK\x03\x04", 4)));
            EXPECT_NE(copy.find("word/comments.xml"), std::string::npos);
        }
    }
    // A file that gets a message has no copy: the answer is the JSON alone.
    auto message = postFile(c, "bak&annotate=1", "just some notes\n", "notes.txt");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(parseObject(message->body)[QStringLiteral("outcome")].toString(), QStringLiteral("message"));
    EXPECT_EQ(server.leftovers(), QStringList());
}

// Checks forked from the warm checker, and checks started anew, as the service runs them with a
// checker that cannot serve forked checks.
class HostileChecks : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(ServerApi, HostileChecks, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Forked" : "StartedAnew";
                         });

TEST_P(HostileChecks, EndInTheirErrorWhileOthersAreAnswered) {
    const bool forked = GetParam();
    // The sleepers of the hanging check and of the one that leaves a process behind, told from
    // those of the other case running beside this one.
    const char* sleepSeconds = forked ? "601" : "602";
    // The wall limit is far above the processor limit, so that the spinning child reaches its
    // processor limit first even when a loaded machine (ctest runs tests side by side) gives it
    // only a small share of a core.
    Server server({QStringLiteral("--jobs"), QStringLiteral("4"), QStringLiteral("--cpu-limit"),
                   QStringLiteral("1"), QStringLiteral("--time-limit"), QStringLiteral("8")},
                  QStringLiteral(NORVELK_HOSTILE_CHECK_PROGRAM),
                  QStringList{QStringLiteral("HOSTILE_CHECKER_SLEEP=") + QLatin1String(sleepSeconds)} +
                      (forked ? QStringList() : QStringList{QStringLiteral("HOSTILE_CHECKER_NO_WARM=1")}));
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(processesRunning(commandLine({NORVELK_HOSTILE_CHECK_PROGRAM, "--serve-checks"}),
                               server.proc.processId())
                  .size(),
              forked ? 1 : 0);
    const QByteArray thesis = readFile(kExamples + QStringLiteral("/thesis.docx"));
    struct Case {
        std::string name;
        const char* error;
    } hostile[] = {{"spin.docx", "cpu-limit"},
                   {"hang.docx", "time-limit"},
                   // Refused one way or another: a check started anew is still running when its
                   // wall time is up (the process it left holds its output open), a forked one
                   // ends at once with no answer.
                   {"orphan.docx", nullptr}};
    constexpr size_t kHostile = std::size(hostile);
    std::vector<std::thread> threads;
    std::vector<std::pair<int, std::string>> answers(kHostile);
    const auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kHostile; ++i)
        threads.emplace_back([&, i] {
            auto c = server.client();
            auto r = postFile(c, "bak", thesis, hostile[i].name);
            answers[i] = r ? std::pair{r->status, r->body} : std::pair{0, std::string()};
        });
    // While both misbehave, ordinary checks go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto c = server.client();
    for (int i = 0; i < 2; ++i) {
        auto r = postFile(c, "bak", thesis, "thesis.docx");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    for (auto& t : threads)
        t.join();
    const auto took = std::chrono::steady_clock::now() - started;
    for (size_t i = 0; i < kHostile; ++i) {
        if (!hostile[i].error) {
            EXPECT_GE(answers[i].first, 400) << hostile[i].name;
            continue;
        }
        EXPECT_EQ(answers[i].first, 422) << hostile[i].name;
        EXPECT_EQ(parseObject(answers[i].second)[QStringLiteral("error")].toString(),
                  QLatin1String(hostile[i].error))
            << hostile[i].name << answers[i].second;
    }
    // The wall limit and a margin for a loaded machine: neither child outlived its limit by much.
    EXPECT_LT(took, std::chrono::seconds(20));
    // A child that writes without end is stopped too (it would otherwise fill the memory).
    auto flood = postFile(c, "bak", thesis, "flood.docx");
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->status, 422);
    // Nothing of the killed or ended children is left: no process in their groups, no file.
    const QList<int> sleepers = processesRunning(commandLine({"sleep", sleepSeconds}));
    EXPECT_EQ(sleepers.size(), 0)
        << (sleepers.isEmpty()
                ? std::string()
                : readFile(QStringLiteral("/proc/%1/stat").arg(sleepers.front())).toStdString());
    EXPECT_EQ(server.leftovers(), QStringList());
}

// A client that sends a check and closes its connection before the answer: its check is ended,
// with what it started, and the one check slot goes to the next upload at once instead of after
// the abandoned check's minute of wall time.
TEST_P(HostileChecks, AbandonedCheckEndsAndFreesItsSlot) {
    const bool forked = GetParam();
    const char* sleepSeconds = forked ? "603" : "604";
    Server server(
        {QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--time-limit"), QStringLiteral("60")},
        QStringLiteral(NORVELK_HOSTILE_CHECK_PROGRAM),
        QStringList{QStringLiteral("HOSTILE_CHECKER_SLEEP=") + QLatin1String(sleepSeconds)} +
            (forked ? QStringList() : QStringList{QStringLiteral("HOSTILE_CHECKER_NO_WARM=1")}));
    ASSERT_GT(server.port, 0);
    const QByteArray thesis = readFile(kExamples + QStringLiteral("/thesis.docx"));
    const int fd = connectTo(server.port);
    ASSERT_GE(fd, 0);
    const std::string request = "POST /api/check?kind=bak&name=hang.docx HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: " +
                                std::to_string(thesis.size()) + "\r\n\r\n" + thesis.toStdString();
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const QByteArray sleeper = commandLine({"sleep", sleepSeconds});
    for (int i = 0; i < 200 && processesRunning(sleeper).isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(processesRunning(sleeper).isEmpty()) << "the hanging check did not start";
    ::close(fd);

    const auto started = std::chrono::steady_clock::now();
    auto c = server.client();
    auto r = postFile(c, "bak", thesis, "thesis.docx");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(processesRunning(sleeper).isEmpty());
    EXPECT_EQ(server.leftovers(), QStringList());
}

// The warm checker killed from outside (the unit's memory cap, an administrator): the next check
// starts a new one and is answered as before.
TEST(ServerApi, GoesOnWhenTheWarmCheckerEnds) {
    Server server;
    ASSERT_GT(server.port, 0);
    const QByteArray serving = commandLine({NORVELK_CHECK_PROGRAM, "--serve-checks"});
    const QList<int> warm = processesRunning(serving, server.proc.processId());
    ASSERT_EQ(warm.size(), 1);
    auto c = server.client();
    const QByteArray thesis = readFile(kExamples + QStringLiteral("/thesis.docx"));
    auto before = postFile(c, "bak", thesis, "thesis.docx");
    ASSERT_TRUE(before);
    ::kill(warm.front(), SIGKILL);
    auto after = postFile(c, "bak", thesis, "thesis.docx");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(parseObject(after->body), parseObject(before->body));
    EXPECT_EQ(processesRunning(serving, server.proc.processId()).size(), 1);
    EXPECT_EQ(server.leftovers(), QStringList());
}

TEST(ServerApi, ConcurrentUploadsAreAnsweredOrRefusedNeverLost) {
    Server server(
        {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--queue"), QStringLiteral("4")});
    ASSERT_GT(server.port, 0);
    const QByteArray thesis = readFile(kExamples + QStringLiteral("/thesis.docx"));
    const QJsonObject expected = cliJson(kExamples, QStringLiteral("thesis.docx"), QStringLiteral("mag"));
    constexpr int kClients = 20;
    std::atomic<int> ok = 0, busy = 0, other = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&] {
            auto c = server.client();
            auto r = postFile(c, "mag", thesis, "thesis.docx");
            if (r && r->status == 200 && parseObject(r->body) == expected)
                ++ok;
            else if (r && r->status == 503 && !r->get_header_value("Retry-After").empty() &&
                     parseObject(r->body)[QStringLiteral("error")] == QStringLiteral("busy"))
                ++busy;
            else {
                ++other;
                ADD_FAILURE() << "lost or wrong: "
                              << (r ? std::to_string(r->status) + " " + r->body
                                    : httplib::to_string(r.error()));
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(ok + busy, kClients);
    // Two running and four waiting are always taken.
    EXPECT_GE(ok, 6);
    EXPECT_EQ(server.leftovers(), QStringList());
}

} // namespace
