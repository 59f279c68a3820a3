// The service that cannot listen says why: the HTTP library alone only says that it failed.
#include "server/listen_reason.h"

#include <QProcess>
#include <QString>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using norvelk::server::listenFailureReason;

namespace {

// A port on the loopback address that this test holds with a listening socket.
class TakenPort {
  public:
    TakenPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    // Closing fd_ frees the port, so the port stays taken only while this object lives.
    ~TakenPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted so that one socket is never closed by two destructors.
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int port() const { return port_; }

  private:
    // -1 stands for no socket, so the destructor closes nothing when socket() failed.
    int fd_ = -1;
    // Stays 0 when socket, bind, listen or getsockname fails, and the tests' ASSERT_GT on the port
    // then stops them.
    int port_ = 0;
};

TEST(ListenReason, NamesWhatStandsInTheWay) {
    TakenPort taken;
    ASSERT_GT(taken.port(), 0);
    EXPECT_NE(listenFailureReason("127.0.0.1", taken.port()).find("the address is in use"),
              std::string::npos);
    // 192.0.2.1 is reserved for documentation: no machine has it.
    EXPECT_EQ(listenFailureReason("192.0.2.1", 0), "the address is not one of this machine's");
    // Names under the reserved .invalid domain never resolve.
    EXPECT_NE(listenFailureReason("no-such-host.invalid", 0).find("cannot be resolved"), std::string::npos);
    // Root may bind ports below 1024, so the permission case holds only for other users.
    if (::geteuid() != 0) {
        EXPECT_NE(listenFailureReason("127.0.0.1", 1).find("permission denied"), std::string::npos);
    }
}

TEST(ListenReason, TheServiceEndsWithItsReason) {
    TakenPort taken;
    ASSERT_GT(taken.port(), 0);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(taken.port());
    QProcess server;
    server.start(QStringLiteral(NORVELK_SERVER_PROGRAM),
                 {QStringLiteral("--listen"), address, QStringLiteral("--checker"),
                  QStringLiteral(NORVELK_CHECK_PROGRAM)});
    // The server must end by itself on the taken port rather than go on running; a minute bounds
    // the wait.
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitCode(), 1);
    // The reason is read from standard error, where the server writes it before ending with code
    // 1.
    const QString said = QString::fromUtf8(server.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("cannot listen on %1: the address is in use").arg(address)))
        << said.toStdString();
}

} // namespace
