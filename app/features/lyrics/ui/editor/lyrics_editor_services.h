#pragma once

#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/editor/rhyme_panel.h"

class Clock;
class Preferences;
class SpeechToText;

// What the lyrics-and-chords editor needs of the app, in one place: the app scope offers one as
// lyricsEditorServices(), tests make their own.
struct LyricsEditorServices {
    Preferences& preferences;
    Clock& clock;
    // The speech-to-text facility; null when none is installed.
    SpeechToText* speech = nullptr;
    // The tone player the chord picker hears chords with.
    TonePlayerMaker makeTonePlayer;
    // Rhymes of a word; none asks the rhyme engine.
    RhymeLookup rhymes;
};
