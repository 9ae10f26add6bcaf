#pragma once
// Every failure in the system is raised as an AppError (or a subclass) carrying a
// message a person can act on; it crosses the wire as the answer's "error" text.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Malformed, truncated, oversize or out-of-order traffic; the connection ends.
class ProtocolError : public AppError {
public:
    using AppError::AppError;
};
