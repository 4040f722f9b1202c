/*
 * Chooses the advice for a microphone the system keeps from the tuner: windows gets the privacy
 * switch text, and any other platform value falls through to the PulseAudio and PipeWire wording.
 */
#include "features/tuner/screens/tuner_texts.h"

namespace tunertexts {

QString accessBlocked(appinfo::Platform platform)
{
    if (platform == appinfo::Platform::windows)
        return QStringLiteral("Windows microphone privacy is blocking Melvarra. Turn on \"Let desktop apps access "
                              "your microphone\", then reopen the tuner.");
    return QStringLiteral("The microphone is blocked or muted. In the desktop's sound settings (PulseAudio or "
                          "PipeWire), unmute the input device and raise its level, then reopen the tuner.");
}

QString openSettingsLabel() { return QStringLiteral("Open microphone settings"); }

} // namespace tunertexts
