/*
 * Builds account errors; without a message, what() gives the code.
 */
#include "platform/account/account_service.h"

AccountError::AccountError(const QString& code, const QString& message)
    : std::runtime_error((message.isEmpty() ? code : message).toStdString()), m_code(code)
{
}
