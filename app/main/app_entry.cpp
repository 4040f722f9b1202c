#include "main/app_entry.h"

#include "core/assets.h"
#include "core/async.h"
#include "platform/plugin_registry.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// What the app keeps alive for the life of the process.
struct AppRuntime {
    PluginRegistry plugins;
};

AppRuntime* g_runtime = nullptr;

void reportFromHost(const char* what)
{
    reportUncaughtError(std::make_exception_ptr(std::runtime_error(what ? what : "unknown error")));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int melvarra_app_main(const MelvarraHostContext* context)
{
    if (!context || context->version < MELVARRA_HOST_CONTEXT_VERSION || !context->contentParent)
        return 2;
    try {
        // The platform facilities come first, before any screen.
        static AppRuntime runtime;
        g_runtime = &runtime;
        registerPlugins(runtime.plugins);

        setAssetRoot(QString::fromUtf8(context->dataDir) + QStringLiteral("/assets"));
        if (context->setUncaughtErrorHook)
            context->setUncaughtErrorHook(context->host, reportFromHost);

        auto* parent = static_cast<QWidget*>(context->contentParent);
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget(parent);
        content->setObjectName(QStringLiteral("appContent"));
        layout->addWidget(content);
        layout->activate();

        auto frameReady = context->frameReady;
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
