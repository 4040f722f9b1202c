/*
 * Sets up the studio tests' scope and page fixture on top of the library ones, and fills them with
 * demos. The demos go through the performance controller, so the pages under test see them as
 * ordinary projects.
 */
#include "studio_fixture.h"

#include "support/await.h"

#include <QDir>
#include <QFile>

StudioTestScope::StudioTestScope(const QString& dataDir, Clock& clock) : LibraryTestScope(dataDir, clock)
{
    // The test keeps the same fake in its microphone field, so it can steer what the code under
    // test records from.
    plugins.add<MicrophoneRecording>(QStringLiteral("microphone recording"), microphone);
    appRoutes.demoProject = [this](const QString& id) -> QWidget* {
        openedDemos << id;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("demoPage"));
        return page;
    };
}

StudioTest::StudioTest()
    : LibraryPageFixture(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 10}),
          [](const QString& dataDir, Clock& clock) { return std::make_unique<StudioTestScope>(dataDir, clock); })
    , scope(scopeAs<StudioTestScope>())
{
}

QString StudioTest::recordingsDir() const
{
    return dataDir() + QStringLiteral("/recordings");
}

ProjectPtr StudioTest::addDemo(const QString& title, QList<qint64> layerMs, bool present, const QString& artist)
{
    PerformanceController& c = *scope.performanceController;
    clock.advance(1000); // later demos are newer
    ProjectPtr project = await(c.createProject(title, QString(), CreateProjectOptions{.artist = artist}));
    QDir().mkpath(recordingsDir());
    for (int i = 0; i < layerMs.size(); ++i) {
        auto track = std::make_shared<DemoTrack>();
        track->name = QStringLiteral("Layer %1").arg(i + 1);
        // The name comes from the project's id, so demos with equal titles keep separate files.
        track->fileName = QStringLiteral("%1-%2.wav").arg(project->id).arg(i);
        track->durationMs = layerMs[i];
        // Four bytes make the file exist, but it holds no audio. With present false the track
        // points at a missing file.
        if (present) {
            QFile file(recordingsDir() + QLatin1Char('/') + track->fileName);
            file.open(QIODevice::WriteOnly);
            file.write("RIFF");
        }
        await(c.addTrack(project, track));
    }
    settle();
    return c.byId(project->id);
}
