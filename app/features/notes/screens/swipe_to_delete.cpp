/*
 * Wraps a card and moves it left under the mouse, uncovering a delete panel painted behind it. The
 * event filter sees the card's mouse events first and takes over a gesture that starts in the edge
 * strip. Press, move and release share m_tracking, m_moved and m_startX, and a long enough swipe
 * hands the decision to m_confirm. Until the answer arrives m_asking keeps new swipes from
 * starting.
 */
#include "features/notes/screens/swipe_to_delete.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

SwipeToDelete::SwipeToDelete(QWidget* card, std::function<void()> onTap,
    std::function<void(std::function<void(bool)>)> confirm, QWidget* parent)
    : QWidget(parent), m_card(card), m_onTap(std::move(onTap)), m_confirm(std::move(confirm))
{
    // The card becomes a child, so Qt deletes it with this widget and places it in this widget's
    // coordinates.
    m_card->setParent(this);
    m_card->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool SwipeToDelete::hasHeightForWidth() const { return true; }

int SwipeToDelete::heightForWidth(int width) const
{
    return m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
}

QSize SwipeToDelete::sizeHint() const { return m_card->sizeHint(); }

void SwipeToDelete::resizeEvent(QResizeEvent*) { m_card->setGeometry(m_offset, 0, width(), height()); }

void SwipeToDelete::setOffset(int offset)
{
    // Positive offsets are cut to 0, so dragging right cannot push the card past its resting
    // place.
    m_offset = std::min(0, offset);
    m_card->setGeometry(m_offset, 0, width(), height());
    update();
}

bool SwipeToDelete::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_card || m_asking)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The position is relative to the card: on a card 300 wide, presses from x = 236 on are
        // taken.
        if (e->button() == Qt::LeftButton && e->position().x() >= m_card->width() - kEdge) {
            m_tracking = true;
            m_moved = false;
            // Global coordinates are needed because the card itself moves during the drag, which
            // would shift local ones.
            m_startX = int(e->globalPosition().x());
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_tracking) {
            auto* e = static_cast<QMouseEvent*>(event);
            const int dx = int(e->globalPosition().x()) - m_startX;
            // Up to 8 pixels of jitter still count as a tap. Once set, m_moved stays set, so
            // dragging back to the start does not turn into a tap.
            if (std::abs(dx) > 8)
                m_moved = true;
            if (m_moved)
                setOffset(dx);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_tracking) {
            m_tracking = false;
            if (!m_moved) {
                if (m_onTap)
                    m_onTap();
                return true;
            }
            // At width 300 a swipe of 99 goes back and one of 100 asks.
            if (-m_offset < width() / 3) {
                setOffset(0);
                return true;
            }
            m_asking = true;
            // The answer may come after this widget is gone; the guarded pointer is then null and
            // the answer is dropped.
            QPointer<SwipeToDelete> self(this);
            m_confirm([self](bool yes) {
                if (!self)
                    return;
                self->m_asking = false;
                if (!yes)
                    self->setOffset(0);
                else
                    self->setOffset(-self->width());
            });
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SwipeToDelete::paintEvent(QPaintEvent*)
{
    if (m_offset == 0)
        return;
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.errorContainer);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
    // The icon's box is 32 wide and ends 24 before the right edge.
    paintIcon(p, QRectF(width() - 56, 0, 32, height()), QStringLiteral("delete"), 24, c.onErrorContainer);
}
