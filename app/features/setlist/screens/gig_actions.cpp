/*
 * Holds the steps shared by the setlist screens: pushing pages and running writes whose refusal
 * the user must hear about. Both write helpers treat SetlistNotLoadedError as a refusal and show
 * it on the snack bar; other exceptions pass through them.
 */
#include "features/setlist/screens/gig_actions.h"

#include "core/async.h"
#include "features/setlist/screens/setlist_detail_screen.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"

#include <QHash>
#include <QPointer>

namespace {

void tellRefused(const QPointer<QWidget>& context)
{
    if (!context)
        return;
    if (SnackBarHost* host = SnackBarHost::of(context)) {
        host->hideCurrent();
        host->show(QStringLiteral("Your gigs didn’t load, so this wasn’t saved."));
    }
}

// The guarded pointer is copied into the coroutine, so the widget may be deleted while the write
// runs; the notice is then skipped.
QCoro::Task<> guarded(QPointer<QWidget> context, QCoro::Task<> write)
{
    try {
        co_await std::move(write);
    } catch (const SetlistNotLoadedError&) {
        tellRefused(context);
    }
}

} // namespace

SongLookup songLookup(const SetlistController& controller)
{
    // One pass over the library instead of a scan per row.
    auto byId = std::make_shared<QHash<QString, std::shared_ptr<const Song>>>();
    for (const std::shared_ptr<Song>& song : controller.heldSongs())
        byId->insert(song->id, song);
    // The lookup shares one snapshot among its copies: songs added later are not found, and an
    // unknown id gives null.
    return [byId](const QString& id) { return byId->value(id); };
}

void pushSetlistPage(QWidget* context, SetlistScope& scope, std::shared_ptr<Setlist> setlist)
{
    pushRoutePage(context, new SetlistDetailScreen(scope, std::move(setlist)), QStringLiteral("setlistPage"));
}

void pushStageView(QWidget* context, const AppRoutes& routes, std::shared_ptr<Song> song,
    std::shared_ptr<Setlist> setlist, bool rehearsal)
{
    if (!routes.stageView)
        return;
    pushRoutePage(context, routes.stageView(std::move(song), std::move(setlist), rehearsal, {}), QStringLiteral("stageView"));
}

void pushRoutePage(QWidget* context, QWidget* page, const QString& name)
{
    if (!page)
        return;
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        // This function takes over the page, so without a navigator to receive it the page is
        // deleted here.
        delete page;
        return;
    }
    navigator->pushRoute(new Route(RouteKind::page, page, name));
}

void runWrite(QWidget* context, QCoro::Task<> write)
{
    fireAndForget(guarded(context, std::move(write)));
}

QCoro::Task<bool> awaitWrite(QWidget* context, QCoro::Task<> write)
{
    QPointer<QWidget> guard(context);
    try {
        co_await std::move(write);
        co_return true;
    } catch (const SetlistNotLoadedError&) {
        tellRefused(guard);
        // False means refused and already told, so callers need no message of their own.
        co_return false;
    }
}
