/*
 * Gives UI tests a real window to work in. start() fills it with a navigator holding one empty
 * page and builds the stage settings on the in-memory store; pushPage() then lays further pages on
 * top. start() has to come first, since the navigator and the settings are null until it has run.
 * Lookups by name search the whole window and not just the page on top.
 */
#pragma once

#include "core/preferences.h"
#include "features/setlist/stage/stage_settings.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline void settle()
{
    QCoreApplication::processEvents();
    // processEvents() leaves deletions asked for with deleteLater() pending here, so they are sent
    // by hand; the second pass handles what those deletions posted in turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A shown 1280 × 720 window with a navigator (first page "first"), reduced motion, the UI fonts
// and the classic light theme, over StageSettings on an in-memory store; `stored` is set up
// before the settings are read.
class StageUiTest : public ::testing::Test
{
public:
    void start(const std::function<void(Preferences&)>& stored = {})
    {
        setReducedMotion(true);
        loadThemeFonts();
        loadIconFont();
        UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
        if (stored)
            stored(prefs);
        settings = std::make_unique<StageSettings>(prefs);
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        auto* first = new QWidget;
        navigator->pushRoute(new Route(RouteKind::page, first, QStringLiteral("first")));
        window.show();
        QApplication::setActiveWindow(&window);
        layout->activate();
        settle();
    }
    void pushPage(QWidget* page, const QString& name)
    {
        navigator->pushRoute(new Route(RouteKind::page, page, name));
        settle();
    }
    // The preference keys written from now on, in order.
    QStringList* recordWrites()
    {
        auto* written = new QStringList;
        m_written.reset(written);
        QObject::connect(&prefs, &Preferences::changed, &window, [written](const QString& k) { *written << k; });
        return written;
    }
    template<class T = QWidget>
    T* find(const QString& name) const
    {
        // A missing widget fails the test but does not stop it, so a caller that goes on to use
        // the pointer checks it for null first, as text() does.
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString text(const QString& name) const
    {
        auto* label = find<TextLabel>(name);
        return label ? label->text() : QString();
    }

    // The order of these members matters: they are destroyed in reverse, so the window goes before
    // the settings, and the settings before the store they were built on.
    InMemoryPreferences prefs;
    std::unique_ptr<StageSettings> settings;
    QWidget window;
    Navigator* navigator = nullptr;

private:
    std::unique_ptr<QStringList> m_written;
};
