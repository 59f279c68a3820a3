#include "app/update_check.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <algorithm>
#include <limits>

#ifndef NORVELK_BUILD_NUMBER
#error "the build number comes from the project version (norvelk_version)"
#endif

namespace norvelk {

namespace {

const char* const kServerVariable = "NORVELK_UPDATE_SERVER";
const char* const kServerSetting = "update/server";
const char* const kSettingsName = "Norvelk";
const char* const kPublishFolder = "zorq";
const char* const kBuildFilePath = "/zorq/Norvelk.txt";
const char* const kProgramPath = "/zorq/Norvelk.exe";
const char* const kPublishedFileName = "Norvelk.txt";

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

quint32 ownBuildNumber() {
    return NORVELK_BUILD_NUMBER;
}

QString ownVersion() {
    return QStringLiteral(NORVELK_VERSION);
}

QString buildCaptionSuffix(quint32 buildNumber) {
    return QStringLiteral(" [сборка %1]").arg(buildNumber & 0xFFFFu);
}

bool isPublishingCopy(const QString& executablePath) {
    // Both front ends stand for the one program, so that a copy behaves the same whichever of
    // them is started from the folder.
    const QFileInfo file(QDir::fromNativeSeparators(executablePath));
    const QString name = file.fileName().toLower();
    const bool ownName = name == QLatin1String("norvelk") || name == QLatin1String("norvelk-check") ||
                         name == QLatin1String("norvelk.exe") || name == QLatin1String("norvelk-check.exe");
    return ownName && file.dir().dirName().toLower() == QLatin1String(kPublishFolder);
}

bool publishBuildNumber(const QString& executablePath, quint32 buildNumber) {
    QFile file(QFileInfo(executablePath).dir().filePath(QLatin1String(kPublishedFileName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray line = QByteArray::number(buildNumber) + "\r\n";
    return file.write(line) == line.size() && file.flush();
}

qint64 leadingInteger(QByteArrayView text) {
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    constexpr qint64 kMin = std::numeric_limits<qint32>::min();
    qsizetype i = 0;
    while (i < text.size() && isAsciiSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Past the 32-bit range only the sign matters; stopping the growth keeps it from overflowing.
        if (value <= kMax)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        return std::max(-value, kMin);
    return std::min(value, kMax);
}

QString configuredUpdateServer() {
    if (qEnvironmentVariableIsSet(kServerVariable))
        return qEnvironmentVariable(kServerVariable).trimmed();
    // A user's own setting comes first; an institution sets the address for every user in the
    // system-wide place, which QSettings reads when the user has none.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kSettingsName),
                             QLatin1String(kSettingsName));
    return settings.value(QLatin1String(kServerSetting)).toString().trimmed();
}

QUrl usableUpdateServer(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

QUrl updateFileUrl(const QUrl& server, const QString& path) {
    QUrl url = server;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

bool MessageBoxUpdatePrompt::askToDownload() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Norvelk"), QString::fromUtf8(kUpdateQuestion),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxUpdatePrompt::openDownload(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void MessageBoxUpdatePrompt::showDownloadError() {
    showError_(QString::fromUtf8(kDownloadError));
}

TUpdateCheck::TUpdateCheck(quint32 buildNumber, QString serverAddress, UpdatePrompt& prompt,
                           QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), buildNumber_(buildNumber), serverAddress_(std::move(serverAddress)), prompt_(prompt),
      network_(network) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] { abortWith(Result::TimedOut); });
}

UpdateSetup UpdateSetup::forThisProcess() {
    UpdateSetup setup;
    setup.executablePath = QCoreApplication::applicationFilePath();
    setup.serverAddress = configuredUpdateServer();
    return setup;
}

TUpdateCheck::~TUpdateCheck() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void TUpdateCheck::start() {
    if (started_)
        return;
    started_ = true;
    if (serverAddress_.trimmed().isEmpty()) {
        finish(Result::NoAddress);
        return;
    }
    server_ = usableUpdateServer(serverAddress_);
    if (!server_.isValid()) {
        finish(Result::RefusedAddress);
        return;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this); // freed with the check

    QNetworkRequest request(updateFileUrl(server_, QLatin1String(kBuildFilePath)));
    // A move inside the server is followed; a move to another host is not, as that host is not
    // the one the institution configured.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Naming the encoding keeps Qt from inflating a compressed answer on its own, so the limit on
    // the answer's length holds for what is actually held in memory.
    request.setRawHeader("Accept-Encoding", "identity");
    reply_ = network_->get(request);
    answer_.clear();
    const auto progress = [this] { idle_.start(); };
    connect(reply_, &QNetworkReply::encrypted, this, progress);
    connect(reply_, &QNetworkReply::redirected, this, progress);
    connect(reply_, &QNetworkReply::metaDataChanged, this, progress);
    connect(reply_, &QNetworkReply::readyRead, this, &TUpdateCheck::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &TUpdateCheck::onFinished);
    idle_.start(timeoutMs_);
}

void TUpdateCheck::onReadyRead() {
    if (!reply_)
        return;
    idle_.start();
    if (!takeAnswer(*reply_))
        abortWith(Result::TooLarge);
}

bool TUpdateCheck::takeAnswer(QNetworkReply& reply) {
    // One byte past the limit is enough to know that the answer is too long; an answer that never
    // ends is cut off here, not held.
    answer_ += reply.read(kMaxAnswerBytes + 1 - answer_.size());
    return answer_.size() <= kMaxAnswerBytes;
}

void TUpdateCheck::abortWith(Result result) {
    if (!reply_ || abortedOnPurpose_)
        return;
    abortedOnPurpose_ = true;
    abortResult_ = result;
    reply_->abort(); // finishes the reply, which ends the check
}

void TUpdateCheck::onFinished() {
    idle_.stop();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (abortedOnPurpose_) {
        finish(abortResult_);
        return;
    }
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        finish(Result::Failed);
        return;
    }
    if (!takeAnswer(*reply)) {
        finish(Result::TooLarge);
        return;
    }
    // The build number is at most 32 bits unsigned; both sides fit in 64 bits.
    if (leadingInteger(answer_) <= qint64(buildNumber_)) {
        finish(Result::NotNewer);
        return;
    }
    if (!prompt_.askToDownload()) {
        finish(Result::Declined);
        return;
    }
    if (!prompt_.openDownload(updateFileUrl(server_, QLatin1String(kProgramPath)))) {
        prompt_.showDownloadError();
        finish(Result::OpenFailed);
        return;
    }
    finish(Result::Opened);
}

void TUpdateCheck::finish(Result result) {
    emit finished(result);
}

} // namespace norvelk
