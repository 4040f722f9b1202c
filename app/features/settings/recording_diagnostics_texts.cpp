/*
 * Picks the wording of two microphone fixes from the platform argument alone, so either platform's
 * text can be had on any host.
 */
#include "features/settings/recording_diagnostics_texts.h"

namespace diagnosticstexts {

QString silentFix(appinfo::Platform platform)
{
    if (platform == appinfo::Platform::windows)
        return QStringLiteral("Windows blocks desktop apps from the microphone by default — the mic opens but only "
                              "records silence. Turn it on: Settings → Privacy & security → Microphone → scroll down → "
                              "\"Let desktop apps access your microphone\". Then pick a working input below and run "
                              "the test again.");
    // Reached for every platform but windows, also for one added to the enum later without a
    // branch of its own.
    return QStringLiteral("A muted or turned-down input opens fine but only records silence. Open the desktop's sound "
                          "settings (PulseAudio or PipeWire), unmute your mic's input device and raise its level. Then "
                          "pick a working input below and run the test again.");
}

QString thinFix(appinfo::Platform platform)
{
    // The cause is the same everywhere and ends in a colon and a space, so each ending below has
    // to carry on the sentence with what to switch off.
    const QString cause = QStringLiteral(
        "Recording over speakers, your mic's built-in echo canceller hears the backing and ducks your voice. "
        "HEADPHONES fix this completely. On speakers, also try turning OFF mic processing: ");
    if (platform == appinfo::Platform::windows)
        return cause
               + QStringLiteral("Settings → System → Sound → click your mic → Audio enhancements → Off (and check any "
                                "Intel/Realtek audio app).");
    return cause
           + QStringLiteral("pick the plain input below, not an echo-cancelled or noise-suppressed one that PulseAudio "
                            "or PipeWire adds.");
}

} // namespace diagnosticstexts
