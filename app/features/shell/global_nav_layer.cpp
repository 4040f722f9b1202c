/*
 * Puts a draggable round button and a one-time hint bubble on the floating layer and turns clicks,
 * drags and menu picks into navigation. The button widget only sorts out gestures; the layer
 * object decides what they mean. place() is the one spot where geometry is applied, and it runs
 * after construction, loading, each drag step, the end of a drag, a resize of the layer and the
 * showing of the bubble. The position lives as two fractions of the free area, overridden by a
 * pixel position while a drag runs. A menu choice comes back asynchronously and ends in choose(),
 * which asks the shell to switch or pushes a page.
 */
#include "features/shell/global_nav_layer.h"

#include "core/async.h"
#include "core/preferences.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/shell_control.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/pressable_button.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/haptics.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// These strings are the stored names of the settings. With a changed key loadPlace() finds nothing
// under it, so the button falls back to the bottom right corner or the hint becomes pending again.
const QString GlobalNavLayer::kFxKey = QStringLiteral("nav.buttonFx");
const QString GlobalNavLayer::kFyKey = QStringLiteral("nav.buttonFy");
const QString GlobalNavLayer::kHintShownKey = QStringLiteral("nav.hintShown");

namespace {

// Vertical space between the bubble and the button, whether the bubble sits above or below.
constexpr int kBubbleGap = 10;
// Least distance between the bubble and the sides of the layer, as long as the layer is wide
// enough for it.
constexpr int kBubbleInset = 8;

// A stored place outside 0…1 would put the button off screen.
double cleanFraction(std::optional<double> stored)
{
    // NaN has to be caught before the clamp: it compares false with both limits, so std::clamp
    // would hand it back unchanged. A missing value also gives 1.0, the right or bottom end; 1.7
    // becomes 1.0 and -0.2 becomes 0.0.
    if (!stored || std::isnan(*stored))
        return 1.0;
    return std::clamp(*stored, 0.0, 1.0);
}

// The round button: a click, a drag, a right click or a long press, each told to the layer.
class NavButton final : public QWidget
{
public:
    NavButton(GlobalNavLayer& layer, QWidget* parent) : QWidget(parent), m_layer(layer)
    {
        setObjectName(QStringLiteral("navButton"));
        setFixedSize(GlobalNavLayer::kButtonSize, GlobalNavLayer::kButtonSize);
        setAccessibleName(QStringLiteral("Jump anywhere — Home, spaces, search, settings"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the button when the pointer enters or leaves, which the hover tint in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        // A hold that fires in the middle of a drag is ignored, so the menu doesn't open under a
        // moving button.
        new PressAndHold(this, [this]() {
            if (!m_dragging)
                m_layer.openMenu();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& colours = uiColours();
        // Taking 6 pixels off both width and height keeps the shape a circle. The larger inset at
        // the bottom leaves room for the shadow, which is the same circle moved down by 2 and so
        // still ends 2 pixels above the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(3, 2, -3, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colours.shadow, 0.18));
        p.drawEllipse(circle.translated(0, 2));
        p.setBrush(colours.primaryContainer);
        p.drawEllipse(circle);
        if (underMouse() || hasFocus()) {
            p.setBrush(withOpacity(colours.onPrimaryContainer, 0.08));
            p.drawEllipse(circle);
        }
        paintIcon(p, circle, QStringLiteral("apps"), 24, colours.onPrimaryContainer);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The right button acts on the press itself and leaves the state of a left press alone, so
        // its release is ignored by mouseReleaseEvent() unless a left press is under way, and even
        // then by the button test.
        if (event->button() == Qt::RightButton) {
            m_layer.openMenu();
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        // Global coordinates are used because the widget moves under the pointer during a drag;
        // local ones would shift with each step.
        m_pressAt = event->globalPosition().toPoint();
        m_lastAt = m_pressAt;
        m_pressed = true;
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed)
            return;
        const QPoint at = event->globalPosition().toPoint();
        // Small tremors don't count as a drag. Once the threshold is passed the test is skipped,
        // so the button can be moved back close to where the press began.
        if (!m_dragging && (at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // On the first step past the threshold m_lastAt is still the press point, so the button
        // catches up the whole distance at once. Later steps pass on only the movement since the
        // previous one.
        m_layer.dragBy(at - m_lastAt);
        m_lastAt = at;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        // A drag never counts as a click as well. Without a drag, the release must fall inside the
        // widget, so sliding off the button cancels the click.
        if (m_dragging) {
            m_dragging = false;
            m_layer.dragEnded();
        } else if (rect().contains(event->position().toPoint())) {
            m_layer.tapped();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keyboard activation takes the same path as a click, so it shows a pending hint first
        // too. Other keys go to the base class, which lets them travel on to the parent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            m_layer.tapped();
        else
            QWidget::keyPressEvent(event);
    }

private:
    GlobalNavLayer& m_layer;
    QPoint m_pressAt;
    QPoint m_lastAt;
    // True from a left press to its release; moves and releases without it are ignored.
    bool m_pressed = false;
    // Set once the pointer has passed the drag distance, and cleared on release or by the next
    // left press.
    bool m_dragging = false;
};

// The hint in inverted colours, with its "Got it".
class SpeechBubble final : public QWidget
{
public:
    SpeechBubble(std::function<void()> gotIt, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("navButton.bubble"));
        setFixedWidth(GlobalNavLayer::kBubbleWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 8, 6);
        column->setSpacing(4);
        // Created without a parent; adding it to the column, which is already installed on the
        // bubble, gives it one.
        auto* text = new TextLabel(QStringLiteral("Hi! Tap me to jump anywhere in the app. And you can DRAG me wherever "
                                                  "you like — I'll remember where you leave me."),
            &TypeScale::bodyMedium, &ColorScheme::onInverseSurface);
        text->setObjectName(QStringLiteral("navButton.hint"));
        m_text = text;
        text->setWordWrap(true);
        column->addWidget(text);
        auto* button = new GotItButton(std::move(gotIt), this);
        column->addWidget(button, 0, Qt::AlignRight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(box, uiColours().inverseSurface);
    }
    // The text may have missed a change of look while the bubble was hidden.
    void showEvent(QShowEvent* event) override
    {
        m_text->setColourRole(&ColorScheme::onInverseSurface);
        QWidget::showEvent(event);
    }

private:
    TextLabel* m_text = nullptr;
    class GotItButton final : public PressableButton
    {
    public:
        GotItButton(std::function<void()> gotIt, QWidget* parent) : PressableButton(parent)
        {
            setObjectName(QStringLiteral("navButton.gotIt"));
            setLabel(QStringLiteral("Got it"));
            setAccessibleName(QStringLiteral("Got it"));
            setCursor(Qt::PointingHandCursor);
            // The callback belongs to the button's own connection, so it goes away with the
            // button.
            connect(this, &QAbstractButton::clicked, this, std::move(gotIt));
        }
        QSize sizeHint() const override
        {
            // Measured with the same font that paintEvent() draws with, plus 12 pixels on each
            // side: a label 50 pixels wide gives 74 by 36. The corner radius of 18 used in
            // painting is half that height, which makes a pill shape.
            const QFontMetrics metrics(labelFont());
            return QSize(metrics.horizontalAdvance(text()) + 24, 36);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            if (hovered() || focusShown()) {
                QPainterPath box;
                box.addRoundedRect(QRectF(rect()), 18, 18);
                p.fillPath(box, withOpacity(uiColours().inversePrimary, 0.12));
            }
            p.setFont(labelFont());
            p.setPen(uiColours().inversePrimary);
            p.drawText(rect(), Qt::AlignCenter, text());
        }

    private:
        static QFont labelFont()
        {
            // A copy of the theme's style, so the heavier weight stays with this button and
            // doesn't reach other users of labelLarge.
            TextStyle style = uiTheme().text.labelLarge;
            style.weight = 700;
            return style.font();
        }
    };
};

} // namespace

void jumpToSpace(Navigator* navigator, const std::function<QWidget*()>& makePage, const QString& routeName)
{
    // Checked before the factory runs, so no page is made that has no navigator to take it.
    if (!navigator || !makePage)
        return;
    QWidget* page = makePage();
    if (!page)
        return;
    // Jumps don't pile up: with routes first, A and B on the stack, jumping to C leaves first and
    // C.
    navigator->pushRouteAndRemoveUntil(new Route(RouteKind::page, page, routeName),
        [navigator](const Route* route) { return navigator->isFirst(route); });
}

GlobalNavLayer::GlobalNavLayer(QWidget* layer, Navigator* navigator, PageScope& scope)
    : QObject(layer), m_layer(layer), m_navigator(navigator), m_scope(scope)
{
    setObjectName(QStringLiteral("globalNavLayer"));
    // Both widgets must exist before the event filter is installed and place() is called, since
    // place() uses them without a null check.
    m_bubble = new SpeechBubble([this]() { hintDone(); }, layer);
    m_bubble->hide();
    m_button = new NavButton(*this, layer);
    layer->installEventFilter(this);
    place();
    m_button->show();
    // The place is read once the layer exists, like any stored setting the screen waits for.
    QTimer::singleShot(0, this, &GlobalNavLayer::loadPlace);
}

// The widgets live on the floating layer, which outlives this.
GlobalNavLayer::~GlobalNavLayer()
{
    // The pointers are QPointers, so if a widget has already been destroyed along with its parent,
    // its pointer is null and the delete does nothing.
    delete m_button;
    delete m_bubble;
}

void GlobalNavLayer::loadPlace()
{
    const Preferences& prefs = m_scope.preferences();
    m_fx = cleanFraction(prefs.getDouble(kFxKey));
    m_fy = cleanFraction(prefs.getDouble(kFyKey));
    // With no stored flag the hint counts as not yet shown.
    m_hintPending = !prefs.getBool(kHintShownKey).value_or(false);
    m_loaded = true;
    place();
}

GlobalNavLayer::Bounds GlobalNavLayer::bounds() const
{
    // The layer is held weakly; once it is gone, both sizes count as 0.
    const int width = m_layer ? m_layer->width() : 0;
    const int height = m_layer ? m_layer->height() : 0;
    Bounds b{kMargin, kMargin, width - kMargin - kButtonSize, height - kMargin - kButtonSize};
    // A window too small for the margins still shows the whole button, centred.
    if (b.maxX < b.minX)
        b.minX = b.maxX = std::max(0, (width - kButtonSize) / 2);
    // Same fallback as for the width. It keeps min no greater than max, which std::clamp in
    // dragBy() requires, and leaves no range on that axis, which dragEnded() has to handle.
    if (b.maxY < b.minY)
        b.minY = b.maxY = std::max(0, (height - kButtonSize) / 2);
    return b;
}

void GlobalNavLayer::place()
{
    if (!m_layer)
        return;
    const Bounds b = bounds();
    // A running drag wins over the fractions. Otherwise the fraction is spread over the free
    // range: with minX 10, maxX 310 and m_fx 0.5 the button lands at x 160.
    const QPoint at = m_dragPosition.value_or(QPoint(qRound(b.minX + m_fx * (b.maxX - b.minX)),
        qRound(b.minY + m_fy * (b.maxY - b.minY))));
    m_button->move(at);
    if (m_bubble->isVisible()) {
        const int width = m_layer->width();
        // heightForWidth() gives the height of the wrapped text at the fixed width; when it has no
        // answer the size hint stands in.
        const int bubbleHeight = m_bubble->heightForWidth(kBubbleWidth) > 0 ? m_bubble->heightForWidth(kBubbleWidth)
                                                                             : m_bubble->sizeHint().height();
        int left = at.x() + kButtonSize / 2 - kBubbleWidth / 2;
        // The width test also keeps the clamp's limits in order. On a layer 400 wide, left may run
        // from 8 to 142, so a button centred at x 380 asks for 255 and gets 142. Below 266 the
        // bubble is centred instead, and never starts left of 0.
        left = width - kBubbleWidth - kBubbleInset >= kBubbleInset
            ? std::clamp(left, kBubbleInset, width - kBubbleWidth - kBubbleInset)
            : std::max(0, (width - kBubbleWidth) / 2);
        int top = at.y() - kBubbleGap - bubbleHeight;
        // No room above: below the button, so the hint stays readable.
        if (top < 0)
            top = at.y() + kButtonSize + kBubbleGap;
        m_bubble->setGeometry(left, top, kBubbleWidth, bubbleHeight);
        m_bubble->raise();
    }
    // Raised last, so the button stays above the bubble and its siblings on the layer.
    m_button->raise();
}

void GlobalNavLayer::dragBy(QPoint delta)
{
    m_bubble->hide();
    const Bounds b = bounds();
    // The first step starts from where the button stands; later ones build on the stored drag
    // position.
    const QPoint from = m_dragPosition.value_or(m_button->pos());
    m_dragPosition = QPoint(std::clamp(from.x() + delta.x(), b.minX, b.maxX), std::clamp(from.y() + delta.y(), b.minY, b.maxY));
    place();
}

void GlobalNavLayer::dragEnded()
{
    if (!m_dragPosition)
        return;
    const Bounds b = bounds();
    // The inverse of the calculation in place(): x 85 between 10 and 310 gives 75 / 300 = 0.25.
    // With no free range, 1.0 avoids a division by zero.
    m_fx = b.maxX > b.minX ? double(m_dragPosition->x() - b.minX) / (b.maxX - b.minX) : 1.0;
    m_fy = b.maxY > b.minY ? double(m_dragPosition->y() - b.minY) / (b.maxY - b.minY) : 1.0;
    // Cleared before place(), so that the button is positioned from the new fractions again and
    // follows later resizes.
    m_dragPosition.reset();
    place();
    Preferences& prefs = m_scope.preferences();
    fireAndForget(prefs.setDouble(kFxKey, m_fx));
    fireAndForget(prefs.setDouble(kFyKey, m_fy));
    // Finishing a drag settles the hint just as "Got it" does.
    if (m_hintPending)
        hintDone();
}

void GlobalNavLayer::tapped()
{
    if (m_hintPending) {
        // Shown before place(), which lays out the bubble only while it is visible.
        m_bubble->show();
        place();
        return;
    }
    openMenu();
}

void GlobalNavLayer::hintDone()
{
    // The write isn't waited for; the flag in memory changes at once, so the next tap opens the
    // menu. The bubble is hidden rather than deleted, as this call can come from a click on its
    // own button.
    fireAndForget(m_scope.preferences().setBool(kHintShownKey, true));
    m_hintPending = false;
    m_bubble->hide();
}

void GlobalNavLayer::openMenu()
{
    if (m_menuOpen || !m_navigator || !m_button->isVisible())
        return;
    Haptics::current().selection();
    // The bubble lies above every page and would cover the menu; the hint stays pending.
    m_bubble->hide();
    // The first string of each item is what choose() compares, so the two must be changed
    // together. It can differ from the label: "live" is shown as "Gigs".
    const QList<PopupMenuItem> items{
        {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("home")},
        {QStringLiteral("songs"), QStringLiteral("Songs"), QStringLiteral("edit_note")},
        {QStringLiteral("studio"), QStringLiteral("Studio"), QStringLiteral("equalizer")},
        {QStringLiteral("live"), QStringLiteral("Gigs"), QStringLiteral("queue_music")},
        {QStringLiteral("tools"), QStringLiteral("Tools"), QStringLiteral("handyman")},
        PopupMenuItem::divider(),
        {QStringLiteral("search"), QStringLiteral("Search everything"), QStringLiteral("search")},
        {QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("settings")},
    };
    // Set before the coroutine starts, so a second gesture can't open another menu while this one
    // is up.
    m_menuOpen = true;
    // The lambda captures nothing on purpose: it is a temporary that is gone after this statement,
    // while its parameters are copied into the coroutine and last across the co_await. The weak
    // pointer tells afterwards whether the layer still exists.
    fireAndForget([](QPointer<GlobalNavLayer> self, QPointer<QWidget> anchor, QList<PopupMenuItem> items)
                      -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await showPopupMenu(anchor, std::move(items));
        if (!self)
            co_return;
        // Cleared for a dismissed menu too, or the button could never open it again.
        self->m_menuOpen = false;
        if (chosen)
            self->choose(*chosen);
    }(this, m_button, items));
}

void GlobalNavLayer::choose(const QString& value)
{
    Navigator* navigator = m_navigator;
    if (!navigator)
        return;
    ShellControl* shell = m_scope.shell();
    // The order matters: a name's index is the number passed to switchTo(), so "songs" is 0 and
    // "tools" is 3.
    const QStringList spaces{QStringLiteral("songs"), QStringLiteral("studio"), QStringLiteral("live"), QStringLiteral("tools")};
    if (value == QLatin1String("home")) {
        // Without a shell, home and the four spaces do nothing, while search and settings still
        // work.
        if (shell)
            shell->showLanding(navigator);
    } else if (spaces.contains(value)) {
        if (shell)
            shell->switchTo(int(spaces.indexOf(value)), navigator);
    } else if (value == QLatin1String("search")) {
        jumpToSpace(navigator, m_scope.routes().globalSearch, QStringLiteral("globalSearch"));
    } else if (value == QLatin1String("settings")) {
        jumpToSpace(navigator, m_scope.routes().settings, QStringLiteral("settings"));
    }
}

bool GlobalNavLayer::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the button at the same fraction of the new size, so one at 1.0 stays at the right
    // edge. The event is only observed and still reaches the layer.
    if (watched == m_layer && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
