/*
 * Turns the audio layer's devices into fixed-size records and keeps them beside the raw ids.
 * refresh replaces both lists together, and record and contains then read them under the same
 * mutex. Index i therefore means the same device in both lists.
 */
#include "device_list.h"

#include <algorithm>
#include <cstring>

namespace pitchwell {

static_assert(audio_io::kMaxIdTextDigits < sizeof(TnDevice{}.idHex),
              "every id text of the audio layer fits the record with its NUL");

TnDevice deviceRecord(const audio_io::Device& device)
{
    TnDevice record{};
    const std::string idText = audio_io::idToText(device.id);
    // The last byte is never written, so the zeroed record keeps its text NUL-terminated.
    std::memcpy(record.idHex, idText.data(), std::min(idText.size(), sizeof(record.idHex) - 1));
    std::memcpy(record.name, device.name.data(), std::min(device.name.size(), sizeof(record.name) - 1));
    record.isDefault = device.isDefault ? 1 : 0;
    return record;
}

int DeviceList::refresh(audio_io::Context& context, audio_io::Direction direction, int (*mapResult)(int))
{
    // Filled outside the lock, so readers don't wait for the enumeration and a failure returns
    // before the members are touched.
    std::vector<audio_io::Device> devices;
    if (const audio_io::Result r = context.devices(direction, devices); r != audio_io::Result::Success)
        return mapResult(audio_io::toInt(r));
    std::vector<TnDevice> records;
    std::vector<audio_io::DeviceId> ids;
    records.reserve(devices.size());
    ids.reserve(devices.size());
    for (const audio_io::Device& device : devices) {
        records.push_back(deviceRecord(device));
        ids.push_back(device.id);
    }
    std::lock_guard lock(m_mutex);
    m_records = std::move(records);
    m_ids = std::move(ids);
    return static_cast<int>(m_records.size());
}

int DeviceList::record(int index, TnDevice& out) const
{
    std::lock_guard lock(m_mutex);
    // The negative test comes first, as the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size())
        return 0;
    out = m_records[static_cast<std::size_t>(index)];
    return 1;
}

bool DeviceList::contains(const audio_io::DeviceId& id) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

} // namespace pitchwell
