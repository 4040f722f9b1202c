/*
 * Wraps a Home card and lets it fade in while sliding up into place, each wrapper starting a
 * little later than the one before it. The constructor adopts the card, then start() runs an
 * animation that feeds apply(), which sets the opacity and calls place() for the position. The
 * wrapper also stands in for the card in its parent's layout: it passes on size hints and follows
 * the card when that is shown or hidden.
 */
#include "features/home/rise.h"

#include "core/clock.h"
#include "features/home/home_card.h"
#include "kit/ui/motion.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>

namespace {
constexpr int kStepMs = 70;
constexpr int kRiseMs = 420;
} // namespace

Rise::Rise(int index, QWidget* card, QWidget* parent) : QWidget(parent), m_index(index), m_card(card)
{
    setObjectName(QStringLiteral("rise.") + card->objectName());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and cards with wrapping
    // text would get the wrong height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    card->setParent(this);
    const auto* homeCard = qobject_cast<HomeCard*>(card);
    card->setVisible(!homeCard || !homeCard->isEmpty());
    card->installEventFilter(this);
    // Hidden only when its card is; never shown here, which would map a parentless widget as a window.
    if (card->isHidden())
        hide();
    if (reducedMotion()) {
        m_started = true;
        apply(1.0);
        return;
    }
    apply(0.0);
    // Index 0 starts at once; index 3 waits 3 * 70 = 210 ms and ends about 630 ms after
    // construction.
    if (index <= 0)
        start();
    else
        m_timer = Clock::instance().startTimer(qint64(index) * kStepMs, [this]() {
            m_timer = 0;
            start();
        });
}

Rise::~Rise()
{
    // The callback captures this, so a pending timer must not outlive the wrapper. Zero means none
    // is pending.
    if (m_timer)
        Clock::instance().cancelTimer(m_timer);
}

void Rise::start()
{
    m_started = true;
    animate(this, kRiseMs, QEasingCurve::OutCubic, [this](double t) { apply(t); });
}

void Rise::apply(double t)
{
    m_progress = t;
    if (t >= 1.0) {
        if (m_fade) {
            // Removing the effect also deletes it, so m_fade has to be cleared along with it.
            m_card->setGraphicsEffect(nullptr);
            m_fade = nullptr;
        }
    } else if (m_card) {
        if (!m_fade) {
            m_fade = new QGraphicsOpacityEffect(m_card);
            m_card->setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(t);
    }
    place();
}

void Rise::place()
{
    if (!m_card)
        return;
    const int h = height();
    // The slide covers 5% of the height: a 200 px card starts 10 px low and is 5 px low at half
    // progress.
    const int offset = int((1.0 - m_progress) * 0.05 * h);
    m_card->setGeometry(0, offset, width(), h);
}

// A hidden card asks for no room, so it leaves no gap of its own.
QSize Rise::sizeHint() const { return m_card && !m_card->isHidden() ? m_card->sizeHint() : QSize(0, 0); }

QSize Rise::minimumSizeHint() const
{
    return m_card && !m_card->isHidden() ? m_card->minimumSizeHint() : QSize(0, 0);
}

bool Rise::hasHeightForWidth() const { return m_card && m_card->hasHeightForWidth(); }

int Rise::heightForWidth(int width) const
{
    if (!m_card || m_card->isHidden())
        return 0;
    return m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
}

bool Rise::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card) {
        switch (event->type()) {
        // The ToParent events arrive even while this wrapper is hidden, which is how a card that
        // gains content brings its wrapper back.
        case QEvent::ShowToParent:
            show();
            updateGeometry();
            break;
        case QEvent::HideToParent:
            hide();
            updateGeometry();
            break;
        case QEvent::LayoutRequest:
            updateGeometry();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool Rise::event(QEvent* event)
{
    // The card's size hint changed: pass it on to the column.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void Rise::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}
