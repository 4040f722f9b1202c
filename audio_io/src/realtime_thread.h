#pragma once

namespace audio_io {

// Asks real-time round-robin scheduling, at the lowest real-time priority, for the calling device
// thread, once per thread. Where the user may not have it the thread stays as it was.
void raiseDeviceThreadOnce() noexcept;

} // namespace audio_io
