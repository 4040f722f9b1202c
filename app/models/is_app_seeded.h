#pragma once

#include "models/performance_project.h"

#include <QString>

// The titles the app gives the demos it makes by itself.
inline const QString kWelcomeDemoTitle = QStringLiteral("Welcome to Melvarra");
inline const QString kSampleGrooveTitle = QStringLiteral("Sample groove — press play");

// A demo the app made (marked as a sample, or titled as one of the app's own); every other demo
// is the user's own.
bool isAppSeededDemo(const PerformanceProject& project);
// The sample groove, by its title.
bool isAppSeededGroove(const PerformanceProject& project);
