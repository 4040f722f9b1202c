/*
 * Gives the gig screens their shared colours, the badge pill, the song count text and a way to run
 * a popup menu. The space colour from gigsColour is the input from which callers derive the accent
 * and the gradient, while the green and amber are fixed pairs chosen by the theme's brightness.
 * Colours are worked out on each call, so a caller that keeps one must ask again after a theme
 * change.
 */
#include "features/setlist/screens/gig_look.h"

#include "kit/furniture/page_scope.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include "core/async.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

bool dark()
{
    return uiColours().brightness == Brightness::dark;
}

// A label on a rounded fill.
class Badge final : public TextLabel
{
public:
    Badge(const QString& text, const QColor& background) : TextLabel(text, &TypeScale::labelSmall), m_background(background)
    {
        setWeight(700);
        setLetterSpacing(0.6);
        setContentsMargins(8, 3, 8, 3);
        // Maximum keeps a layout from stretching the pill beyond the width of its text and
        // margins.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The painter must end before the base class paints the text, as a widget may have only
        // one active painter at a time. Drawing the fill first puts the text on top.
        p.end();
        TextLabel::paintEvent(event);
    }

private:
    QColor m_background;
};

} // namespace

QColor gigsColour(const PageScope& scope)
{
    return scope.themeController().spaceSeed(QStringLiteral("live"));
}

QColor gigsAccent(const QColor& spaceColour)
{
    return toQColor(vividize(toArgb(spaceColour)));
}

LinearGradient gigsGradient(const QColor& spaceColour)
{
    return scrimmedGradient(heroGradientFromSeed(toArgb(spaceColour)));
}

QColor completedGreen()
{
    return dark() ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0x65, 0x34);
}

QColor hintAmber()
{
    return dark() ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x92, 0x40, 0x0E);
}

QWidget* gigBadge(const QString& text, const QColor& background, const QColor& foreground, const QString& objectName)
{
    auto* badge = new Badge(text, background);
    badge->setColour(foreground);
    badge->setObjectName(objectName);
    return badge;
}

QString songCountText(int n)
{
    return n == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(n);
}

namespace {

QCoro::Task<> menuTask(QPointer<QWidget> anchor, QList<PopupMenuItem> items, QMap<QString, std::function<void()>> handlers)
{
    QCoro::Task<std::optional<QString>> shown = showPopupMenu(anchor, std::move(items));
    const std::optional<QString> chosen = co_await std::move(shown);
    // Nothing runs if the menu was dismissed, the anchor was destroyed meanwhile or the chosen
    // value has no handler.
    if (!chosen || !anchor || !handlers.contains(*chosen))
        co_return;
    handlers.value(*chosen)();
}

} // namespace

void runMenu(QWidget* anchor, QList<PopupMenuItem> items, QMap<QString, std::function<void()>> handlers)
{
    fireAndForget(menuTask(anchor, std::move(items), std::move(handlers)));
}
