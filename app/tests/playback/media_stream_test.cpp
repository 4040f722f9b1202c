// A media stream whose decoder is slow to deliver after a seek, played on a mixer that the test
// runs itself. Once the file is heard it must be heard without a gap, from exactly the requested
// position: a first mixed block larger than what the feeder has ready must not play a stretch,
// fall silent and go on later.

#include "platform/playback/audio_mixer.h"
#include "platform/playback/media_decoder.h"
#include "platform/playback/media_stream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;
constexpr std::int64_t kFileFrames = 2 * kRate;
constexpr std::size_t kDecoderFrames = 1'024;

// Frame i of the file, on both sides: distinct, never zero, exact in float.
float valueOf(std::int64_t frame) { return static_cast<float>(frame + 1) / 131'072.0f; }

// Holds the decoder after the first read that follows each seek until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int holds = 0; // reads that have waited so far

    void waitForHolds(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holds >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class SlowDecoder final : public MediaDecoder
{
public:
    explicit SlowDecoder(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}

    int sampleRate() const override { return kRate; }
    int channels() const override { return 2; }
    std::int64_t durationFrames() const override { return kFileFrames; }

    void seek(std::int64_t frame) override
    {
        m_next = frame;
        m_firstAfterSeek = true;
        std::lock_guard lock(m_gate->mutex);
        m_gate->open = false;
    }

    bool read(std::vector<float>& out, std::size_t frames) override
    {
        if (!m_firstAfterSeek) {
            std::unique_lock lock(m_gate->mutex);
            ++m_gate->holds;
            m_gate->changed.notify_all();
            m_gate->changed.wait(lock, [this] { return m_gate->open; });
        }
        m_firstAfterSeek = false;
        if (m_next >= kFileFrames)
            return false;
        const std::int64_t n = std::min<std::int64_t>({static_cast<std::int64_t>(std::min(frames, kDecoderFrames)),
                                                       kFileFrames - m_next});
        for (std::int64_t i = 0; i < n; ++i) {
            out.push_back(valueOf(m_next + i));
            out.push_back(valueOf(m_next + i));
        }
        m_next += n;
        return true;
    }

private:
    std::shared_ptr<Gate> m_gate;
    std::int64_t m_next = 0;
    bool m_firstAfterSeek = true;
};

struct StartCase {
    const char* name;
    std::int64_t seekMs; // -1: played from where the stream opened
    std::int64_t firstFrame;
};

const StartCase kStarts[] = {
    {"fresh stream", -1, 0},
    {"after a seek", 500, 22'050},
};

TEST(MediaStreamStart, AStarvedFirstBlockDelaysTheStartButLeavesNoGap)
{
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        std::shared_ptr<MediaStream> stream = MediaStream::open(std::make_unique<SlowDecoder>(gate), kRate);
        // Whatever the test asserts, the feeder must not stay held, or the stream never closes.
        struct Opener {
            std::shared_ptr<Gate> gate;
            ~Opener() { gate->release(); }
        } opener{gate};
        gate->waitForHolds(1);
        if (c.seekMs >= 0) {
            stream->seekMs(c.seekMs);
            gate->release();
            gate->waitForHolds(2);
        }
        // The ring now holds one decoder read, less than the mixer's first block asks for.
        AudioMixer mixer;
        mixer.playStream(stream);
        const std::size_t first = 2 * AudioMixer::kBlockFrames;
        const std::size_t total = first + 8 * AudioMixer::kBlockFrames;
        std::vector<float> out(2 * total);
        mixer.mix(out.data(), first);
        EXPECT_EQ(stream->positionMs(), std::max<std::int64_t>(0, c.seekMs)) << "time went on while nothing was heard";

        gate->release();
        for (std::size_t done = first; done < total; done += AudioMixer::kBlockFrames) {
            ASSERT_TRUE(stream->waitBuffered(AudioMixer::kBlockFrames, 20s));
            mixer.mix(out.data() + 2 * done, AudioMixer::kBlockFrames);
        }

        std::size_t heard = 0;
        while (heard < total && out[2 * heard] == 0.0f)
            ++heard;
        ASSERT_LT(heard, first + AudioMixer::kBlockFrames) << "the file was not heard once it was decoded";
        for (std::size_t f = heard; f < total; ++f) {
            const float expected = valueOf(c.firstFrame + static_cast<std::int64_t>(f - heard));
            ASSERT_EQ(out[2 * f], expected) << "frame " << f << ", " << f - heard << " frames after the start";
            ASSERT_EQ(out[2 * f + 1], expected) << "frame " << f;
        }
    }
}

} // namespace
