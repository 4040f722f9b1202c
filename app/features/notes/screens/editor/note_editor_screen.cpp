#include "features/notes/screens/editor/note_editor_screen.h"

#include "core/async.h"
#include "core/preferences.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/chip.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/notes/screens/editor/song_hero_header.h"
#include "features/notes/screens/editor/recorder_sheet.h"
#include "features/notes/screens/editor/section_card.h"
#include "features/notes/screens/editor/song_detail_sheets.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/notes/screens/editor/song_links.h"
#include "features/notes/screens/editor/lyrics_stats.h"
#include "features/notes/screens/editor/verse_meter_view.h"
#include "features/notes/screens/editor/song_more_sheets.h"
#include "features/notes/screens/page_studio_presenter.h"
#include "features/practice/projects/send_to_studio.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/text_prompt.h"
#include "features/lyrics/ui/editor/rhyme_targets.h"
#include "features/lyrics/ui/lyrics_history_sheet.h"
#include "features/notes/notes_controller.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/notes/ui/status_colours.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "features/notes/screens/pick_appearance.h"
#include "features/notes/screens/probe_duration.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "platform/file_selection.h"
#include "platform/microphone_recording.h"
#include "platform/playback/media_player.h"
#include "platform/plugin_registry.h"

#include <QApplication>
#include <QFileInfo>
#include <cmath>

#include <qcoro/qcorosignal.h>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QAbstractTextDocumentLayout>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

const QString kSaveFailed = QStringLiteral("Couldn\u2019t save your songs: ");

QList<QPointer<NoteEditorScreen>>& openEditors()
{
    static QList<QPointer<NoteEditorScreen>> editors;
    return editors;
}

QString capoText(const std::optional<qint64>& capo) { return capo ? QString::number(*capo) : QString(); }

// A plain multi-line field that grows with its text, bound to a text model both ways.
QTextEdit* growingField(const QString& name, const QString& hint, int minLines)
{
    auto* edit = new QTextEdit;
    edit->setObjectName(name);
    edit->setAcceptRichText(false);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto fit = [edit, minLines]() {
        const int chrome = std::max(0, edit->height() - edit->viewport()->height());
        const int least = minLines * edit->fontMetrics().lineSpacing() + int(edit->document()->documentMargin() * 2);
        edit->setFixedHeight(std::max(least, int(std::ceil(edit->document()->size().height()))) + chrome);
    };
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
    followTheme(edit, fit);
    return edit;
}

void bindField(QTextEdit* edit, TextController& model)
{
    edit->setPlainText(model.text());
    QObject::connect(edit, &QTextEdit::textChanged, &model, [edit, &model]() { model.setText(edit->toPlainText()); });
    QObject::connect(&model, &TextController::textChanged, edit, [edit](const QString& text) {
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
    });
}

// The view-mode box around the chord sheet: rounded, outlined, a tap on it (not on a chord) edits.
class SheetBox final : public Surface
{
public:
    SheetBox(std::function<void()> onTap, QWidget* parent = nullptr)
        : Surface(&ColorScheme::surfaceContainerLow, CornerRadii::all(20), parent), m_onTap(std::move(onTap))
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Surface::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(uiColours().outline, 0.35), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

IconButton* toolButton(const QString& glyph, const QString& tip, const QString& name)
{
    auto* b = new IconButton(glyph, tip);
    b->setObjectName(name);
    return b;
}

Button* compactButton(const QString& label, const QString& icon, ButtonKind kind, const QString& name)
{
    auto* b = new Button(label, kind);
    b->setIconName(icon);
    b->setObjectName(name);
    return b;
}

} // namespace

NoteEditorScreen::NoteEditorScreen(SongEditorScope& scope, std::shared_ptr<Note> note,
    std::optional<QString> folderId, bool record, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_note(note)
    , m_isExisting(note != nullptr)
    , m_record(record)
{
    setObjectName(QStringLiteral("songEditor"));
    if (!m_note) {
        const LocalDateTime now = scope.clock().now();
        m_note = std::make_shared<Note>(Note{.folderId = folderId, .createdAt = now, .updatedAt = now});
    }
    m_title.setText(m_note->title);
    m_body.setText(m_note->body);
    m_lyrics.setText(m_note->lyrics);
    m_key.setText(m_note->key.value_or(QString()));
    m_capo.setText(capoText(m_note->capo));
    m_timeSig.setText(m_note->timeSignature.value_or(QString()));
    m_lyricsBaseline = m_note->lyrics;
    m_editingLyrics = m_note->lyrics.trimmed().isEmpty();
    // Taken at opening, so a change before any caret move still counts.
    m_savedFields = fieldsFingerprint();
    m_seenUpdatedAt = m_note->updatedAt;

    LastLocation::save(scope.preferences(), m_note->id, QStringLiteral("song"), m_note->title);

    for (TextController* c : {&m_title, &m_body, &m_key, &m_capo, &m_timeSig})
        connect(c, &TextController::textChanged, this, &NoteEditorScreen::scheduleAutosave);
    connect(&m_lyrics, &ChordHighlightController::changed, this, &NoteEditorScreen::scheduleAutosave);

    buildPage();

    connect(&scope.notes(), &NotesController::changed, this, &NoteEditorScreen::onLibraryChanged);
    connect(&scope.performances(), &PerformanceController::changed, this, &NoteEditorScreen::onLibraryChanged);
    connect(&scope.setlists(), &SetlistController::changed, this, &NoteEditorScreen::onLibraryChanged);
    openEditors().append(this);
}

NoteEditorScreen::~NoteEditorScreen()
{
    openEditors().removeAll(QPointer<NoteEditorScreen>(this));
    openEditors().removeAll(QPointer<NoteEditorScreen>());
    cancelAutosave();
    cancelMeterUpdate();
    if (m_badgeTimer)
        m_scope.clock().cancelTimer(m_badgeTimer);
}

void NoteEditorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (Route* route = Route::of(this)) {
        connect(route, &Route::finished, this, [this]() {
            if (!m_replaced)
                persist();
        });
        if (Navigator* navigator = route->navigator()) {
            // Another page over this one: write what is unsaved first, and take the song as saved
            // elsewhere when this one shows again.
            connect(navigator, &Navigator::pushed, this, [this, route](Route* pushed, Route* previous) {
                if (previous == route && pushed->isPage())
                    onCoveredChanged(true);
            });
            connect(navigator, &Navigator::popped, this, [this, route](Route*, Route* previous) {
                if (previous == route)
                    onCoveredChanged(false);
            });
        }
    }
    if (m_record) {
        QPointer<NoteEditorScreen> self(this);
        QMetaObject::invokeMethod(this, [self]() {
            if (isStillShown(QPointer<QWidget>(self.data())))
                self->addRecording();
        }, Qt::QueuedConnection);
    }
}

// ---- fields and writes

QStringList NoteEditorScreen::fieldsFingerprint() const
{
    // The texts themselves, shared rather than joined: every key compares them.
    return {m_title.text(), m_body.text(), m_lyrics.text(), m_key.text(), m_capo.text(), m_timeSig.text()};
}

void NoteEditorScreen::syncText()
{
    m_note->title = m_title.text();
    m_note->body = m_body.text();
    m_note->lyrics = m_lyrics.text();
    const QString key = m_key.text().trimmed();
    m_note->key = key.isEmpty() ? std::nullopt : std::optional(key);
    bool ok = false;
    const qint64 capo = m_capo.text().trimmed().toLongLong(&ok);
    m_note->capo = ok ? std::optional(capo) : std::nullopt;
    const QString time = m_timeSig.text().trimmed();
    m_note->timeSignature = time.isEmpty() ? std::nullopt : std::optional(time);
}

void NoteEditorScreen::cancelAutosave()
{
    if (m_autosaveTimer) {
        m_scope.clock().cancelTimer(m_autosaveTimer);
        m_autosaveTimer = 0;
    }
}

void NoteEditorScreen::scheduleAutosave()
{
    if (fieldsFingerprint() == m_savedFields)
        return;
    cancelAutosave();
    m_autosaveTimer = m_scope.clock().startTimer(kAutosaveMs, [this]() {
        m_autosaveTimer = 0;
        autosaveNow();
    });
}

void NoteEditorScreen::showSaveFailure(const std::exception& error)
{
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(kSaveFailed + QString::fromUtf8(error.what()), std::nullopt, 4000);
    }
}

QCoro::Task<> NoteEditorScreen::autosaveNow()
{
    QPointer<NoteEditorScreen> self(this);
    if (!isStillShown(QPointer<QWidget>(this)) || m_deleting)
        co_return;
    cancelAutosave();
    syncText();
    if (m_note->isEmpty())
        co_return;
    NotesController& notes = m_scope.notes();
    LyricsHistory& history = m_scope.lyricsHistory();
    const std::shared_ptr<Note> note = m_note;
    const QStringList fingerprint = fieldsFingerprint();
    try {
        if (note->lyrics != m_lyricsBaseline) {
            QCoro::Task<> snapshot = history.snapshot(note->id, m_lyricsBaseline);
            co_await std::move(snapshot);
            if (self)
                m_lyricsBaseline = note->lyrics;
        }
        QCoro::Task<> saving = notes.save(note);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        if (self)
            showSaveFailure(error);
        co_return;
    }
    if (!self)
        co_return;
    m_savedOnce = true;
    m_savedFields = fingerprint;
    m_seenUpdatedAt = note->updatedAt;
    refreshAppBar();
    if (isStillShown(QPointer<QWidget>(this)))
        showSavedBadge();
}

void NoteEditorScreen::showSavedBadge()
{
    m_showSavedBadge = true;
    refreshAppBar();
    if (m_badgeTimer)
        m_scope.clock().cancelTimer(m_badgeTimer);
    m_badgeTimer = m_scope.clock().startTimer(kSavedBadgeMs, [this]() {
        m_badgeTimer = 0;
        m_showSavedBadge = false;
        refreshAppBar();
    });
}

QCoro::Task<> NoteEditorScreen::persist()
{
    if (m_left)
        co_return;
    m_left = true;
    cancelAutosave();
    if (m_deleting)
        co_return;
    syncText();
    NotesController& notes = m_scope.notes();
    LyricsHistory& history = m_scope.lyricsHistory();
    const std::shared_ptr<Note> note = m_note;
    if (note->isEmpty()) {
        // Only a stored song goes to the trash; a prompt's song that was never written leaves nothing.
        if (notes.byId(note->id)) {
            try {
                QCoro::Task<> deleting = notes.deleteNote(note);
                co_await std::move(deleting);
            } catch (const std::exception& error) {
                qWarning("song editor: leaving an emptied song: %s", error.what());
            }
        }
        co_return;
    }
    if (fieldsFingerprint() == m_savedFields && isExistingOrSaved())
        co_return;
    const QString baseline = m_lyricsBaseline;
    // Nothing below reads the page: it may be gone once the first write has begun.
    try {
        if (note->lyrics != baseline) {
            QCoro::Task<> snapshot = history.snapshot(note->id, baseline);
            co_await std::move(snapshot);
        }
        QCoro::Task<> saving = notes.save(note);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        qWarning("song editor: writing on leaving: %s", error.what());
    }
}

QCoro::Task<> NoteEditorScreen::saveAwaited()
{
    QPointer<NoteEditorScreen> self(this);
    try {
        QCoro::Task<> saving = m_scope.notes().save(m_note);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        if (self)
            showSaveFailure(error);
        throw;
    }
    if (self)
        m_seenUpdatedAt = m_note->updatedAt;
}

void NoteEditorScreen::saveInBackground()
{
    [](QPointer<NoteEditorScreen> self) -> QCoro::Task<> {
        try {
            QCoro::Task<> saving = self->saveAwaited();
            co_await std::move(saving);
        } catch (...) {
            // Shown by saveAwaited; the change stays in memory for the next write.
        }
    }(QPointer<NoteEditorScreen>(this));
}

void NoteEditorScreen::onCoveredChanged(bool covered)
{
    if (covered) {
        if (fieldsFingerprint() != m_savedFields)
            autosaveNow();
        return;
    }
    // Shown again: someone else may have written the song meanwhile.
    if (m_note->updatedAt == m_seenUpdatedAt || fieldsFingerprint() != m_savedFields)
        return;
    m_seenUpdatedAt = m_note->updatedAt;
    m_title.setText(m_note->title);
    m_body.setText(m_note->body);
    m_lyrics.setText(m_note->lyrics);
    m_key.setText(m_note->key.value_or(QString()));
    m_capo.setText(capoText(m_note->capo));
    m_timeSig.setText(m_note->timeSignature.value_or(QString()));
    m_lyricsBaseline = m_note->lyrics;
    m_savedFields = fieldsFingerprint();
    cancelAutosave();
    onLibraryChanged();
}

QCoro::Task<> NoteEditorScreen::flushOpenEditors()
{
    const QList<QPointer<NoteEditorScreen>> editors = openEditors();
    for (const QPointer<NoteEditorScreen>& editor : editors) {
        if (!editor)
            continue;
        if (editor->m_recorder && editor->m_recorder->stage() == RecorderSheet::Stage::recording) {
            QCoro::Task<> stopping = editor->m_recorder->stopAndReturn();
            co_await std::move(stopping);
            // The take is attached and written by the editor once the sheet has answered.
            if (editor && editor->m_addingRecording)
                co_await qCoro(editor.data(), &NoteEditorScreen::recordingSettled);
        }
        if (!editor)
            continue;
        NotesController& notes = editor->m_scope.notes();
        QCoro::Task<> leaving = editor->persist();
        co_await std::move(leaving);
        QCoro::Task<> settling = notes.settleWrites();
        co_await std::move(settling);
    }
}

// ---- menu, delete and duplicate

QStringList NoteEditorScreen::menuValues() const
{
    QStringList values{QStringLiteral("studio"), QStringLiteral("share"), QStringLiteral("sections"),
        QStringLiteral("snapshot")};
    if (!m_note->versions.isEmpty())
        values.append(QStringLiteral("versions"));
    values.append({QStringLiteral("writers"), QStringLiteral("duplicate")});
    if (isExistingOrSaved())
        values.append(QStringLiteral("delete"));
    return values;
}

QCoro::Task<> NoteEditorScreen::runMenuValue(QString value)
{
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
    if (!self || answer != QVariant(true))
        co_return;
    m_deleting = true;
    cancelAutosave();
    NotesController& notes = m_scope.notes();
    const std::shared_ptr<Note> note = m_note;
    try {
        QCoro::Task<> deleting = notes.deleteNote(note);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        // The song is back in the list: keep the page, and let later typing be written again.
        if (self) {
            m_deleting = false;
            showSaveFailure(error);
        }
        co_return;
    }
    if (!self)
        co_return;
    SnackBarHost* host = SnackBarHost::of(this);
    if (isStillShown(QPointer<QWidget>(this)))
        showUndoSnackBar(this, QStringLiteral("Song deleted"), [&notes, note]() { notes.restore(note); }, host);
    if (Route* route = Route::of(this); route && navigator)
        navigator->closeRoute(route);
}

QCoro::Task<> NoteEditorScreen::duplicate()
{
    QPointer<NoteEditorScreen> self(this);
    syncText();
    if (m_note->isEmpty()) {
        if (auto* host = SnackBarHost::of(this)) {
            host->hideCurrent();
            host->show(QStringLiteral("Nothing to duplicate yet."), std::nullopt, 4000);
        }
        co_return;
    }
    NotesController& notes = m_scope.notes();
    std::shared_ptr<Note> copy;
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
        if (self) {
            m_savedOnce = true;
            m_savedFields = fieldsFingerprint();
        }
        QCoro::Task<std::shared_ptr<Note>> duplicating = notes.duplicate(m_note);
        copy = co_await std::move(duplicating);
    } catch (const std::exception& error) {
        if (self)
            showSaveFailure(error);
        co_return;
    }
    if (!self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    Route* route = Route::of(this);
    Navigator* navigator = route ? route->navigator() : nullptr;
    if (!navigator)
        co_return;
    m_replaced = true;
    cancelAutosave();
    auto* next = new NoteEditorScreen(m_scope, copy);
    navigator->replace(route, new Route(RouteKind::page, next, QStringLiteral("songEditor")));
}

// ---- details

QCoro::Task<> NoteEditorScreen::pickKey()
{
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<DetailSheetAnswer> shown = showDetailSheet(this, QStringLiteral("Key"), keyRows());
    const DetailSheetAnswer answer = co_await std::move(shown);
    if (self && answer.value)
        m_key.setText(*answer.value);
}

QCoro::Task<> NoteEditorScreen::pickCapo()
{
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<DetailSheetAnswer> shown =
        showDetailSheet(this, QStringLiteral("Capo"), capoRows(), QStringLiteral("Work it out for me"));
    const DetailSheetAnswer answer = co_await std::move(shown);
    if (!self)
        co_return;
    if (answer.extraChosen) {
        QCoro::Task<> tool = capoFromTool();
        co_await std::move(tool);
    } else if (answer.value) {
        m_capo.setText(*answer.value);
    }
}

QCoro::Task<> NoteEditorScreen::capoFromTool()
{
    const auto& open = m_scope.routes().capoPicker;
    Navigator* navigator = Navigator::of(this);
    if (!open || !navigator)
        co_return;
    QWidget* page = open(m_key.text());
    if (!page)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("capoPicker"));
    const QVariant fret = co_await std::move(pushed);
    if (!self || !fret.isValid() || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const int value = fret.toInt();
    m_capo.setText(value == 0 ? QString() : QString::number(value));
}

QCoro::Task<> NoteEditorScreen::pickTimeSignature()
{
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<DetailSheetAnswer> shown = showDetailSheet(this, QStringLiteral("Time signature"), timeSignatureRows());
    const DetailSheetAnswer answer = co_await std::move(shown);
    if (self && answer.value)
        m_timeSig.setText(*answer.value);
}

QCoro::Task<> NoteEditorScreen::pickFolder()
{
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<std::optional<QString>> shown = showAlbumSheet(this, m_scope.notes().folders(), m_note->folderId);
    const std::optional<QString> chosen = co_await std::move(shown);
    if (!self || !chosen)
        co_return;
    QCoro::Task<> setting = setFolder(chosen->isEmpty() ? std::nullopt : chosen);
    co_await std::move(setting);
}

QCoro::Task<> NoteEditorScreen::setFolder(std::optional<QString> folderId)
{
    m_note->folderId = folderId;
    refreshPills();
    if (!isExistingOrSaved())
        co_return;
    syncText();
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
    } catch (...) {
    }
}

QCoro::Task<> NoteEditorScreen::editTags()
{
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<> shown = showTagsSheet(
        this, [self]() { return self ? self->m_note->tags : QStringList(); },
        [self](const QString& text) {
            if (self)
                self->addTag(text);
        },
        [self](const QString& tag) {
            if (self)
                self->removeTag(tag);
        });
    co_await std::move(shown);
    if (self)
        refreshPills();
}

void NoteEditorScreen::addTag(const QString& text)
{
    const QString tag = text.trimmed();
    if (tag.isEmpty())
        return;
    for (const QString& t : m_note->tags) {
        if (t.compare(tag, Qt::CaseInsensitive) == 0)
            return;
    }
    m_note->tags.append(tag);
    refreshPills();
    if (isExistingOrSaved()) {
        syncText();
        saveInBackground();
    }
}

void NoteEditorScreen::removeTag(const QString& tag)
{
    if (!m_note->tags.removeOne(tag))
        return;
    refreshPills();
    if (isExistingOrSaved()) {
        syncText();
        saveInBackground();
    }
}

QCoro::Task<> NoteEditorScreen::changeAppearance()
{
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<std::optional<Appearance>> picking =
        pickAppearance(this, m_scope, QStringLiteral("lyrics"), m_note->appearance);
    const std::optional<Appearance> look = co_await std::move(picking);
    if (!self || !look || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    m_note->appearance = *look;
    refreshHeader();
    if (!isExistingOrSaved())
        co_return;
    syncText();
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
    } catch (...) {
    }
}

QCoro::Task<> NoteEditorScreen::togglePin()
{
    m_note->pinned = !m_note->pinned;
    refreshAppBar();
    if (!isExistingOrSaved())
        co_return;
    syncText();
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
    } catch (...) {
    }
}

QCoro::Task<> NoteEditorScreen::toggleFinished()
{
    QPointer<NoteEditorScreen> self(this);
    m_note->finished = !m_note->finished;
    refreshAppBar();
    refreshHeader();
    if (isExistingOrSaved()) {
        syncText();
        try {
            QCoro::Task<> saving = saveAwaited();
            co_await std::move(saving);
        } catch (...) {
            co_return;
        }
    }
    if (!self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(m_note->finished ? QStringLiteral("\U0001F389 Marked as finished \u2014 still editable any time")
                                    : QStringLiteral("Back in progress"),
            std::nullopt, 2000);
    }
}

// ---- recordings

std::unique_ptr<MediaPlayer> NoteEditorScreen::makePlayer() const
{
    auto engine = m_scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback"));
    return std::make_unique<MediaPlayer>(std::move(engine), m_scope.clock(), MediaPlayer::EngineStart::OnPlay);
}

QCoro::Task<> NoteEditorScreen::addRecording()
{
    QPointer<NoteEditorScreen> self(this);
    auto capture = m_scope.registry().get<MicrophoneRecording>(QStringLiteral("microphone recording"));
    m_addingRecording = true;
    QCoro::Task<std::optional<AudioAttachment>> shown =
        showRecorderSheet(this, capture, m_scope.preferences(), m_scope.audioStorage(), m_scope.clock());
    // The sheet is on top now; the quit and jump paths reach it through here.
    if (Navigator* navigator = Navigator::of(this); navigator && navigator->top())
        m_recorder = qobject_cast<RecorderSheet*>(navigator->top()->content()->findChild<RecorderSheet*>());
    const std::optional<AudioAttachment> take = co_await std::move(shown);
    if (!self)
        co_return;
    m_recorder = nullptr;
    if (!take) {
        m_addingRecording = false;
        emit recordingSettled();
        co_return;
    }
    // Attached even when the page has just been left: a take is never dropped.
    m_note->attachments.append(*take);
    refreshRecordings();
    refreshMarks();
    syncText();
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
        if (self) {
            m_savedOnce = true;
            refreshAppBar();
        }
    } catch (...) {
    }
    if (self) {
        m_addingRecording = false;
        emit recordingSettled();
    }
}

QCoro::Task<> NoteEditorScreen::importAudio()
{
    QPointer<NoteEditorScreen> self(this);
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
        if (picked.isEmpty() || !self || !isStillShown(QPointer<QWidget>(this)))
            co_return;
        const QString source = picked.first();
        QCoro::Task<QString> importing = storage.importFile(source);
        const QString name = co_await std::move(importing);
        if (!self)
            co_return;
        QCoro::Task<qint64> probing = probeDurationMs(storage, name);
        const qint64 length = co_await std::move(probing);
        if (!self || !isStillShown(QPointer<QWidget>(this)))
            co_return;
        AudioAttachment added;
        added.createdAt = clock.now();
        added.fileName = name;
        added.durationMs = length;
        added.label = QFileInfo(source).completeBaseName();
        m_note->attachments.append(added);
        refreshRecordings();
        refreshMarks();
        syncText();
        QCoro::Task<> saving = m_scope.notes().save(m_note);
        co_await std::move(saving);
        if (self) {
            m_savedOnce = true;
            refreshAppBar();
        }
    } catch (const std::exception&) {
        if (self) {
            if (auto* host = SnackBarHost::of(this)) {
                host->hideCurrent();
                host->show(QStringLiteral("Couldn\u2019t import that audio file."), std::nullopt, 4000);
            }
        }
    }
}

void NoteEditorScreen::renameAttachment(const QString& id, const QString& label)
{
    auto& list = m_note->attachments;
    for (auto& a : list) {
        if (a.id == id) {
            a = a.copyWith(label);
            refreshRecordings();
            saveInBackground();
            return;
        }
    }
}

void NoteEditorScreen::removeAttachment(const QString& id)
{
    auto& list = m_note->attachments;
    const auto it = std::find_if(list.begin(), list.end(), [&](const AudioAttachment& a) { return a.id == id; });
    if (it == list.end())
        return;
    const qsizetype index = it - list.begin();
    const AudioAttachment removed = *it;
    list.removeAt(index);
    refreshRecordings();
    refreshMarks();
    saveInBackground();
    QPointer<NoteEditorScreen> self(this);
    NotesController& notes = m_scope.notes();
    const std::shared_ptr<Note> note = m_note;
    showUndoSnackBar(this, QStringLiteral("Recording removed"), [self, &notes, note, removed, index]() {
        if (self && self->m_deleting)
            return;
        auto& attachments = note->attachments;
        attachments.insert(std::clamp<qsizetype>(index, 0, attachments.size()), removed);
        if (self) {
            self->refreshRecordings();
            self->refreshMarks();
            self->saveInBackground();
        } else {
            notes.save(note);
        }
    });
}

QCoro::Task<> NoteEditorScreen::trimRecording(QString id)
{
    QPointer<NoteEditorScreen> self(this);
    const auto& list = m_note->attachments;
    const auto it = std::find_if(list.begin(), list.end(), [&](const AudioAttachment& a) { return a.id == id; });
    Navigator* navigator = Navigator::of(this);
    if (it == list.end() || !navigator)
        co_return;
    const AudioAttachment source = *it;
    auto* page = new TrimRecordingScreen(source, m_scope.audioStorage(), makePlayer());
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("trimPage"));
    const QVariant result = co_await std::move(pushed);
    if (!self || !result.isValid() || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const QVariantMap copy = result.toMap();
    AudioAttachment trimmed;
    trimmed.createdAt = m_scope.clock().now();
    trimmed.fileName = copy.value(QStringLiteral("fileName")).toString();
    trimmed.durationMs = copy.value(QStringLiteral("durationMs")).toLongLong();
    trimmed.label = (source.label.isEmpty() ? QStringLiteral("Recording") : source.label) + QStringLiteral(" (trim)");
    m_note->attachments.append(trimmed);
    refreshRecordings();
    saveInBackground();
}

QList<AudioPlayerTile*> NoteEditorScreen::tiles() const
{
    QList<AudioPlayerTile*> out;
    for (int i = 0; i < m_order->count(); ++i) {
        if (auto* tile = m_order->rowAt(i)->findChild<AudioPlayerTile*>())
            out.append(tile);
    }
    return out;
}

// ---- the page

void NoteEditorScreen::buildPage()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_bar = new PageAppBar(QStringLiteral("Song"), {}, {}, this);
    m_bar->setObjectName(QStringLiteral("songEditor.appBar"));
    m_badge = new QWidget;
    m_badge->setObjectName(QStringLiteral("songEditor.savedBadge"));
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 8, 0);
    badgeRow->setSpacing(4);
    auto* badgeIcon = new IconLabel(QStringLiteral("check_circle"), 18, statusGreen(), m_badge);
    auto* badgeText = new TextLabel(QStringLiteral("Saved"), &TypeScale::labelLarge, &ColorScheme::onSurface, m_badge);
    badgeText->setWeight(QFont::Bold);
    badgeRow->addWidget(badgeIcon);
    badgeRow->addWidget(badgeText);
    followTheme(m_badge, [badgeIcon, badgeText]() {
        badgeIcon->setColour(statusGreen());
        badgeText->setColour(statusGreen());
    });
    auto* badgeOpacity = new QGraphicsOpacityEffect(m_badge);
    badgeOpacity->setOpacity(0.0);
    m_badge->setGraphicsEffect(badgeOpacity);
    m_bar->addAction(m_badge);

    m_finishedButton = new IconButton(QStringLiteral("check_circle_outline"), QStringLiteral("Mark as finished"));
    m_finishedButton->setObjectName(QStringLiteral("songEditor.finished"));
    connect(m_finishedButton, &QAbstractButton::clicked, this, [this]() { toggleFinished(); });
    m_bar->addAction(m_finishedButton);
    m_pinButton = new IconButton(QStringLiteral("push_pin"), QStringLiteral("Pin to top"));
    m_pinButton->setObjectName(QStringLiteral("songEditor.pin"));
    connect(m_pinButton, &QAbstractButton::clicked, this, [this]() { togglePin(); });
    m_bar->addAction(m_pinButton);
    auto* palette = new IconButton(QStringLiteral("palette"), QStringLiteral("Change appearance"));
    palette->setObjectName(QStringLiteral("songEditor.look"));
    connect(palette, &QAbstractButton::clicked, this, [this]() { changeAppearance(); });
    m_bar->addAction(palette);
    auto* more = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    more->setObjectName(QStringLiteral("songEditor.more"));
    connect(more, &QAbstractButton::clicked, this, [this, more]() {
        [](QPointer<NoteEditorScreen> self, QPointer<IconButton> anchor) -> QCoro::Task<> {
            QList<PopupMenuItem> items;
            for (const QString& value : self->menuValues()) {
                PopupMenuItem item;
                item.value = value;
                item.label = value == u"studio" ? QStringLiteral("Send to Studio")
                    : value == u"share"         ? QStringLiteral("Share / export")
                    : value == u"sections"      ? QStringLiteral("Arrange sections\u2026")
                    : value == u"snapshot"      ? QStringLiteral("Save a version")
                    : value == u"versions"
                    ? QStringLiteral("Versions (") + QString::number(self->m_note->versions.size()) + QStringLiteral(")\u2026")
                    : value == u"writers"   ? QStringLiteral("Writers & splits\u2026")
                    : value == u"duplicate" ? QStringLiteral("Duplicate")
                                            : QStringLiteral("Delete");
                items.append(item);
            }
            QCoro::Task<std::optional<QString>> shown = showPopupMenu(anchor, items);
            const auto chosen = co_await std::move(shown);
            if (self && chosen) {
                QCoro::Task<> run = self->runMenuValue(*chosen);
                co_await std::move(run);
            }
        }(QPointer<NoteEditorScreen>(this), QPointer<IconButton>(more));
    });
    m_bar->addAction(more);
    outer->addWidget(m_bar);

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

    m_header = new SongHeroHeader(m_title, body);
    connect(m_header, &SongHeroHeader::statusClicked, this, [this]() { toggleFinished(); });
    connect(m_header, &SongHeroHeader::lookClicked, this, [this]() { changeAppearance(); });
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
    column->addWidget(buildConceptsBlock());
    column->addWidget(buildLyricsBlock());
    column->addWidget(buildRecordingsBlock());
    column->addWidget(buildFurtherBlock());
    column->addStretch(1);
    scroll->setWidget(body);
    // The writing rail floats at the page's right edge; where it keeps its own place there this
    // strip beside the page holds it, so it covers nothing of the song.
    auto* beside = new QHBoxLayout;
    beside->setContentsMargins(0, 0, 0, 0);
    beside->setSpacing(0);
    beside->addWidget(scroll, 1);
    m_railGutter = new QWidget;
    m_railGutter->setObjectName(QStringLiteral("songEditor.railGutter"));
    m_railGutter->hide();
    beside->addWidget(m_railGutter);
    outer->addLayout(beside, 1);
    m_scroll = scroll;
    // Recordings far below a long lyric are made when the page comes near them.
    scroll->viewport()->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { buildTilesWhenNear(); });

    // The bottom bar: the tools strip, while the tools' page provides one.
    if (const auto& strip = m_scope.routes().toolsForThis) {
        if (QWidget* tools = strip({QStringLiteral("rhymes"), QStringLiteral("prompts"), QStringLiteral("chords")},
                QStringLiteral("Tools for this"))) {
            auto* bar = new Surface(&ColorScheme::surfaceContainerLow);
            bar->setObjectName(QStringLiteral("songEditor.toolStrip"));
            auto* row = new QVBoxLayout(bar);
            row->setContentsMargins(12, 6, 12, 6);
            row->addWidget(tools);
            outer->addWidget(bar);
        }
    }

    // The dots follow the words, the pills the details, without rebuilding the page.
    connect(&m_body, &TextController::textChanged, this, &NoteEditorScreen::refreshMarks);
    connect(&m_lyrics, &ChordHighlightController::changed, this, &NoteEditorScreen::refreshMarks);
    for (TextController* c : {&m_key, &m_capo, &m_timeSig})
        connect(c, &TextController::textChanged, this, &NoteEditorScreen::refreshPills);
    followTheme(this, [this]() { refreshHeader(); });
    onLibraryChanged();
    refreshLyricsMode();
}

QWidget* NoteEditorScreen::buildConceptsBlock()
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);

    auto* compact = new Card;
    compact->setObjectName(QStringLiteral("songEditor.conceptsCompact"));
    compact->setClickable(true);
    auto* row = new QHBoxLayout(compact);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("lightbulb"), 19, &ColorScheme::primary, compact));
    auto* title = new TextLabel(QStringLiteral("Concepts"), &TypeScale::titleSmall, &ColorScheme::onSurface, compact);
    title->setWeight(QFont::Bold);
    row->addWidget(title);
    m_conceptsPreview = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant, compact);
    m_conceptsPreview->setObjectName(QStringLiteral("songEditor.conceptsPreview"));
    m_conceptsPreview->setMaximumLines(1);
    m_conceptsPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_conceptsPreview, 1);
    m_conceptsCompact = compact;
    column->addWidget(compact);

    m_conceptsCard = new SectionCard(QStringLiteral("lightbulb"), QStringLiteral("Concepts"),
        QStringLiteral("songEditor.concepts"));
    m_conceptsEdit = growingField(QStringLiteral("songEditor.conceptsField"),
        QStringLiteral("Mood, story, structure, references\u2026"), 3);
    bindField(m_conceptsEdit, m_body);
    m_conceptsCard->content()->addWidget(m_conceptsEdit);
    m_conceptsCard->hide();
    column->addWidget(m_conceptsCard);

    auto refreshPreview = [this]() {
        QString text = m_body.text().trimmed();
        text.replace(u'\n', u' ');
        m_conceptsPreview->setText(text.isEmpty() ? QStringLiteral("Mood, story, references \u2014 tap to add") : text);
    };
    connect(&m_body, &TextController::textChanged, this, refreshPreview);
    refreshPreview();
    connect(compact, &Card::clicked, this, [this]() {
        m_editingConcepts = true;
        m_conceptsCompact->hide();
        m_conceptsCard->show();
        if (m_body.text().trimmed().isEmpty())
            m_conceptsEdit->setFocus();
    });
    return holder;
}

QWidget* NoteEditorScreen::buildLyricsBlock()
{
    m_lyricsCard = new SectionCard(QStringLiteral("lyrics"), QStringLiteral("Lyrics & chords"),
        QStringLiteral("songEditor.lyrics"));

    m_lyricsEditActions = new QWidget;
    auto* editRow = new QHBoxLayout(m_lyricsEditActions);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(2);
    auto* chordTool = toolButton(QStringLiteral("library_music"),
        QStringLiteral("Chord dictionary \u2014 tap Use to drop it in"), QStringLiteral("songEditor.chordTool"));
    connect(chordTool, &QAbstractButton::clicked, this, [this]() { pickChordFromTool(); });
    editRow->addWidget(chordTool);
    auto* rhymeTool = toolButton(QStringLiteral("spellcheck"), QStringLiteral("Rhyme finder \u2014 tap a word to insert it"),
        QStringLiteral("songEditor.rhymeTool"));
    connect(rhymeTool, &QAbstractButton::clicked, this, [this]() { pickRhyme(); });
    editRow->addWidget(rhymeTool);
    m_lyricsCard->addAction(m_lyricsEditActions);

    // The history is offered in both modes, between the tools and Done or Edit.
    auto* history = toolButton(QStringLiteral("history"), QStringLiteral("Version history"),
        QStringLiteral("songEditor.lyricsHistory"));
    connect(history, &QAbstractButton::clicked, this, [this]() { showLyricsHistory(); });
    m_lyricsCard->addAction(history);

    auto* done = compactButton(QStringLiteral("Done"), QStringLiteral("check"), ButtonKind::tonal,
        QStringLiteral("songEditor.lyricsDone"));
    connect(done, &QAbstractButton::clicked, this, [this]() { finishLyrics(); });
    m_lyricsDone = done;
    m_lyricsCard->addAction(done);

    m_lyricsViewActions = new QWidget;
    auto* viewRow = new QHBoxLayout(m_lyricsViewActions);
    viewRow->setContentsMargins(0, 0, 0, 0);
    auto* edit = compactButton(QStringLiteral("Edit"), QStringLiteral("edit"), ButtonKind::tonal,
        QStringLiteral("songEditor.lyricsEdit"));
    connect(edit, &QAbstractButton::clicked, this, [this]() { setEditingLyrics(true); });
    viewRow->addWidget(edit);
    m_lyricsCard->addAction(m_lyricsViewActions);

    m_sectionChips = new QWidget;
    m_sectionChips->setObjectName(QStringLiteral("songEditor.sectionChips"));
    auto* chips = new QHBoxLayout(m_sectionChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const char* word : {"Verse", "Chorus", "Bridge", "Pre-Chorus", "Intro", "Outro"}) {
        auto* chip = new Chip(QString::fromLatin1(word), m_sectionChips);
        chip->setIconName(QStringLiteral("add"));
        chip->setObjectName(QStringLiteral("songEditor.section.") + QString::fromLatin1(word));
        connect(chip, &QAbstractButton::clicked, this, [this, section = QString::fromLatin1(word)]() {
            insertSection(section);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    m_lyricsCard->content()->addWidget(m_sectionChips);

    // The editor box is made when the lyrics are first edited: a song opened to read pays nothing for it.
    m_lyricsEditorAt = m_lyricsCard->content()->count();
    if (m_editingLyrics)
        ensureLyricsEditor();

    auto* write = compactButton(QStringLiteral("Write lyrics"), QStringLiteral("edit"), ButtonKind::text,
        QStringLiteral("songEditor.writeLyrics"));
    connect(write, &QAbstractButton::clicked, this, [this]() { setEditingLyrics(true); });
    m_writeLyrics = write;
    m_lyricsCard->content()->addWidget(write, 0, Qt::AlignLeft);

    auto* box = new SheetBox([this]() { setEditingLyrics(true); });
    box->setObjectName(QStringLiteral("songEditor.lyricsBox"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 16, 16, 16);
    m_lyricsView = new ChordSheet;
    m_lyricsView->setObjectName(QStringLiteral("songEditor.lyricsSheet"));
    m_lyricsView->setFontSize(16);
    m_lyricsView->setText(m_lyrics.text());
    m_lyricsView->setOnChordTap([this](int index, const QString& chord) { changeChordInView(index, chord); });
    m_lyricsView->setOnLyricLongPress([this](qsizetype offset) { addChordInView(offset); });
    m_lyricsView->setOnTapElsewhere([this]() { setEditingLyrics(true); });
    boxColumn->addWidget(m_lyricsView);
    m_lyricsViewBox = box;
    m_lyricsCard->content()->addWidget(box);
    auto* hint = new TextLabel(
        QStringLiteral("Tap the sheet to edit \u00B7 tap a chord to change it \u00B7 hold a word to add one"),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    hint->setObjectName(QStringLiteral("songEditor.lyricsHint"));
    hint->setWordWrap(true);
    m_lyricsHint = hint;
    m_lyricsCard->content()->addWidget(hint);

    m_lyricsStats = new StatsLine;
    m_lyricsCard->content()->addWidget(m_lyricsStats);
    m_verseMeter = new VerseMeterView;
    m_lyricsCard->content()->addWidget(m_verseMeter);

    // The sheet follows the text while it shows; typing in edit mode leaves it alone.
    connect(&m_lyrics, &ChordHighlightController::changed, m_lyricsView, [this]() {
        if (!m_editingLyrics && m_lyricsView->text() != m_lyrics.text())
            m_lyricsView->setText(m_lyrics.text());
        if (!m_editingLyrics)
            refreshLyricsMode();
    });
    connect(&m_lyrics, &ChordHighlightController::changed, this, &NoteEditorScreen::refreshLyricsStats);
    return m_lyricsCard;
}

QWidget* NoteEditorScreen::buildRecordingsBlock()
{
    m_recordingsCard = new SectionCard(QStringLiteral("graphic_eq"), QStringLiteral("Recordings"),
        QStringLiteral("songEditor.recordings"));
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(8, buttons);
    auto* record = compactButton(QStringLiteral("Record a snippet"), QStringLiteral("mic"), ButtonKind::tonal,
        QStringLiteral("songEditor.record"));
    connect(record, &QAbstractButton::clicked, this, [this]() { addRecording(); });
    auto* import = compactButton(QStringLiteral("Import audio"), QStringLiteral("upload_file"), ButtonKind::outlined,
        QStringLiteral("songEditor.import"));
    connect(import, &QAbstractButton::clicked, this, [this]() { importAudio(); });
    wrap->addWidget(record);
    wrap->addWidget(import);
    m_recordingsCard->content()->addWidget(buttons);
    m_order = new ReorderableList(Qt::Vertical);
    m_order->setObjectName(QStringLiteral("songEditor.recordingList"));
    m_order->setSpacing(10);
    connect(m_order, &ReorderableList::reordered, this, &NoteEditorScreen::onRecordingsReordered);
    m_recordingsCard->content()->addWidget(m_order);
    return m_recordingsCard;
}

QWidget* NoteEditorScreen::buildFurtherBlock()
{
    auto* card = new SectionCard(QStringLiteral("rocket_launch"), QStringLiteral("Take it further"),
        QStringLiteral("songEditor.further"));
    auto* text = new TextLabel(QStringLiteral(
        "Happy with the song? Record a layered demo in the Studio. For the stage, just add it to a setlist in Live "
        "\u2014 every song here is ready to pick."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    card->content()->addWidget(text);
    auto* demo = compactButton(QStringLiteral("Record a demo"), QStringLiteral("graphic_eq"), ButtonKind::tonal,
        QStringLiteral("songEditor.recordDemo"));
    connect(demo, &QAbstractButton::clicked, this, [this]() { sendToStudio(); });
    card->content()->addWidget(demo, 0, Qt::AlignLeft);
    m_links = new QWidget;
    m_links->setObjectName(QStringLiteral("songEditor.links"));
    new WrapLayout(8, m_links);
    card->content()->addWidget(m_links);
    return card;
}

void NoteEditorScreen::onLibraryChanged()
{
    refreshLinks();
    refreshAppBar();
    refreshHeader();
    refreshRecordings();
}

void NoteEditorScreen::refreshAppBar()
{
    if (!m_bar)
        return;
    const bool finished = m_note->finished;
    m_finishedButton->setGlyph(finished ? QStringLiteral("check_circle") : QStringLiteral("check_circle_outline"));
    m_finishedButton->setToolTip(finished ? QStringLiteral("Finished \u2014 tap to mark in progress")
                                          : QStringLiteral("Mark as finished"));
    if (finished)
        m_finishedButton->setColour(statusGreen());
    else
        m_finishedButton->setColour(QColor());
    m_pinButton->setGlyph(m_note->pinned ? QStringLiteral("push_pin") : QStringLiteral("push_pin"));
    m_pinButton->setToolTip(m_note->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"));
    if (m_note->pinned)
        m_pinButton->setColourRole(&ColorScheme::primary);
    else
        m_pinButton->setColourRole(&ColorScheme::onSurfaceVariant);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_badge->graphicsEffect());
    const double target = m_showSavedBadge ? 1.0 : 0.0;
    if (effect->opacity() != target) {
        const double from = effect->opacity();
        animate(effect, 300, QEasingCurve::OutCubic, [effect, from, target](double t) {
            effect->setOpacity(from + (target - from) * t);
        });
    }
}

void NoteEditorScreen::refreshHeader()
{
    if (!m_header)
        return;
    const auto photo = m_scope.imageStorage().path(m_note->appearance.imageFileName);
    m_header->setLook(m_note->appearance, photo.value_or(QString()), !m_note->audioAttachments().isEmpty());
    m_header->setStatus(m_note->finished, !m_editingLyrics);
    refreshMarks();
    refreshPills();
}

void NoteEditorScreen::refreshMarks()
{
    if (!m_header)
        return;
    JourneyMarks marks = m_linkMarks;
    marks.words = !m_lyrics.text().trimmed().isEmpty() || !m_body.text().trimmed().isEmpty();
    marks.chords = hasChordMarkers(m_lyrics.text());
    marks.audio = !m_note->attachments.isEmpty();
    m_header->setMarks(marks);
}

void NoteEditorScreen::refreshPills()
{
    if (!m_header)
        return;
    const auto album = m_scope.notes().folderById(m_note->folderId);
    m_header->setPills({
        {QStringLiteral("album"), QStringLiteral("album"), albumPillLabel(album ? album->name : QString())},
        {QStringLiteral("key"), QStringLiteral("music_note"), keyPillLabel(m_key.text())},
        {QStringLiteral("capo"), QStringLiteral("straighten"), capoPillLabel(m_capo.text())},
        {QStringLiteral("time"), QStringLiteral("av_timer"), timePillLabel(m_timeSig.text())},
        {QStringLiteral("tags"), QStringLiteral("sell"), tagsPillLabel(m_note->tags)},
    });
}

bool NoteEditorScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildTilesWhenNear();
    else if (m_lyricsEditor && watched == m_lyricsEditor->writingRail() && event->type() == QEvent::Resize)
        refreshRailGutter();
    else if (m_lyricsEditor && watched == m_lyricsEditor->field() && event->type() == QEvent::FocusIn)
        // The editor makes its rail on this same event, after this filter.
        QMetaObject::invokeMethod(this, &NoteEditorScreen::refreshRailGutter, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void NoteEditorScreen::refreshRailGutter()
{
    WritingRail* rail = m_lyricsEditor ? m_lyricsEditor->writingRail() : nullptr;
    if (rail && !rail->property("songEditorWatched").toBool()) {
        rail->setProperty("songEditorWatched", true);
        rail->installEventFilter(this);
    }
    // A rail the user has moved stays where they put it.
    const Preferences& preferences = m_scope.preferences();
    const bool placed = preferences.getDouble(QString::fromLatin1(LyricsChordEditor::kRailXKey)).has_value()
        && preferences.getDouble(QString::fromLatin1(LyricsChordEditor::kRailYKey)).has_value();
    const bool wanted = m_editingLyrics && rail && !placed;
    // The rail sits 6 px in from the edge; as much again parts it from the page.
    if (wanted)
        m_railGutter->setFixedWidth(rail->width() + 12);
    m_railGutter->setVisible(wanted);
}

void NoteEditorScreen::buildTilesWhenNear()
{
    if (m_tilesBuilt || !m_scroll || !m_recordingsCard || !m_scroll->isVisible())
        return;
    // Within a screen's height of what shows.
    const QWidget* viewport = m_scroll->viewport();
    if (m_recordingsCard->mapTo(viewport, QPoint()).y() > 2 * viewport->height())
        return;
    m_tilesBuilt = true;
    refreshRecordings();
}

void NoteEditorScreen::refreshRecordings()
{
    if (!m_recordingsCard)
        return;
    const QList<AudioAttachment> list = m_note->audioAttachments();
    m_recordingsCard->setCount(int(list.size()));
    if (!m_tilesBuilt)
        return;
    // Tiles follow their recording by id, so a playing one keeps playing through a rebuild.
    for (auto& [id, tile] : m_tiles)
        tile->setParent(nullptr);
    m_order->clear();
    std::map<QString, AudioPlayerTile*> kept;
    for (const AudioAttachment& a : list) {
        auto it = m_tiles.find(a.id);
        if (it != m_tiles.end() && it->second->attachment() == a) {
            kept[a.id] = it->second;
            m_tiles.erase(it);
            continue;
        }
        const QString id = a.id;
        AudioPlayerTile::Actions actions{
            .onRename = [this, id](QString label) { renameAttachment(id, label); },
            .onDelete = [this, id]() { removeAttachment(id); },
        };
        if (a.fileName.toLower().endsWith(QStringLiteral(".wav")))
            actions.onTrim = [this, id]() { trimRecording(id); };
        kept[a.id] = new AudioPlayerTile(a, m_scope.audioStorage(), m_scope.fileSelection(), makePlayer(), actions);
    }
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
        tile->show();
    }
    m_order->setVisible(!list.isEmpty());
}

void NoteEditorScreen::onRecordingsReordered(int from, int to)
{
    [](QPointer<NoteEditorScreen> self, NotesController& notes, std::shared_ptr<Note> note, int from,
        int to) -> QCoro::Task<> {
        try {
            QCoro::Task<> moving = notes.reorderAttachments(note, from, to);
            co_await std::move(moving);
        } catch (const std::exception& error) {
            if (self)
                self->showSaveFailure(error);
        }
    }(QPointer<NoteEditorScreen>(this), m_scope.notes(), m_note, from, to);
    QMetaObject::invokeMethod(this, [this]() { refreshRecordings(); }, Qt::QueuedConnection);
}

void NoteEditorScreen::refreshLinks()
{
    if (!m_links)
        return;
    auto* layout = m_links->layout();
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto demo = linkedDemo(*m_note, m_scope.performances());
    const auto live = linkedLiveSong(*m_note, m_scope.setlists());
    m_linkMarks.demo = demo != nullptr;
    m_linkMarks.gig = live != nullptr;
    if (demo) {
        auto* chip = new Chip(QStringLiteral("Open demo in Studio"), m_links);
        chip->setObjectName(QStringLiteral("songEditor.openDemo"));
        chip->setIconName(QStringLiteral("graphic_eq"));
        connect(chip, &QAbstractButton::clicked, this, [this, id = demo->id]() {
            if (const auto& open = m_scope.routes().demoProject; open)
                if (QWidget* page = open(id); page && Navigator::of(this))
                    Navigator::of(this)->pushPage(page, QStringLiteral("demoProject"));
        });
        layout->addWidget(chip);
    }
    if (live) {
        auto* chip = new Chip(QStringLiteral("Open in Live"), m_links);
        chip->setObjectName(QStringLiteral("songEditor.openLive"));
        chip->setIconName(QStringLiteral("mic_external_on"));
        connect(chip, &QAbstractButton::clicked, this, [this, live]() {
            if (const auto& open = m_scope.routes().librarySongEditor; open)
                if (QWidget* page = open(live, live->category); page && Navigator::of(this))
                    Navigator::of(this)->pushPage(page, QStringLiteral("librarySongEditor"));
        });
        layout->addWidget(chip);
    }
    m_links->setVisible(demo || live);
}

void NoteEditorScreen::ensureLyricsEditor()
{
    if (m_lyricsEditor)
        return;
    LyricsChordEditor::Options options;
    // A new song starts in its lyrics, unless it was opened to record.
    options.autofocus = !m_isExisting && !m_record;
    options.onDone = [this]() { finishLyrics(); };
    options.songKey = [this]() -> std::optional<QString> { return m_key.text(); };
    m_lyricsEditor = new LyricsChordEditor(m_lyrics, options, m_scope.lyricsEditorServices());
    m_lyricsEditor->setObjectName(QStringLiteral("songEditor.lyricsEditor"));
    m_lyricsCard->content()->insertWidget(m_lyricsEditorAt, m_lyricsEditor);
    m_lyricsEditor->field()->installEventFilter(this);
}

void NoteEditorScreen::finishLyrics()
{
    if (QWidget* focused = QApplication::focusWidget(); focused && m_lyricsEditor && m_lyricsEditor->isAncestorOf(focused))
        focused->clearFocus();
    m_editingLyrics = false;
    refreshLyricsMode();
}

QCoro::Task<> NoteEditorScreen::changeChordInView(int index, QString chord)
{
    QPointer<NoteEditorScreen> self(this);
    ChordPickerOptions options;
    options.initial = chord;
    options.songKey = m_key.text().trimmed();
    QCoro::Task<std::optional<QString>> picking = pickChord(this, songChordsIn(m_lyrics.text()), options);
    const std::optional<QString> picked = co_await std::move(picking);
    if (self && picked && isStillShown(QPointer<QWidget>(this)))
        replaceNthChord(m_lyrics, index, *picked);
}

QCoro::Task<> NoteEditorScreen::addChordInView(qsizetype offset)
{
    QPointer<NoteEditorScreen> self(this);
    ChordPickerOptions options;
    options.songKey = m_key.text().trimmed();
    QCoro::Task<std::optional<QString>> picking = pickChord(this, songChordsIn(m_lyrics.text()), options);
    const std::optional<QString> picked = co_await std::move(picking);
    if (self && picked && isStillShown(QPointer<QWidget>(this)))
        insertChordAt(m_lyrics, offset, *picked);
}

void NoteEditorScreen::setEditingLyrics(bool editing)
{
    if (editing == m_editingLyrics)
        return;
    if (!editing) {
        finishLyrics();
        return;
    }
    m_editingLyrics = true;
    refreshLyricsMode();
    m_lyricsEditor->field()->setFocus();
    refreshRailGutter();
}

void NoteEditorScreen::refreshLyricsMode()
{
    const bool blank = m_lyrics.text().trimmed().isEmpty();
    m_lyricsEditActions->setVisible(m_editingLyrics);
    m_lyricsDone->setVisible(m_editingLyrics);
    m_lyricsViewActions->setVisible(!m_editingLyrics);
    m_sectionChips->setVisible(m_editingLyrics);
    if (m_editingLyrics)
        ensureLyricsEditor();
    if (m_lyricsEditor)
        m_lyricsEditor->setVisible(m_editingLyrics);
    if (m_railGutter)
        refreshRailGutter();
    m_writeLyrics->setVisible(!m_editingLyrics && blank);
    m_lyricsViewBox->setVisible(!m_editingLyrics && !blank);
    m_lyricsHint->setVisible(!m_editingLyrics && !blank);
    if (!m_editingLyrics && m_lyricsView->text() != m_lyrics.text())
        m_lyricsView->setText(m_lyrics.text());
    refreshLyricsStats();
    refreshHeader();
}

void NoteEditorScreen::refreshLyricsStats()
{
    const QString& text = m_lyrics.text();
    const TextSelection selection = m_lyrics.selection();
    const bool caret = m_editingLyrics && selection.isValid();
    const QString line = lyricsStatsLine(text, caret ? std::optional(selection.start()) : std::nullopt);
    m_lyricsStats->setText(line);
    if (!caret || line.isEmpty()) {
        cancelMeterUpdate();
        m_verseMeter->setModel(std::nullopt);
        return;
    }
    // The meter reads the whole lyric: while keys come it follows once typing pauses.
    cancelMeterUpdate();
    m_meterTimer = m_scope.clock().startTimer(kMeterDelayMs, [this]() {
        m_meterTimer = 0;
        const TextSelection now = m_lyrics.selection();
        m_verseMeter->setModel(m_editingLyrics && now.isValid() ? verseMeterAt(m_lyrics.text(), now.start()) : std::nullopt);
    });
}

void NoteEditorScreen::cancelMeterUpdate()
{
    if (m_meterTimer) {
        m_scope.clock().cancelTimer(m_meterTimer);
        m_meterTimer = 0;
    }
}

QString NoteEditorScreen::lyricsStatsText() const { return m_lyricsStats->text(); }

void NoteEditorScreen::insertSection(const QString& word) { insertSectionAtCursor(m_lyrics, word); }

QCoro::Task<> NoteEditorScreen::pickChordFromTool()
{
    const auto& open = m_scope.routes().chordsPicker;
    Navigator* navigator = Navigator::of(this);
    if (!open || !navigator)
        co_return;
    QWidget* page = open(m_key.text());
    if (!page)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("chordsPicker"));
    const QVariant answer = co_await std::move(pushed);
    if (!self || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const QString name = answer.toString();
    if (name.isEmpty())
        co_return;
    insertChordAtCursor(m_lyrics, name);
    syncText();
}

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
    insertRhyme(m_lyrics, word);
    // The field takes the focus back when the rhyme page closes and may move the caret: put it
    // after the word again once that has happened.
    const TextSelection caret = m_lyrics.selection();
    QTimer::singleShot(0, this, [self, caret]() {
        if (self && isStillShown(QPointer<QWidget>(self.data())))
            self->m_lyrics.setValue(self->m_lyrics.text(), caret);
    });
    syncText();
}

QCoro::Task<> NoteEditorScreen::showLyricsHistory()
{
    QPointer<NoteEditorScreen> self(this);
    syncText();
    QCoro::Task<std::optional<QString>> picking =
        pickLyricsVersion(this, m_scope.lyricsHistory(), m_note->id, m_lyrics.text());
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !chosen || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    m_lyrics.setText(*chosen);
    // The replaced text is in the history already; the autosave writes the restored one alone.
    m_lyricsBaseline = *chosen;
    syncText();
}

// ---- versions, arrangement, writers, sharing and the studio

void NoteEditorScreen::showMessage(const QString& text, int ms)
{
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(text, std::nullopt, ms);
    }
}

QCoro::Task<> NoteEditorScreen::saveNow()
{
    syncText();
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
    } catch (...) {
        // Shown by saveAwaited; the change stays in the song for the next write.
    }
}

QCoro::Task<> NoteEditorScreen::snapshotVersion()
{
    QPointer<NoteEditorScreen> self(this);
    TextPromptOptions options;
    options.title = QStringLiteral("Save this version");
    options.label = QStringLiteral("Name");
    options.hint = QStringLiteral("e.g. Before the rewrite \u00B7 Live version");
    options.initial = QStringLiteral("Version ") + QString::number(m_note->versions.size() + 1);
    QCoro::Task<std::optional<QString>> asking = promptForText(this, options);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const QString label = answer->trimmed().isEmpty() ? QStringLiteral("Version") : answer->trimmed();
    m_note->versions.prepend(NoteVersion{.label = label, .lyrics = m_lyrics.text(), .savedAt = m_scope.clock().now()});
    QCoro::Task<> saving = saveNow();
    co_await std::move(saving);
    if (self && isStillShown(QPointer<QWidget>(this)))
        showMessage(QStringLiteral("Version saved \u2014 restore it anytime."), 4000);
}

QCoro::Task<> NoteEditorScreen::showVersions()
{
    QPointer<NoteEditorScreen> self(this);
    auto* sheet = new VersionsSheet([self]() { return self ? self->m_note->versions : QList<NoteVersion>(); },
        [self](int index) {
            if (!self || index < 0 || index >= self->m_note->versions.size())
                return;
            self->m_note->versions.removeAt(index);
            fireAndForget(self->saveNow());
        });
    BottomSheetOptions options;
    options.showDragHandle = true;
    QCoro::Task<QVariant> shown = showBottomSheet(this, sheet, options);
    const QVariant position = co_await std::move(shown);
    if (!self || !position.isValid() || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    const int index = position.toInt();
    if (index < 0 || index >= m_note->versions.size())
        co_return;
    const NoteVersion chosen = m_note->versions[index];
    m_note->versions.prepend(
        NoteVersion{.label = QStringLiteral("Before restore"), .lyrics = m_lyrics.text(), .savedAt = m_scope.clock().now()});
    // The baseline stays: the autosave this change starts records the replaced lyrics in the history.
    m_lyrics.setText(chosen.lyrics);
    QCoro::Task<> saving = saveNow();
    co_await std::move(saving);
    if (self && isStillShown(QPointer<QWidget>(this)))
        showMessage(QStringLiteral("\u201C") + chosen.label + QStringLiteral("\u201D restored."), 4000);
}

QCoro::Task<> NoteEditorScreen::arrangeSections()
{
    QPointer<NoteEditorScreen> self(this);
    const QList<LyricSection> sections = splitSections(m_lyrics.text());
    if (sections.size() < 2) {
        showMessage(QStringLiteral("Mark sections first \u2014 lines like [Verse 1] or [Chorus] split the song into "
                                   "blocks you can re-order."),
            4000);
        co_return;
    }
    auto* sheet = new ArrangeSheet(sections);
    QPointer<ArrangeSheet> kept(sheet);
    BottomSheetOptions options;
    options.showDragHandle = true;
    QCoro::Task<QVariant> shown = showBottomSheet(this, sheet, options);
    const QVariant applied = co_await std::move(shown);
    if (!self || applied != QVariant(true) || !kept || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    m_lyrics.setText(arrangedLyrics(sections, kept->order()));
    QCoro::Task<> saving = saveNow();
    co_await std::move(saving);
}

QCoro::Task<> NoteEditorScreen::editWriters()
{
    QPointer<NoteEditorScreen> self(this);
    auto* sheet = new WritersSheet(m_note->writers);
    QPointer<WritersSheet> kept(sheet);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    QCoro::Task<QVariant> shown = showBottomSheet(this, sheet, options);
    const QVariant saved = co_await std::move(shown);
    if (!self || saved != QVariant(true) || !kept || !isStillShown(QPointer<QWidget>(this)))
        co_return;
    m_note->writers = kept->writers();
    QCoro::Task<> saving = saveNow();
    co_await std::move(saving);
}

QCoro::Task<> NoteEditorScreen::shareIdea()
{
    syncText();
    const QString text = songShareText(m_note->title, m_note->body, m_note->lyrics);
    if (text.isEmpty()) {
        showMessage(QStringLiteral("Nothing to share yet."), 4000);
        co_return;
    }
    const QString title = m_note->title.trimmed();
    QCoro::Task<> sharing = shareOrCopyText(this, m_scope.sharing(), text, title.isEmpty() ? QStringLiteral("Song") : title);
    co_await std::move(sharing);
}

QCoro::Task<> NoteEditorScreen::sendToStudio()
{
    QPointer<NoteEditorScreen> self(this);
    syncText();
    // Concepts alone do not make a demo.
    if (m_note->title.trimmed().isEmpty() && m_note->lyrics.trimmed().isEmpty() && m_note->attachments.isEmpty()) {
        showMessage(kEmptySongMessage, kEmptySongMessageMs);
        co_return;
    }
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    m_savedOnce = true;
    refreshAppBar();
    if (!isStillShown(QPointer<QWidget>(this)))
        co_return;
    PerformanceController& performances = m_scope.performances();
    auto presenter = std::make_shared<PageStudioPresenter>(this, m_scope.routes());
    QCoro::Task<> sending = sendNoteToStudio(*presenter, performances, *m_note);
    co_await std::move(sending);
}
