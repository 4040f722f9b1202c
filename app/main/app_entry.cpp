#include "main/app_entry.h"

#include "app/app_scope.h"
#include "app/melvarra_app.h"
#include "channel/messenger_abi_bridge.h"
#include "core/app_log.h"
#include "core/assets.h"
#include "core/async.h"
#include "core/auth/auth_controller.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "core/ui/icon_font.h"
#include "data/app_dirs.h"
#include "data/image_storage.h"
#include "platform/plugin_registry.h"
#include "services/host_messenger.h"

#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// What the app keeps alive for the life of the process; never freed, so nothing depends on the
// order of static destruction.
struct AppRuntime {
    PluginRegistry plugins;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<ImageStorage> images;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<AppScope> scope;
};

void reportFromHost(const char* what)
{
    reportUncaughtError(std::make_exception_ptr(std::runtime_error(what ? what : "unknown error")));
}

QCoro::Task<> driveToEnd(QCoro::Task<> task, bool& done, std::exception_ptr& error, QEventLoop& loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

// Runs the event loop until task has finished: the entry's steps wait for each other, and the
// host's own loop has not started yet.
void runToEnd(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver = driveToEnd(std::move(task), done, error, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int melvarra_app_main(const MelvarraHostContext* context)
{
    if (!context || context->version < MELVARRA_HOST_CONTEXT_VERSION || !context->contentParent)
        return 2;
    try {
        static AppRuntime* runtime = new AppRuntime;
        // The platform facilities come first, before any screen.
        registerPlugins(runtime->plugins);

        setAssetRoot(QString::fromUtf8(context->dataDir) + QStringLiteral("/assets"));
        if (context->setUncaughtErrorHook)
            context->setUncaughtErrorHook(context->host, reportFromHost);
        if (context->messenger)
            setHostMessenger(std::make_shared<AbiMessenger>(*context->messenger));

        const QString dataDir = appDataDir();
        AppLog::init(dataDir);
        runtime->preferences = std::make_unique<Preferences>();
        AppLog::setPreferences(runtime->preferences.get());
        // A missing face is logged under "app"; the window still opens with the fallback font.
        loadThemeFonts();
        loadIconFont();
        runtime->images = std::make_unique<ImageStorage>(dataDir);

        try {
            runToEnd(runtime->images->init());
        } catch (const std::exception& e) {
            // Left to the picture import, which tries again and reports its own failure.
            AppLog::log(QStringLiteral("app"),
                QStringLiteral("images folder unavailable: %1").arg(QString::fromUtf8(e.what())));
        }
        runtime->theme = std::make_unique<ThemeController>(*runtime->preferences);
        runtime->auth = std::make_unique<AuthController>();
        runtime->scope = std::make_unique<AppScope>(runtime->plugins, Clock::instance(), *runtime->preferences,
            *runtime->images, *runtime->theme, *runtime->auth);

        // The root application fills the host's window.
        auto* parent = static_cast<QWidget*>(context->contentParent);
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget(parent);
        content->setObjectName(QStringLiteral("appContent"));
        layout->addWidget(content);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        auto* app = new MelvarraApp(*runtime->scope, {}, content);
        contentLayout->addWidget(app);
        parent->setWindowTitle(app->windowTitle());
        layout->activate();

        const auto frameReady = context->frameReady;
        void* host = context->host;
        QTimer::singleShot(0, parent, [frameReady, host]() {
            if (frameReady)
                frameReady(host);
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "melvarra: the application could not start: %s\n", e.what());
        return 3;
    }
}
