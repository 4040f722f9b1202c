#pragma once

#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/practice/projects/performance_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// The app-wide objects of the demo projects over the normal data folder and preferences, as the
// app makes them at start-up.
struct DemoToolContext {
    DemoToolContext();

    QString dataDir;
    Preferences preferences;
    JsonPerformanceRepository repository;
    AudioStorage storage;
    TrashStore trash;
    PerformanceController controller;
};

// Runs the command's task on the event loop until it has answered its exit code. An exception
// is printed to stderr and answers 1.
int runToEnd(std::function<QCoro::Task<int>()> command);

// Loads the demos; false (with the reason on stderr) when they cannot be read.
bool loadDemos(DemoToolContext& context);
