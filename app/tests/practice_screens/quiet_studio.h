/*
 * Gathers the doubles once in the constructor and hands them out through platform(), which wraps
 * them in factories for the page's studio. Players made by a mixer write into playerCalls and use
 * the caller's clock, so this object and the clock must outlive the pages built from it. The
 * mixdown and stem functions are the real ones and write real files.
 */
#pragma once

// The demo page's studio on a quiet platform for the page tests: a mixer whose engine never opens
// a device and whose players only record calls, the studio fixture's scripted microphone and
// manual clock, no native take engine.

#include "demo_mixer_fixture.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/screens/studio/studio_platform.h"
#include "services/audio_recorder_service.h"
#include "studio_fixture.h"

#include <QDir>

#include <memory>
#include <vector>

struct QuietStudio {
    QuietStudio(StudioTestScope& scope, ManualClock& clock, const QString& home)
        : tempFolder(QDir(home).filePath(QStringLiteral("studiotmp")))
    {
        QDir().mkpath(tempFolder);
        DemoMixerPlatform m;
        m.engine = engine;
        m.ensureEngine = []() -> QCoro::Task<> { co_return; };
        // Captures this, so a copied or moved QuietStudio would still make players that write into
        // the first one.
        m.makePlayer = [this, &clock]() -> std::unique_ptr<MixPlayer> {
            return std::make_unique<mixertest::FakeMixPlayer>(clock, playerCalls);
        };
        m.clock = &clock;
        m.mixdown = [](MixJob job) { return mixTracksToWavAsync(std::move(job)); };
        m.renderStem = [](StemJob job) { return renderStemToWavAsync(std::move(job)); };
        m.tempFolder = [this] { return tempFolder; };
        m.holdWake = [](const QString&) {};
        m.releaseWake = [](const QString&) {};
        mixer = m;
        microphone = scope.microphone;
        files = scope.files;
        this->clock = &clock;
    }

    StudioPlatform platform()
    {
        StudioPlatform p;
        // The factories hold copies of the shared pointers and the mixer platform, not a reference
        // to the struct, so platform() can be called for several pages.
        auto mic = microphone;
        p.makeRecorder = [mic](Preferences& prefs) { return std::make_unique<AudioRecorderService>(mic, prefs); };
        DemoMixerPlatform m = mixer;
        p.makeMixer = [m] { return new DemoMixer(m); };
        // A null engine tells the studio that there is no native one.
        p.loadNativeEngine = [] { return std::unique_ptr<NativeTakeEngine>(); };
        p.files = files;
        p.tempFolder = [folder = tempFolder] { return folder; };
        p.currentRoute = []() -> QCoro::Task<QString> { co_return QStringLiteral("default"); };
        p.clock = clock;
        return p;
    }

    QString tempFolder;
    std::shared_ptr<AudioMixer> engine = std::make_shared<AudioMixer>();
    std::vector<mixertest::PlayerCall> playerCalls;
    DemoMixerPlatform mixer;
    std::shared_ptr<MicrophoneRecording> microphone;
    std::shared_ptr<FileSelection> files;
    Clock* clock = nullptr;
};
