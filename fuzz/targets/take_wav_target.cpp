// The native take reader on arbitrary bytes, served from memory. The first byte is the number of
// leading frames to skip, the rest is the file.
#include "take_wav.h"

#include <cstdio>
#include <cstdlib>

namespace {

class MemoryFileOps final : public pitchwell::TakeFileOps
{
public:
    MemoryFileOps(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::FILE* openUtf8File(const std::string&) override
    {
        // fmemopen refuses an empty buffer; a missing file is the same case for the reader.
        return m_size == 0 ? nullptr : ::fmemopen(const_cast<std::uint8_t*>(m_data), m_size, "rb");
    }
    std::FILE* createUtf8File(const std::string&) override { return nullptr; }
    int removeUtf8File(const std::string&) override { return -1; }
    int renameUtf8File(const std::string&, const std::string&) override { return -1; }
    void waitBeforeRetry() override {}

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    MemoryFileOps ops(data + 1, size - 1);
    pitchwell::MonoSignal signal;
    if (!pitchwell::readMonoWav(ops, "take.wav", data[0], signal))
        return 0;
    // A file of n bytes holds fewer than n / 2 samples; more means the reader made them up.
    if (signal.sampleRate <= 0 || signal.samples.size() > size / 2)
        std::abort();
    for (float s : signal.samples)
        if (!(s >= -1.0f && s <= 1.0f))
            std::abort();
    return 0;
}
