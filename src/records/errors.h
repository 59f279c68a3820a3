#pragma once
// The program's own error class. Stages of the check run tell it apart from
// any other exception: an ordinary error becomes a remark or a message box,
// anything else is a programming fault and is reported as such.
#include <QString>
#include <exception>
#include <string>

namespace norvelk {

class NorvelkError : public std::exception {
public:
    explicit NorvelkError(QString message = {}) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A structural impossibility met inside a reader, carrying where the code gave
// up ("source: line"). The user never sees it; the run turns it into a failure.
class LocationError : public NorvelkError {
public:
    LocationError(const char* file, int line)
        : NorvelkError(QString::fromUtf8(file) + QStringLiteral(": ") + QString::number(line)) {}
    // The same with a detail after the location (" - Unknown character ...").
    LocationError(const char* file, int line, const QString& detail)
        : NorvelkError(QString::fromUtf8(file) + QStringLiteral(": ") + QString::number(line) + detail) {}
};

} // namespace norvelk

#define NORVELK_LOCATION_ERROR() ::norvelk::LocationError(__FILE__, __LINE__)
#define NORVELK_LOCATION_ERROR_TEXT(detail) ::norvelk::LocationError(__FILE__, __LINE__, (detail))
