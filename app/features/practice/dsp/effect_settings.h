#pragma once

// The effect settings of one layer as the offline chain reads them: the stored TrackEffects record
// turned into plain values when a job is built, so a job carries no Qt type onto its worker.

#include <string>

struct EffectSettings {
    bool cleanup = false;
    double reverb = 0.0;
    double reverbSize = 0.5;
    std::string tone = "none";
    double compress = 0.0;
    std::string modType = "none";
    double modAmount = 0.5;
    double delayMs = 0.0;
    double delayFeedback = 0.35;
    double delayMix = 0.3;

    // The same test as TrackEffects::isActive: any stage switched on, even one that changes nothing.
    bool isActive() const
    {
        return cleanup || reverb > 0 || tone != "none" || compress > 0 || modType != "none" || delayMs > 0;
    }

    bool operator==(const EffectSettings&) const = default;
};
