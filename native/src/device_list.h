#pragma once
// The device list an engine keeps (capture for the tuner, playback for the metronome): the
// 528-byte records handed out by the copy-out export and the raw ids matched against a requested
// id, side by side under the device-list lock. Both are empty until the first refresh.

#include "pitchwell.h"

#include "audio_io/context.h"
#include "audio_io/device_id.h"

#include <mutex>
#include <vector>

namespace pitchwell {

// A zeroed record with the id text, the name cut to 255 bytes and the default flag. The id text
// always fits whole: ids of the audio layer are at most 131 bytes.
TnDevice deviceRecord(const audio_io::Device& device);

class DeviceList {
public:
    // Enumerates `direction` afresh and answers the number of devices; on failure answers the
    // backend result mapped by `mapResult` and leaves the lists as they were.
    int refresh(audio_io::Context& context, audio_io::Direction direction, int (*mapResult)(int));

    // 1 with record `index` copied into `out`, 0 when the index is not listed.
    int record(int index, TnDevice& out) const;

    // Whether a listed device has exactly this 256-byte id.
    bool contains(const audio_io::DeviceId& id) const;

private:
    mutable std::mutex m_mutex;
    std::vector<TnDevice> m_records;
    std::vector<audio_io::DeviceId> m_ids;
};

} // namespace pitchwell
