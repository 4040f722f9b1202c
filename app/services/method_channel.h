#pragma once

#include "channel/binary_messenger.h"
#include "channel/standard_value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

// A failed method call: the other side's error answer (its code, message and details), no
// handler or not implemented ("notImplemented"), or an answer that does not decode ("codec").
class MethodCallError : public std::runtime_error
{
public:
    MethodCallError(QString code, std::optional<QString> message, StandardValue details = {});
    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    const StandardValue& details() const { return m_details; }

private:
    QString m_code;
    std::optional<QString> m_message;
    StandardValue m_details;
};

// Invokes method on channel with the standard method codec and answers the success value;
// every other outcome throws MethodCallError. A null messenger is a channel without a handler.
QCoro::Task<StandardValue> invokeMethod(std::shared_ptr<BinaryMessenger> messenger, QString channel, QString method,
                                        StandardValue arguments);
