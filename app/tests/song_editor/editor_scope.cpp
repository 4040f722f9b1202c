/*
 * Builds the stores and controllers over one data folder and one clock, then registers four
 * platform fakes under their interface types. The registry is given the same shared pointers as
 * the public members, so a fake prepared by a test is the one registered here.
 */
#include "editor_scope.h"

EditorScope::EditorScope(const QString& dataDir, ManualClock& clock)
    : m_clock(clock)
    , m_theme(std::make_unique<ThemeController>(m_prefs))
    , m_images(dataDir, clock)
    , m_noteStore(dataDir)
    , m_folderStore(dataDir)
    , m_songStore(dataDir)
    , m_setlistStore(dataDir)
    , m_demoStore(dataDir)
    , m_audio(dataDir, clock)
    , m_trash(dataDir, clock)
    , m_notes(m_noteStore, m_audio, m_folderStore, m_prefs, m_trash, clock)
    , m_setlists(m_songStore, m_setlistStore, m_trash, clock)
    , m_performances(m_demoStore, m_audio, m_trash, clock)
    , m_history(dataDir, clock)
{
    m_registry.add<FileSelection>(QStringLiteral("file selection"), files);
    m_registry.add<Sharing>(QStringLiteral("sharing"), sharer);
    m_registry.add<MicrophoneRecording>(QStringLiteral("microphone recording"), microphone);
    m_registry.add<PlaybackEngine>(QStringLiteral("audio playback"), engine);
}
