#include "kit/theme/theme_fonts.h"

#include "core/app_log.h"
#include "core/assets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

bool loadThemeFontsFrom(const QString& folder)
{
    bool all = true;
    for (const QString& name : {QStringLiteral("NotoSans-Regular.ttf"), QStringLiteral("NotoSans-Bold.ttf")}) {
        const QString path = folder + u'/' + name;
        if (!QFile::exists(path)) {
            AppLog::log(QStringLiteral("app"), QStringLiteral("font asset missing: %1").arg(name));
            all = false;
        } else if (QFontDatabase::addApplicationFont(path) < 0) {
            AppLog::log(QStringLiteral("app"), QStringLiteral("font asset unreadable: %1").arg(name));
            all = false;
        }
    }
    return all;
}

bool loadThemeFonts()
{
    static const bool loaded = loadThemeFontsFrom(assetPath(QStringLiteral("fonts")));
    return loaded;
}

namespace {

// The layouts still under way. The application waits for them as it starts to go: once its font
// database is gone, a layout on a worker is a fatal error. UI thread.
QList<QFuture<void>>& fallbackJobs()
{
    static QList<QFuture<void>> jobs;
    return jobs;
}

bool& finishRegistered()
{
    static bool registered = false;
    return registered;
}

void finishFallbackJobs()
{
    for (QFuture<void>& job : fallbackJobs())
        job.waitForFinished();
    fallbackJobs().clear();
    finishRegistered() = false;
}

} // namespace

QFuture<void> prepareFallbackFaces(QList<QFont> fonts, QString text)
{
    if (!std::exchange(finishRegistered(), true))
        qAddPostRoutine(finishFallbackJobs);
    fallbackJobs().removeIf([](const QFuture<void>& job) { return job.isFinished(); });
    QFuture<void> job = QtConcurrent::run([fonts = std::move(fonts), text = std::move(text)] {
        for (const QFont& font : fonts) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
        }
    });
    fallbackJobs().append(job);
    return job;
}
