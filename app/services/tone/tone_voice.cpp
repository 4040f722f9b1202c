/*
 * Maps an instrument voice to its name and its General MIDI program. The tone player builds cache
 * keys from the names, so two voices must not share one.
 */
#include "services/tone/tone_voice.h"

QString toneVoiceName(ToneVoice voice)
{
    switch (voice) {
    case ToneVoice::guitar:
        return QStringLiteral("guitar");
    case ToneVoice::piano:
        return QStringLiteral("piano");
    case ToneVoice::ukulele:
        return QStringLiteral("ukulele");
    case ToneVoice::mandolin:
        return QStringLiteral("mandolin");
    case ToneVoice::banjo:
        return QStringLiteral("banjo");
    }
    // Reached only by a value outside the enum, which counts as guitar here and in
    // generalMidiProgram.
    return QStringLiteral("guitar");
}

QString toString(ToneVoice voice) { return QStringLiteral("ToneVoice.") + toneVoiceName(voice); }

int generalMidiProgram(ToneVoice voice)
{
    switch (voice) {
    case ToneVoice::guitar:
        return 25;
    case ToneVoice::piano:
        return 0;
    case ToneVoice::ukulele:
        return 24;
    case ToneVoice::mandolin:
        return 26;
    case ToneVoice::banjo:
        return 105;
    }
    return 25;
}
