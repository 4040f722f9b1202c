/*
 * Builds a SetlistScope from JSON stores and live controllers over one folder, with fakes, empty
 * lookups or null for playback, app lifecycle, routes, file selection, sharing and the shell, so
 * that a screen can be made without the whole application. A benchmark makes the scope, saves
 * records through its stores with wait(), then loads the controllers with wait() and only then
 * makes a screen to time with nowNs(). The folder and the clock belong to the caller and must
 * outlive the scope.
 */
#pragma once

// What the gigs and stage benchmarks share: the gigs side's scope over one data folder, a
// monotonic clock in nanoseconds and a way to run a task to its end.

#include "core/app_lifecycle.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/stage/stage_settings.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/file_selection.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/plugin_registry.h"
#include "platform/sharing.h"
#include "services/lyrics_api.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <ctime>
#include <optional>
#include <type_traits>

namespace benchgigs {

// CLOCK_MONOTONIC counts from an unspecified start, so only the difference between two readings
// means anything. Seconds are widened to 64 bits before the multiplication.
inline qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Blocks the caller until the task ends, while its event loop keeps running; there is no time
// limit.
template<class T>
inline T wait(QCoro::Task<T> task)
{
    bool done = false;
    // An optional needs no default constructor of T. A void task has no value to hold, so a bool
    // stands in for it.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
    // Captures nothing: the coroutine's frame keeps its parameters, while captures would live in
    // the lambda object. The references are to locals of wait(), which stays until d is set.
    auto drive = [](QCoro::Task<T> t, bool& d, auto& o) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(t);
            o = true;
        } else {
            o = co_await std::move(t);
        }
        d = true;
    };
    // QCoro starts a task as soon as it is called, so one that never suspends has set done before
    // the loop's first test.
    QCoro::Task<> driver = drive(std::move(task), done, out);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out);
}

// The gigs side's scope over one data folder.
class BenchScope final : public SetlistScope
{
public:
    // Members are initialised in the order of their declaration, not of this list; prefs, which is
    // not listed, is ready before theme takes it.
    BenchScope(const QString& dir, Clock& clock)
        : m_clock(clock), theme(prefs), images(dir, clock), audio(dir, clock), trash(dir, clock), history(dir, clock),
          noteStore(dir), folderStore(dir), songStore(dir), setlistStore(dir), lyricsStore(dir),
          lyricsApi(DefaultFirebaseOptions{}, clock), notesController(noteStore, audio, folderStore, prefs, trash, clock),
          setlistController(songStore, setlistStore, trash, clock), lyricsController(lyricsApi, lyricsStore, clock),
          stage(prefs), showClockObject(prefs, clock)
    {
        plugins.add<PlaybackEngine>(QStringLiteral("audio playback"), std::make_shared<FakePlaybackEngine>());
    }
    // The const_casts here and below are valid only while the scope object itself is not declared
    // const.
    ThemeController& themeController() const override { return const_cast<ThemeController&>(theme); }
    Preferences& preferences() const override { return const_cast<InMemoryPreferences&>(prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(images); }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    SetlistController& setlists() const override { return const_cast<SetlistController&>(setlistController); }
    NotesController& notes() const override { return const_cast<NotesController&>(notesController); }
    StageSettings& stageSettings() override { return stage; }
    ShowClock& showClock() override { return showClockObject; }
    LyricsController& lyrics() override { return lyricsController; }
    LyricsHistory& lyricsHistory() override { return history; }
    AudioStorage& audioStorage() const override { return const_cast<AudioStorage&>(audio); }
    Clock& clock() const override { return m_clock; }
    AppLifecycle& lifecycle() const override { return const_cast<FakeAppLifecycle&>(appLifecycle); }
    std::shared_ptr<Sharing> sharing() const override { return nullptr; }
    LyricsEditorServices lyricsEditorServices() const override { return {preferences(), m_clock, nullptr, {}, {}}; }
    PluginRegistry& registry() const override { return plugins; }

    // The order of these members matters: stores and preferences come before the controllers that
    // are given them, and are destroyed after them.
    Clock& m_clock;
    InMemoryPreferences prefs;
    ThemeController theme;
    ImageStorage images;
    AudioStorage audio;
    TrashStore trash;
    LyricsHistory history;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonLyricsRepository lyricsStore;
    LyricsApi lyricsApi;
    NotesController notesController;
    SetlistController setlistController;
    LyricsController lyricsController;
    StageSettings stage;
    ShowClock showClockObject;
    FakeAppLifecycle appLifecycle;
    NoToolLookup tools;
    AppRoutes appRoutes;
    mutable PluginRegistry plugins;
};

} // namespace benchgigs
