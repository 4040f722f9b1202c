/*
 * Recognises demos the app made by their trimmed title, matched case-sensitively, or by the sample
 * flag.
 */
#include "models/is_app_seeded.h"

bool isAppSeededDemo(const PerformanceProject& project)
{
    const QString title = project.title.trimmed();
    return project.isSample || title == kWelcomeDemoTitle || title == kSampleGrooveTitle;
}

bool isAppSeededGroove(const PerformanceProject& project) { return project.title.trimmed() == kSampleGrooveTitle; }
