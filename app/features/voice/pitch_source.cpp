/*
 * Passes the tuner service's frames and errors on as PitchSource signals and hands permission,
 * start, teardown and disposal straight to that service, which the object owns, so callers need
 * only the abstract interface.
 */
#include "features/voice/pitch_source.h"

TunerPitchSource::TunerPitchSource(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences)
    : m_service(std::move(capture), preferences)
{
    connect(&m_service, &TunerService::frames, this, &PitchSource::frames);
    connect(&m_service, &TunerService::framesError, this, &PitchSource::framesError);
}

QCoro::Task<bool> TunerPitchSource::hasPermission() { co_return co_await m_service.hasPermission(); }

QCoro::Task<> TunerPitchSource::start() { co_await m_service.start(); }

QCoro::Task<> TunerPitchSource::teardown() { co_await m_service.teardown(); }

QCoro::Task<> TunerPitchSource::dispose() { co_await m_service.dispose(); }
