#pragma once

#include "channel/binary_messenger.h"

#include <memory>

// The messenger of the host's method channels, handed over by the app's entry point; null
// before that (and in tests that set none), which every channel call treats as "no handler".
void setHostMessenger(std::shared_ptr<BinaryMessenger> messenger);
std::shared_ptr<BinaryMessenger> hostMessenger();
