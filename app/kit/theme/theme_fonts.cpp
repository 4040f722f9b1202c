#include "kit/theme/theme_fonts.h"

#include "core/app_log.h"
#include "core/assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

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

QFuture<void> prepareFallbackFaces(QList<QFont> fonts, QString text)
{
    return QtConcurrent::run([fonts = std::move(fonts), text = std::move(text)] {
        for (const QFont& font : fonts) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
        }
    });
}
