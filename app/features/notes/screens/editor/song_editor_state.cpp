/*
 * Keeps a song and its six text fields in step and decides when the song is written. A field
 * change goes to scheduleAutosave, which restarts one timer while the fields differ from
 * m_savedFields; when it fires, autosaveNow copies the fields into the song, snapshots the
 * previous lyrics if they changed, and saves. persist does much the same on leaving, but once, and
 * logs a failure instead of calling a hook. The writes are coroutines and the page may be gone
 * after a co_await, so those that go on to use members or hooks test a QPointer to it first.
 */
#include "features/notes/screens/editor/song_editor_state.h"

#include "data/lyrics_history.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "kit/ui/navigator.h"

#include <QPointer>
#include <QWidget>

namespace {

QString capoText(const std::optional<qint64>& capo) { return capo ? QString::number(*capo) : QString(); }

} // namespace

SongEditorState::SongEditorState(SongEditorScope& scope, std::shared_ptr<Note> note, std::optional<QString> folderId,
    QWidget* page, Hooks hooks)
    : m_scope(scope), m_note(std::move(note)), m_page(page), m_hooks(std::move(hooks)), m_isExisting(m_note != nullptr)
{
    if (!m_note) {
        const LocalDateTime now = scope.clock().now();
        m_note = std::make_shared<Note>(Note{.folderId = folderId, .createdAt = now, .updatedAt = now});
    }
    // Filled before the change signals are connected, so that loading does not itself start an
    // autosave.
    loadFields();
    // Taken at opening, so a change before any caret move still counts.
    m_savedFields = fieldsFingerprint();
    m_seenUpdatedAt = m_note->updatedAt;

    for (TextController* c : {&m_title, &m_body, &m_key, &m_capo, &m_timeSig})
        QObject::connect(c, &TextController::textChanged, page, [this]() { scheduleAutosave(); });
    QObject::connect(&m_lyrics, &ChordHighlightController::changed, page, [this]() { scheduleAutosave(); });
}

// The timer's callback holds this object, so it must not outlive it.
SongEditorState::~SongEditorState() { cancelAutosave(); }

void SongEditorState::loadFields()
{
    m_title.setText(m_note->title);
    m_body.setText(m_note->body);
    m_lyrics.setText(m_note->lyrics);
    m_key.setText(m_note->key.value_or(QString()));
    m_capo.setText(capoText(m_note->capo));
    m_timeSig.setText(m_note->timeSignature.value_or(QString()));
    m_lyricsBaseline = m_note->lyrics;
}

QStringList SongEditorState::fieldsFingerprint() const
{
    // The texts themselves, shared rather than joined: every key compares them.
    return {m_title.text(), m_body.text(), m_lyrics.text(), m_key.text(), m_capo.text(), m_timeSig.text()};
}

// A blank key or time signature is stored as absent, not as empty text. The capo is absent unless
// the whole trimmed text is a number: " 3 " gives 3, "3rd" gives none. Title, body and lyrics are
// copied untrimmed.
void SongEditorState::syncText()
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

void SongEditorState::cancelAutosave()
{
    if (m_autosaveTimer) {
        m_scope.clock().cancelTimer(m_autosaveTimer);
        m_autosaveTimer = 0;
    }
}

void SongEditorState::scheduleAutosave()
{
    if (fieldsFingerprint() == m_savedFields)
        return;
    // Each change starts the wait afresh: edits at 0 and 500 ms lead to one write, at 1400 ms.
    cancelAutosave();
    m_autosaveTimer = m_scope.clock().startTimer(kAutosaveMs, [this]() {
        m_autosaveTimer = 0;
        autosaveNow();
    });
}

QCoro::Task<> SongEditorState::autosaveNow()
{
    QPointer<QWidget> self(m_page);
    if (!isStillShown(QPointer<QWidget>(m_page)) || m_deleting)
        co_return;
    cancelAutosave();
    syncText();
    if (m_note->isEmpty())
        co_return;
    NotesController& notes = m_scope.notes();
    LyricsHistory& history = m_scope.lyricsHistory();
    const std::shared_ptr<Note> note = m_note;
    // Taken before the waits, so that text typed while the write runs still counts as unsaved
    // afterwards.
    const QStringList fingerprint = fieldsFingerprint();
    try {
        // The old lyrics go to the history before the new ones are saved. If the snapshot throws,
        // the baseline stays and the save is not tried, so the next write offers the same old
        // lyrics again.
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
            m_hooks.failed(error);
        co_return;
    }
    if (!self)
        co_return;
    m_savedOnce = true;
    m_savedFields = fingerprint;
    m_seenUpdatedAt = note->updatedAt;
    m_hooks.autosaved();
}

QCoro::Task<> SongEditorState::persist()
{
    if (m_left)
        co_return;
    // Set before the first wait, so a second call returns at once.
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
    // A new song that was never written goes on to the save even if its fields are unchanged.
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

// Saves the song as it stands, without copying the fields in; a caller that wants the typed text
// runs syncText first, as saveNow does. A failure goes to the hook and is then rethrown, so the
// caller can tell that the write did not happen.
QCoro::Task<> SongEditorState::saveAwaited()
{
    QPointer<QWidget> self(m_page);
    try {
        QCoro::Task<> saving = m_scope.notes().save(m_note);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        if (self)
            m_hooks.failed(error);
        throw;
    }
    if (self)
        m_seenUpdatedAt = m_note->updatedAt;
}

void SongEditorState::saveInBackground()
{
    // The object is passed as a parameter, not captured: the lambda is a temporary that dies at
    // the end of this statement, and captures would die with it while the coroutine is still
    // waiting.
    [](SongEditorState* self) -> QCoro::Task<> {
        try {
            QCoro::Task<> saving = self->saveAwaited();
            co_await std::move(saving);
        } catch (...) {
            // Shown by saveAwaited; the change stays in memory for the next write.
        }
    }(this);
}

QCoro::Task<> SongEditorState::saveNow()
{
    syncText();
    try {
        QCoro::Task<> saving = saveAwaited();
        co_await std::move(saving);
    } catch (...) {
        // Shown by saveAwaited; the change stays in the song for the next write.
    }
}

bool SongEditorState::reloadIfWrittenElsewhere()
{
    if (m_note->updatedAt == m_seenUpdatedAt || isUnsaved())
        return false;
    m_seenUpdatedAt = m_note->updatedAt;
    loadFields();
    m_savedFields = fieldsFingerprint();
    // Setting the fields can emit their change signals and so start a timer, though there is
    // nothing to write.
    cancelAutosave();
    return true;
}
