#pragma once

#include "features/tuner/tuner_service.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// What the listening voice tools use of the tuner's pitch pipeline, so tests can hand them
// chosen frames.
class PitchSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PitchSource() override = default;

    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> teardown() = 0;
    virtual QCoro::Task<> dispose() = 0;

signals:
    void frames(const TunerFrame& frame);
    // TunerService::kNoAudio when the microphone cannot be opened.
    void framesError(const QString& error);
};

using PitchSourceFactory = std::function<std::unique_ptr<PitchSource>()>;

// The real pipeline: a TunerService with its default settings.
class TunerPitchSource final : public PitchSource
{
    Q_OBJECT
public:
    TunerPitchSource(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences);

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start() override;
    QCoro::Task<> teardown() override;
    QCoro::Task<> dispose() override;

    TunerService& service() { return m_service; }

private:
    TunerService m_service;
};
