/*
 * Runs the edits of a song's details as coroutines that open a sheet or page, wait for the answer
 * and apply it only if the editor page still exists. Key, capo and time signature just set a text
 * in the shared state. Folder, tags, appearance, pin and finished change the note itself, refresh
 * the views that show it and, if the song is already stored, call syncText and then save. Tag
 * edits save in the background, while the others wait for the save.
 */
#include "features/notes/screens/editor/song_detail_actions.h"

#include "features/notes/screens/editor/song_editor_state.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/editor/song_detail_sheets.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/notes/screens/pick_appearance.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"

#include <QPointer>
#include <QWidget>

SongDetailActions::SongDetailActions(SongEditorScope& scope, SongEditorState& state, QWidget* page, Views views)
    : m_scope(scope), m_state(state), m_page(page), m_views(std::move(views))
{
}

QCoro::Task<> SongDetailActions::pickKey()
{
    // The page may be destroyed while the coroutine is suspended. This local pointer then turns
    // null and can be tested without touching any member, so the test has to come before m_state
    // is used.
    QPointer<QWidget> self(m_page);
    QCoro::Task<DetailSheetAnswer> shown = showDetailSheet(m_page, QStringLiteral("Key"), keyRows());
    const DetailSheetAnswer answer = co_await std::move(shown);
    // "Clear" arrives as an empty string, which is still a value and empties the key. Only nullopt
    // leaves the key as it was.
    if (self && answer.value)
        m_state.key().setText(*answer.value);
}

QCoro::Task<> SongDetailActions::pickCapo()
{
    QPointer<QWidget> self(m_page);
    QCoro::Task<DetailSheetAnswer> shown =
        showDetailSheet(m_page, QStringLiteral("Capo"), capoRows(), QStringLiteral("Work it out for me"));
    const DetailSheetAnswer answer = co_await std::move(shown);
    if (!self)
        co_return;
    // The sheet has already closed when its extra button is reported, so the capo page opens from
    // here instead of on top of the sheet.
    if (answer.extraChosen) {
        QCoro::Task<> tool = capoFromTool();
        co_await std::move(tool);
    } else if (answer.value) {
        m_state.capo().setText(*answer.value);
    }
}

QCoro::Task<> SongDetailActions::capoFromTool()
{
    const auto& open = m_scope.routes().capoPicker;
    Navigator* navigator = Navigator::of(m_page);
    if (!open || !navigator)
        co_return;
    QWidget* page = open(m_state.key().text());
    if (!page)
        co_return;
    QPointer<QWidget> self(m_page);
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("capoPicker"));
    const QVariant fret = co_await std::move(pushed);
    // The order counts: self is tested first because m_page would dangle in the QPointer built at
    // the end. An invalid result leaves the capo unchanged.
    if (!self || !fret.isValid() || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    const int value = fret.toInt();
    // No capo is kept as an empty text, not as "0": fret 0 gives "", fret 3 gives "3".
    m_state.capo().setText(value == 0 ? QString() : QString::number(value));
}

QCoro::Task<> SongDetailActions::pickTimeSignature()
{
    QPointer<QWidget> self(m_page);
    QCoro::Task<DetailSheetAnswer> shown = showDetailSheet(m_page, QStringLiteral("Time signature"), timeSignatureRows());
    const DetailSheetAnswer answer = co_await std::move(shown);
    if (self && answer.value)
        m_state.timeSignature().setText(*answer.value);
}

QCoro::Task<> SongDetailActions::pickFolder()
{
    QPointer<QWidget> self(m_page);
    QCoro::Task<std::optional<QString>> shown = showAlbumSheet(m_page, m_scope.notes().folders(), m_state.note()->folderId);
    const std::optional<QString> chosen = co_await std::move(shown);
    if (!self || !chosen)
        co_return;
    // The sheet answers "" for no album, which becomes nullopt in the note. A dismissed sheet has
    // already returned above, so it cannot be mistaken for that choice.
    QCoro::Task<> setting = setFolder(chosen->isEmpty() ? std::nullopt : chosen);
    co_await std::move(setting);
}

QCoro::Task<> SongDetailActions::setFolder(std::optional<QString> folderId)
{
    m_state.note()->folderId = folderId;
    m_views.refreshPills();
    // A song not stored yet carries the change in memory only; this action does not create its
    // record.
    if (!m_state.isExistingOrSaved())
        co_return;
    m_state.syncText();
    // An exception from the save ends here: the new folder stays in the note and the caller's
    // co_await completes normally.
    try {
        QCoro::Task<> saving = m_state.saveAwaited();
        co_await std::move(saving);
    } catch (...) {
    }
}

QCoro::Task<> SongDetailActions::editTags()
{
    QPointer<QWidget> self(m_page);
    // The callbacks run while the sheet is open, each testing the page first. Once the page is
    // gone the tag list reads as empty and edits do nothing.
    QCoro::Task<> shown = showTagsSheet(
        m_page, [this, self]() { return self ? m_state.note()->tags : QStringList(); },
        [this, self](const QString& text) {
            if (self)
                addTag(text);
        },
        [this, self](const QString& tag) {
            if (self)
                removeTag(tag);
        });
    co_await std::move(shown);
    if (self)
        m_views.refreshPills();
}

void SongDetailActions::addTag(const QString& text)
{
    const QString tag = text.trimmed();
    if (tag.isEmpty())
        return;
    // Duplicates are found without regard to case: with "Rock" present, " rock " is trimmed and
    // dropped, and the stored spelling stays.
    for (const QString& t : m_state.note()->tags) {
        if (t.compare(tag, Qt::CaseInsensitive) == 0)
            return;
    }
    m_state.note()->tags.append(tag);
    m_views.refreshPills();
    if (m_state.isExistingOrSaved()) {
        m_state.syncText();
        m_state.saveInBackground();
    }
}

void SongDetailActions::removeTag(const QString& tag)
{
    // Matches the exact spelling, unlike addTag. When nothing was removed, there is no refresh and
    // no save.
    if (!m_state.note()->tags.removeOne(tag))
        return;
    m_views.refreshPills();
    if (m_state.isExistingOrSaved()) {
        m_state.syncText();
        m_state.saveInBackground();
    }
}

QCoro::Task<> SongDetailActions::changeAppearance()
{
    QPointer<QWidget> self(m_page);
    QCoro::Task<std::optional<Appearance>> picking =
        pickAppearance(m_page, m_scope, QStringLiteral("lyrics"), m_state.note()->appearance);
    const std::optional<Appearance> look = co_await std::move(picking);
    if (!self || !look || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    m_state.note()->appearance = *look;
    m_views.refreshHeader();
    if (!m_state.isExistingOrSaved())
        co_return;
    m_state.syncText();
    try {
        QCoro::Task<> saving = m_state.saveAwaited();
        co_await std::move(saving);
    } catch (...) {
    }
}

QCoro::Task<> SongDetailActions::togglePin()
{
    m_state.note()->pinned = !m_state.note()->pinned;
    // Refreshed before the save, so the bar answers the tap at once. No member is used after the
    // wait, so there is no page guard here as there is in toggleFinished.
    m_views.refreshAppBar();
    if (!m_state.isExistingOrSaved())
        co_return;
    m_state.syncText();
    try {
        QCoro::Task<> saving = m_state.saveAwaited();
        co_await std::move(saving);
    } catch (...) {
    }
}

QCoro::Task<> SongDetailActions::toggleFinished()
{
    QPointer<QWidget> self(m_page);
    m_state.note()->finished = !m_state.note()->finished;
    m_views.refreshAppBar();
    m_views.refreshHeader();
    if (m_state.isExistingOrSaved()) {
        m_state.syncText();
        try {
            QCoro::Task<> saving = m_state.saveAwaited();
            co_await std::move(saving);
        } catch (...) {
            // A failed save leaves before the message, so the snack bar does not announce it.
            co_return;
        }
    }
    if (!self || !isStillShown(QPointer<QWidget>(m_page)))
        co_return;
    if (auto* host = SnackBarHost::of(m_page)) {
        host->hideCurrent();
        // The text is chosen from the note after the save, so it matches the current state even if
        // the flag was flipped again in the meantime.
        host->show(m_state.note()->finished ? QStringLiteral("\U0001F389 Marked as finished \u2014 still editable any time")
                                    : QStringLiteral("Back in progress"),
            std::nullopt, 2000);
    }
}
