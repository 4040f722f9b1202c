/*
 * Opens a tool in a bottom sheet over the page that asked for it. The use is recorded first
 * without waiting for it to finish, then the page and its navigator are checked, and only then is
 * the tool's page built and put in a holder of fixed height.
 */
#include "features/tools/tools_for_this.h"

#include "core/async.h"
#include "core/furniture/app_routes.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/navigator.h"
#include "core/ui/route.h"
#include "features/tools/tool_registry.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr double kToolSheetHeight = 0.94;
} // namespace

QCoro::Task<> showToolSheet(QWidget* context, const ToolDef& tool, Preferences& preferences, const AppRoutes& routes)
{
    const QString id = tool.id;
    if (!routes.toolScreens.value(id))
        co_return;
    QPointer<QWidget> page = context;
    fireAndForget(recordToolUse(preferences, id));
    Navigator* navigator = page ? Navigator::of(page) : nullptr;
    if (!isStillShown(page) || !navigator)
        co_return;
    // Built only after the early returns above, so no parentless widget is left over when nothing
    // is shown.
    QWidget* screen = makeToolPage(routes, id);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("toolSheet.") + id);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    // A navigator 800 pixels high gives 752.
    holder->setFixedHeight(int(std::lround(navigator->height() * kToolSheetHeight)));
    BottomSheetOptions options;
    options.fullHeight = true;
    options.name = QStringLiteral("toolSheet");
    co_await showBottomSheet(page, holder, options);
}
