#pragma once

#include "data/repository.h"
#include "models/performance_project.h"

#include <QHash>
#include <QString>

#include <optional>

// The status segments of the Studio space.
enum class DemoFilter { all, working, finished };

struct DemoHubFilters {
    QString search{};
    DemoFilter filter = DemoFilter::all;
    std::optional<QString> album{};
    bool includeMissing = false;
};

// "1 demo", "2 layers": the count, the noun and an "s" unless it is 1.
QString countOf(qsizetype count, const QString& noun);

// "2 demos · 3 layers recorded", or "Layer tracks into a demo" with none.
QString demoHubSubtitle(const RecordList<PerformanceProject>& projects);
// "Last session <time>" and " · N min recorded" from one minute on; empty with no demos.
QString demoHubSecondLine(const RecordList<PerformanceProject>& projects);

// The end of the last layer as "m:ss"; none when the demo has no length.
std::optional<QString> mixLength(const PerformanceProject& project);
// The facts line of a demo card, joined by " · ".
QString demoFacts(const PerformanceProject& project);
QString demoTitle(const PerformanceProject& project);

// The demos the list shows: search, status, album and the missing-audio marks applied, the
// unfinished ones first, each group in the given (newest first) order.
RecordList<PerformanceProject> visibleDemos(const RecordList<PerformanceProject>& projects,
    const DemoHubFilters& filters, const QHash<QString, QString>& albumOf, const QHash<QString, bool>& missing);

// The projects and layer files the missing-audio marks were computed for.
QString localitySignature(const RecordList<PerformanceProject>& projects);
