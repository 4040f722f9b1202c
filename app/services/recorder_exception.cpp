/*
 * Builds the exception's text from both strings before moving them into its members.
 */
#include "services/recorder_exception.h"

RecorderException::RecorderException(QString message, QString cause)
    : std::runtime_error(QStringLiteral("%1 (%2)").arg(message, cause).toStdString())
    , m_message(std::move(message))
    , m_cause(std::move(cause))
{
}
