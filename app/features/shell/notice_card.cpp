/*
 * Slides a notice card in over a window, runs the callback of the button pressed, slides the card
 * out again and tells whoever waits for it that it is gone. showNoticeCard() builds a frame in the
 * overlay and returns a handle; the frame and the handle meet in a shared State. A button goes
 * through the frame's close(), whose backward slide ends in the handle's finish(). finish() can
 * also be called directly or follow from the frame's destruction, and only its first call has an
 * effect. showAnnouncementCard() fills such a card from an announcement and dismisses that
 * announcement through its service.
 */
#include "features/shell/notice_card.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/root_overlay.h"
#include "platform/url_launcher.h"
#include "services/announcement.h"
#include "services/announcement_service.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds: the wait before the card appears, then the time of a full slide in and a full
// slide out. run() shortens the latter two when only part of the way is left.
constexpr int kWaitMs = 450;
constexpr int kForwardMs = 420;
constexpr int kBackwardMs = 250;
constexpr double kSlideDistance = 140;
constexpr int kTop = 10;
constexpr int kSide = 14;
constexpr int kMaxWidth = 520;

QColor white(double opacity) { return withOpacity(QColor(Qt::white), opacity); }

// A font of a size in logical pixels that may have a fraction (13.5).
QFont fontOf(double size, int weight, double letterSpacing = 0)
{
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = letterSpacing;
    QFont f = style.font();
    // Pixel sizes are whole numbers; a point size reaches the fraction on the screen's density.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch, so at 96 dpi a size of 13.5 px becomes 13.5 × 72 / 96 = 10.125 pt. 96
    // also stands in when there is no screen.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    f.setPointSizeF(size * 72.0 / dpi);
    return f;
}

// Wrapped plain text with a line height of a multiple of the font size.
class MessageText final : public QWidget
{
public:
    // lineHeight in logical pixels.
    MessageText(const QString& text, const QFont& font, double lineHeight, QWidget* parent)
        : QWidget(parent), m_text(text), m_lineHeight(lineHeight)
    {
        setFont(font);
        // Wrapped text grows taller as it gets narrower, so the policy and hasHeightForWidth()
        // tell the layout to ask for the height at the width it gives.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutHeight(width, nullptr); }
    // The widths of 200 here and 40 below are nominal; the real height comes from heightForWidth()
    // once the layout has settled on a width.
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(40, heightForWidth(40)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::white);
        layoutHeight(width(), &p);
    }

private:
    // Measures and, if given a painter, also draws. Sharing one routine keeps the line breaks on
    // screen the same as those the height was computed from.
    int layoutHeight(int width, QPainter* painter) const
    {
        const QFontMetricsF metrics(font(), const_cast<MessageText*>(this));
        const double line = m_lineHeight;
        double y = 0;
        // Each paragraph on its own; the text is never interpreted.
        for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font(), const_cast<MessageText*>(this));
            QTextOption option;
            // Breaks at words where it can, but also splits a word longer than the line, which
            // would otherwise run past the edge.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                // A layout may ask for the height at width 0; the line width stays positive even
                // then.
                l.setLineWidth(std::max(1, width));
                // Centres the font's own height within the line: with a line of 18.225 px and a
                // font height of 16, the text starts 1.1125 px below the top of the line. As y
                // runs on across paragraphs, each layout can be drawn from the origin.
                l.setPosition(QPointF(0, y + (line - metrics.height()) / 2));
                y += line;
            }
            layout.endLayout();
            if (painter)
                layout.draw(painter, QPointF(0, 0));
        }
        // Rounded up so that the last line is not clipped: two lines of 18.225 px need 36.45,
        // which gives 37.
        return int(std::ceil(y));
    }

    QString m_text;
    double m_lineHeight;
};

// The card's compact buttons: a label drawn literally on an optional rounded fill.
class CardButton final : public QAbstractButton
{
public:
    // A fully transparent fill gives a plain text button, as paintEvent() then draws no pill
    // behind the label.
    CardButton(const QString& label, const QColor& fill, const QColor& text, int weight, int padding, QWidget* parent)
        : QAbstractButton(parent), m_label(label), m_fill(fill), m_textColour(text), m_padding(padding)
    {
        setFont(fontOf(14, weight));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The label is kept apart from the button's text property, where "&" would mark a shortcut
        // key, so a screen reader has to be given it here.
        setAccessibleName(label);
    }
    QString label() const { return m_label; }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        return QSize(int(std::ceil(m.horizontalAdvance(m_label))) + 2 * m_padding, 32);
    }
    // The same as the preferred size, so a narrow card does not squeeze the label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        if (m_fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        // One veil serves hover, focus and, twice as strong, a press. On a button without a fill
        // it is the only shape that shows.
        if (isDown() || underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(isDown() ? 0.16 : 0.08));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        p.setPen(m_textColour);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_label);
    }

private:
    QString m_label;
    QColor m_fill;
    QColor m_textColour;
    int m_padding;
};

// The 40-px circle of white at 22 % that holds the icon.
class IconCircle final : public QWidget
{
public:
    IconCircle(const QString& icon, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(40, 40);
        auto* glyph = new IconLabel(icon, 22, QColor(Qt::white), this);
        glyph->setObjectName(QStringLiteral("noticeCard.icon"));
        // Placed by hand, as the circle has a fixed size: (40 − 22) / 2 = 9 px on each side.
        glyph->setGeometry(9, 9, 22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.22));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// What the handles of one card share and what outlives its widget. card becomes null when the
// widget is destroyed, finished goes from false to true once, and completion emits its signal at
// that moment.
struct NoticeCardHandle::State {
    QPointer<QWidget> card;
    bool finished = false;
    NoticeCardCompletion completion;
};

namespace {

// The overlay entry: a frame that carries the box and its glow and does the slide and fade.
class NoticeCardFrame final : public QWidget
{
public:
    // The box and the effect are made first because applyTheme() and apply() reach place() and
    // setOpacity(), which use them. The closing apply(0) leaves the card hidden above its place
    // until start() lets it in.
    NoticeCardFrame(QWidget* overlay, const ThemeController& theme, std::function<void()> finishHandle)
        : QWidget(overlay), m_finishHandle(std::move(finishHandle))
    {
        setObjectName(QStringLiteral("noticeCard.frame"));
        setAttribute(Qt::WA_TranslucentBackground);
        m_box = new GradientBox(this);
        m_box->setObjectName(QStringLiteral("noticeCard"));
        m_box->setCornerRadii(CornerRadii::all(24));
        // The frame hides and shows as a whole; the box itself is always shown within it.
        m_box->show();
        m_effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_effect);
        // The glow takes the gradient's middle colour. place() follows because the frame's margins
        // depend on the shadow just set.
        const auto applyTheme = [this, &theme]() {
            const LinearGradient fill = scrimmedGradient(heroGradientFromSeed(toArgb(theme.heroSeed())));
            m_box->setGradient(fill);
            m_shadow = glowShadow(toQColor(fill.middleColor()));
            m_box->setShadow(m_shadow);
            place();
        };
        applyTheme();
        QObject::connect(&theme, &ThemeController::changed, this, applyTheme);
        // The frame is not in a layout of the overlay, so it has to watch the overlay for resizes
        // itself.
        overlay->installEventFilter(this);
        m_box->installEventFilter(this);
        apply(0);
    }

    GradientBox* box() const { return m_box; }

    // Leaves the card hidden during the wait; a close() in that time cancels the slide in.
    void start()
    {
        m_wait.start(kWaitMs, [this]() { run(true); });
    }

    // Only the first call counts, so a double click, or a press on the other button during the
    // slide out, runs no second callback. The callback runs before the slide out begins, so its
    // effect does not wait for the animation.
    void close(const std::function<void()>& callback)
    {
        if (m_closing)
            return;
        m_closing = true;
        m_wait.cancel();
        if (callback)
            callback();
        run(false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The height follows the width of the window and the content the box lays out.
        if ((watched == parentWidget() && event->type() == QEvent::Resize) ||
            (watched == m_box && event->type() == QEvent::LayoutRequest))
            place();
        // The frame only looks on; the event still goes to the widget it was meant for.
        return QWidget::eventFilter(watched, event);
    }

private:
    // Runs the slide controller towards 1 (forward) or 0, from where it is.
    void run(bool forward)
    {
        // Disconnected before it is stopped, so the old slide can neither move the card nor report
        // an end. It is deleted later because this may run inside one of its own signals.
        if (m_animation) {
            QObject::disconnect(m_animation, nullptr, this, nullptr);
            m_animation->stop();
            m_animation->deleteLater();
            m_animation = nullptr;
        }
        m_forward = forward;
        const double target = forward ? 1.0 : 0.0;
        const int full = forward ? kForwardMs : kBackwardMs;
        // Takes time in proportion to the way left: closing at 0.6 lasts 250 × 0.6 = 150 ms. With
        // reduced motion it is 0.
        const int duration = reducedMotion() ? 0 : int(std::lround(full * std::abs(target - m_value)));
        // Also reached when the value is already at the target. settled() then runs before this
        // method returns, so a close can finish the handle at once.
        if (duration <= 0) {
            setValue(target);
            settled();
            return;
        }
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(target);
        m_animation->setDuration(duration);
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setValue(v.toDouble()); });
        QObject::connect(m_animation, &QVariantAnimation::finished, this, [this]() { settled(); });
        m_animation->start();
    }

    // The end of the slide in needs nothing more; the end of the slide out finishes the handle,
    // which hides the frame and schedules its deletion.
    void settled()
    {
        if (!m_forward)
            m_finishHandle();
    }

    // The value itself moves evenly and the easing is applied only here, so a turned slide starts
    // from a plain position. At 0.5 the curve gives 0.875 on the way in and 0.125 on the way out.
    void setValue(double value)
    {
        m_value = value;
        const QEasingCurve curve(m_forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
        apply(curve.valueForProgress(value));
    }

    void apply(double t)
    {
        m_t = t;
        const double opacity = std::clamp(t, 0.0, 1.0);
        m_effect->setOpacity(opacity);
        // Fully shown, the card paints without the off-screen pass of the effect.
        m_effect->setEnabled(opacity < 1.0);
        // At opacity 0 the frame is hidden rather than only transparent, so it catches no clicks
        // meant for the window below.
        setVisible(opacity > 0.0);
        place();
    }

    // Centred at the top, 14 px from each side, 10 from the top, at most 520 wide, shifted up by
    // (1 − t) × 140 px.
    void place()
    {
        QWidget* overlay = parentWidget();
        if (!overlay || !m_box)
            return;
        // In an overlay 800 px wide, 772 are available, the card takes 520 and x is 14 + 126 =
        // 140. In one of 400 px the card takes 372 and starts at 14.
        const int available = overlay->width() - 2 * kSide;
        const int width = std::max(0, std::min(kMaxWidth, available));
        // heightForWidth() gives −1 when the box's height does not depend on its width; the
        // preferred height is used then.
        const int height = m_box->heightForWidth(width) > 0 ? m_box->heightForWidth(width) : m_box->sizeHint().height();
        const int x = kSide + (available - width) / 2;
        // From 10 − 140 = −130 at t = 0 down to 10 at t = 1.
        const int y = kTop - int(std::lround((1.0 - m_t) * kSlideDistance));
        const QMarginsF outset = shadowOutset(m_shadow);
        const QMargins margins(int(std::ceil(outset.left())), int(std::ceil(outset.top())),
            int(std::ceil(outset.right())), int(std::ceil(outset.bottom())));
        // A widget cannot paint outside its own rectangle, so the frame is larger than the card by
        // the reach of the glow. The box is set in by the same margins and so stays exactly at x
        // and y.
        setGeometry(QRect(x, y, width, height).marginsAdded(margins));
        m_box->setGeometry(margins.left(), margins.top(), width, height);
    }

    std::function<void()> m_finishHandle;
    GradientBox* m_box = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
    BoxShadow m_shadow;
    QVariantAnimation* m_animation = nullptr;
    OneShotTimer m_wait;
    double m_value = 0; // the slide controller, 0 … 1
    double m_t = 0;     // its curved value
    bool m_forward = true;
    bool m_closing = false;
};

// Taking the state by value keeps it alive through the wait, even if the handle that was asked is
// gone. finished is checked first because the signal comes only once, and a wait begun after it
// would never end.
QCoro::Task<> awaitCompletion(std::shared_ptr<NoticeCardHandle::State> state)
{
    if (!state->finished)
        co_await qCoro(&state->completion, &NoticeCardCompletion::finished);
}

// The launcher and the address are taken by value, so they last while the coroutine is suspended.
// Nobody awaits the result, so a failure ends up in the log instead of being thrown on.
QCoro::Task<> openLogged(std::shared_ptr<UrlLauncher> launcher, QUrl url)
{
    try {
        co_await launcher->openUrl(std::move(url));
    } catch (...) {
        AppLog::log(QStringLiteral("update"),
            QStringLiteral("could not open browser: %1").arg(describeException(std::current_exception())));
    }
}

} // namespace

NoticeCardHandle::NoticeCardHandle() : m_state(std::make_shared<State>()) {}

// Null once the card is finished or its widget is destroyed.
QWidget* NoticeCardHandle::card() const { return m_state->card; }

bool NoticeCardHandle::isFinished() const { return m_state->finished; }

QCoro::Task<> NoticeCardHandle::completion() const { return awaitCompletion(m_state); }

// Safe to repeat: the slide out, the frame's destruction and an outside caller may all arrive
// here, and the first one does the work.
void NoticeCardHandle::finish() const
{
    if (m_state->finished)
        return;
    // Set before anything else, so a call that comes back in through hide() or through a waiter
    // returns at once.
    m_state->finished = true;
    if (QWidget* card = m_state->card) {
        m_state->card = nullptr;
        card->hide();
        // Later: finish can run inside one of the card's own button signals.
        card->deleteLater();
    }
    // Last, so that whoever wakes up finds the handle finished and card() null.
    emit m_state->completion.finished();
}

// Returns at once, while the card itself appears after the wait. Without a root overlay it goes
// into the host's window, so host must not be null.
NoticeCardHandle showNoticeCard(QWidget* host, const ThemeController& theme, std::optional<QString> actionLabel,
    QString tag, QString icon, QString message, std::function<void()> onAction, QString dismissLabel,
    std::function<void()> onDismiss)
{
    NoticeCardHandle handle;
    QWidget* overlay = RootOverlay::of(host);
    if (!overlay)
        overlay = host->window();
    // Weak, so the frame does not keep the State alive. The slide out reaches finish() only while
    // a handle or a waiting completion() still holds it.
    std::weak_ptr<NoticeCardHandle::State> weak = handle.state();
    auto* frame = new NoticeCardFrame(overlay, theme, [weak]() {
        if (auto state = weak.lock())
            NoticeCardHandle(state).finish();
    });

    auto* column = new QVBoxLayout(frame->box());
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new IconCircle(icon, frame->box()), 0, Qt::AlignTop);
    row->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addSpacing(2);
    auto* tagLabel = new QLabel(tag, frame->box());
    tagLabel->setObjectName(QStringLiteral("noticeCard.tag"));
    // A QLabel left to guess would take text that looks like HTML as markup; this shows it as
    // written.
    tagLabel->setTextFormat(Qt::PlainText);
    tagLabel->setFont(fontOf(10, 800, 1.4));
    QPalette tagPalette = tagLabel->palette();
    tagPalette.setColor(QPalette::WindowText, white(0.75));
    tagLabel->setPalette(tagPalette);
    texts->addWidget(tagLabel);
    texts->addSpacing(4);
    auto* messageText = new MessageText(message, fontOf(13.5, 500), 13.5 * 1.35, frame->box());
    messageText->setObjectName(QStringLiteral("noticeCard.message"));
    // The widget draws its text itself, so a screen reader can only learn it from here.
    messageText->setAccessibleName(message);
    texts->addWidget(messageText);
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    auto* dismiss = new CardButton(dismissLabel, QColor(Qt::transparent), white(0.85), 600, 12, frame->box());
    dismiss->setObjectName(QStringLiteral("noticeCard.dismiss"));
    buttons->addWidget(dismiss);
    // The buttons call close() and not finish(), so the card slides out before it goes.
    QPointer<NoticeCardFrame> guarded(frame);
    QObject::connect(dismiss, &QAbstractButton::clicked, frame, [guarded, onDismiss]() {
        if (guarded)
            guarded->close(onDismiss);
    });
    // Without a label there is no action button, and onAction never runs.
    if (actionLabel) {
        buttons->addSpacing(6);
        auto* action = new CardButton(*actionLabel, white(0.22), QColor(Qt::white), 700, 16, frame->box());
        action->setObjectName(QStringLiteral("noticeCard.action"));
        buttons->addWidget(action);
        QObject::connect(action, &QAbstractButton::clicked, frame, [guarded, onAction]() {
            if (guarded)
                guarded->close(onAction);
        });
    }
    column->addLayout(buttons);

    handle.state()->card = frame;
    // A card that goes with its window still finishes, so nobody waits for it for ever.
    QObject::connect(frame, &QObject::destroyed, [weak]() {
        // After an ordinary close the State is already finished and this does nothing. If the
        // frame went first, card is already null, and finish() only sets the flag and wakes the
        // waiters.
        if (auto state = weak.lock())
            NoticeCardHandle(state).finish();
    });
    // Puts the card above what the overlay already holds. Starting comes last, when the contents
    // are in place and the State knows the frame.
    frame->raise();
    frame->start();
    return handle;
}

// No address means no label, and so no action button. With an address, a link label that is absent
// or only blanks becomes "Open".
std::optional<QString> announcementActionLabel(const Announcement& announcement)
{
    if (!announcement.url())
        return std::nullopt;
    const QString label = announcement.linkLabel().value_or(QString()).trimmed();
    return label.isEmpty() ? QStringLiteral("Open") : label;
}

// Accepts only https addresses with a host, in either letter case and with blanks around them
// dropped. Strict parsing rejects a malformed address instead of mending it; http, file and mail
// addresses give nothing.
std::optional<QUrl> openableAnnouncementUrl(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        parsed.host().isEmpty())
        return std::nullopt;
    return parsed;
}

// The callbacks run after this returns, so they hold copies of the id and the address and a share
// of the launcher, not the announcement itself.
NoticeCardHandle showAnnouncementCard(QWidget* host, const ThemeController& theme, const Announcement& announcement,
    AnnouncementService& service, std::shared_ptr<UrlLauncher> launcher)
{
    const QString id = announcement.id();
    // An absent address and one that does not parse both open nothing.
    const QString url = announcement.url().value_or(QString());
    // Held as a plain pointer by both callbacks, so the service must outlive the card.
    AnnouncementService* svc = &service;
    auto onAction = [svc, id, url, launcher]() {
        if (const std::optional<QUrl> openable = openableAnnouncementUrl(url))
            fireAndForget(openLogged(launcher, *openable));
        // Done whether or not the address could be opened, and without waiting for the browser, so
        // a failed launch does not bring the announcement back.
        fireAndForget(svc->dismiss(id));
    };
    auto onDismiss = [svc, id]() { fireAndForget(svc->dismiss(id)); };
    return showNoticeCard(host, theme, announcementActionLabel(announcement), QStringLiteral("FROM MELVARRA"),
        QStringLiteral("campaign"), announcement.message(), std::move(onAction), QStringLiteral("Got it"),
        std::move(onDismiss));
}
