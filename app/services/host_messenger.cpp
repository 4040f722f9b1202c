/*
 * Holds the process-wide messenger in a function-local static, created on first use and replaced
 * by each set.
 */
#include "services/host_messenger.h"

namespace {
std::shared_ptr<BinaryMessenger>& slot()
{
    static std::shared_ptr<BinaryMessenger> messenger;
    return messenger;
}
} // namespace

void setHostMessenger(std::shared_ptr<BinaryMessenger> messenger) { slot() = std::move(messenger); }

std::shared_ptr<BinaryMessenger> hostMessenger() { return slot(); }
