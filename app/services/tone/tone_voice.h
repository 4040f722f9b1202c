#pragma once

// The instrument voices of reference tones, with their General MIDI programs and text forms.

#include <QString>

enum class ToneVoice { guitar, piano, ukulele, mandolin, banjo };

// "guitar", "piano", "ukulele", "mandolin", "banjo": the part of cache keys.
QString toneVoiceName(ToneVoice voice);
// "ToneVoice.guitar" and so on.
QString toString(ToneVoice voice);
// General MIDI program counted from 0: guitar 25, piano 0, ukulele 24, mandolin 26, banjo 105.
int generalMidiProgram(ToneVoice voice);
