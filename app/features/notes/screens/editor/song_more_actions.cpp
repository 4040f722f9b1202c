/*
 * Runs the song editor's longer actions as coroutines: each reads the song through the shared
 * editor state, and those that need an answer open a prompt or a sheet over the page and wait for
 * it. The sheets hand back only a choice, an order or a list of writers, and the change to the
 * song is made here after they close. Deleting a version is the exception, since it happens
 * through a callback while the sheet stays open. Saving follows each change to the song, and the
 * page may close during any wait.
 */
#include "features/notes/screens/editor/song_more_actions.h"

#include "core/async.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/notes/screens/editor/song_editor_state.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/notes/screens/editor/song_more_sheets.h"
#include "features/notes/screens/page_studio_presenter.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/send_to_studio.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_prompt.h"

#include <QPointer>
#include <QWidget>

SongMoreActions::SongMoreActions(SongEditorScope& scope, SongEditorState& state, QWidget* page,
    std::function<void()> refreshAppBar)
    : m_scope(scope), m_state(state), m_page(page), m_refreshAppBar(std::move(refreshAppBar))
{
}

// Hides the message on show first, so the new one takes its place. Without a host for the page,
// nothing appears.
void SongMoreActions::showMessage(const QString& text, int ms)
{
    if (auto* host = SnackBarHost::of(m_page)) {
        host->hideCurrent();
        host->show(text, std::nullopt, ms);
    }
}

QCoro::Task<> SongMoreActions::snapshotVersion()
{
    // The page can go away during a wait. The checks after it test self first and stop there, so
    // m_page is not used once the page is gone.
    QPointer<QWidget> self(m_page);
    TextPromptOptions options;
    options.title = QStringLiteral("Save this version");
    options.label = QStringLiteral("Name");
    options.hint = QStringLiteral("e.g. Before the rewrite \u00B7 Live version");
    // A suggestion made from the count: with two versions stored it reads "Version 3". Numbers can
    // repeat after a deletion, and versions are found by position, not by label.
    options.initial = QStringLiteral("Version ") + QString::number(m_state.note()->versions.size() + 1);
    QCoro::Task<std::optional<QString>> asking = promptForText(m_page, options);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    // A cancelled prompt has already returned above; a blank name is still a yes and gets the
    // plain label.
    const QString label = answer->trimmed().isEmpty() ? QStringLiteral("Version") : answer->trimmed();
    // Newest first. The lyrics are read after the prompt closes, so they are the text as it stands
    // then.
    m_state.note()->versions.prepend(NoteVersion{.label = label, .lyrics = m_state.lyrics().text(), .savedAt = m_scope.clock().now()});
    QCoro::Task<> saving = m_state.saveNow();
    co_await std::move(saving);
    if (self && isStillShown(QPointer<QWidget>(m_page)))
        showMessage(QStringLiteral("Version saved \u2014 restore it anytime."), 4000);
}

QCoro::Task<> SongMoreActions::showVersions()
{
    QPointer<QWidget> self(m_page);
    // The sheet gets a function rather than a list, so each call sees the versions as they are
    // after a deletion.
    auto* sheet = new VersionsSheet([this, self]() { return self ? m_state.note()->versions : QList<NoteVersion>(); },
        [this, self](int index) {
            if (!self || index < 0 || index >= m_state.note()->versions.size())
                return;
            m_state.note()->versions.removeAt(index);
            // Not awaited, because the callback is a plain function and the sheet stays open
            // meanwhile.
            fireAndForget(m_state.saveNow());
        });
    BottomSheetOptions options;
    options.showDragHandle = true;
    QCoro::Task<QVariant> shown = showBottomSheet(m_page, sheet, options);
    const QVariant position = co_await std::move(shown);
    // An invalid result means no version was picked for restoring.
    if (!self || !position.isValid() || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    const int index = position.toInt();
    if (index < 0 || index >= m_state.note()->versions.size())
        co_return;
    // Copied before the prepend, which moves every entry down by one: version 2 would be found at
    // 3 afterwards.
    const NoteVersion chosen = m_state.note()->versions[index];
    // The current lyrics become a version of their own, so a restore can itself be undone from the
    // same sheet.
    m_state.note()->versions.prepend(
        NoteVersion{.label = QStringLiteral("Before restore"), .lyrics = m_state.lyrics().text(), .savedAt = m_scope.clock().now()});
    // The baseline stays: the autosave this change starts records the replaced lyrics in the history.
    m_state.lyrics().setText(chosen.lyrics);
    QCoro::Task<> saving = m_state.saveNow();
    co_await std::move(saving);
    if (self && isStillShown(QPointer<QWidget>(m_page)))
        showMessage(QStringLiteral("\u201C") + chosen.label + QStringLiteral("\u201D restored."), 4000);
}

QCoro::Task<> SongMoreActions::arrangeSections()
{
    QPointer<QWidget> self(m_page);
    // Split once. The sheet and arrangedLyrics both work from this list, so the positions in the
    // returned order refer to these sections.
    const QList<LyricSection> sections = splitSections(m_state.lyrics().text());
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
    QCoro::Task<QVariant> shown = showBottomSheet(m_page, sheet, options);
    const QVariant applied = co_await std::move(shown);
    // Only Apply closes the sheet with true. The order is read from the sheet itself, so it must
    // still exist.
    if (!self || applied != QVariant(true) || !kept || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    m_state.lyrics().setText(arrangedLyrics(sections, kept->order()));
    QCoro::Task<> saving = m_state.saveNow();
    co_await std::move(saving);
}

QCoro::Task<> SongMoreActions::editWriters()
{
    QPointer<QWidget> self(m_page);
    // The sheet edits its own rows, and the song's writers stay as they are unless Save closes it
    // with true.
    auto* sheet = new WritersSheet(m_state.note()->writers);
    QPointer<WritersSheet> kept(sheet);
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.fullHeight = true;
    QCoro::Task<QVariant> shown = showBottomSheet(m_page, sheet, options);
    const QVariant saved = co_await std::move(shown);
    if (!self || saved != QVariant(true) || !kept || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    m_state.note()->writers = kept->writers();
    QCoro::Task<> saving = m_state.saveNow();
    co_await std::move(saving);
}

QCoro::Task<> SongMoreActions::shareIdea()
{
    // The share text is built from the note, so the note is brought up to date first.
    m_state.syncText();
    const QString text = songShareText(m_state.note()->title, m_state.note()->body, m_state.note()->lyrics);
    if (text.isEmpty()) {
        showMessage(QStringLiteral("Nothing to share yet."), 4000);
        co_return;
    }
    const QString title = m_state.note()->title.trimmed();
    QCoro::Task<> sharing = shareOrCopyText(m_page, m_scope.sharing(), text, title.isEmpty() ? QStringLiteral("Song") : title);
    co_await std::move(sharing);
}

QCoro::Task<> SongMoreActions::sendToStudio()
{
    QPointer<QWidget> self(m_page);
    // The emptiness check below reads the note, so this has to come before it. Text of only spaces
    // counts as empty, while one attachment is enough to go on.
    m_state.syncText();
    // Concepts alone do not make a demo.
    if (m_state.note()->title.trimmed().isEmpty() && m_state.note()->lyrics.trimmed().isEmpty() && m_state.note()->attachments.isEmpty()) {
        showMessage(kEmptySongMessage, kEmptySongMessageMs);
        co_return;
    }
    // A failed save ends the action here, before the song is marked saved or anything is sent.
    try {
        QCoro::Task<> saving = m_state.saveAwaited();
        co_await std::move(saving);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    // Done even if the page is no longer the one shown, since the save did succeed; only the
    // sending needs the page in view.
    m_state.markSaved();
    m_refreshAppBar();
    if (!isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    PerformanceController& performances = m_scope.performances();
    // Held by this coroutine until the send has finished, because sendNoteToStudio takes it by
    // reference.
    auto presenter = std::make_shared<PageStudioPresenter>(m_page, m_scope.routes());
    QCoro::Task<> sending = sendNoteToStudio(*presenter, performances, *m_state.note());
    co_await std::move(sending);
}
