/*
 * Reports the playback device's channels for playback streams, otherwise the capture device's.
 */
#include "audio_io/stream.h"

namespace audio_io {

int Stream::deviceChannels() const
{
    return m_info.kind == StreamKind::Playback ? m_info.playbackDevice.channels : m_info.captureDevice.channels;
}

} // namespace audio_io
