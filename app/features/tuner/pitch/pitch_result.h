#pragma once

// The pitch of one frame: frequency in Hz and the detector's clarity at the chosen lag (at most
// 1). A frame without pitch answers frequency 0 and clarity 0.
struct PitchResult {
    double frequency = 0.0;
    double clarity = 0.0;

    static constexpr PitchResult none() { return {}; }
    bool hasPitch() const { return frequency > 0.0; }
    bool operator==(const PitchResult&) const = default;
};
