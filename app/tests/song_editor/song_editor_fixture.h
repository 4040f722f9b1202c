#pragma once

#include "ui_fixture.h"

#include "editor_scope.h"

#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/editor/note_editor_screen.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/plugin_registry.h"
#include "support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// A shown window with a navigator (UiTest) and the editor's scope over an empty library.
class SongEditorTest : public UiTest
{
public:
    SongEditorTest();
    ~SongEditorTest() override;

    // Writes these songs into notes.json and loads the library from the files.
    void store(QList<Note> songs);
    void load();
    std::shared_ptr<Note> held(const QString& id) const { return scope->notes().byId(id); }
    // Opens the editor as the route does, on top of the first page.
    NoteEditorScreen* open(std::shared_ptr<Note> note = nullptr, bool record = false);
    // Leaves the top page with a back request and lets the writes finish.
    void leave();
    // Advances the clock and lets queued work and the file writes it started finish.
    void advance(qint64 ms);
    void drain();

    QJsonArray storedSongs() const;
    QJsonObject storedSong(const QString& id) const;
    QJsonObject lyricsHistoryFile() const;
    QStringList trashFiles() const;
    // Types text at the end of a widget that has the focus.
    void typeInto(QWidget* widget, const QString& text);
    template<class T = QWidget>
    T* find(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    QString snackText() const;
    // Clicks a child by objectName anywhere in the window.
    void click(const QString& name);

    TempHome home;
    std::unique_ptr<EditorScope> scope;
    bool loaded = false;
    QPointer<NoteEditorScreen> editor;
};

// A 16-bit PCM WAV of a sine tone.
QByteArray makeWav(double seconds, int rate = 44100, int channels = 1, int bits = 16, double hz = 440.0);
void writeBytes(const QString& path, const QByteArray& bytes);
