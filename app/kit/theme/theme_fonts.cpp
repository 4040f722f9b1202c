#include "kit/theme/theme_fonts.h"

#include "core/app_log.h"
#include "core/assets.h"
#include "kit/theme/type_scale.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPromise>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <utility>

namespace {

// One line a face that did not load; empty when both did.
QStringList addThemeFaces(const QString& folder)
{
    QStringList problems;
    for (const QString& name : {QStringLiteral("NotoSans-Regular.ttf"), QStringLiteral("NotoSans-Bold.ttf")}) {
        const QString path = folder + u'/' + name;
        if (!QFile::exists(path))
            problems.append(QStringLiteral("font asset missing: %1").arg(name));
        else if (QFontDatabase::addApplicationFont(path) < 0)
            problems.append(QStringLiteral("font asset unreadable: %1").arg(name));
    }
    return problems;
}

bool logged(const QStringList& problems)
{
    for (const QString& problem : problems)
        AppLog::log(QStringLiteral("app"), problem);
    return problems.isEmpty();
}

void layOut(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// The font jobs still under way. The application waits for them as it starts to go: once its font
// database is gone, a layout on a worker is a fatal error. UI thread.
QList<QFuture<void>>& fontJobs()
{
    static QList<QFuture<void>> jobs;
    return jobs;
}

bool& finishRegistered()
{
    static bool registered = false;
    return registered;
}

void finishFontJobs()
{
    for (QFuture<void>& job : fontJobs())
        job.waitForFinished();
    fontJobs().clear();
    finishRegistered() = false;
}

void track(QFuture<void> job)
{
    if (!std::exchange(finishRegistered(), true))
        qAddPostRoutine(finishFontJobs);
    fontJobs().removeIf([](const QFuture<void>& done) { return done.isFinished(); });
    fontJobs().append(std::move(job));
}

// UI thread.
QFuture<QStringList>& themeFaces()
{
    static QFuture<QStringList> job;
    return job;
}

} // namespace

bool loadThemeFontsFrom(const QString& folder) { return logged(addThemeFaces(folder)); }

void startLoadingThemeFonts(std::function<void()> addOtherFaces)
{
    QFuture<QStringList>& faces = themeFaces();
    if (faces.isValid())
        return;
    auto added = std::make_shared<QPromise<QStringList>>();
    faces = added->future();
    added->start();
    track(QtConcurrent::run([added, folder = assetPath(QStringLiteral("fonts")), addOtherFaces] {
        // The faces go in once the system's font list is read (the font database waits for it).
        QStringList problems = addThemeFaces(folder);
        if (addOtherFaces)
            addOtherFaces();
        added->addResult(std::move(problems));
        added->finish();
        // The first text measured asks fontconfig for the UI font's fallback faces, a sort of every
        // installed face; the answer is kept for every thread, so it is had here. The UI thread
        // goes on meanwhile: a font it loads first waits for this one, and then finds the answer.
        // The application's default font too: every scroll area measures its size hint with it.
        layOut(TextStyle{}.font(), QStringLiteral("Melvarra"));
        layOut(QGuiApplication::font(), QStringLiteral("Melvarra"));
    }));
}

bool loadThemeFonts()
{
    static const bool loaded = [] {
        startLoadingThemeFonts();
        return logged(themeFaces().result());
    }();
    return loaded;
}

QFuture<void> prepareFallbackFaces(QList<QFont> fonts, QString text)
{
    QFuture<void> job = QtConcurrent::run([fonts = std::move(fonts), text = std::move(text)] {
        for (const QFont& font : fonts)
            layOut(font, text);
    });
    track(job);
    return job;
}
