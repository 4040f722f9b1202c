#pragma once

#include "models/note.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

class AudioPlayerTile;
class MediaPlayer;
class QScrollArea;
class QWidget;
class ReorderableList;
class SectionCard;
class SongEditorScope;
class SongEditorState;

// The song editor's Recordings card: record and import buttons over the song's recordings, a
// player tile each, which drag into a new order from a handle when there are two or more. The
// tiles are made only once the page comes near the card. Importing, renaming, removing (with an
// undo) and trimming a recording change the song and write it.
class SongRecordingsBlock final
{
public:
    struct Actions {
        std::function<void()> record;
        std::function<void(int from, int to)> reordered;
        // The song's recordings changed: the header's marks follow.
        std::function<void()> refreshMarks;
        // The song was written as a new song: the app bar follows.
        std::function<void()> refreshAppBar;
    };

    // page: the editor, which the connections live by and whose life bounds each action.
    SongRecordingsBlock(SongEditorScope& scope, SongEditorState& state, QWidget* page, Actions actions);

    SectionCard* build();
    // Shows the song's recordings: the count always, the tiles once they are made.
    void refresh();
    // Makes the tiles when the card is within a screen's height of what scroll shows; answers
    // whether it did just now.
    bool buildTilesWhenNear(const QScrollArea* scroll);
    QList<AudioPlayerTile*> tiles() const;

    QCoro::Task<> importAudio();
    void renameAttachment(const QString& id, const QString& label);
    void removeAttachment(const QString& id);
    QCoro::Task<> trimRecording(QString id);

private:
    std::unique_ptr<MediaPlayer> makePlayer() const;

    SongEditorScope& m_scope;
    SongEditorState& m_state;
    QWidget* m_page;
    Actions m_actions;
    SectionCard* m_recordingsCard = nullptr;
    ReorderableList* m_order = nullptr;
    std::map<QString, AudioPlayerTile*> m_tiles;
    bool m_tilesBuilt = false;
};
