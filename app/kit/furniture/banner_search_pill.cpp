/*
 * Draws a translucent search pill that widens and brightens while it has focus or text, and
 * shrinks back when it has neither. Text runs both ways between the field and an optional
 * controller, and controller and focus changes meet in refresh(), which sets the clear button and
 * starts the animation. The animation moves the width and the look together and signals each step,
 * so that whoever places the pill can follow. An optional trailing widget sits beside the pill and
 * takes its share of the room.
 */
#include "kit/furniture/banner_search_pill.h"

#include "kit/furniture/furniture_text.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/text_controller.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int pillHeight = 42;
constexpr double unboundedWidth = 460;
constexpr double trailingAllowance = 50;
constexpr double idleMax = 230;
constexpr double activeMax = 430;
constexpr int trailingGap = 8;
constexpr int changeMs = 200;

// Gives a at t = 0 and b at t = 1.
double mix(double a, double b, double t) { return a + (b - a) * t; }

// The rounded, translucent body of the pill.
class PillBox final : public QWidget
{
public:
    PillBox()
    {
        setObjectName(QStringLiteral("searchPill"));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setLook(double look)
    {
        m_look = look;
        update();
    }
    double look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-wide outline on pixel centres, so it stays sharp and
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = box.height() / 2;
        p.setPen(QPen(withOpacity(Qt::white, mix(0.28, 0.35, m_look)), 1));
        p.setBrush(withOpacity(Qt::white, mix(0.18, 0.24, m_look)));
        p.drawRoundedRect(box, radius, radius);
    }

private:
    double m_look = 0;
};

// The field: no frame or fill, white text and cursor, and its hint in a style of its own.
class PillField final : public QLineEdit
{
public:
    explicit PillField(const QString& hint) : m_hint(hint)
    {
        setObjectName(QStringLiteral("searchPill.field"));
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        // Beats the application's style sheet for line edits.
        setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px;"
                                     " color: white; selection-background-color: rgba(255, 255, 255, 90);"
                                     " selection-color: white; }"));
        setFont(exactFont(textStyle(14, 500)));
        setAccessibleName(hint);
    }
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        // The hint is drawn here, over the base painting, because its font and opacity differ from
        // the text's; it goes as soon as the field holds a character.
        if (!text().isEmpty() || m_hint.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = exactFont(textStyle(13.5, 600));
        p.setFont(font);
        p.setPen(withOpacity(Qt::white, 0.85));
        const QRect area = rect().adjusted(2, 0, 0, 0);
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(m_hint, Qt::ElideRight, area.width()));
    }

private:
    QString m_hint;
};

} // namespace

BannerSearchPill::BannerSearchPill(BannerSearchPillParts parts, QWidget* parent)
    : QWidget(parent)
    , m_hint(parts.hint)
    , m_onChange(std::move(parts.onChange))
    , m_controller(parts.controller)
    , m_onClear(std::move(parts.onClear))
    , m_trailing(parts.trailing)
{
    setObjectName(QStringLiteral("bannerSearchPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* box = new PillBox;
    m_box = box;
    m_box->setParent(this);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 0, 0, 0);
    row->setSpacing(0);
    auto* magnifier = new IconLabel(QStringLiteral("search"), 20, QColor(Qt::white));
    magnifier->setObjectName(QStringLiteral("searchPill.icon"));
    row->addWidget(magnifier, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_field = new PillField(parts.hint);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    m_clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("searchPill.clear"));
    m_clear->setColour(withOpacity(Qt::white, 0.9));
    m_clear->setGlyphSize(16);
    m_clear->setFixedSize(32, 32);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    m_clearGap = new QWidget;
    m_clearGap->setFixedSize(10, 1);
    row->addWidget(m_clearGap);
    // The button only calls back; the pill does not empty the text itself.
    connect(m_clear, &QAbstractButton::clicked, this, [this]() {
        if (m_onClear)
            m_onClear();
    });

    if (m_trailing)
        m_trailing->setParent(this);

    // Focus changes go to the field and not to the pill, so the pill has to watch the field's
    // events.
    m_field->installEventFilter(this);
    if (m_controller) {
        m_field->setText(m_controller->text());
        connect(m_controller, &TextController::textChanged, this, [this](const QString& text) {
            // When the change began in the field the texts already match. Skipping setText then
            // keeps the caret where the user is typing, as setText would move it to the end, and
            // stops the two signals from echoing each other.
            if (m_field->text() != text)
                m_field->setText(text);
            refresh();
        });
    }
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_controller)
            m_controller->setText(text);
    });
    // textEdited comes from the user's edits alone, so m_onChange stays quiet when the controller
    // sets the text, while textChanged above covers both cases.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_onChange)
            m_onChange(text);
    });

    // State, look and width are set before refresh(), which then finds no change of state and only
    // sets the clear button. A pill created with text therefore starts bright without an
    // animation.
    m_active = isActive();
    m_look = m_active ? 1 : 0;
    box->setLook(m_look);
    m_width = targetPillWidth(m_offered);
    refresh();
}

// Without a controller this is false even when the field holds text: the clear button stays hidden
// and focus alone makes the pill active.
bool BannerSearchPill::hasText() const { return m_controller && !m_controller->text().isEmpty(); }

bool BannerSearchPill::isActive() const { return hasText() || m_field->hasFocus(); }

void BannerSearchPill::setFillsWidth(bool fills)
{
    if (fills == m_fills)
        return;
    m_fills = fills;
    placeChildren();
}

// The width of the pill without its trailing part. With 400 offered and a trailing widget, 350
// remain: idle the pill takes 230, active 350, as the 430 limit is not reached. An offer of 0 or
// less means no limit is known and starts from 460; an offer of 30 would give -20 and is raised to
// 0.
double BannerSearchPill::targetPillWidth(double offered) const
{
    double w = offered > 0 ? offered : unboundedWidth;
    if (m_trailing)
        w -= trailingAllowance;
    if (!m_fills)
        w = std::min(w, isActive() ? activeMax : idleMax);
    return std::max(0.0, w);
}

int BannerSearchPill::trailingPart() const
{
    return m_trailing ? trailingGap + m_trailing->sizeHint().width() : 0;
}

int BannerSearchPill::floatingWidth() const { return int(std::lround(m_width)) + trailingPart(); }

void BannerSearchPill::setOfferedWidth(double offered)
{
    m_offered = offered;
    // A new room (the window resized) is taken at once; only a change of state animates.
    if (!m_changing) {
        const double target = targetPillWidth(m_offered);
        if (target != m_width) {
            m_width = target;
            emit floatingWidthChanged();
        }
    }
}

void BannerSearchPill::refresh()
{
    const bool showClear = hasText() && m_onClear;
    m_clear->setVisible(showClear);
    // The gap stands in for the hidden button and keeps the text off the pill's rounded end.
    m_clearGap->setVisible(!showClear);

    const bool active = isActive();
    if (active == m_active)
        return;
    m_active = active;
    if (m_animation)
        m_animation->stop(); // its end is not reached: the new change takes over from here
    // The change starts from the values now on screen, so one that reverses halfway does not jump:
    // a pill stopped at 330 shrinks from 330 to 230.
    const double fromWidth = m_width;
    const double fromLook = m_look;
    const double toLook = active ? 1 : 0;
    // The steps run later from the event loop, so they check that the pill still exists before
    // touching it.
    QPointer<BannerSearchPill> self(this);
    m_changing = true;
    m_animation = animate(
        this, changeMs, QEasingCurve::OutCubic,
        [self, fromWidth, fromLook, toLook](double t) {
            if (!self)
                return;
            // The target is worked out afresh at each step, which lets an offer that arrives
            // meanwhile take effect.
            self->m_width = mix(fromWidth, self->targetPillWidth(self->m_offered), t);
            self->setLook(mix(fromLook, toLook, t));
            self->placeChildren();
            emit self->floatingWidthChanged();
        },
        [self]() {
            if (self)
                self->m_changing = false;
        });
}

void BannerSearchPill::setLook(double look)
{
    m_look = look;
    static_cast<PillBox*>(m_box)->setLook(look);
}

void BannerSearchPill::placeChildren()
{
    const int trailing = trailingPart();
    // When filling, a fixed 50 is set aside for the trailing widget. When floating, the animated
    // width is capped by the real room: with a trailing hint of 40 and a widget 250 wide, 250 - 48
    // leaves 202, so a pill of 230 is cut to 202.
    const int boxWidth = m_fills ? std::max(0, width() - (m_trailing ? int(trailingAllowance) : 0))
                                 : std::min(int(std::lround(m_width)), std::max(0, width() - trailing));
    const int top = (height() - pillHeight) / 2;
    m_box->setGeometry(0, top, boxWidth, pillHeight);
    if (m_trailing) {
        const QSize size = m_trailing->sizeHint();
        m_trailing->setGeometry(boxWidth + trailingGap, (height() - size.height()) / 2, size.width(), size.height());
    }
}

QSize BannerSearchPill::sizeHint() const
{
    const int h = std::max(pillHeight, m_trailing ? m_trailing->sizeHint().height() : 0);
    return QSize(floatingWidth(), h);
}

// A minimum width of 0 lets a layout squeeze the pill below its preferred width; the height is not
// given up.
QSize BannerSearchPill::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

bool BannerSearchPill::eventFilter(QObject* watched, QEvent* event)
{
    // Qt moves the focus before it sends these events, so hasFocus() already gives the new state
    // in refresh(). The event is then passed on, and the field still handles it.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    return QWidget::eventFilter(watched, event);
}

void BannerSearchPill::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}
