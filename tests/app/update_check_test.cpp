// The update check against HTTPS servers on the loopback address, with certificates made for the
// run by the openssl command and trusted by this process alone.
#include "app/main_window.h"
#include "app/update_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace norvelk;
using Result = TUpdateCheck::Result;

namespace {

// Turns UTF-8 literals into QString so the tables can hold Cyrillic captions and addresses and
// compare them as text.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Pairs a PEM certificate with its EC private key. LoopbackServer keeps a copy and presents it to
// every TLS client it accepts.
struct Identity {
    QSslCertificate certificate;
    QSslKey key;
};

// A throw-away certificate for the loopback address, by its number and by name.
std::optional<Identity> makeIdentity(const QString& dir, const QString& name, QString& error) {
    // Both files go into the caller's directory under the identity's name, so the trusted and
    // untrusted pairs never overwrite each other.
    const QString certPath = dir + QLatin1Char('/') + name + QStringLiteral(".crt");
    const QString keyPath = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
         QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // Waits at most a minute. A failed start, a crash and a non-zero exit all return nullopt, with
    // QProcess's error string and whatever openssl wrote to stderr.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        error = QStringLiteral("openssl failed: ") + openssl.errorString() + QLatin1Char(' ') +
                QString::fromLocal8Bit(openssl.readAllStandardError());
        return std::nullopt;
    }
    // The files are checked even after a clean exit, because the caller needs both of them to
    // exist.
    QFile cert(certPath), key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("openssl wrote no certificate");
        return std::nullopt;
    }
    // The key is parsed as EC to match -newkey ec; if it does not parse, the key is null, and the
    // next check catches that.
    Identity id{QSslCertificate(cert.readAll(), QSsl::Pem), QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem)};
    if (id.certificate.isNull() || id.key.isNull()) {
        error = QStringLiteral("the certificate made by openssl does not load");
        return std::nullopt;
    }
    return id;
}

// Two identities for the whole run: one this process trusts, one it does not.
struct Identities {
    // Keeps both key pairs on disk for the life of the static instance that owns this struct.
    QTemporaryDir dir;
    // Each optional stays empty if making it failed; error then holds the reason that SetUp
    // reports.
    std::optional<Identity> trusted, untrusted;
    QString error;

    Identities() {
        // Without a TLS backend no certificate could be presented, so nothing is made and every
        // exchange test fails with this text.
        if (!QSslSocket::supportsSsl()) {
            error = QStringLiteral("Qt has no TLS backend");
            return;
        }
        trusted = makeIdentity(dir.path(), QStringLiteral("trusted"), error);
        // The untrusted pair is made only once the trusted one exists, so error keeps the text of
        // the first failure.
        if (trusted)
            untrusted = makeIdentity(dir.path(), QStringLiteral("untrusted"), error);
        if (!trusted || !untrusted)
            return;
        // Only the trusted certificate joins the default CA list. Sockets and requests created
        // later in this process start from this configuration, so a handshake with the untrusted
        // certificate fails.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(trusted->certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
};

// Built once, on first use, so openssl runs only when a test needs certificates. Later calls share
// the same pair and directory.
Identities& identities() {
    static Identities ids;
    return ids;
}

// Builds a raw HTTP/1.1 response with a fixed reason phrase and Connection: close; each extra
// header must end in CRLF. Example: httpAnswer(200, "57") gives the status line, the Connection
// header, Content-Length: 2, a blank line and 57.
QByteArray httpAnswer(int status, const QByteArray& body, bool withLength = true,
                      const QByteArray& headers = {}) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n" + headers;
    // Without Content-Length the body ends only when the connection closes; the endless-stream
    // case combines this with keepOpen.
    if (withLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// Answers each request path with its scripted bytes and closes; 404 for any other path. A silent
// server accepts the connection and never says a word, not even its part of the handshake.
class LoopbackServer : public QTcpServer {
  public:
    // Listens on a port the system picks on the loopback address. The result of listen is not
    // stored, so callers check isListening.
    explicit LoopbackServer(const Identity& identity, bool silent = false)
        : identity_(identity), silent_(silent) {
        listen(QHostAddress::LocalHost);
    }

    // Builds the origin from the port chosen at listen. Passing "localhost" names the same machine
    // differently, which makes a redirect target a different host.
    QString origin(const char* host = "127.0.0.1") const {
        return QStringLiteral("https://%1:%2").arg(QLatin1String(host)).arg(serverPort());
    }

    std::map<QByteArray, QByteArray> answers;
    bool keepOpen = false; // after answering, as a server that streams without end
    // Counts accepted TCP connections, silent ones included, so a test can show that a server was
    // never contacted.
    int connections = 0;
    // Request targets in the order they arrived, such as /zorq/Norvelk.txt.
    QList<QByteArray> paths;

  protected:
    void incomingConnection(qintptr descriptor) override {
        ++connections;
        if (silent_) {
            // The base class queues the descriptor, and nothing ever takes it from the queue, so
            // the client's handshake gets no reply and only the check's time-out can end it.
            QTcpServer::incomingConnection(descriptor); // held in the pending queue, never read
            return;
        }
        // The socket is parented to the server, so any socket left over goes with it; the
        // disconnected handler below deletes finished ones earlier.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(identity_.certificate);
        socket->setPrivateKey(identity_.key);
        // Shared by every call of the lambda, so partial reads add up until the header block is
        // complete.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            // Only the blank line that ends the headers is awaited, since the requests here carry
            // no body.
            if (!request->contains("\r\n\r\n"))
                return;
            // In "GET /path HTTP/1.1" the second space-separated word is the path; value(1)
            // returns an empty array for a malformed line instead of reading out of range.
            const QByteArray path = request->split(' ').value(1);
            // Cleared so that a later request on the same connection starts from nothing.
            request->clear();
            paths << path;
            const auto it = answers.find(path);
            socket->write(it != answers.end() ? it->second : httpAnswer(404, "no such file"));
            // Closing after the write marks the end of a body sent without a length; with keepOpen
            // the client sees a stream that never ends.
            if (!keepOpen)
                socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The handshake starts at once, so readyRead only delivers decrypted request bytes.
        socket->startServerEncryption();
    }

  private:
    Identity identity_;
    bool silent_;
};

// Counts the requests that reach the network, so that "no traffic" is seen, not assumed.
class CountingNetwork : public QNetworkAccessManager {
  public:
    // Each URL the check asked for, in order.
    QList<QUrl> urls;

  protected:
    // The URL is recorded before the request is handed on, so even a request that never connects
    // is counted.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        urls << request.url();
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// Stands in for the user and the browser: answerYes answers the download question, and
// openSucceeds decides whether opening the link works. The counters and opened record what the
// check asked for.
struct FakePrompt : UpdatePrompt {
    bool answerYes = true;
    bool openSucceeds = true;
    int questions = 0;
    int errors = 0;
    QList<QUrl> opened;

    bool askToDownload() override {
        ++questions;
        return answerYes;
    }
    bool openDownload(const QUrl& url) override {
        opened << url;
        return openSucceeds;
    }
    void showDownloadError() override { ++errors; }
};

// Starts the check and waits up to 20 s for finished. The spy is attached before start, so a
// result emitted inside start is still caught, and the isEmpty test then skips the wait.
Result runCheck(TUpdateCheck& check) {
    QSignalSpy spy(&check, &TUpdateCheck::finished);
    check.start();
    if (spy.isEmpty() && !spy.wait(20000))
        ADD_FAILURE() << "the check did not end";
    // If no signal arrived, the failure is already reported; Failed is returned instead of reading
    // from an empty spy.
    if (spy.isEmpty())
        return Result::Failed;
    // A second emission would mean the check finished twice.
    EXPECT_EQ(spy.size(), 1);
    return spy.first().first().value<Result>();
}

class UpdateExchange : public ::testing::Test {
  protected:
    // Stops each exchange test with the reason the certificates are missing, before any test
    // dereferences an empty optional.
    void SetUp() override {
        if (!identities().trusted || !identities().untrusted)
            FAIL() << identities().error.toStdString();
    }
};

// Build number of the client under test: a server answering 58 offers a newer build, and 57 is the
// same build.
constexpr quint32 kBuild = 57;

// The cases fix how the parse works. Leading spaces, tabs and line ends are skipped and one sign
// is read. Digits stop at the first other byte, no digits gives 0, and a NUL counts as an end.
// Values beyond 32 bits clamp to the int32 limits.
TEST(UpdateAnswer, LeadingIntegerReadsLikeTheServerFileIsWritten) {
    const struct {
        QByteArray text;
        qint64 value;
    } cases[] = {
        {"58\r\n", 58},
        {"57", 57},
        {" \t\r\n+58", 58},
        {"-3", -3},
        {"58abc", 58},
        {"5 8", 5},
        {"abc58", 0},
        {"", 0},
        {"+", 0},
        {QByteArray("\0"
                    "58",
                    3),
         0},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadingInteger(c.text), c.value) << c.text.toStdString();
}

// Addresses are trimmed and the scheme is matched without regard to case, and a trailing slash on
// the server path is not doubled. Plain http, other schemes, a missing scheme and an empty host
// all give an invalid URL.
TEST(UpdateAnswer, OnlyHttpsAddressesWithAHostAreUsed) {
    const struct {
        const char* address;
        const char* file; // the build file's address, or "" when the address is refused
    } cases[] = {
        {"https://updates.kirvelon.example", "https://updates.kirvelon.example/zorq/Norvelk.txt"},
        {" https://kirvelon.example:8443/soft/ ", "https://kirvelon.example:8443/soft/zorq/Norvelk.txt"},
        {"HTTPS://kirvelon.example", "https://kirvelon.example/zorq/Norvelk.txt"},
        {"http://updates.kirvelon.example", ""},
        {"ftp://updates.kirvelon.example", ""},
        {"updates.kirvelon.example", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QUrl server = usableUpdateServer(u(c.address));
        // updateFileUrl is called only for an accepted server; a refused one gives an empty
        // string, which matches the case's "".
        const QString file =
            server.isValid() ? updateFileUrl(server, u("/zorq/Norvelk.txt")).toString() : QString();
        EXPECT_EQ(file, u(c.file)) << c.address;
    }
}

TEST_F(UpdateExchange, AnswersOfTheServer) {
    // Ten MiB after a newer build; the test expects TooLarge, so the size limit must lie below
    // this.
    const QByteArray big = "58\r\n" + QByteArray(10 * 1024 * 1024, ' ');
    // Exactly kMaxAnswerBytes bytes: two digits plus limit minus two spaces. The case expects
    // Opened, so a body of exactly the limit is accepted.
    const QByteArray atLimit = "58" + QByteArray(TUpdateCheck::kMaxAnswerBytes - 2, ' ');
    // At most one thing differs from a trusted server that closes after answering and a user who
    // says Yes in a working browser.
    enum class Twist { None, UntrustedServer, StaysOpen, UserSaysNo, BrowserFails };
    const struct Case {
        const char* name;
        QByteArray answer; // "%OTHER%" and "%SELF%" stand for the other server's and this one's origin
        Twist twist;
        Result result;
    } cases[] = {
        {"newer build with a line end", httpAnswer(200, "58\r\n"), Twist::None, Result::Opened},
        {"the same build", httpAnswer(200, "57"), Twist::None, Result::NotNewer},
        {"user declines", httpAnswer(200, "58\r\n"), Twist::UserSaysNo, Result::Declined},
        {"browser does not open", httpAnswer(200, "58\r\n"), Twist::BrowserFails, Result::OpenFailed},
        {"not found", httpAnswer(404, "58\r\n"), Twist::None, Result::Failed},
        {"server error", httpAnswer(500, "58\r\n"), Twist::None, Result::Failed},
        {"success other than 200", httpAnswer(203, "58\r\n"), Twist::None, Result::Failed},
        {"no number", httpAnswer(200, "<html>58</html>"), Twist::None, Result::NotNewer},
        {"answer exactly at the limit", httpAnswer(200, atLimit), Twist::None, Result::Opened},
        {"10 MB with its length", httpAnswer(200, big), Twist::None, Result::TooLarge},
        // Cut off while it streams: waiting for its end would mean holding all of it, or the time-out.
        {"endless answer without a length", httpAnswer(200, big, false), Twist::StaysOpen, Result::TooLarge},
        {"redirect to another host", httpAnswer(302, "", true, "Location: %OTHER%/zorq/Norvelk.txt\r\n"),
         Twist::None, Result::Failed},
        {"redirect within the server", httpAnswer(302, "", true, "Location: %SELF%/moved/Norvelk.txt\r\n"),
         Twist::None, Result::Opened},
        {"certificate nobody trusts", httpAnswer(200, "58\r\n"), Twist::UntrustedServer, Result::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool untrusted = c.twist == Twist::UntrustedServer;
        // Both servers are created fresh for each case, so connections, paths and keepOpen never
        // carry over between cases.
        LoopbackServer server(untrusted ? *identities().untrusted : *identities().trusted);
        server.keepOpen = c.twist == Twist::StaysOpen;
        // The other host: the same machine by another name, which would hand out a newer build.
        LoopbackServer other(*identities().trusted);
        ASSERT_TRUE(server.isListening() && other.isListening());
        // The other server offers build 99 at the same path. Following the cross-host redirect
        // would show up as a connection there, and the test expects none.
        other.answers["/zorq/Norvelk.txt"] = httpAnswer(200, "99\r\n");
        // The placeholders are filled in only now, once both ports are known; "localhost" makes
        // the other origin differ by host name as well as by port.
        server.answers["/zorq/Norvelk.txt"] = QByteArray(c.answer)
                                                  .replace("%OTHER%", other.origin("localhost").toLatin1())
                                                  .replace("%SELF%", server.origin().toLatin1());
        // Target of the redirect within the server; it answers with a newer build.
        server.answers["/moved/Norvelk.txt"] = httpAnswer(200, "58\r\n");

        FakePrompt prompt;
        prompt.answerYes = c.twist != Twist::UserSaysNo;
        prompt.openSucceeds = c.twist != Twist::BrowserFails;
        CountingNetwork network;
        // The injected manager makes every request the check sends visible in network.urls.
        TUpdateCheck check(kBuild, server.origin(), prompt, &network);
        EXPECT_EQ(runCheck(check), c.result);

        // With an untrusted certificate the handshake fails before any HTTP request, so no path
        // ever arrives.
        if (untrusted) {
            EXPECT_TRUE(server.paths.isEmpty());
        } else {
            ASSERT_FALSE(server.paths.isEmpty());
            EXPECT_EQ(server.paths.first(), QByteArray("/zorq/Norvelk.txt"));
        }
        // Zero in every case, including the one whose redirect points at this server.
        EXPECT_EQ(other.connections, 0);
        // Only a newer build leads to the question; Declined and OpenFailed both come after it.
        const bool newer =
            c.result == Result::Opened || c.result == Result::Declined || c.result == Result::OpenFailed;
        EXPECT_EQ(prompt.questions, newer ? 1 : 0);
        if (c.result == Result::Opened || c.result == Result::OpenFailed) {
            EXPECT_EQ(prompt.opened, QList<QUrl>{QUrl(server.origin() + u("/zorq/Norvelk.exe"))});
        } else {
            EXPECT_TRUE(prompt.opened.isEmpty());
        }
        EXPECT_EQ(prompt.errors, c.result == Result::OpenFailed ? 1 : 0);
    }
}

TEST_F(UpdateExchange, SilentServerEndsInTheTimeOut) {
    LoopbackServer server(*identities().trusted, true);
    ASSERT_TRUE(server.isListening());
    FakePrompt prompt;
    TUpdateCheck check(kBuild, server.origin(), prompt);
    // A 300 ms time-out keeps the test short; the silent server makes sure no answer can come
    // first.
    check.setTimeout(300);
    EXPECT_EQ(runCheck(check), Result::TimedOut);
    // Exactly one connection shows that the check did reach the server and then waited, rather
    // than failing to connect.
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(prompt.questions, 0);
}

TEST_F(UpdateExchange, UnusableAddressSendsNothing) {
    LoopbackServer server(*identities().trusted);
    ASSERT_TRUE(server.isListening());
    server.answers["/zorq/Norvelk.txt"] = httpAnswer(200, "58\r\n");
    // The same live server reached over http; the refusal has to come before any connection
    // attempt.
    QString plain = server.origin();
    plain.replace(u("https://"), u("http://"));
    const struct {
        QString address;
        Result result;
    } cases[] = {
        {QString(), Result::NoAddress}, {u("  "), Result::NoAddress}, {plain, Result::RefusedAddress}};
    for (const auto& c : cases) {
        FakePrompt prompt;
        CountingNetwork network;
        TUpdateCheck check(kBuild, c.address, prompt, &network);
        EXPECT_EQ(runCheck(check), c.result) << c.address.toStdString();
        QTest::qWait(50); // time for a connection that should not come
        EXPECT_TRUE(network.urls.isEmpty()) << c.address.toStdString();
        EXPECT_EQ(server.connections, 0) << c.address.toStdString();
        EXPECT_EQ(prompt.questions, 0);
    }
}

// A second start after finished sends no second request; the 100 ms wait gives any such request
// time to be counted.
TEST_F(UpdateExchange, RunsOncePerStart) {
    LoopbackServer server(*identities().trusted);
    server.answers["/zorq/Norvelk.txt"] = httpAnswer(200, "57\r\n");
    FakePrompt prompt;
    CountingNetwork network;
    TUpdateCheck check(kBuild, server.origin(), prompt, &network);
    EXPECT_EQ(runCheck(check), Result::NotNewer);
    check.start();
    QTest::qWait(100);
    EXPECT_EQ(network.urls.size(), 1);
}

// The window: its caption, the publishing copy, and when it asks.
struct WindowSetup {
    QTemporaryDir dir;
    CountingNetwork network;
    FakePrompt prompt;

    // Creates the executable's folder inside the temporary directory so the window can write next
    // to it; delayMs 20 keeps the deferred check short.
    UpdateSetup setup(const QString& relativeExe, const QString& address, quint32 build = kBuild) {
        QDir(dir.path()).mkpath(QFileInfo(relativeExe).path());
        UpdateSetup s;
        s.buildNumber = build;
        s.executablePath = dir.filePath(relativeExe);
        s.serverAddress = address;
        s.network = &network;
        s.prompt = &prompt;
        s.delayMs = 20;
        return s;
    }
    // Reads the Norvelk.txt written beside the executable, or gives an empty string when no such
    // file exists.
    QString published(const QString& relativeExe) const {
        QFile f(QFileInfo(dir.filePath(relativeExe)).dir().filePath(u("Norvelk.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
};

// Only the low 16 bits of the build are shown: (1 << 16) | 5 appears as 5.
TEST(UpdateWindow, CaptionShowsTheLowHalfOfTheBuildNumber) {
    const struct {
        quint32 build;
        const char* suffix;
    } cases[] = {{57, " [сборка 57]"}, {(1u << 16) | 5u, " [сборка 5]"}, {0, " [сборка 0]"}};
    for (const auto& c : cases) {
        WindowSetup w;
        TTstWndMain window(CheckStages{}, w.setup(u("opt/norvelk"), QString(), c.build));
        EXPECT_EQ(window.windowTitle(), TTstWndMain::caption() + u(c.suffix)) << c.build;
    }
    // A default UpdateSetup uses the program's own build, which must equal the fourth
    // dot-separated field of its version string.
    TTstWndMain own(CheckStages{}, UpdateSetup{});
    EXPECT_EQ(own.windowTitle(), TTstWndMain::caption() + buildCaptionSuffix(ownBuildNumber()));
    EXPECT_EQ(buildCaptionSuffix(ownBuildNumber()),
              u(" [сборка %1]").arg(ownVersion().section(QLatin1Char('.'), 3, 3).toUInt()));
}

// The executable's location decides the role. In these cases, a parent folder named zorq, in any
// letter case, makes the window publish the build file and never ask. Any other location asks
// after the delay, and only with an https address.
TEST(UpdateWindow, PublishingCopyOrCheckOrNothing) {
    const char* const kServer = "https://127.0.0.1:1"; // nothing listens; the request is only counted
    const struct {
        const char* exe;
        const char* address;
        bool publishes;
        bool asks;
    } cases[] = {
        {"ZORQ/Norvelk", kServer, true, false},
        {"srv/zorq/norvelk-check", kServer, true, false},
        {"zorq/norvelk/bin/norvelk", kServer, false, true},
        {"opt/norvelk", kServer, false, true},
        {"opt/norvelk", "", false, false},
        {"opt/norvelk", "http://127.0.0.1:1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe + std::string(" ") + c.address);
        WindowSetup w;
        TTstWndMain window(CheckStages{}, w.setup(u(c.exe), u(c.address)));
        // The published file holds the build number and CRLF, 57 here.
        EXPECT_EQ(w.published(u(c.exe)), c.publishes ? u("57\r\n") : QString());
        EXPECT_TRUE(w.network.urls.isEmpty()); // nothing before the delay
        EXPECT_EQ(window.timer()->isActive(), c.asks);
        ASSERT_EQ(window.updateCheck() != nullptr, c.asks);
        if (c.asks) {
            QSignalSpy spy(window.updateCheck(), &TUpdateCheck::finished);
            ASSERT_TRUE(spy.wait(20000));
            // Nothing listens on port 1, so the request fails and no question is asked.
            EXPECT_EQ(spy.first().first().value<Result>(), Result::Failed);
            EXPECT_EQ(w.network.urls, QList<QUrl>{QUrl(u(kServer) + u("/zorq/Norvelk.txt"))});
        } else {
            QTest::qWait(100);
            EXPECT_TRUE(w.network.urls.isEmpty());
        }
        EXPECT_EQ(w.prompt.questions, 0);
    }
}

// A zero-delay timer fires inside the box's modal loop, records the box and clicks the chosen
// button, so askToDownload returns without a user.
TEST(UpdateWindow, QuestionBoxAndErrorBox) {
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->standardButtons();
                box->button(button)->click();
            }
        });
        QString error;
        // The error callback receives the text, so no second box opens.
        MessageBoxUpdatePrompt prompt(nullptr, [&](const QString& t) { error = t; });
        EXPECT_EQ(prompt.askToDownload(), button == QMessageBox::Yes);
        EXPECT_EQ(title, u("Norvelk"));
        EXPECT_EQ(text, u("Обнаружена новая версия программы.\r\nХотите ее скачать?"));
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
        prompt.showDownloadError();
        EXPECT_EQ(error, u("Ошибка при попытке запустить закачку программы!!!"));
    }
}

} // namespace
