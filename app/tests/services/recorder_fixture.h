#pragma once

#include "core/app_log.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "services/native_stream_scar.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>

#include <memory>

// A fresh "process" for recorder tests: fake capture with two inputs, manual clock, log in the
// temporary home, in-memory preferences, no holders, no sweep, no stream mark.
class RecorderFixture : public TempHomeTest
{
protected:
    void SetUp() override
    {
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        Clock::setInstance(&clock);
        AudioRecorderService::resetProcessStateForTest();
        NativeStreamScar::resetForTest();
        ScreenWake::resetForTest();
        capture->setDevices({{QStringLiteral("Mic A"), false, 0}, {QStringLiteral("Mic B"), true, 1}});
    }

    void TearDown() override
    {
        AudioRecorderService::detourSweep().waitForFinished();
        Clock::setInstance(nullptr);
        AppLog::resetForTest();
        ScreenWake::resetForTest();
        AudioRecorderService::resetProcessStateForTest();
        NativeStreamScar::resetForTest();
    }

    std::unique_ptr<AudioRecorderService> service()
    {
        return std::make_unique<AudioRecorderService>(capture, prefs);
    }

    // The texts of the "recorder" lines, errors with their "ERROR: " prefix; the log writes the
    // home folder as "~", so expected texts go through AppLog::scrub.
    QStringList recorderLines()
    {
        QStringList lines;
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (const qsizetype at = line.indexOf(QLatin1String("[recorder] ")); at >= 0)
                lines.append(line.mid(at + 11));
        return lines;
    }

    bool logged(const QString& text)
    {
        return recorderLines().contains(AppLog::scrub(text));
    }

    QString detourFolder() const { return home.path() + QStringLiteral("/.cache/melvarra/tmp/rec_tmp"); }

    ManualClock clock{LocalDateTime::fromFields({2026, 3, 10, 12, 0, 0}).value()};
    std::shared_ptr<FakeMicrophoneRecording> capture = std::make_shared<FakeMicrophoneRecording>();
    InMemoryPreferences prefs;
};
