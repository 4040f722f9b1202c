#pragma once

#include <qcoro/qcorotask.h>

class Preferences;
class QWidget;
struct AppRoutes;
struct ToolDef;

// Starts recording the use and shows a new page of the tool in a sheet 94 % as tall as context's
// navigator, over context's page; completes when the sheet is dismissed. Shows nothing when the
// page was gone by then, or while the tool's page is not built.
QCoro::Task<> showToolSheet(QWidget* context, const ToolDef& tool, Preferences& preferences, const AppRoutes& routes);
