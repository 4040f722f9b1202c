/*
 * Runs the song editor page: it assembles the blocks, keeps them in step with the song and sees
 * that edits get written. The blocks share m_state, which holds the note and its text controllers;
 * typing reaches the note through syncText(), and the refresh methods carry changes back to the
 * widgets. Slow actions are coroutines that may outlive the page, so they hold a QPointer to it
 * and test that after waiting. Leaving the page, covering it with another page and quitting the
 * program each trigger a write.
 */
#include "features/notes/screens/editor/note_editor_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/notes/screens/editor/song_hero_header.h"
#include "features/notes/screens/editor/recorder_sheet.h"
#include "features/notes/screens/editor/section_card.h"
#include "features/notes/screens/editor/song_concepts_block.h"
#include "features/notes/screens/editor/song_detail_actions.h"
#include "features/notes/screens/editor/song_detail_sheets.h"
#include "features/notes/screens/editor/song_editor_app_bar.h"
#include "features/notes/screens/editor/song_further_block.h"
#include "features/notes/screens/editor/song_more_actions.h"
#include "features/notes/screens/editor/song_recordings_block.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/lyrics/ui/editor/rhyme_targets.h"
#include "features/lyrics/ui/lyrics_history_sheet.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "platform/microphone_recording.h"
#include "platform/plugin_registry.h"

#include <qcoro/qcorosignal.h>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSaveFailed = QStringLiteral("Couldn\u2019t save your songs: ");

// The editors now alive, added by the constructor and removed by the destructor;
// flushOpenEditors() walks this list. The QPointers turn null by themselves when an editor is
// destroyed.
QList<QPointer<NoteEditorScreen>>& openEditors()
{
    static QList<QPointer<NoteEditorScreen>> editors;
    return editors;
}

} // namespace

NoteEditorScreen::NoteEditorScreen(SongEditorScope& scope, std::shared_ptr<Note> note,
    std::optional<QString> folderId, bool record, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_state(scope, std::move(note), folderId, this,
          SongEditorState::Hooks{
              .failed = [this](const std::exception& error) { showSaveFailure(error); },
              .autosaved =
                  [this]() {
                      refreshAppBar();
                      if (isStillShown(QPointer<QWidget>(this)))
                          showSavedBadge();
                  },
          })
    , m_record(record)
{
    setObjectName(QStringLiteral("songEditor"));
    // Records this song as the last location as soon as the editor is made, before it is shown.
    LastLocation::save(scope.preferences(), m_state.note()->id, QStringLiteral("song"), m_state.note()->title);

    // The detail actions change the song through m_state and repaint only through these three
    // callbacks, so they need no access to the page's widgets.
    m_details = std::make_unique<SongDetailActions>(scope, m_state, this,
        SongDetailActions::Views{
            .refreshPills = [this]() { refreshPills(); },
            .refreshHeader = [this]() { refreshHeader(); },
            .refreshAppBar = [this]() { refreshAppBar(); },
        });
    m_more = std::make_unique<SongMoreActions>(scope, m_state, this, [this]() { refreshAppBar(); });
    m_lyricsBlock = std::make_unique<SongLyricsBlock>(scope, m_state.lyrics(), m_state.key(), this,
        m_state.note()->lyrics.trimmed().isEmpty(),
        // A new song starts in its lyrics, unless it was opened to record.
        !m_state.isExisting() && !m_record,
        SongLyricsBlock::Actions{
            .pickChordFromTool = [this]() { pickChordFromTool(); },
            .pickRhyme = [this]() { pickRhyme(); },
            .showLyricsHistory = [this]() { showLyricsHistory(); },
            .modeChanged = [this]() { refreshHeader(); },
        });
    // Has to follow the creation of m_lyricsBlock, which buildPage() uses without a null check
    // both for the lyrics area and for the rail gutter.
    buildPage();

    // The three controllers share one slot because the page shows something from each of them: a
    // change in any one redraws links, app bar, header and recordings.
    connect(&scope.notes(), &NotesController::changed, this, &NoteEditorScreen::onLibraryChanged);
    connect(&scope.performances(), &PerformanceController::changed, this, &NoteEditorScreen::onLibraryChanged);
    connect(&scope.setlists(), &SetlistController::changed, this, &NoteEditorScreen::onLibraryChanged);
    openEditors().append(this);
}

NoteEditorScreen::~NoteEditorScreen()
{
    // The QPointer built from this still compares equal here, since the QObject base has not been
    // destroyed yet. The second call clears out entries that have gone null.
    openEditors().removeAll(QPointer<NoteEditorScreen>(this));
    openEditors().removeAll(QPointer<NoteEditorScreen>());
    // The timer's callback captures this, so a pending one must not outlive the page.
    if (m_badgeTimer)
        m_scope.clock().cancelTimer(m_badgeTimer);
}

void NoteEditorScreen::showEvent(QShowEvent* event)
{
    // The route is looked up on the first show and not in the constructor, because the screen is
    // created first and only then handed to its Route, as duplicate() does.
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // A widget can be shown many times; without this flag each show would connect the route and
    // navigator signals again and start another recording.
    m_shownOnce = true;
    if (Route* route = Route::of(this)) {
        // Leaving the page writes the song. The exception is a page that duplicate() has replaced,
        // which saved before it set m_replaced.
        connect(route, &Route::finished, this, [this]() {
            if (!m_replaced)
                m_state.persist();
        });
        if (Navigator* navigator = route->navigator()) {
            // Another page over this one: write what is unsaved first, and take the song as saved
            // elsewhere when this one shows again.
            connect(navigator, &Navigator::pushed, this, [this, route](Route* pushed, Route* previous) {
                if (previous == route && pushed->isPage())
                    onCoveredChanged(true);
            });
            // Unlike the push handler this one has no isPage() test, so it can also run when
            // something other than a page closes above; the reload then happens only if the song
            // was written elsewhere.
            connect(navigator, &Navigator::popped, this, [this, route](Route*, Route* previous) {
                if (previous == route)
                    onCoveredChanged(false);
            });
        }
    }
    if (m_record) {
        QPointer<NoteEditorScreen> self(this);
        // Queued so that the recorder opens after this show event has finished. The page may be
        // gone or covered by then, so both are checked when the call runs.
        QMetaObject::invokeMethod(this, [self]() {
            if (isStillShown(QPointer<QWidget>(self.data())))
                self->addRecording();
        }, Qt::QueuedConnection);
    }
}

// ---- fields and writes

void NoteEditorScreen::showSaveFailure(const std::exception& error)
{
    // Without a snack bar host around the page the failure is not shown. Hiding the current bar
    // first makes the error appear at once.
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(kSaveFailed + QString::fromUtf8(error.what()), std::nullopt, 4000);
    }
}

void NoteEditorScreen::showSavedBadge()
{
    m_showSavedBadge = true;
    refreshAppBar();
    // A second save while the badge is up restarts the wait, so the badge stays for kSavedBadgeMs
    // after the latest save and is not cut short by the earlier timer.
    if (m_badgeTimer)
        m_scope.clock().cancelTimer(m_badgeTimer);
    m_badgeTimer = m_scope.clock().startTimer(kSavedBadgeMs, [this]() {
        // Zero means that no timer is pending; resetting it keeps the destructor and the next save
        // from cancelling one that has already fired.
        m_badgeTimer = 0;
        m_showSavedBadge = false;
        refreshAppBar();
    });
}

void NoteEditorScreen::onCoveredChanged(bool covered)
{
    // Covering the page writes at once instead of waiting for the autosave, so that the page on
    // top can work with the current song. A song without changes is not written.
    if (covered) {
        if (m_state.isUnsaved())
            m_state.autosaveNow();
        return;
    }
    // Shown again: someone else may have written the song meanwhile.
    if (m_state.reloadIfWrittenElsewhere())
        onLibraryChanged();
}

QCoro::Task<> NoteEditorScreen::flushOpenEditors()
{
    // Works on a copy, because editors can open or close during the waits below and would change
    // the shared list in the middle of the loop. The copied QPointers still turn null, hence the
    // test after each wait that is followed by a use of the editor.
    const QList<QPointer<NoteEditorScreen>> editors = openEditors();
    for (const QPointer<NoteEditorScreen>& editor : editors) {
        if (!editor)
            continue;
        // A running take is stopped first, so that it is part of the song before the song is
        // written.
        if (editor->m_recorder && editor->m_recorder->stage() == RecorderSheet::Stage::recording) {
            QCoro::Task<> stopping = editor->m_recorder->stopAndReturn();
            co_await std::move(stopping);
            // The take is attached and written by the editor once the sheet has answered.
            if (editor && editor->m_addingRecording)
                co_await qCoro(editor.data(), &NoteEditorScreen::recordingSettled);
        }
        if (!editor)
            continue;
        // Fetched before the waits, because the editor may be destroyed while persist() runs and
        // could not be asked for its scope afterwards.
        NotesController& notes = editor->m_scope.notes();
        QCoro::Task<> leaving = editor->m_state.persist();
        co_await std::move(leaving);
        // Comes after persist() so that it also covers the write which that call has just started.
        QCoro::Task<> settling = notes.settleWrites();
        co_await std::move(settling);
    }
}

// ---- menu, delete and duplicate

QStringList NoteEditorScreen::menuValues() const
{
    // The order here is the order in the menu. "versions" appears only when the song has some, and
    // "delete" only for a song that is existing or saved.
    QStringList values{QStringLiteral("studio"), QStringLiteral("share"), QStringLiteral("sections"),
        QStringLiteral("snapshot")};
    if (!m_state.note()->versions.isEmpty())
        values.append(QStringLiteral("versions"));
    values.append({QStringLiteral("writers"), QStringLiteral("duplicate")});
    if (isExistingOrSaved())
        values.append(QStringLiteral("delete"));
    return values;
}

QCoro::Task<> NoteEditorScreen::runMenuValue(QString value)
{
    // Only the chosen branch of the conditional is evaluated, so exactly one action starts.
    // "delete" is tested again here, so the value alone cannot delete a song that was never saved;
    // an unknown value gets an empty task that ends at once.
    QCoro::Task<> t = value == u"studio" ? sendToStudio()
        : value == u"share"              ? shareIdea()
        : value == u"sections"           ? arrangeSections()
        : value == u"snapshot"           ? snapshotVersion()
        : value == u"versions"           ? showVersions()
        : value == u"writers"            ? editWriters()
        : value == u"duplicate"          ? duplicate()
        : value == u"delete" && isExistingOrSaved() ? confirmDelete()
                                         : []() -> QCoro::Task<> { co_return; }();
    co_await std::move(t);
}

void NoteEditorScreen::openMenu(IconButton* more)
{
    // The lambda is a coroutine and takes its data as parameters on purpose: parameters are copied
    // into the coroutine's frame, while captures would stay in the temporary lambda, which is gone
    // after the first suspension.
    [](QPointer<NoteEditorScreen> self, QPointer<IconButton> anchor) -> QCoro::Task<> {
        QList<PopupMenuItem> items;
        for (const QString& value : self->menuValues()) {
            PopupMenuItem item;
            item.value = value;
            // "Delete" is the fallback label, so a value added to menuValues() needs its own case
            // here as well as in runMenuValue().
            item.label = value == u"studio" ? QStringLiteral("Send to Studio")
                : value == u"share"         ? QStringLiteral("Share / export")
                : value == u"sections"      ? QStringLiteral("Arrange sections\u2026")
                : value == u"snapshot"      ? QStringLiteral("Save a version")
                : value == u"versions"
                ? QStringLiteral("Versions (") + QString::number(self->note()->versions.size()) + QStringLiteral(")\u2026")
                : value == u"writers"   ? QStringLiteral("Writers & splits\u2026")
                : value == u"duplicate" ? QStringLiteral("Duplicate")
                                        : QStringLiteral("Delete");
            items.append(item);
        }
        QCoro::Task<std::optional<QString>> shown = showPopupMenu(anchor, items);
        const auto chosen = co_await std::move(shown);
        // The page can close while the menu is open, and closing the menu without a choice gives
        // no value; either way nothing runs.
        if (self && chosen) {
            QCoro::Task<> run = self->runMenuValue(*chosen);
            co_await std::move(run);
        }
    }(QPointer<NoteEditorScreen>(this), QPointer<IconButton>(more));
}

QCoro::Task<> NoteEditorScreen::confirmDelete()
{
    QPointer<NoteEditorScreen> self(this);
    QPointer<Navigator> navigator = Navigator::of(this);
    auto* dialog = new AlertDialog(QStringLiteral("deleteSongDialog"));
    dialog->setTitle(QStringLiteral("Delete song?"));
    dialog->setMessage(QStringLiteral("This removes the note and its recordings."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteSongDialog.cancel"));
    Button* confirm = dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true,
        QStringLiteral("deleteSongDialog.delete"));
    confirm->setColours(uiColours().error, uiColours().onError);
    QCoro::Task<QVariant> shown = showDialog(this, dialog, true, QStringLiteral("deleteSongDialog"));
    const QVariant answer = co_await std::move(shown);
    // Only an explicit true deletes. Cancel, or closing the dialog in some other way, yields a
    // different answer and leaves the song as it was.
    if (!self || answer != QVariant(true))
        co_return;
    // Set before the first wait of the delete, and the pending autosave is dropped too, so that no
    // timed write of the song starts while it is being removed.
    m_state.setDeleting(true);
    m_state.cancelAutosave();
    NotesController& notes = m_scope.notes();
    // Holding the shared pointer keeps the note alive after the page is gone; the undo action
    // below needs it then to restore the song. It captures the controller and the note, not the
    // page.
    const std::shared_ptr<Note> note = m_state.note();
    try {
        QCoro::Task<> deleting = notes.deleteNote(note);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        // The song is back in the list: keep the page, and let later typing be written again.
        if (self) {
            m_state.setDeleting(false);
            showSaveFailure(error);
        }
        co_return;
    }
    if (!self)
        co_return;
    // The undo bar is shown before the route closes, while this widget can still find its host and
    // be used as the context. If the user has already moved on, no bar appears.
    SnackBarHost* host = SnackBarHost::of(this);
    if (isStillShown(QPointer<QWidget>(this)))
        showUndoSnackBar(this, QStringLiteral("Song deleted"), [&notes, note]() { notes.restore(note); }, host);
    if (Route* route = Route::of(this); route && navigator)
        navigator->closeRoute(route);
}

QCoro::Task<> NoteEditorScreen::duplicate()
{
    QPointer<NoteEditorScreen> self(this);
    // Brings the typed text into the note first; otherwise a song whose words are only in the
    // fields would count as empty.
    m_state.syncText();
    if (m_state.note()->isEmpty()) {
        if (auto* host = SnackBarHost::of(this)) {
            host->hideCurrent();
            host->show(QStringLiteral("Nothing to duplicate yet."), std::nullopt, 4000);
        }
        co_return;
    }
    NotesController& notes = m_scope.notes();
    std::shared_ptr<Note> copy;
    try {
        // The original is saved before it is copied, and a failure stops here: no copy is made and
        // the page stays open with the error.
        QCoro::Task<> saving = m_state.saveAwaited();
        co_await std::move(saving);
        if (self) {
            m_state.markSaved();
            m_state.markFieldsSaved();
        }
        QCoro::Task<std::shared_ptr<Note>> duplicating = notes.duplicate(m_state.note());
        copy = co_await std::move(duplicating);
    } catch (const std::exception& error) {
        if (self)
            showSaveFailure(error);
        co_return;
    }
    // If the user left during the save, the copy stays in the library but is not opened over
    // whatever is showing now.
    if (!self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    Route* route = Route::of(this);
    Navigator* navigator = route ? route->navigator() : nullptr;
    if (!navigator)
        co_return;
    // Replacing the route finishes it, which would otherwise run the persist() connected in
    // showEvent(). The flag and the cancelled autosave make sure the old page writes nothing more
    // after the swap.
    m_replaced = true;
    m_state.cancelAutosave();
    auto* next = new NoteEditorScreen(m_scope, copy);
    // Takes this page's place instead of stacking on top, so going back from the copy does not
    // lead to the original's editor.
    navigator->replace(route, new Route(RouteKind::page, next, QStringLiteral("songEditor")));
}

// ---- details

QCoro::Task<> NoteEditorScreen::pickKey() { return m_details->pickKey(); }

QCoro::Task<> NoteEditorScreen::pickCapo() { return m_details->pickCapo(); }

QCoro::Task<> NoteEditorScreen::capoFromTool() { return m_details->capoFromTool(); }

QCoro::Task<> NoteEditorScreen::pickTimeSignature() { return m_details->pickTimeSignature(); }

QCoro::Task<> NoteEditorScreen::pickFolder() { return m_details->pickFolder(); }

QCoro::Task<> NoteEditorScreen::setFolder(std::optional<QString> folderId) { return m_details->setFolder(folderId); }

QCoro::Task<> NoteEditorScreen::editTags() { return m_details->editTags(); }

void NoteEditorScreen::addTag(const QString& text) { m_details->addTag(text); }

void NoteEditorScreen::removeTag(const QString& tag) { m_details->removeTag(tag); }

QCoro::Task<> NoteEditorScreen::changeAppearance() { return m_details->changeAppearance(); }

QCoro::Task<> NoteEditorScreen::togglePin() { return m_details->togglePin(); }

QCoro::Task<> NoteEditorScreen::toggleFinished() { return m_details->toggleFinished(); }

// ---- recordings

QCoro::Task<> NoteEditorScreen::addRecording()
{
    QPointer<NoteEditorScreen> self(this);
    auto capture = m_scope.registry().get<MicrophoneRecording>(QStringLiteral("microphone recording"));
    // Stays true from before the sheet opens until the take has been written, or the sheet has
    // closed without one. flushOpenEditors() reads it to decide whether to wait for
    // recordingSettled.
    m_addingRecording = true;
    QCoro::Task<std::optional<AudioAttachment>> shown =
        showRecorderSheet(this, capture, m_scope.preferences(), m_scope.audioStorage(), m_scope.clock());
    // The sheet is on top now; the quit and jump paths reach it through here.
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->top())
        m_recorder = qobject_cast<RecorderSheet*>(navigator->top()->content()->findChild<RecorderSheet*>());
    // The sheet is already open at this point, since a QCoro task starts running when it is
    // created; this line only waits for its answer.
    const std::optional<AudioAttachment> take = co_await std::move(shown);
    if (!self)
        co_return;
    // Cleared as soon as the sheet has answered, so that a flush does not try to stop a recorder
    // that has finished.
    m_recorder = nullptr;
    if (!take) {
        // Closing the sheet without a take must send the signal too, or a flush that is waiting
        // for it would not go on. The flag is lowered before the signal, so whoever wakes up sees
        // the settled state.
        m_addingRecording = false;
        emit recordingSettled();
        co_return;
    }
    // Attached even when the page has just been left: a take is never dropped.
    m_state.note()->attachments.append(*take);
    // The new attachment changes both the list of recordings and the header's audio mark, so both
    // are redrawn before the write is awaited.
    refreshRecordings();
    refreshMarks();
    // The save below writes the whole song, so the words typed so far are taken into the note
    // along with the take.
    m_state.syncText();
    try {
        QCoro::Task<> saving = m_state.saveAwaited();
        co_await std::move(saving);
        if (self) {
            m_state.markSaved();
            refreshAppBar();
        }
    } catch (...) {
    }
    // Reached whether or not the write succeeded, because a waiting flush needs the signal in both
    // cases.
    if (self) {
        m_addingRecording = false;
        emit recordingSettled();
    }
}

// This and the forwarders below use m_recordings without a null check. That holds because the
// constructor runs buildPage(), which creates it, before anyone can call them.
QCoro::Task<> NoteEditorScreen::importAudio() { return m_recordings->importAudio(); }

void NoteEditorScreen::renameAttachment(const QString& id, const QString& label)
{
    m_recordings->renameAttachment(id, label);
}

void NoteEditorScreen::removeAttachment(const QString& id) { m_recordings->removeAttachment(id); }

QCoro::Task<> NoteEditorScreen::trimRecording(QString id) { return m_recordings->trimRecording(id); }

QList<AudioPlayerTile*> NoteEditorScreen::tiles() const { return m_recordings->tiles(); }

// ---- the page

void NoteEditorScreen::buildPage()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_appBar = std::make_unique<SongEditorAppBar>(this,
        SongEditorAppBar::Actions{
            .toggleFinished = [this]() { toggleFinished(); },
            .togglePin = [this]() { togglePin(); },
            .changeAppearance = [this]() { changeAppearance(); },
            .openMenu = [this](IconButton* more) { openMenu(more); },
        });
    // The bar is added to the outer layout and not to the scrolled body, so it stays in place
    // while the song scrolls.
    outer->addWidget(m_appBar->bar());

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("songEditor.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("songEditor.body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 120);
    column->setSpacing(16);

    m_header = new SongHeroHeader(m_state.title(), body);
    connect(m_header, &SongHeroHeader::statusClicked, this, [this]() { toggleFinished(); });
    connect(m_header, &SongHeroHeader::lookClicked, this, [this]() { changeAppearance(); });
    // The names are the first entries of the pills set in refreshPills(); a pill added there needs
    // a branch here, or clicking it does nothing.
    connect(m_header, &SongHeroHeader::pillClicked, this, [this](const QString& name) {
        if (name == u"album")
            pickFolder();
        else if (name == u"key")
            pickKey();
        else if (name == u"capo")
            pickCapo();
        else if (name == u"time")
            pickTimeSignature();
        else if (name == u"tags")
            editTags();
    });
    column->addWidget(m_header);
    m_concepts = std::make_unique<SongConceptsBlock>(m_state.body(), this);
    column->addWidget(m_concepts->build());
    column->addWidget(m_lyricsBlock->build());
    m_recordings = std::make_unique<SongRecordingsBlock>(m_scope, m_state, this,
        SongRecordingsBlock::Actions{
            .record = [this]() { addRecording(); },
            .reordered = [this](int from, int to) { onRecordingsReordered(from, to); },
            .refreshMarks = [this]() { refreshMarks(); },
            .refreshAppBar = [this]() { refreshAppBar(); },
        });
    column->addWidget(m_recordings->build());
    m_further = std::make_unique<SongFurtherBlock>(m_scope, this, [this]() { sendToStudio(); });
    column->addWidget(m_further->build());
    column->addStretch(1);
    scroll->setWidget(body);
    // The writing rail floats at the page's right edge; where it keeps its own place there this
    // strip beside the page holds it, so it covers nothing of the song.
    auto* beside = new QHBoxLayout;
    beside->setContentsMargins(0, 0, 0, 0);
    beside->setSpacing(0);
    beside->addWidget(scroll, 1);
    beside->addWidget(m_lyricsBlock->buildRailGutter());
    outer->addLayout(beside, 1);
    m_scroll = scroll;
    // Recordings far below a long lyric are made when the page comes near them.
    scroll->viewport()->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { buildTilesWhenNear(); });

    // The bottom bar: the tools strip, while the tools' page provides one.
    if (const auto& strip = m_scope.routes().toolsForThis) {
        if (QWidget* tools = strip({QStringLiteral("rhymes"), QStringLiteral("prompts"), QStringLiteral("chords")},
                QStringLiteral("Tools for this"))) {
            // Created only when the provider returned a widget, so a null strip leaves no empty
            // bar at the bottom.
            auto* bar = new Surface(&ColorScheme::surfaceContainerLow);
            bar->setObjectName(QStringLiteral("songEditor.toolStrip"));
            auto* row = new QVBoxLayout(bar);
            row->setContentsMargins(12, 6, 12, 6);
            row->addWidget(tools);
            outer->addWidget(bar);
        }
    }

    // The dots follow the words, the pills the details, without rebuilding the page.
    connect(&m_state.body(), &TextController::textChanged, this, &NoteEditorScreen::refreshMarks);
    connect(&m_state.lyrics(), &ChordHighlightController::changed, this, &NoteEditorScreen::refreshMarks);
    // Only key, capo and time have text controllers to listen to. Album and tags live in the note
    // itself, so their pills are redrawn through the refreshPills callback given to m_details.
    for (TextController* c : {&m_state.key(), &m_state.capo(), &m_state.timeSignature()})
        connect(c, &TextController::textChanged, this, &NoteEditorScreen::refreshPills);
    followTheme(this, [this]() { refreshHeader(); });
    // Fills the page for the first time. It comes after all the blocks are created, because the
    // refresh methods skip a block that does not exist yet and would leave it blank.
    onLibraryChanged();
    m_lyricsBlock->refreshMode();
}

void NoteEditorScreen::onLibraryChanged()
{
    // Has to come before refreshHeader(): it stores the demo and gig marks that refreshMarks(),
    // called from there, passes to the header.
    refreshLinks();
    refreshAppBar();
    refreshHeader();
    refreshRecordings();
}

void NoteEditorScreen::refreshAppBar()
{
    if (m_appBar)
        m_appBar->refresh(m_state.note()->finished, m_state.note()->pinned, m_showSavedBadge);
}

void NoteEditorScreen::refreshHeader()
{
    if (!m_header)
        return;
    // A look without a stored image gives no path, and the header then receives an empty string.
    const auto photo = m_scope.imageStorage().path(m_state.note()->appearance.imageFileName);
    m_header->setLook(m_state.note()->appearance, photo.value_or(QString()), !m_state.note()->audioAttachments().isEmpty());
    // The status depends on the lyrics mode as well, which is why the lyrics block's modeChanged
    // callback leads here.
    m_header->setStatus(m_state.note()->finished, !m_lyricsBlock->isEditing());
    refreshMarks();
    refreshPills();
}

void NoteEditorScreen::refreshMarks()
{
    if (!m_header)
        return;
    // Demo and gig come from the last refreshLinks(); the other three are worked out anew on each
    // call. Words and chords are read from the controllers and not from the note, so the marks
    // follow typing that has not been synced or saved yet.
    JourneyMarks marks = m_linkMarks;
    marks.words = !m_state.lyrics().text().trimmed().isEmpty() || !m_state.body().text().trimmed().isEmpty();
    marks.chords = hasChordMarkers(m_state.lyrics().text());
    marks.audio = !m_state.note()->attachments.isEmpty();
    m_header->setMarks(marks);
}

void NoteEditorScreen::refreshPills()
{
    if (!m_header)
        return;
    // A song without a known folder gives a null album, and the pill label is then made from an
    // empty name.
    const auto album = m_scope.notes().folderById(m_state.note()->folderId);
    m_header->setPills({
        {QStringLiteral("album"), QStringLiteral("album"), albumPillLabel(album ? album->name : QString())},
        {QStringLiteral("key"), QStringLiteral("music_note"), keyPillLabel(m_state.key().text())},
        {QStringLiteral("capo"), QStringLiteral("straighten"), capoPillLabel(m_state.capo().text())},
        {QStringLiteral("time"), QStringLiteral("av_timer"), timePillLabel(m_state.timeSignature().text())},
        {QStringLiteral("tags"), QStringLiteral("sell"), tagsPillLabel(m_state.note()->tags)},
    });
}

bool NoteEditorScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A taller viewport can bring the recordings into reach without any scrolling. Other events go
    // to the lyrics block, whose answer is not used: the base class result is returned, so the
    // event still reaches its target.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildTilesWhenNear();
    else if (m_lyricsBlock)
        m_lyricsBlock->watch(watched, event);
    return QWidget::eventFilter(watched, event);
}

void NoteEditorScreen::buildTilesWhenNear()
{
    // buildTilesWhenNear() is called for each scroll step, so the list is refreshed only when it
    // reports true.
    if (m_recordings && m_recordings->buildTilesWhenNear(m_scroll))
        refreshRecordings();
}

void NoteEditorScreen::refreshRecordings()
{
    if (m_recordings)
        m_recordings->refresh();
}

void NoteEditorScreen::onRecordingsReordered(int from, int to)
{
    // The data goes in as parameters, as in openMenu(), so it lives in the coroutine's frame. The
    // move can finish after the page has closed, since it needs only the controller and the shared
    // note; the page is used just for showing an error.
    [](QPointer<NoteEditorScreen> self, NotesController& notes, std::shared_ptr<Note> note, int from,
        int to) -> QCoro::Task<> {
        try {
            QCoro::Task<> moving = notes.reorderAttachments(note, from, to);
            co_await std::move(moving);
        } catch (const std::exception& error) {
            if (self)
                self->showSaveFailure(error);
        }
    }(QPointer<NoteEditorScreen>(this), m_scope.notes(), m_state.note(), from, to);
    // Queued so that the list is not refreshed from inside its own reorder callback, while the
    // widgets that reported the drop are still at work.
    QMetaObject::invokeMethod(this, [this]() { refreshRecordings(); }, Qt::QueuedConnection);
}

void NoteEditorScreen::refreshLinks()
{
    if (!m_further)
        return;
    // Updates the links block and keeps two of its results for the header. It does not redraw the
    // header, so a caller has to follow it with refreshHeader() or refreshMarks().
    const SongFurtherBlock::Links links = m_further->refreshLinks(*m_state.note());
    m_linkMarks.demo = links.demo;
    m_linkMarks.gig = links.gig;
}

// ---- lyrics

bool NoteEditorScreen::isEditingLyrics() const { return m_lyricsBlock->isEditing(); }

void NoteEditorScreen::setEditingLyrics(bool editing) { m_lyricsBlock->setEditing(editing); }

QString NoteEditorScreen::lyricsStatsText() const { return m_lyricsBlock->statsText(); }

VerseMeterView* NoteEditorScreen::verseMeter() const { return m_lyricsBlock->verseMeter(); }

void NoteEditorScreen::insertSection(const QString& word) { m_lyricsBlock->insertSection(word); }

QCoro::Task<> NoteEditorScreen::pickChordFromTool()
{
    // The chord page comes through the routes table. Without an entry there, without a navigator,
    // or when the entry returns no page, the action ends quietly.
    const auto& open = m_scope.routes().chordsPicker;
    Navigator* navigator = Navigator::of(this);
    if (!open || !navigator)
        co_return;
    // The picker is opened with the key as it stands in the field, which may be newer than the
    // saved one.
    QWidget* page = open(m_state.key().text());
    if (!page)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("chordsPicker"));
    const QVariant answer = co_await std::move(pushed);
    if (!self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    // A page closed without a choice gives an invalid QVariant, which becomes an empty string, so
    // the lyrics stay untouched.
    const QString name = answer.toString();
    if (name.isEmpty())
        co_return;
    insertChordAtCursor(m_state.lyrics(), name);
    // The insertion changes only the lyrics controller; this carries it into the note.
    m_state.syncText();
}

// Follows the same path as pickChordFromTool(), but the rhyme page takes no argument and the caret
// needs extra care afterwards.
QCoro::Task<> NoteEditorScreen::pickRhyme()
{
    const auto& open = m_scope.routes().rhymePicker;
    Navigator* navigator = Navigator::of(this);
    if (!open || !navigator)
        co_return;
    QWidget* page = open();
    if (!page)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("rhymePicker"));
    const QVariant answer = co_await std::move(pushed);
    if (!self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const QString word = answer.toString();
    if (word.isEmpty())
        co_return;
    insertRhyme(m_state.lyrics(), word);
    // The field takes the focus back when the rhyme page closes and may move the caret: put it
    // after the word again once that has happened.
    const TextSelection caret = m_state.lyrics().selection();
    // A zero timer runs once control is back in the event loop. The text is read at that moment
    // and set unchanged, so only the caret moves back to where the insertion left it.
    QTimer::singleShot(0, this, [self, caret]() {
        if (self && isStillShown(QPointer<QWidget>(self.data())))
            self->m_state.lyrics().setValue(self->m_state.lyrics().text(), caret);
    });
    m_state.syncText();
}

QCoro::Task<> NoteEditorScreen::showLyricsHistory()
{
    QPointer<NoteEditorScreen> self(this);
    // Syncs before the history opens, so that the note and the text handed to the picker agree.
    m_state.syncText();
    QCoro::Task<std::optional<QString>> picking =
        pickLyricsVersion(this, m_scope.lyricsHistory(), m_state.note()->id, m_state.lyrics().text());
    const std::optional<QString> chosen = co_await std::move(picking);
    // No value means that the sheet was closed without a pick, and the lyrics are then left alone.
    if (!self || !chosen || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    m_state.lyrics().setText(*chosen);
    // The replaced text is in the history already; the autosave writes the restored one alone.
    m_state.setLyricsBaseline(*chosen);
    m_state.syncText();
}

// ---- versions, arrangement, writers, sharing and the studio

QCoro::Task<> NoteEditorScreen::snapshotVersion() { return m_more->snapshotVersion(); }

QCoro::Task<> NoteEditorScreen::showVersions() { return m_more->showVersions(); }

// Like its neighbours this only passes on to m_more, which works on m_state and redraws the app
// bar through the callback given in the constructor.
QCoro::Task<> NoteEditorScreen::arrangeSections() { return m_more->arrangeSections(); }

QCoro::Task<> NoteEditorScreen::editWriters() { return m_more->editWriters(); }

QCoro::Task<> NoteEditorScreen::shareIdea() { return m_more->shareIdea(); }

// Reached in two ways, from the "studio" menu value and from the callback given to the m_further
// block, so a change here affects both.
QCoro::Task<> NoteEditorScreen::sendToStudio() { return m_more->sendToStudio(); }
