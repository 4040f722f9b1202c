#pragma once

#include "demo_tool_context.h"

#include <QStringList>

// The demo_tool commands; each answers the process exit code (0 done, 1 failed, 2 wrong use).
int runSeedSample(DemoToolContext& context, const QStringList& args);
int runList(DemoToolContext& context, const QStringList& args);
int runDelete(DemoToolContext& context, const QStringList& args);
int runPracticeAdd(DemoToolContext& context, const QStringList& args);
int runPractice(DemoToolContext& context, const QStringList& args);
