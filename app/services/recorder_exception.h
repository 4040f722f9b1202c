#pragma once

#include <QString>

#include <stdexcept>

// A recording failure whose message is shown to the user unchanged; cause is the underlying
// error. Its text form (what()) is "<message> (<cause>)".
class RecorderException : public std::runtime_error
{
public:
    RecorderException(QString message, QString cause);

    const QString& message() const { return m_message; }
    const QString& cause() const { return m_cause; }

private:
    QString m_message;
    QString m_cause;
};
