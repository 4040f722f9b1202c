#pragma once

#include "channel/binary_messenger.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Asks the host to convert the WAV at source into AAC in the M4A at destination. Answers the
// path the host answered when a plausible file (more than 1023 bytes) is there, otherwise none
// after one "export" log line (none without a line when the host answered null). Never throws;
// the source is never touched.
QCoro::Task<std::optional<QString>> encodeWavToM4a(QString source, QString destination, int bitrateKbps);
// The same over the given messenger instead of the host's.
QCoro::Task<std::optional<QString>> encodeWavToM4a(std::shared_ptr<BinaryMessenger> messenger, QString source,
                                                   QString destination, int bitrateKbps);
