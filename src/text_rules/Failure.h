#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// The program's error: an exception that carries the message text meant for the user.
// Thrown where an error arises (a number that does not read, a division by zero, a file that
// cannot be written) and caught by the command or event handler that reports it.
class Failure : public std::exception
{
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
