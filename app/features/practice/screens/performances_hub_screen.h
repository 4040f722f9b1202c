#pragma once

#include "data/repository.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/screens/hub_logic.h"
#include "models/performance_project.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <tuple>
#include <optional>

class DemoMixer;
class ExtendedFab;
class PracticeScope;
class PracticeStatsCard;
class QScrollArea;
class QVBoxLayout;
class SpaceHeader;
class StudioWavesArt;
class TextController;

// The Studio space: every demo with its status, the demo last worked on, practice statistics,
// filters by status, album, search and missing audio, quick play of a demo's mix in place, and
// creating, duplicating, finishing and deleting demos. Seeds the sample groove once per screen
// after the demos have loaded. Cards are made as the list scrolls towards them, so thousands of
// demos open at once. Seeding waits until the page has been shown. The shell keeps the page alive, so quick play goes on in other spaces.
// Parts "practiceHub.<part>": header, search, art, newDemo, loading, error, segment.<all|working|
// finished>, missingChip, transferHelp, album.<all|id>, noMatches, list.
class PerformancesHubScreen final : public QWidget
{
    Q_OBJECT
public:
    using MixerFactory = std::function<DemoMixer*()>;
    using SeedStep = std::function<QCoro::Task<>()>;

    // mixer makes the quick-play mixer (default: the process-wide platform); seed runs the
    // one-time sample groove (default: maybeSeedSampleDemo over the scope's stores).
    explicit PerformancesHubScreen(PracticeScope& scope, MixerFactory mixer = {}, SeedStep seed = {},
        QWidget* parent = nullptr);
    ~PerformancesHubScreen() override;

    DemoFilter filter() const { return m_filters.filter; }
    std::optional<QString> playingProject() const { return m_playing; }
    std::optional<QString> preparingProject() const { return m_preparing; }
    const QHash<QString, bool>& missingAudio() const { return m_missing; }
    int builtCards() const { return m_built; }

    // What the buttons do (also for tests).
    QCoro::Task<> togglePlay(ProjectPtr project);
    QCoro::Task<> deleteDemo(ProjectPtr project);
    QCoro::Task<> duplicateDemo(ProjectPtr project);
    QCoro::Task<> createDemo();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void rebuildHeader(const RecordList<PerformanceProject>& projects);
    QWidget* buildList(const RecordList<PerformanceProject>& projects);
    QWidget* buildFilterRows(const RecordList<PerformanceProject>& projects, const QList<std::pair<QString, QString>>& albums);
    void fillMore();
    void scheduleRebuild();
    void maybeStartSeeding();
    QCoro::Task<> refreshLocality(RecordList<PerformanceProject> projects);
    void open(const QString& projectId);
    void stopQuickPlay();
    void watchPlayback();
    void showSnack(const QString& text, int ms);
    QCoro::Task<std::optional<std::tuple<QString, QString, QString, std::optional<QString>>>> pickStart();
    QCoro::Task<> showTransferHelp();
    bool writeFailed(std::exception_ptr error);

    PracticeScope& m_scope;
    SeedStep m_seed;
    DemoMixer* m_mixer = nullptr;
    DemoHubFilters m_filters;
    bool m_seedStarted = false;
    QHash<QString, bool> m_missing;
    QString m_signature;
    std::optional<QString> m_playing;
    std::optional<QString> m_preparing;
    quint64 m_playTimer = 0;

    QVBoxLayout* m_layout = nullptr;
    SpaceHeader* m_header = nullptr;
    bool m_headerHasSearch = false;
    StudioWavesArt* m_art = nullptr;
    TextController* m_search = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    ExtendedFab* m_newDemo = nullptr;
    // Kept across rebuilds, so its open state and first read survive them.
    PracticeStatsCard* m_statsCard = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    RecordList<PerformanceProject> m_visible;
    int m_built = 0;
    bool m_short = false; // a page too short for the continue card above the list
    bool m_rebuildQueued = false;
};
