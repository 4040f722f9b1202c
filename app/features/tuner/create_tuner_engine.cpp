/*
 * Tries the native library first and moves the capture only once that has returned null, so the
 * fallback is the only engine that receives it.
 */
#include "features/tuner/create_tuner_engine.h"

#include "features/tuner/fallback_tuner_engine.h"
#include "features/tuner/native_tuner_engine.h"

#include <QDebug>

std::unique_ptr<TunerAudioEngine> createTunerEngine(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences)
{
    if (auto native = NativeTunerEngine::tryLoad())
        return native;
    qDebug().noquote() << QStringLiteral("[tuner] using the built-in fallback engine");
    return std::make_unique<FallbackTunerEngine>(std::move(capture), preferences);
}
