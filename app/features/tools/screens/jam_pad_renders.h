#pragma once

// The jam pad's loop as one WAV: SoundFont piano notes with the ring-out folded onto the loop's
// start, or the built-in piano where the notes past the end continue at the start.

#include "core/soundfont/sf_note.h"
#include "features/tools/screens/jam_pad_model.h"

#include <QByteArray>
#include <QFuture>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

// One strum's notes are this far apart (12 ms).
inline constexpr std::int64_t kJamStrumStep = 529;

// The notes of the loop on channel 0 (piano), T samples long with the usual tail.
SfRenderJob jamSfRenderJob(const JamLoopPlan& recipe);
// The first T samples with everything past T added onto the start, as a 16-bit mono WAV.
std::vector<std::uint8_t> jamFoldedWav(const std::vector<std::int16_t>& samples, std::int64_t loopSamples);
// The built-in piano render (run on a worker; long loops take a while).
std::vector<std::uint8_t> renderJamLoop(const JamLoopPlan& recipe);

class JamLoopRenderer
{
public:
    virtual ~JamLoopRenderer() = default;
    // None when the SoundFont is unavailable or its render fails.
    virtual QCoro::Task<std::optional<QByteArray>> soundFont(JamLoopPlan recipe) = 0;
    virtual QFuture<QByteArray> builtIn(JamLoopPlan recipe) = 0;
};

// The app's: the shared SoundFont engine, and a one-off worker for the built-in piano.
class BackingJamLoopRenderer final : public JamLoopRenderer
{
public:
    QCoro::Task<std::optional<QByteArray>> soundFont(JamLoopPlan recipe) override;
    QFuture<QByteArray> builtIn(JamLoopPlan recipe) override;
};
