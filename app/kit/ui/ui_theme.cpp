#include "kit/ui/ui_theme.h"

#include "kit/theme/app_theme.h"
#include "kit/ui/scroll_bar_style.h"
#include "kit/ui/theme_override.h"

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
    if (!m_theme)
        m_theme = AppTheme::light(QColor::fromRgba(defaultSeed));
    return *m_theme;
}

void UiTheme::setTheme(const Theme& theme, bool applyToApplication)
{
    m_theme = theme;
    if (applyToApplication && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        installScrollBarStyle();
        QApplication::setPalette(theme.palette());
        qApp->setStyleSheet(theme.styleSheet());
    }
    emit changed();
}

namespace {
// Re-applies when an override above the widget changes or the widget lands under another page.
// Moving a whole container sends ParentChange only to its top, so its children catch up when
// they are polished before first showing.
class ThemeFollower : public QObject
{
public:
    ThemeFollower(QWidget* receiver, std::function<void()> apply) : QObject(receiver), m_apply(std::move(apply))
    {
        receiver->installEventFilter(this);
    }

    void apply() { m_apply(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == ThemeOverride::changedEvent())
            m_apply();
        else if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
                 && ThemeOverride::anyActive())
            m_apply();
        return false;
    }

private:
    std::function<void()> m_apply;
};
} // namespace

void followTheme(QWidget* receiver, std::function<void()> apply)
{
    auto* follower = new ThemeFollower(receiver, std::move(apply));
    follower->apply();
    QObject::connect(&UiTheme::instance(), &UiTheme::changed, follower, [follower]() { follower->apply(); });
}

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(c.alphaF() * std::clamp(opacity, 0.0, 1.0));
    return c;
}
