/*
 * Picks the engine at run time: the native one if it loads, else the fallback, which alone uses
 * the playback engine passed in; the overload without arguments fetches the shared mixer before
 * that choice is made.
 */
#include "features/metronome/create_metronome_engine.h"

#include "features/metronome/fallback_metronome_engine.h"
#include "features/metronome/native_metronome_engine.h"
#include "platform/playback/audio_mixer.h"

#include <QDebug>

std::unique_ptr<MetronomeAudioEngine> createMetronomeEngine(std::shared_ptr<PlaybackEngine> playback)
{
    if (std::unique_ptr<NativeMetronomeEngine> native = NativeMetronomeEngine::tryLoad())
        return native;
    qDebug().noquote() << QStringLiteral("[metronome] using the built-in fallback engine");
    return std::make_unique<FallbackMetronomeEngine>(std::move(playback));
}

std::unique_ptr<MetronomeAudioEngine> createMetronomeEngine() { return createMetronomeEngine(sharedAudioMixer()); }
