/*
 * Edits one library song on a private copy and writes it back through the setlist controller.
 * Edits in the fields or the lyrics start a timer, and autosaveNow copies the widgets into m_song,
 * records the previous lyrics in the history and saves. Leaving the page, by its route finishing
 * or by the close flush, goes through persist, which makes one last write that no longer needs the
 * page, or deletes a song left empty. The flags m_left and m_deleted stop later saves, and
 * coroutines test a QPointer after suspending before they touch members.
 */
#include "features/setlist/screens/library_song_editor.h"

#include "core/app_log.h"
#include "core/async.h"
#include "data/lyrics_history.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/lyrics_history_sheet.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/export_file.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/song_length.h"
#include "features/setlist/song_text_export.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/close_flush.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"
#include "models/note.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The part is appended to "libraryEditor." to form the field's name. An empty icon leaves the
// field without one, as for length and key.
TextField* makeField(const QString& part, const QString& label, const QString& hint, const QString& icon)
{
    auto* field = new TextField(QStringLiteral("libraryEditor.") + part);
    field->setLabel(label);
    field->setHint(hint);
    if (!icon.isEmpty())
        field->setIconName(icon);
    return field;
}

// A missing tempo is shown as an empty field, which syncText reads back as missing, so opening and
// saving leaves it unset.
QString bpmText(const std::optional<qint64>& bpm) { return bpm ? QString::number(*bpm) : QString(); }

// The write made on leaving: the page may already be gone, so it holds everything it needs.
struct LeavingWrite {
    // Held by reference, like the history below: both must outlive the write, which can still be
    // running after the page is destroyed.
    SetlistController& controller;
    LyricsHistory& history;
    QPointer<SnackBarHost> host;
    std::shared_ptr<Song> record;
    // The lyrics as they stood at the last snapshot or at opening; they go into the history if the
    // record's lyrics differ.
    QString baseline;
    bool emptied = false;
};

// Where a refused write is told once the page has gone: the area the snack bar host sits on.
QWidget* hostArea(const QPointer<SnackBarHost>& host) { return host ? qobject_cast<QWidget*>(host->parent()) : nullptr; }

// The argument is taken by value so that it lives in the coroutine frame, independent of the page.
// An emptied song is deleted with an offer to undo; any other is saved, with a history snapshot
// first if its lyrics changed.
QCoro::Task<> writeOnLeaving(LeavingWrite w)
{
    if (w.emptied) {
        // A new song that was never saved is not in the library, so leaving it empty needs neither
        // a deletion nor a message. For a saved one, this is the library's record, which autosave
        // has not overwritten with empty text, so Undo has something to bring back.
        std::shared_ptr<Song> held = w.controller.songById(w.record->id);
        if (!held)
            co_return;
        QList<SetlistMembership> memberships;
        std::exception_ptr refused;
        try {
            QCoro::Task<QList<SetlistMembership>> deleting = w.controller.deleteSong(held);
            memberships = co_await std::move(deleting);
        } catch (const SetlistNotLoadedError&) {
            // co_await is not allowed inside a catch block, so the exception is kept and reported
            // after it.
            refused = std::current_exception();
        }
        if (refused) {
            QCoro::Task<bool> told = awaitWrite(hostArea(w.host), failedTask(refused));
            co_await std::move(told);
            co_return;
        }
        // Without a host there is nowhere to offer Undo; the deletion has already been made by
        // then.
        if (!w.host)
            co_return;
        // The undo callback outlives this coroutine, so it captures the controller itself and not
        // w, which goes with the frame.
        SetlistController& controller = w.controller;
        w.host->hideCurrent();
        w.host->show(QStringLiteral("Song deleted (it was left empty)"),
            SnackBarAction{QStringLiteral("Undo"),
                [&controller, held, memberships] { fireAndForget(controller.restoreSong(held, memberships)); }},
            SongEditorScreen::kEmptiedUndoMs);
        co_return;
    }
    if (w.record->lyrics != w.baseline) {
        try {
            QCoro::Task<> snapshot = w.history.snapshot(w.record->id, w.baseline);
            co_await std::move(snapshot);
        } catch (const std::exception& error) {
            // The history keeps it in memory; the song itself must still be written.
            AppLog::log(QStringLiteral("setlist"),
                QStringLiteral("lyrics snapshot not written: ") + QString::fromUtf8(error.what()));
        }
    }
    QCoro::Task<bool> saving = awaitWrite(hostArea(w.host), w.controller.saveSong(w.record));
    co_await std::move(saving);
}

} // namespace

// Works on a copy of the given song, so typing does not reach the library's record until a save.
// Without a song it starts a new one in the given category, which enters the library only with its
// first save.
SongEditorScreen::SongEditorScreen(SetlistScope& scope, std::shared_ptr<Song> song, SongCategory category,
    QWidget* parent)
    : QWidget(parent), m_scope(scope), m_isExisting(song != nullptr)
{
    setObjectName(QStringLiteral("libraryEditor"));
    if (song) {
        m_song = std::make_shared<Song>(*song);
    } else {
        m_song = std::make_shared<Song>(Song{.category = category});
        m_song->createdAt = m_song->updatedAt = scope.setlists().now();
    }
    // Must exist before build(), which hands it to the lyrics editor.
    m_lyrics = new ChordHighlightController(m_song->lyrics, this);
    build();
    m_title->setText(m_song->title);
    m_artist->setText(m_song->artist);
    m_bpm->setText(bpmText(m_song->bpm));
    m_length->setText(formatSongLength(m_song->durationSec));
    m_key->setText(m_song->songKey.value_or(QString()));
    // Taken now, not at the first notification: that one is already the user's first edit.
    m_lyricsBaseline = m_song->lyrics;
    // Taken from the filled widgets rather than from the song, so a value that reads differently
    // once formatted does not count as an edit. The connections follow afterwards, so filling the
    // fields schedules no save.
    m_savedFields = fieldsFingerprint();

    for (TextField* field : {m_title, m_artist, m_bpm, m_length, m_key})
        connect(field->edit(), &QLineEdit::textChanged, this, [this] { scheduleAutosave(); });
    connect(m_lyrics, &ChordHighlightController::changed, this, [this] { scheduleAutosave(); });
    m_key->edit()->installEventFilter(this);
    addCloseFlush(this, [this] { return flushForClose(); });
    connect(&scope.notes(), &NotesController::changed, this, [this] { refreshEditOriginal(); });
    refreshEditOriginal();
}

// A pending autosave must not fire into a destroyed page. Nothing is saved here; the last write
// belongs to persist.
SongEditorScreen::~SongEditorScreen() { m_autosave.cancel(); }

void SongEditorScreen::build()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new PageAppBar(QStringLiteral("Song"));
    m_editOriginal = new IconButton(QStringLiteral("edit_note"), QStringLiteral("Edit original in Songs"));
    m_editOriginal->setObjectName(QStringLiteral("libraryEditor.editOriginal"));
    connect(m_editOriginal, &QAbstractButton::clicked, this, [this] { openOriginal(); });
    bar->addAction(m_editOriginal);
    auto* previewButton = new IconButton(QStringLiteral("play_circle_outline"), QStringLiteral("Preview scroll"));
    previewButton->setObjectName(QStringLiteral("libraryEditor.preview"));
    connect(previewButton, &QAbstractButton::clicked, this, [this] { fireAndForget(preview()); });
    bar->addAction(previewButton);
    m_more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    m_more->setObjectName(QStringLiteral("libraryEditor.more"));
    connect(m_more, &QAbstractButton::clicked, this, [this] { showMenu(); });
    bar->addAction(m_more);
    page->addWidget(bar);

    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("libraryEditor.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(14);

    m_title = makeField(QStringLiteral("title"), QStringLiteral("Song title"), QStringLiteral("Song title"),
        QStringLiteral("music_note"));
    m_title->edit()->setFont(uiTheme().text.titleLarge.font());
    column->addWidget(m_title);
    m_artist = makeField(QStringLiteral("artist"), QStringLiteral("Artist (optional)"), QString(), QStringLiteral("person"));
    column->addWidget(m_artist);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_bpm = makeField(QStringLiteral("bpm"), QStringLiteral("BPM"), QString(), QStringLiteral("speed"));
    // Allows digits or nothing. The empty case has to pass so that a tempo can be removed again.
    m_bpm->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_bpm));
    m_bpm->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_length = makeField(QStringLiteral("length"), QStringLiteral("Length"), QStringLiteral("3:45"), QString());
    m_length->edit()->setInputMethodHints(Qt::ImhPreferNumbers);
    m_key = makeField(QStringLiteral("key"), QStringLiteral("Key"), QStringLiteral("e.g. G, Bb"), QString());
    m_key->setNote(QStringLiteral("Root only — Em is kept as E"));
    m_key->edit()->setInputMethodHints(Qt::ImhUppercaseOnly);
    for (TextField* field : {m_bpm, m_length, m_key}) {
        // Ignored makes the layout disregard each field's own preferred width, so that equal
        // stretch gives the three fields equal widths.
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(field, 1, Qt::AlignTop);
    }
    column->addLayout(row);

    auto* heading = new QWidget;
    heading->setObjectName(QStringLiteral("libraryEditor.heading"));
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 8, 0, 0);
    headingRow->setSpacing(8);
    headingRow->addWidget(new IconLabel(QStringLiteral("lyrics"), 20, &ColorScheme::primary));
    auto* headingText = new TextLabel(QStringLiteral("Lyrics & chords"), &TypeScale::titleMedium);
    headingText->setWeight(600);
    headingRow->addWidget(headingText, 1);
    column->addWidget(heading);

    LyricsChordEditor::Options options;
    options.autofocus = false;
    // Read from the field on each call, so the editor sees the key as typed, even before it is
    // normalised or saved.
    options.songKey = [this]() -> std::optional<QString> { return m_key->text(); };
    m_editor = new LyricsChordEditor(*m_lyrics, std::move(options), m_scope.lyricsEditorServices());
    m_editor->setObjectName(QStringLiteral("libraryEditor.lyrics"));
    column->addWidget(m_editor);
    column->addStretch(1);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    // The filters go in last because eventFilter reads m_key, m_content and m_scroll.
    content->installEventFilter(this);
    scroll->viewport()->installEventFilter(this);
}

void SongEditorScreen::fitContent()
{
    // The scroll area sizes its page by the minimum heights, which leave out the wrapped notes
    // and the chord sheet: ask the page for its height at the width it has.
    const int height = m_content->heightForWidth(m_scroll->viewport()->width());
    // heightForWidth gives -1 when the layout's height does not depend on its width, and then the
    // minimum stays as it was. Skipping an unchanged height avoids needless layout work, as this
    // runs in response to layout events.
    if (height > 0 && m_content->minimumHeight() != height)
        m_content->setMinimumHeight(height);
}

void SongEditorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page can be shown several times, for instance after being covered; the route must be
    // connected only once. It is looked up here because the page may not yet be inside a route
    // when it is constructed.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (Route* route = Route::of(this))
        connect(route, &Route::finished, this, [this] { fireAndForget(persist()); });
}

// Normalises the key when its field loses focus, and refits the page when its layout or the
// visible width changes. The events are only observed: the base class result is returned, so the
// watched widgets still handle them.
bool SongEditorScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_key->edit() && event->type() == QEvent::FocusOut)
        normaliseKey();
    if ((watched == m_content && event->type() == QEvent::LayoutRequest)
        || (watched == m_scroll->viewport() && event->type() == QEvent::Resize))
        fitContent();
    return QWidget::eventFilter(watched, event);
}

// Joins the raw texts with a NUL between them, so text moved across a field border still counts as
// a change: title "ab" with artist "c" differs from "a" with "bc". Comparing with m_savedFields
// tells whether anything is unsaved.
QString SongEditorScreen::fieldsFingerprint() const
{
    const QChar nul(u'\0');
    return m_title->text() + nul + m_artist->text() + nul + m_bpm->text() + nul + m_length->text() + nul
        + m_key->text() + nul + m_lyrics->text();
}

// Copies the widgets into the working copy and stores nothing. Whoever needs m_song up to date
// must call this first.
void SongEditorScreen::syncText()
{
    m_song->title = m_title->text();
    m_song->artist = m_artist->text();
    bool ok = false;
    // "120" gives 120. An empty field, or digits too many for 64 bits, fails to convert and leaves
    // the tempo unset.
    const qint64 bpm = m_bpm->text().trimmed().toLongLong(&ok);
    m_song->bpm = ok ? std::optional<qint64>(bpm) : std::nullopt;
    m_song->durationSec = parseSongLength(m_length->text());
    m_song->songKey = normalizeKeyRoot(m_key->text());
    m_song->lyrics = m_lyrics->text();
}

// Starts from the library's current record and overlays only the six values edited here, so
// changes made elsewhere to its other values survive. A song not yet in the library is taken from
// m_song. Each call returns a new object, so further typing cannot alter a record that is being
// written.
std::shared_ptr<Song> SongEditorScreen::recordToStore() const
{
    const std::shared_ptr<Song> held = m_scope.setlists().songById(m_song->id);
    auto record = std::make_shared<Song>(held ? *held : *m_song);
    record->title = m_song->title;
    record->artist = m_song->artist;
    record->bpm = m_song->bpm;
    record->durationSec = m_song->durationSec;
    record->songKey = m_song->songKey;
    record->lyrics = m_song->lyrics;
    return record;
}

// Text that matches the last save starts no timer, nor does a change after the page was left or
// its song deleted.
void SongEditorScreen::scheduleAutosave()
{
    if (m_left || m_deleted || fieldsFingerprint() == m_savedFields)
        return;
    m_autosave.start(kAutosaveMs, [this] { fireAndForget(autosaveNow()); });
}

QCoro::Task<> SongEditorScreen::autosaveNow()
{
    QPointer<SongEditorScreen> self(this);
    if (m_deleted || m_left || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    syncText();
    // An empty song is not saved over the stored one. Whether it is to be deleted is decided on
    // leaving, so clearing the fields for a moment loses nothing.
    if (m_song->isEmpty())
        co_return;
    // What this save holds: typing during the writes below is saved by the next one.
    const QString fingerprint = fieldsFingerprint();
    if (m_song->lyrics != m_lyricsBaseline) {
        const QString baseline = m_lyricsBaseline;
        // Moved on before the suspension, so that a leaving write during the snapshot does not
        // record the same old lyrics a second time.
        m_lyricsBaseline = m_song->lyrics;
        try {
            QCoro::Task<> snapshot = m_scope.lyricsHistory().snapshot(m_song->id, baseline);
            co_await std::move(snapshot);
        } catch (const std::exception& error) {
            AppLog::log(QStringLiteral("setlist"),
                QStringLiteral("lyrics snapshot not written: ") + QString::fromUtf8(error.what()));
        }
        // While the snapshot was written, the page may have gone or persist may have taken over;
        // saving here as well would compete with that write or bring back a deleted song.
        if (!self || m_deleted || m_left)
            co_return;
    }
    QCoro::Task<bool> saving = awaitWrite(this, m_scope.setlists().saveSong(recordToStore()));
    const bool saved = co_await std::move(saving);
    // A refused save leaves m_savedFields as it was, so the text still counts as unsaved for the
    // next edit and on leaving.
    if (!self || !saved)
        co_return;
    m_savedOnce = true;
    m_savedFields = fingerprint;
}

// Runs its body once, however many ways of leaving call it, because m_left is set before the first
// suspension. It gathers all it needs from the page, then leaves the writing to writeOnLeaving.
QCoro::Task<> SongEditorScreen::persist()
{
    if (m_left)
        co_return;
    m_left = true;
    m_autosave.cancel();
    // The deletion has been made or is under way, and a save now would put the song back.
    if (m_deleted)
        co_return;
    syncText();
    // The snack bar host and the record are looked up now, while the page still has its place in
    // the window.
    LeavingWrite write{m_scope.setlists(), m_scope.lyricsHistory(), SnackBarHost::of(this), recordToStore(),
        m_lyricsBaseline};
    // Emptiness is tested before the comparison, so a stored song that was already empty when
    // opened is removed too. Otherwise an unchanged song that is in the library needs no write.
    if (m_song->isEmpty()) {
        write.emptied = true;
    } else if (fieldsFingerprint() == m_savedFields && isExistingOrSaved()) {
        co_return;
    }
    // Nothing below reads the page: it goes once its route has left.
    QCoro::Task<> writing = writeOnLeaving(std::move(write));
    co_await std::move(writing);
}

QCoro::Task<> SongEditorScreen::flushForClose()
{
    // Fetched before the first co_await, since the page, and m_scope with it, may be gone once
    // persist returns.
    SetlistController& setlists = m_scope.setlists();
    QCoro::Task<> leaving = persist();
    co_await std::move(leaving);
    // If the route's finish had already started persist, the call above returned at once without
    // waiting for that write; this step waits on the controller's writes.
    QCoro::Task<> settling = setlists.settleWrites();
    co_await std::move(settling);
}

// Replaces the typed key with its root, so "Em" becomes "E"; text without a recognised root clears
// the field. The field is set only if it differs apart from surrounding spaces, which avoids a
// pointless change signal.
void SongEditorScreen::normaliseKey()
{
    const QString text = m_key->text();
    const QString root = normalizeKeyRoot(text).value_or(QString());
    if (text.trimmed() != root)
        m_key->setText(root);
}

// The button is offered only while the song has a source note that still exists, so this runs
// again whenever the notes change.
void SongEditorScreen::refreshEditOriginal()
{
    const bool linked = m_song->sourceNoteId && m_scope.notes().byId(*m_song->sourceNoteId);
    m_editOriginal->setVisible(linked);
}

void SongEditorScreen::openOriginal()
{
    if (!m_song->sourceNoteId)
        return;
    const std::shared_ptr<Note> note = m_scope.notes().byId(*m_song->sourceNoteId);
    const AppRoutes& routes = m_scope.routes();
    // The note is looked up afresh and may be missing, and the route is a callback that may not be
    // set; in either case the press does nothing.
    if (!note || !routes.songEditor)
        return;
    pushRoutePage(this, routes.songEditor(note, QString(), false), QStringLiteral("songEditor"));
}

// Shows the text as it stands on screen, saved or not. A title or some lyrics is enough; only when
// both are blank does a message appear instead.
QCoro::Task<> SongEditorScreen::preview()
{
    syncText();
    if (m_song->title.trimmed().isEmpty() && m_song->lyrics.trimmed().isEmpty()) {
        notify(QStringLiteral("Add some lyrics first to preview the scroll."));
        co_return;
    }
    const AppRoutes& routes = m_scope.routes();
    if (routes.stageView)
        pushRoutePage(this, routes.stageView(recordToStore(), nullptr, false, {}), QStringLiteral("stageView"));
}

// ---- menu

QStringList SongEditorScreen::menuValues() const
{
    QStringList values{QStringLiteral("history"), QStringLiteral("share"), QStringLiteral("export")};
    if (isExistingOrSaved())
        values << QStringLiteral("delete");
    return values;
}

void SongEditorScreen::showMenu()
{
    // The lambda captures nothing and takes its pointers as parameters, because captures belong to
    // the temporary lambda and would dangle after the first suspension, while parameters are
    // copied into the coroutine. The loop runs before any suspension, so self is tested only after
    // the menu closes.
    [](QPointer<SongEditorScreen> self, QPointer<IconButton> anchor) -> QCoro::Task<> {
        QList<PopupMenuItem> items;
        for (const QString& value : self->menuValues()) {
            PopupMenuItem item;
            item.value = value;
            item.label = value == u"history" ? QStringLiteral("Lyrics version history")
                : value == u"share"          ? QStringLiteral("Share chord sheet")
                : value == u"export"         ? QStringLiteral("Export ChordPro (.cho)")
                                             : QStringLiteral("Delete");
            item.iconName = value == u"history" ? QStringLiteral("history")
                : value == u"share"             ? QStringLiteral("share")
                : value == u"export"            ? QStringLiteral("description")
                                                : QStringLiteral("delete_outline");
            items.append(item);
        }
        QCoro::Task<std::optional<QString>> shown = showPopupMenu(anchor, items);
        const std::optional<QString> chosen = co_await std::move(shown);
        if (self && chosen) {
            QCoro::Task<> run = self->runMenuValue(*chosen);
            co_await std::move(run);
        }
    }(QPointer<SongEditorScreen>(this), QPointer<IconButton>(m_more));
}

QCoro::Task<> SongEditorScreen::runMenuValue(QString value)
{
    // Only the chosen branch is evaluated, so a single action starts. An unknown value, or a
    // delete for a song not in the library, ends in a task that does nothing.
    QCoro::Task<> t = value == u"history" ? showHistory()
        : value == u"share"              ? shareChordSheet()
        : value == u"export"             ? exportChordPro()
        : value == u"delete" && isExistingOrSaved() ? confirmDelete()
                                                    : completedTask();
    co_await std::move(t);
}

QCoro::Task<> SongEditorScreen::showHistory()
{
    QPointer<SongEditorScreen> self(this);
    // Brings m_song up to date, so the picker is given the lyrics now on screen.
    syncText();
    QCoro::Task<std::optional<QString>> picking =
        pickLyricsVersion(this, m_scope.lyricsHistory(), m_song->id, m_song->lyrics);
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !chosen || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    m_lyrics->setText(*chosen);
    // With the baseline equal to the restored text, the next save sees no difference in the lyrics
    // and takes no snapshot unless they are edited again.
    m_lyricsBaseline = *chosen;
    syncText();
}

QCoro::Task<> SongEditorScreen::shareChordSheet()
{
    syncText();
    if (m_song->lyrics.trimmed().isEmpty()) {
        notify(QStringLiteral("Nothing to share yet."));
        co_return;
    }
    // A blank title would leave the shared text unnamed, so "Chord sheet" stands in for it.
    const QString title = m_song->title.trimmed();
    QCoro::Task<> sharing = shareOrCopyText(this, m_scope.sharing(), songToChordSheetText(*m_song),
        title.isEmpty() ? QStringLiteral("Chord sheet") : title);
    co_await std::move(sharing);
}

QCoro::Task<> SongEditorScreen::exportChordPro()
{
    QPointer<SongEditorScreen> self(this);
    syncText();
    if (m_song->isEmpty()) {
        notify(QStringLiteral("Nothing to export yet."));
        co_return;
    }
    const QString name = exportFileName(m_song->title, QStringLiteral("song"), QString(), QStringLiteral("cho"));
    // Covers both writing the file and handing it on: a failure of either is logged, and the user
    // is told only if the page is still on show.
    try {
        const QString path = writeExportFile(name, songToChordPro(*m_song).toUtf8());
        QCoro::Task<> saving = shareOrSaveFile(this, m_scope.fileSelection(), path, name);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        AppLog::error(QStringLiteral("setlist"), QStringLiteral("ChordPro export failed: ") + QString::fromUtf8(error.what()));
        if (self && isStillShown(QPointer<QWidget>(self.data())))
            notify(QStringLiteral("Couldn’t export the song."));
    }
}

QCoro::Task<> SongEditorScreen::confirmDelete()
{
    QPointer<SongEditorScreen> self(this);
    auto* dialog = new AlertDialog(QStringLiteral("libraryEditor.deleteDialog"));
    dialog->setTitle(QStringLiteral("Delete song?"));
    dialog->setMessage(QStringLiteral("This removes the song and takes it out of any setlists it’s in."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("libraryEditor.deleteDialog.cancel"));
    Button* confirm = dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true,
        QStringLiteral("libraryEditor.deleteDialog.delete"));
    confirm->setColours(uiColours().error, uiColours().onError);
    QCoro::Task<QVariant> shown = showDialog(this, dialog, true, QStringLiteral("libraryEditor.deleteDialog"));
    const QVariant answer = co_await std::move(shown);
    // Closing the dialog without a choice gives an invalid QVariant, which does not equal true and
    // so counts as Cancel.
    if (!self || answer != QVariant(true))
        co_return;
    SetlistController& controller = m_scope.setlists();
    const std::shared_ptr<Song> held = controller.songById(m_song->id);
    // Set before the deletion suspends, so that neither an autosave nor leaving the page meanwhile
    // writes the song back.
    m_deleted = true;
    m_autosave.cancel();
    // A song missing from the library has nothing to delete or undo; the page then just closes.
    if (held) {
        QList<SetlistMembership> memberships;
        std::exception_ptr failure;
        try {
            QCoro::Task<QList<SetlistMembership>> deleting = controller.deleteSong(held);
            memberships = co_await std::move(deleting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Still in the library: the editor goes on saving it.
            if (self)
                m_deleted = false;
            QCoro::Task<bool> told = awaitWrite(self, failedTask(failure));
            co_await std::move(told);
            co_return;
        }
        if (!self)
            co_return;
        // The undo callback holds the controller, the record and the memberships but not the page,
        // which closes right after this.
        if (isStillShown(QPointer<QWidget>(this)))
            showUndoSnackBar(this, QStringLiteral("Song deleted"),
                [&controller, held, memberships] { fireAndForget(controller.restoreSong(held, memberships)); },
                SnackBarHost::of(this));
    }
    // Closing the route triggers persist, which returns without writing because m_deleted is set.
    closeRouteOf(this);
}

// Replaces the message on show with the new one. Without a snack bar host the text is dropped.
void SongEditorScreen::notify(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(text, std::nullopt, 4000);
    }
}
