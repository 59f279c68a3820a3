#pragma once
// Telling the user that a newer build is out. A copy started from the publishing folder writes its
// build number beside itself; every other copy asks the institution's update server once, shortly
// after start, and offers to open the new build's address in the browser. The program itself never
// downloads or runs anything.
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

namespace norvelk {

// This build's number: the third version part in the high half, the fourth in the low half.
quint32 ownBuildNumber();
QString ownVersion();

// " [сборка N]" with the low 16 bits of the build number, appended to the window caption.
QString buildCaptionSuffix(quint32 buildNumber);

// True for the copy that publishes the build number: the program started as ".../zorq/norvelk"
// in any letter case.
bool isPublishingCopy(const QString& executablePath);
// Writes "Norvelk.txt" (the build number and CR LF) into the executable's folder. A failure only
// means that nothing is published; the caller has no one to tell.
bool publishBuildNumber(const QString& executablePath, quint32 buildNumber);

// The leading decimal integer of the server's answer: leading white space and a sign allowed, 0
// when there is no number, clamped to the 32-bit range.
qint64 leadingInteger(QByteArrayView text);

// The update server's address as configured: the environment variable NORVELK_UPDATE_SERVER when
// it is set (even to nothing, so that tests can switch the check off), else the setting
// "update/server" of the organisation and application "Norvelk". Empty when neither is there.
QString configuredUpdateServer();

// The address the check may use: https with a host. Anything else (plain http, which anybody on
// the path could answer with a program of their own; a malformed text) gives an invalid URL.
QUrl usableUpdateServer(const QString& address);
// The server's address with a path of its own appended ("/zorq/Norvelk.txt").
QUrl updateFileUrl(const QUrl& server, const QString& path);

// What the check shows the user; the window's implementation uses message boxes and the browser.
class UpdatePrompt {
  public:
    virtual ~UpdatePrompt() = default;
    // "A new version is out, download it?"; true for Yes.
    virtual bool askToDownload() = 0;
    // Opens the new build's address in the user's browser; false when that failed.
    virtual bool openDownload(const QUrl& url) = 0;
    virtual void showDownloadError() = 0;
};

// The window's prompt: a question box with the application title, the browser, and the error box
// shown through `showError` (the window's own way of showing a box).
class MessageBoxUpdatePrompt : public UpdatePrompt {
  public:
    MessageBoxUpdatePrompt(QWidget* parent, std::function<void(const QString&)> showError)
        : parent_(parent), showError_(std::move(showError)) {}
    bool askToDownload() override;
    bool openDownload(const QUrl& url) override;
    void showDownloadError() override;

  private:
    QWidget* parent_;
    std::function<void(const QString&)> showError_;
};

inline constexpr const char* kUpdateQuestion = "Обнаружена новая версия программы.\r\nХотите ее скачать?";
inline constexpr const char* kDownloadError = "Ошибка при попытке запустить закачку программы!!!";

// One update check: ask the server for the newest build number and, if it is newer than this
// build, ask the user and open the download address. Runs once; every failure ends it silently.
class TUpdateCheck : public QObject {
    Q_OBJECT

  public:
    enum class Result {
        NoAddress,      // nothing configured: no traffic at all
        RefusedAddress, // configured, but not a usable https address: no traffic either
        Failed,         // no connection, a TLS failure, a non-200 answer, a refused redirect
        TimedOut,
        TooLarge, // the answer is longer than a build number can be
        NotNewer,
        Declined,
        Opened,
        OpenFailed,
    };
    Q_ENUM(Result)

    // A build number and a few line ends fit many times over; anything longer is not the file the
    // check asks for, and is not read further.
    static constexpr qint64 kMaxAnswerBytes = 4096;
    // The time the check waits for the connection, and for any further byte, before it gives up.
    static constexpr int kDefaultTimeoutMs = 10000;

    // `network` may be null: the check then makes its own. It is not owned.
    TUpdateCheck(quint32 buildNumber, QString serverAddress, UpdatePrompt& prompt,
                 QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    ~TUpdateCheck() override;

    void setTimeout(int ms) { timeoutMs_ = ms; }

    // Sends the request and returns at once; the answer is handled when it arrives. Only the
    // first call does anything.
    void start();
    bool started() const { return started_; }

  signals:
    void finished(norvelk::TUpdateCheck::Result result);

  private:
    void onReadyRead();
    bool takeAnswer(QNetworkReply& reply);
    void onFinished();
    void finish(Result result);
    void abortWith(Result result);

    quint32 buildNumber_;
    QString serverAddress_;
    UpdatePrompt& prompt_;
    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    QUrl server_;
    QByteArray answer_;
    QTimer idle_; // restarted by every sign of progress
    int timeoutMs_ = kDefaultTimeoutMs;
    bool started_ = false;
    bool abortedOnPurpose_ = false;
    Result abortResult_ = Result::Failed;
};

// How the window sets up its update check: the program's own values, or a test's.
struct UpdateSetup {
    // The wait between the window's opening and the request.
    static constexpr int kDefaultDelayMs = 2000;

    quint32 buildNumber = ownBuildNumber();
    QString executablePath;
    QString serverAddress;
    QNetworkAccessManager* network = nullptr; // null: the check makes its own
    UpdatePrompt* prompt = nullptr;           // null: the window's boxes and the browser
    int delayMs = kDefaultDelayMs;
    int timeoutMs = TUpdateCheck::kDefaultTimeoutMs;

    // The running program's path and the configured server.
    static UpdateSetup forThisProcess();
};

} // namespace norvelk
