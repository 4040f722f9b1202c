#pragma once

#include "features/practice/projects/performance_controller.h"
#include "models/note.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What sending a song to the studio needs of the screen that asks for it.
class StudioPresenter
{
public:
    virtual ~StudioPresenter() = default;
    // Replaces the current snack bar with text, shown for durationMs.
    virtual void showSnackBar(const QString& text, int durationMs) = 0;
    // Whether the calling page is still shown.
    virtual bool isShown() const = 0;
    // Opens the project page of the demo; completes when that page has closed.
    virtual QCoro::Task<> openProject(QString projectId) = 0;
};

inline const QString kEmptySongMessage = QStringLiteral("Add a title, some lyrics, or a recording first.");
inline constexpr int kEmptySongMessageMs = 4000;

// A new demo for a screen that has a title, lyrics, an artist or a source song at hand.
QCoro::Task<ProjectPtr> createDemoProject(PerformanceController& controller, QString title, QString lyrics,
                                          QString artist = {}, std::optional<QString> sourceNoteId = {});

// A new demo of the song (its title and lyrics, linked to it; its recordings stay with the song),
// opened in the project page while the calling page is still shown. A song without title, lyrics
// and recordings only gets a snack bar. Every call makes a new demo.
QCoro::Task<> sendNoteToStudio(StudioPresenter& presenter, PerformanceController& controller, Note note);
