#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
struct Note;
struct Setlist;
struct Song;
enum class SongCategory;

// What the Loop Lab may be opened with; each absent input is left out. The studio passes a loop
// layer's recipe, its id and the project (or the project alone to add a loop); the jam pad and hum
// capture pass a chord text (chords separated by single spaces) and its key as a pitch class 0..11.
struct LoopLabInputs
{
    std::optional<QString> loopSpec{};
    std::optional<QString> loopTrackId{};
    std::optional<QString> projectId{};
    std::optional<QString> chords{};
    std::optional<int> key{};
};

// Pages that other parts of the app open without knowing their classes. An empty factory means
// the page does not exist yet, and whoever would open it does nothing. A factory answers a new
// page for the caller to push; one that takes a context opens its page or sheet over context's
// navigator itself and returns at once.
struct AppRoutes
{
    // ---- Songs
    // The Songs space page (the shell's space 0).
    std::function<QWidget*()> songsSpace{};
    // Opens the song editor on a new song over context's page; an empty folderId files it in no album.
    std::function<void(QWidget* context, const QString& folderId, bool record)> newIdea{};
    // The song editor of note, or of a new song (note null) in folderId (empty: none).
    std::function<QWidget*(std::shared_ptr<Note> note, const QString& folderId, bool record)> songEditor{};

    // ---- Studio
    // The Studio space page (space 1).
    std::function<QWidget*()> studioSpace{};
    // The page of one demo project.
    std::function<QWidget*(const QString& id)> demoProject{};

    // ---- Gigs
    // The Gigs space page (space 2).
    std::function<QWidget*()> gigsSpace{};
    // A gig's or reusable setlist's page.
    std::function<QWidget*(std::shared_ptr<Setlist> setlist)> setlistPage{};
    // The stage view of a library song, within a setlist or none.
    std::function<QWidget*(std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist, bool rehearsal,
        QStringList cues)>
        stageView{};
    std::function<QWidget*()> stageSettings{};
    // The library song search.
    std::function<QWidget*()> songSearch{};
    // Live performance of a setlist from index, over context's page.
    std::function<void(QWidget* context, const QString& setlistId, int index, const QString& title)>
        livePerformance{};
    // The editor of a library song, or of a new one (song null) of the category.
    std::function<QWidget*(std::shared_ptr<Song> song, SongCategory category)> librarySongEditor{};
    // The sheet that adds a cover, over context's page.
    std::function<void(QWidget* context)> addCover{};

    // ---- Tools
    // The Tools space page (space 3).
    std::function<QWidget*()> toolsSpace{};
    // Tool id → a new page of that tool, made under the parent it is given (the frame it shows
    // in); each tool fills its own id.
    QHash<QString, std::function<QWidget*(QWidget* parent)>> toolScreens{};
    // Pages the editors await: they answer a chord name, a capo fret or a word.
    std::function<QWidget*(const QString& songKey)> chordsPicker{};
    std::function<QWidget*(const QString& songKey)> capoPicker{};
    std::function<QWidget*()> rhymePicker{};
    // The "tools for this" chips for the given tool ids.
    std::function<QWidget*(const QStringList& toolIds, const QString& title)> toolsForThis{};
    // The Loop Lab, opened with the inputs its caller has.
    std::function<QWidget*(LoopLabInputs inputs)> loopLab{};

    // ---- Settings and account
    std::function<QWidget*()> settings{};
    std::function<QWidget*()> backup{};
    std::function<QWidget*()> recordingDiagnostics{};
    std::function<QWidget*(bool fullPage, bool createAccount)> signIn{};

    // ---- Shell
    // The global search page.
    std::function<QWidget*()> globalSearch{};
    // The onboarding tour and the what's-new cards, shown over context's page.
    std::function<void(QWidget* context)> onboardingTour{};
    std::function<void(QWidget* context)> whatsNew{};
};
