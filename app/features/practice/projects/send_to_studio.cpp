/*
 * Turns a note into a new demo and opens it: sendNoteToStudio turns away an empty note, then has
 * createDemoProject make the project through the controller.
 */
#include "features/practice/projects/send_to_studio.h"

QCoro::Task<ProjectPtr> createDemoProject(PerformanceController& controller, QString title, QString lyrics,
                                          QString artist, std::optional<QString> sourceNoteId)
{
    CreateProjectOptions options;
    options.artist = artist;
    options.sourceNoteId = sourceNoteId;
    return controller.createProject(std::move(title), std::move(lyrics), std::move(options));
}

QCoro::Task<> sendNoteToStudio(StudioPresenter& presenter, PerformanceController& controller, Note note)
{
    if (note.title.trimmed().isEmpty() && note.lyrics.trimmed().isEmpty() && note.attachments.isEmpty()) {
        presenter.showSnackBar(kEmptySongMessage, kEmptySongMessageMs);
        co_return;
    }
    auto creating = createDemoProject(controller, note.title, note.lyrics, QString(), note.id);
    const ProjectPtr project = co_await std::move(creating);
    // Creation can suspend, so the calling page may be gone by now; the demo then exists but is
    // not opened.
    if (!presenter.isShown())
        co_return;
    auto opening = presenter.openProject(project->id);
    co_await std::move(opening);
}
