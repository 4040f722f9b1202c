/*
 * Draws the tuner's option pills and runs the menu behind those that offer a choice. The shell
 * measures and paints label, value and icon with the same two fonts, so its size hint and its
 * drawing must change together. A menu pill builds its items on each click and hands them to a
 * coroutine that waits for the choice; a button pill just calls back.
 */
#include "features/tuner/screens/tuner_pills.h"

#include "core/async.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

constexpr double kMaxValueWidth = 180.0;

QFont labelFont()
{
    TextStyle style = uiTheme().text.labelSmall;
    style.weight = 800;
    style.letterSpacing = 1.0;
    return style.font();
}

QFont valueFont()
{
    TextStyle style = uiTheme().text.titleSmall;
    style.weight = 700;
    return style.font();
}

// Takes its arguments by value because they must outlive the wait and the pill: the callback may
// replace the very pill that opened the menu. A dismissed menu returns no value, and a pill that
// fails the check after the wait gets no callback.
QCoro::Task<> openMenu(QPointer<PillMenu> pill, QList<PopupMenuItem> items, std::function<void(const QString&)> onSelected)
{
    const std::optional<QString> chosen = co_await showPopupMenu(pill, items);
    if (chosen && isStillShown(QPointer<QWidget>(pill.data())))
        onSelected(*chosen);
}

} // namespace

PillShell::PillShell(const QString& label, const QString& value, const QString& trailingIcon, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_value(value), m_icon(trailingIcon)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void PillShell::setValue(const QString& value)
{
    m_value = value;
    // The size hint depends on the value, and the fixed size policy follows the hint.
    updateGeometry();
    update();
}

QString PillShell::shownValue() const
{
    return QFontMetricsF(valueFont()).elidedText(m_value, Qt::ElideRight, kMaxValueWidth);
}

QSize PillShell::sizeHint() const
{
    // The value counts for at most kMaxValueWidth, the label for its full width. Left margin 16,
    // gap 8, icon 20 and right margin 12 are added: a text width of 50.2 gives 106.2, rounded up
    // to 107 so the text is not clipped. paintEvent() uses the same numbers.
    const double text = std::max(QFontMetricsF(labelFont()).horizontalAdvance(m_label),
        QFontMetricsF(valueFont()).horizontalAdvance(shownValue()));
    return QSize(int(std::ceil(16 + text + 8 + 20 + 12)), 48);
}

void PillShell::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel border falls inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(c.outline, 0.3), 1));
    p.setBrush(isDown() ? c.surfaceContainerHighest : c.surfaceContainerHigh);
    p.drawRoundedRect(box, 16, 16);
    p.setFont(labelFont());
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRectF(16, 7, width() - 16 - 32, 14), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    p.setFont(valueFont());
    p.setPen(c.onSurface);
    p.drawText(QRectF(16, 21, width() - 16 - 32, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownValue());
    paintIcon(p, QRectF(width() - 32, (height() - 20) / 2.0, 20, 20), m_icon, 20, c.onSurfaceVariant);
}

PillMenu::PillMenu(const QString& label, const QString& value, Entries entries,
    std::function<bool(const QString&)> isSelected, std::function<void(const QString&)> onSelected, QWidget* parent)
    : PillShell(label, value, QStringLiteral("expand_more"), parent), m_entries(std::move(entries)),
      m_isSelected(std::move(isSelected)), m_onSelected(std::move(onSelected))
{
    setToolTip(plainToolTip(label));
    connect(this, &QAbstractButton::clicked, this, &PillMenu::open);
}

void PillMenu::open()
{
    QList<PopupMenuItem> items;
    for (const auto& [value, text] : m_entries) {
        PopupMenuItem item;
        item.value = value;
        item.label = text;
        // Asked anew on each opening, so the tick follows whatever the predicate says at that
        // moment.
        item.checked = m_isSelected(value);
        items.append(item);
    }
    fireAndForget(openMenu(QPointer<PillMenu>(this), items, m_onSelected));
}

PillButton::PillButton(const QString& label, const QString& value, std::function<void()> onTap, QWidget* parent)
    : PillShell(label, value, QStringLiteral("tune"), parent)
{
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)]() { onTap(); });
}
