/*
 * Builds the song editor's card of recordings and carries out what the user does to them. The
 * song's attachments are the single source: each action changes that list, calls refresh() to
 * bring the rows in line, and then saves. build() must run first, since refresh() and
 * buildTilesWhenNear() do nothing without the card, and rows stay out until buildTilesWhenNear()
 * has once answered true. Importing and trimming are coroutines that can outlast the editor page,
 * so they look at the page again after waiting and before touching the song.
 */
#include "features/notes/screens/editor/song_recordings_block.h"

#include "data/audio_storage.h"
#include "features/notes/screens/editor/song_editor_state.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/editor/section_card.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/notes/screens/probe_duration.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"
#include "platform/file_selection.h"
#include "platform/playback/media_player.h"
#include "platform/plugin_registry.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

// Keeps references to scope and state and a plain pointer to page, so all three must outlive the
// work done here. The callbacks in actions are called without a null check and must all be set.
SongRecordingsBlock::SongRecordingsBlock(SongEditorScope& scope, SongEditorState& state, QWidget* page, Actions actions)
    : m_scope(scope), m_state(state), m_page(page), m_actions(std::move(actions))
{
}

SectionCard* SongRecordingsBlock::build()
{
    m_recordingsCard = new SectionCard(QStringLiteral("graphic_eq"), QStringLiteral("Recordings"),
        QStringLiteral("songEditor.recordings"));
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(8, buttons);
    auto* record = compactButton(QStringLiteral("Record a snippet"), QStringLiteral("mic"), ButtonKind::tonal,
        QStringLiteral("songEditor.record"));
    // The page is the connection's context, so the connection ends with the page. The lambda still
    // captures this block, which therefore has to live as long as the page can send clicks.
    QObject::connect(record, &QAbstractButton::clicked, m_page, [this]() { m_actions.record(); });
    auto* import = compactButton(QStringLiteral("Import audio"), QStringLiteral("upload_file"), ButtonKind::outlined,
        QStringLiteral("songEditor.import"));
    QObject::connect(import, &QAbstractButton::clicked, m_page, [this]() { importAudio(); });
    wrap->addWidget(record);
    wrap->addWidget(import);
    m_recordingsCard->content()->addWidget(buttons);
    m_order = new ReorderableList(Qt::Vertical);
    m_order->setObjectName(QStringLiteral("songEditor.recordingList"));
    m_order->setSpacing(10);
    // A drag is only passed on: this class does not change the order of the attachments itself.
    QObject::connect(m_order, &ReorderableList::reordered, m_page, [this](int from, int to) { m_actions.reordered(from, to); });
    m_recordingsCard->content()->addWidget(m_order);
    return m_recordingsCard;
}

// Only decides and sets the flag; the tiles come from the next refresh(), so a true answer is the
// caller's cue to call it. True is given at most once, since m_tilesBuilt is never reset.
bool SongRecordingsBlock::buildTilesWhenNear(const QScrollArea* scroll)
{
    if (m_tilesBuilt || !scroll || !m_recordingsCard || !scroll->isVisible())
        return false;
    // Within a screen's height of what shows.
    const QWidget* viewport = scroll->viewport();
    // The card's top is measured from the top of the viewport. With a viewport 800 high, a top at
    // 1600 or less passes, which is up to one screen below the visible edge; a card scrolled off
    // above has a negative y and passes too.
    if (m_recordingsCard->mapTo(viewport, QPoint()).y() > 2 * viewport->height())
        return false;
    m_tilesBuilt = true;
    return true;
}

// Works in two passes: the first sorts out which tiles to keep, make or delete, the second builds
// new rows around them in the song's order. Safe to call at any time after build(); before the
// tiles are wanted it only updates the count.
void SongRecordingsBlock::refresh()
{
    const QList<AudioAttachment> list = m_state.note()->audioAttachments();
    if (!m_recordingsCard)
        return;
    m_recordingsCard->setCount(int(list.size()));
    if (!m_tilesBuilt)
        return;
    // Tiles follow their recording by id, so a playing one keeps playing through a rebuild.
    for (auto& [id, tile] : m_tiles)
        tile->setParent(nullptr);
    // A widget deletes its children, and each tile is a child of its row. Detaching the tiles
    // above must therefore come before the rows are cleared.
    m_order->clear();
    std::map<QString, AudioPlayerTile*> kept;
    for (const AudioAttachment& a : list) {
        auto it = m_tiles.find(a.id);
        // The id alone is not enough to keep a tile: the attachment it was made for must also
        // equal the present one. A recording that has changed gets a new tile with a new player.
        if (it != m_tiles.end() && it->second->attachment() == a) {
            kept[a.id] = it->second;
            // Taking the kept tile out of m_tiles leaves only outdated ones there for the delete
            // loop below.
            m_tiles.erase(it);
            continue;
        }
        // The callbacks run long after this loop, so they hold a copy of the id and look the
        // recording up again when called.
        const QString id = a.id;
        AudioPlayerTile::Actions actions{
            .onRename = [this, id](QString label) { renameAttachment(id, label); },
            .onDelete = [this, id]() { removeAttachment(id); },
        };
        // Trimming is offered by file ending, in any case: "Take1.WAV" gets the action,
        // "take1.mp3" does not.
        if (a.fileName.toLower().endsWith(QStringLiteral(".wav")))
            actions.onTrim = [this, id]() { trimRecording(id); };
        kept[a.id] = new AudioPlayerTile(a, m_scope.audioStorage(), m_scope.fileSelection(), makePlayer(), actions);
    }
    // What is left has no current recording or was replaced. With tiles A, B and C and B removed
    // from the song, A and C have moved to kept and only B is deleted here. The tiles have no
    // parent at this point, so nothing else would free them.
    for (auto& [id, tile] : m_tiles)
        delete tile;
    m_tiles = std::move(kept);
    // One recording stands alone; two or more drag from a handle at each row's end.
    const bool handles = list.size() >= 2;
    for (const AudioAttachment& a : list) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("row-") + a.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        // The first pass put a tile in the map for each id in the list, so this lookup finds one
        // and does not insert a null.
        AudioPlayerTile* tile = m_tiles[a.id];
        line->addWidget(tile, 1);
        QWidget* handle = row;
        if (handles) {
            auto* grip = new IconLabel(QStringLiteral("drag_handle"), 24, &ColorScheme::onSurfaceVariant, row);
            grip->setObjectName(QStringLiteral("songEditor.handle.") + a.id);
            grip->setCursor(Qt::SizeVerCursor);
            line->addWidget(grip);
            handle = grip;
        }
        m_order->addRow(row, handle);
        // Qt hides a widget when its parent changes, so a kept tile has to be shown again
        // explicitly.
        tile->show();
    }
    m_order->setVisible(!list.isEmpty());
}

// Reads the rows rather than m_tiles, because the map is sorted by id while the rows follow the
// order on screen. Needs build() to have made m_order.
QList<AudioPlayerTile*> SongRecordingsBlock::tiles() const
{
    QList<AudioPlayerTile*> out;
    for (int i = 0; i < m_order->count(); ++i) {
        if (auto* tile = m_order->rowAt(i)->findChild<AudioPlayerTile*>())
            out.append(tile);
    }
    return out;
}

// Gives each new tile, and each trim page, a MediaPlayer of its own; the caller owns it.
std::unique_ptr<MediaPlayer> SongRecordingsBlock::makePlayer() const
{
    auto engine = m_scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback"));
    return std::make_unique<MediaPlayer>(std::move(engine), m_scope.clock(), MediaPlayer::EngineStart::OnPlay);
}

// ---- what is done to them

QCoro::Task<> SongRecordingsBlock::importAudio()
{
    // The page may be destroyed during any of the waits below. This pointer then turns null, and
    // nothing of the editor may be used after that.
    QPointer<QWidget> self(m_page);
    AudioStorage& storage = m_scope.audioStorage();
    Clock& clock = m_scope.clock();
    auto files = m_scope.fileSelection();
    try {
        const FileTypeGroup audio{QStringLiteral("Audio"),
            {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("aac"),
                QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("wma"), QStringLiteral("aiff"),
                QStringLiteral("opus")}};
        QCoro::Task<QStringList> picking = files->openFiles(audio, false);
        const QStringList picked = co_await std::move(picking);
        // A cancelled choice gives an empty list and ends here without a message.
        if (picked.isEmpty() || !self || !isStillShown(QPointer<QWidget>(m_page)))
            co_return;
        const QString source = picked.first();
        QCoro::Task<QString> importing = storage.importFile(source);
        const QString name = co_await std::move(importing);
        if (!self)
            co_return;
        QCoro::Task<qint64> probing = probeDurationMs(storage, name);
        const qint64 length = co_await std::move(probing);
        if (!self || !isStillShown(QPointer<QWidget>(m_page)))
            co_return;
        AudioAttachment added;
        added.createdAt = clock.now();
        added.fileName = name;
        added.durationMs = length;
        // Drops only the last ending, so "demo.v2.mp3" is labelled "demo.v2".
        added.label = QFileInfo(source).completeBaseName();
        m_state.note()->attachments.append(added);
        refresh();
        m_actions.refreshMarks();
        m_state.syncText();
        QCoro::Task<> saving = m_scope.notes().save(m_state.note());
        co_await std::move(saving);
        // The save runs to its end even if the page closes meanwhile; only the updates of the
        // editor depend on the page.
        if (self) {
            m_state.markSaved();
            m_actions.refreshAppBar();
        }
    } catch (const std::exception&) {
        // Picking, copying in, measuring and saving all end here when they throw, with the same
        // message. Without a page there is nowhere to show it.
        if (self) {
            if (auto* host = SnackBarHost::of(m_page)) {
                host->hideCurrent();
                host->show(QStringLiteral("Couldn\u2019t import that audio file."), std::nullopt, 4000);
            }
        }
    }
}

// An id that is no longer in the song changes nothing and saves nothing. The entry is replaced in
// place, so the recording keeps its position.
void SongRecordingsBlock::renameAttachment(const QString& id, const QString& label)
{
    auto& list = m_state.note()->attachments;
    for (auto& a : list) {
        if (a.id == id) {
            a = a.copyWith(label);
            refresh();
            m_state.saveInBackground();
            return;
        }
    }
}

void SongRecordingsBlock::removeAttachment(const QString& id)
{
    auto& list = m_state.note()->attachments;
    const auto it = std::find_if(list.begin(), list.end(), [&](const AudioAttachment& a) { return a.id == id; });
    if (it == list.end())
        return;
    const qsizetype index = it - list.begin();
    // Copied before removeAt(), which invalidates the iterator; the copy is what undo puts back.
    const AudioAttachment removed = *it;
    list.removeAt(index);
    refresh();
    m_actions.refreshMarks();
    m_state.saveInBackground();
    QPointer<QWidget> self(m_page);
    NotesController& notes = m_scope.notes();
    // Undo holds the note itself, so it can restore the recording after the editor has closed.
    const std::shared_ptr<Note> note = m_state.note();
    showUndoSnackBar(m_page, QStringLiteral("Recording removed"), [this, self, &notes, note, removed, index]() {
        // While the song is being deleted, undo must not write it again. The state is read only
        // when the page is still there.
        if (self && m_state.isDeleting())
            return;
        auto& attachments = note->attachments;
        // The list may have shrunk since the removal. A recording taken from index 2 goes back at
        // index 1 if only one is left, so insert() never gets a position past the end.
        attachments.insert(std::clamp<qsizetype>(index, 0, attachments.size()), removed);
        if (self) {
            refresh();
            m_actions.refreshMarks();
            m_state.saveInBackground();
        } else {
            notes.save(note);
        }
    });
}

// The cut is added to the song as a new recording at the end; the source entry stays as it was.
QCoro::Task<> SongRecordingsBlock::trimRecording(QString id)
{
    QPointer<QWidget> self(m_page);
    const auto& list = m_state.note()->attachments;
    const auto it = std::find_if(list.begin(), list.end(), [&](const AudioAttachment& a) { return a.id == id; });
    Navigator* navigator = Navigator::of(m_page);
    if (it == list.end() || !navigator)
        co_return;
    // A copy, because the list can change while the trim page is open and the iterator would no
    // longer hold.
    const AudioAttachment source = *it;
    auto* page = new TrimRecordingScreen(source, m_scope.audioStorage(), makePlayer());
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("trimPage"));
    const QVariant result = co_await std::move(pushed);
    // Leaving the trim page without a result gives an invalid QVariant, and the song stays
    // unchanged.
    if (!self || !result.isValid() || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    const QVariantMap copy = result.toMap();
    AudioAttachment trimmed;
    trimmed.createdAt = m_scope.clock().now();
    trimmed.fileName = copy.value(QStringLiteral("fileName")).toString();
    trimmed.durationMs = copy.value(QStringLiteral("durationMs")).toLongLong();
    // "Chorus" becomes "Chorus (trim)"; a recording without a label becomes "Recording (trim)".
    trimmed.label = (source.label.isEmpty() ? QStringLiteral("Recording") : source.label) + QStringLiteral(" (trim)");
    m_state.note()->attachments.append(trimmed);
    refresh();
    m_state.saveInBackground();
}
