/*
 * Stores the message as UTF-8, since std::runtime_error holds bytes, not a QString.
 */
#include "platform/microphone_recording.h"

CaptureError::CaptureError(const QString& message) : std::runtime_error(message.toStdString()) {}
