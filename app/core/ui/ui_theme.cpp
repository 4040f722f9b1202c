/*
 * Holds the one current theme of the process and tells widgets when it is replaced.
 */
#include "core/ui/ui_theme.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {
// The accent of a fresh install.
constexpr QRgb defaultSeed = 0xFF4D7CFE;
} // namespace

UiTheme& UiTheme::instance()
{
    static UiTheme* theme = new UiTheme; // lives as long as the process; widgets may outlive statics
    return *theme;
}

const Theme& UiTheme::theme() const
{
    // Built on first use, so a widget can ask for colours before setTheme has run.
    if (!m_theme)
        m_theme = AppTheme::light(QColor::fromRgba(defaultSeed));
    return *m_theme;
}

void UiTheme::setTheme(const Theme& theme, bool applyToApplication)
{
    m_theme = theme;
    if (applyToApplication && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(theme.palette());
        qApp->setStyleSheet(theme.styleSheet());
    }
    // Sent last, so receivers that ask for theme() already get the new one.
    emit changed();
}

void followTheme(QWidget* receiver, std::function<void()> apply)
{
    apply();
    // With receiver as context, the connection ends when that widget is destroyed.
    QObject::connect(&UiTheme::instance(), &UiTheme::changed, receiver, [apply = std::move(apply)]() { apply(); });
}

QColor withOpacity(QColor c, double opacity)
{
    // Scales the existing alpha: 0.5 at opacity 0.5 becomes 0.25.
    c.setAlphaF(c.alphaF() * std::clamp(opacity, 0.0, 1.0));
    return c;
}
