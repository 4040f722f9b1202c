/*
 * Lays pages side by side in a viewport and shows them at a fractional position. Drags and next()
 * both end in settleOn, which animates m_position through setPosition and, when the page index
 * changes, moves the dots and emits pageChanged so the owner can supply new buttons. During a turn
 * m_page already holds the target while m_position is still on its way. Event filters on the
 * viewport and the page widgets bring in resizes and drags; pages and buttons are placed by hand,
 * not by a layout.
 */
#include "features/onboarding/paged_dialog.h"

#include "kit/theme/colour/gradient_ops.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kInset = 24;
constexpr int kCircle = 88;
constexpr int kRowGap = 8;

// The page's colour made vivid, as a tint behind the icon and as the icon itself.
class IconCircle final : public QWidget
{
public:
    IconCircle(QString icon, QColor colour, QWidget* parent)
        : QWidget(parent), m_icon(std::move(icon)), m_vivid(QColor::fromRgba(vividize(Argb(colour.rgba()))))
    {
        setFixedSize(kCircle, kCircle);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_vivid, 0.16));
        p.drawEllipse(QRectF(rect()));
        paintIcon(p, QRectF(rect()), m_icon, 44, m_vivid);
    }

private:
    QString m_icon;
    QColor m_vivid;
};

// The page is returned without a parent; the dialog's constructor gives it one. It is a scroll
// area so that text taller than the capped dialog can still be reached.
QWidget* makePage(const QString& name, const DialogPage& page)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content fill the viewport, so the stretches above and below can centre a short page
    // and the labels wrap at the page's width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page lies on the dialog's own surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kInset, 8, kInset, 8);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new IconCircle(page.icon, page.colour, content), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* title = new TextLabel(page.title, &TypeScale::titleLarge, &ColorScheme::onSurface);
    title->setObjectName(name + QStringLiteral(".title"));
    title->setWeight(700);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* body = new TextLabel(page.body, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    body->setObjectName(name + QStringLiteral(".body"));
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// One dot per page; the current one is a wider bar in the primary colour, sliding over 200 ms.
class PageDots final : public QWidget
{
public:
    explicit PageDots(QWidget* parent) : QWidget(parent) { setFixedHeight(20); }

    // Starts from the shown position, so a change in mid-slide carries on without a jump. The old
    // animation is deleted first, or two would write m_shown at once.
    void setState(int count, int current)
    {
        m_count = count;
        const double from = m_shown;
        delete m_slide;
        m_slide = animate(this, PagedDialog::kDotsMs, QEasingCurve::OutCubic, [this, from, current](double t) {
            m_shown = from + (current - from) * t;
            update();
        });
    }
    int current() const { return int(std::lround(m_shown)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& colours = uiColours();
        const double dot = 8, bar = 22, gap = 6;
        double total = 0;
        std::vector<double> widths;
        for (int i = 0; i < m_count; ++i) {
            // Nearness is 1 at the shown position and falls to 0 one page away. At 0.25 the first
            // dot is 18.5 wide and the second 11.5; their sum stays 30 throughout the slide, so
            // the row keeps its width.
            const double nearness = std::max(0.0, 1.0 - std::abs(m_shown - i));
            widths.push_back(dot + (bar - dot) * nearness);
            total += widths.back() + (i ? gap : 0);
        }
        double x = (width() - total) / 2;
        for (int i = 0; i < m_count; ++i) {
            const double nearness = std::max(0.0, 1.0 - std::abs(m_shown - i));
            QColor colour = colours.primary;
            QColor muted = withOpacity(colours.onSurfaceVariant, 0.35);
            // Blends alpha along with the colour channels, as the muted colour is translucent.
            colour = QColor::fromRgbF(muted.redF() + (colour.redF() - muted.redF()) * nearness,
                muted.greenF() + (colour.greenF() - muted.greenF()) * nearness,
                muted.blueF() + (colour.blueF() - muted.blueF()) * nearness,
                muted.alphaF() + (colour.alphaF() - muted.alphaF()) * nearness);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(x, (height() - dot) / 2, widths[i], dot), dot / 2, dot / 2);
            x += widths[i] + gap;
        }
    }

private:
    int m_count = 0;
    double m_shown = 0;
    QPointer<QVariantAnimation> m_slide;
};

PagedDialog::PagedDialog(
    const QString& name, int capHeight, const QList<DialogPage>& pages, QWidget* header, QWidget* parent)
    : QWidget(parent), m_name(name), m_capHeight(capHeight)
{
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 16);
    column->setSpacing(8);
    if (header)
        column->addWidget(header);
    m_viewport = new QWidget(this);
    m_viewport->setObjectName(name + QStringLiteral(".pages"));
    // The layout sizes the viewport, but the pages inside are in no layout, so its resize events
    // must be caught to place them again.
    m_viewport->installEventFilter(this);
    column->addWidget(m_viewport, 1);
    for (int i = 0; i < pages.size(); ++i) {
        QWidget* page = makePage(name + QStringLiteral(".page.%1").arg(i), pages[i]);
        page->setParent(m_viewport);
        // A drag anywhere on the page turns it.
        page->installEventFilter(this);
        // Qt delivers a mouse event to the widget under the cursor first, so every descendant is
        // filtered, not just the page. Widgets added to a page later would not be.
        for (QWidget* child : page->findChildren<QWidget*>())
            child->installEventFilter(this);
        m_pages << page;
    }
    m_dots = new PageDots(this);
    m_dots->setObjectName(name + QStringLiteral(".dots"));
    m_dots->setState(pageCount(), 0);
    column->addWidget(m_dots);
    m_buttonRow = new QWidget(this);
    m_buttonRow->setObjectName(name + QStringLiteral(".buttons"));
    column->addWidget(m_buttonRow);
    // Comes last because it needs the viewport and the complete page list; it also makes page 0
    // visible and hides the rest.
    setPosition(0);
}

int PagedDialog::heightCap(int windowHeight) const
{
    // A text scale below 1 does not shrink the dialog. With a cap of 460 and a scale of 1.5 the
    // result is 690, but a window 600 high limits it to 552.
    const double scaled = m_capHeight * std::max(1.0, textScaleFactor());
    return std::max(0, std::min(windowHeight - 2 * kInset, int(std::lround(scaled))));
}

QSize PagedDialog::sizeHint() const
{
    const Navigator* nav = Navigator::of(this, true);
    // Measures against the navigator, or the window when there is none. An area 360 wide gives
    // 312; one 1000 wide gives the maximum of 420.
    const QWidget* area = nav ? static_cast<const QWidget*>(nav) : window();
    const int width = std::min(kMaxWidth, std::max(0, area->width() - 2 * kInset));
    return QSize(width, heightCap(area->height()));
}

void PagedDialog::next()
{
    // Without pages this compares 0 with -1, so the dialog closes then too.
    if (m_page >= pageCount() - 1) {
        close();
        return;
    }
    settleOn(m_page + 1);
}

void PagedDialog::close() { closeRouteOf(this); }

void PagedDialog::settleOn(int page)
{
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    // Starts from wherever the pages are now, so a released drag or an interrupted turn continues
    // smoothly.
    const double from = m_position;
    delete m_turn;
    m_turn = animate(this, kTurnMs, QEasingCurve::OutCubic, [this, from, page](double t) {
        setPosition(from + (page - from) * t);
    });
    // The page index changes as the slide starts, not when it ends, so dots and buttons react at
    // once. Falling back to the same page emits nothing.
    if (page != m_page) {
        m_page = page;
        m_dots->setState(pageCount(), page);
        emit pageChanged(page);
    }
}

void PagedDialog::setPosition(double position)
{
    // At position 0.25 and width 400, page 0 sits at -100, page 1 at 300 and page 2 at 700. A page
    // is shown only when less than one page away, so at rest just one is visible.
    m_position = position;
    const int width = m_viewport->width();
    for (int i = 0; i < m_pages.size(); ++i) {
        const int x = int(std::lround((i - position) * width));
        m_pages[i]->setGeometry(x, 0, width, m_viewport->height());
        m_pages[i]->setVisible(std::abs(i - position) < 1.0);
    }
}

void PagedDialog::setButtons(const QList<QWidget*>& left, const QList<QWidget*>& right)
{
    // Deferred deletion matters: a click on one of these buttons can turn the page and lead
    // straight back here, while that button is still emitting its signal.
    for (QWidget* old : m_left + m_right)
        old->deleteLater();
    m_left = left;
    m_right = right;
    for (QWidget* button : m_left + m_right) {
        button->setParent(m_buttonRow);
        // setParent hides a widget, so each button must be shown again.
        button->show();
    }
    layOutButtons();
}

void PagedDialog::layOutButtons()
{
    const int width = m_buttonRow->width() > 0 ? m_buttonRow->width() : sizeHint().width();
    const int inner = width - 2 * (kInset - 8);
    auto groupWidth = [](const QList<QWidget*>& group) {
        int total = 0;
        for (QWidget* w : group)
            total += w->sizeHint().width() + (total ? kRowGap : 0);
        return total;
    };
    auto groupHeight = [](const QList<QWidget*>& group) {
        int h = 0;
        for (QWidget* w : group)
            h = std::max(h, w->sizeHint().height());
        return h;
    };
    const int leftW = groupWidth(m_left);
    const int rightW = groupWidth(m_right);
    // Only two non-empty groups can wrap. A row 420 wide has 388 inside its margins, so groups of
    // 100 and 280 with the gap of 8 just fit, and one pixel more wraps.
    const bool wraps = !m_left.isEmpty() && !m_right.isEmpty() && leftW + kRowGap + rightW > inner;
    const int leftH = groupHeight(m_left);
    const int rightH = groupHeight(m_right);
    const int rowHeight = wraps ? leftH + kRowGap + rightH : std::max(leftH, rightH);
    // The fixed height tells the dialog's layout what the row needs; the viewport gets the
    // remaining space.
    m_buttonRow->setFixedHeight(rowHeight);
    int x = kInset - 8;
    for (QWidget* w : m_left) {
        const QSize s = w->sizeHint();
        w->setGeometry(x, (wraps ? 0 : (rowHeight - s.height()) / 2), std::min(s.width(), inner), s.height());
        x += s.width() + kRowGap;
    }
    const int rightTop = wraps ? leftH + kRowGap : 0;
    x = width - (kInset - 8);
    // Placed from the right edge backwards, so the last button in the list is the rightmost. Each
    // is cut to the room left before the left margin, down to a width of 0.
    for (qsizetype i = m_right.size() - 1; i >= 0; --i) {
        QWidget* w = m_right[i];
        const QSize s = w->sizeHint();
        const int shown = std::min(s.width(), std::max(0, x - (kInset - 8)));
        x -= shown;
        w->setGeometry(x, rightTop + (wraps ? 0 : (rowHeight - s.height()) / 2), shown, s.height());
        x -= kRowGap;
    }
}

void PagedDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutButtons();
    setPosition(m_position);
}

bool PagedDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Also catches a viewport resized without the dialog, as when the button row changes height.
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        setPosition(m_position);
        return false;
    }
    // Buttons keep their clicks; everything else on a page turns it when dragged.
    if (qobject_cast<QAbstractButton*>(watched))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        m_dragStartX = mouse->globalPosition().x();
        m_dragStartPosition = m_position;
        // A press stops a running turn and keeps the position reached, so the drag starts from
        // what is on screen.
        delete m_turn;
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragging || m_viewport->width() <= 0)
            return false;
        // Uses global coordinates because the pages move under the cursor during the drag, which
        // would distort local ones.
        const double dx = static_cast<QMouseEvent*>(event)->globalPosition().x() - m_dragStartX;
        const double last = std::max(0, pageCount() - 1);
        // Dragging left moves forward: 100 pixels left in a viewport 400 wide adds 0.25. The clamp
        // stops a drag at the first and last page.
        setPosition(std::clamp(m_dragStartPosition - dx / m_viewport->width(), 0.0, last));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        // A quarter of a page dragged turns it.
        const double moved = m_position - m_page;
        // Exactly 0.25 is not enough. In a viewport 400 wide, a drag of 100 pixels from rest
        // slides back and one of 101 turns the page.
        int target = m_page;
        if (moved > 0.25)
            target = m_page + 1;
        else if (moved < -0.25)
            target = m_page - 1;
        // Runs even when nothing was dragged, since the press may have stopped a turn halfway and
        // the pages must come to rest on a whole page.
        settleOn(target);
        return false;
    }
    default:
        return false;
    }
}
