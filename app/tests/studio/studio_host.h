#pragma once

// The studio inside a page that owns its StudioTransport and asks the studio's leave guard from
// its pop guard, as the demo's project page does; a mixer on its test platform, a scripted
// capture and the manual clock of the studio fixture.

#include "demo_mixer_fixture.h"
#include "features/practice/screens/studio/demo_studio.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/studio_transport.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "studio_fixture.h"
#include "wav_files.h"

#include <QPointer>
#include <QScrollArea>

#include <vector>

class StudioHostPage final : public QWidget
{
public:
    StudioHostPage(PracticeScope& scope, ProjectPtr project, StudioPlatform platform);

    StudioTransport* transport;
    DemoStudio* studio;
    QScrollArea* scroll;
};

class StudioHostTest : public StudioTest
{
protected:
    StudioHostTest();
    ~StudioHostTest() override;

    StudioPlatform platform();
    // Pushes the host page for project with the studio's leave guard on its route.
    void openStudio(const ProjectPtr& project, std::optional<StudioPlatform> given = std::nullopt);
    // A demo whose layers are real mono WAV files of the given lengths (a swelling 440 Hz tone).
    ProjectPtr addWavDemo(const QString& title, const QList<qint64>& layerMs);
    // Back as the app bar's back does: the route's pop guard is asked.
    bool back();
    // Runs events until done (workers and the clock move on).
    bool runUntil(const std::function<bool()>& done);

    DemoStudio* studio() const { return host ? host->studio : nullptr; }
    DemoStudioState& state() const { return host->studio->state(); }
    DemoMixer* mixer() const { return state().m_mixer; }
    mixertest::FakeMixPlayer* player() const { return players.empty() ? nullptr : players.back(); }

    QPointer<StudioHostPage> host;
    QString tempFolder;
    std::shared_ptr<AudioMixer> engine = std::make_shared<AudioMixer>();
    std::vector<mixertest::FakeMixPlayer*> players;
    std::vector<mixertest::PlayerCall> playerCalls;
    std::shared_ptr<FakeMicrophoneRecording> microphone = std::make_shared<FakeMicrophoneRecording>();
    QString route = QStringLiteral("default");
    std::vector<QString> transportLog;
    std::vector<MixJob> exportJobs;
    bool mixdownFails = false;
};
