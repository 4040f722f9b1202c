/*
 * Builds a form that hands a typed message and its kind to the callback given at construction. The
 * constructor lays out the widgets and connects them. Picking a kind, editing the text and
 * starting or finishing a send lead to refresh(), which works out what the page shows from m_kind,
 * m_sending and the text field. send() is a coroutine: it marks the page busy, awaits the
 * callback, and goes back to the page only if that is still shown.
 */
#include "features/settings/feedback_screen.h"

#include "core/async.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Indexed by the segment number, so the order must match the segments handed to SegmentedControl
// in the constructor: picking segment 2 sends "other".
const QString kKinds[] = {QStringLiteral("bug"), QStringLiteral("idea"), QStringLiteral("other")};

} // namespace

FeedbackScreen::FeedbackScreen(Sender sender, QWidget* parent)
    : QWidget(parent)
    , m_send(std::move(sender))
    , m_message(new QPlainTextEdit)
    , m_counter(new TextLabel({}, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant))
    , m_button(new Button(QStringLiteral("Send feedback"), ButtonKind::filled))
    , m_ring(new CircularProgress)
    , m_note(new TextLabel({}, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant))
{
    setObjectName(QStringLiteral("feedback"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Send feedback")));

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 12, 20, 32);
    col->setSpacing(14);
    auto* intro = new TextLabel(QStringLiteral("Found a bug? Missing a feature? This goes straight to the developer — and "
                                               "genuinely shapes what gets built next."),
        &TypeScale::bodyMedium);
    intro->setWordWrap(true);
    col->addWidget(intro);

    // The last argument preselects segment 1, which must agree with the initial "idea" in m_kind:
    // the two are set separately, and picked() is what brings them together later.
    auto* kinds = new SegmentedControl(QStringLiteral("feedback.kind"),
        {{QStringLiteral("Bug"), QStringLiteral("bug_report")}, {QStringLiteral("Idea"), QStringLiteral("lightbulb")},
            {QStringLiteral("Other"), QStringLiteral("chat_bubble_outline")}},
        1);
    connect(kinds, &SegmentedControl::picked, this, [this](int index) {
        m_kind = kKinds[index];
        refresh();
    });
    col->addWidget(kinds);

    m_message->setObjectName(QStringLiteral("feedback.message"));
    const int line = QFontMetrics(uiTheme().text.bodyLarge.font()).lineSpacing();
    m_message->setFont(uiTheme().text.bodyLarge.font());
    // The box grows between five and eight lines of its own font: with a line spacing of 24 it is
    // 5 * 24 + 24 = 144 to 8 * 24 + 24 = 216 pixels high.
    m_message->setMinimumHeight(5 * line + 24);
    m_message->setMaximumHeight(8 * line + 24);
    // Tab moves on to the next control instead of putting a tab character into the message.
    m_message->setTabChangesFocus(true);
    // The colours go into the style sheet as plain text, so a new theme reaches the field only
    // when the whole sheet is set again.
    followTheme(m_message, [this] {
        m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 12px; padding: 8px;"
                                                " background: transparent; color: %2; }")
                                     .arg(uiColours().outline.name(), uiColours().onSurface.name()));
    });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        // The field never holds more than the limit, pasted text included.
        const QString text = m_message->toPlainText();
        if (text.size() > kMaxChars) {
            // Setting the text would emit textChanged and enter this handler again, so the field's
            // signals are held back until the block ends; refresh() then runs once with the
            // shortened text. A paste that makes 2100 characters leaves the first 2000.
            // setPlainText() puts the cursor at the start, hence the move to the end.
            const QSignalBlocker quiet(m_message);
            m_message->setPlainText(text.left(kMaxChars));
            m_message->moveCursor(QTextCursor::End);
        }
        refresh();
    });
    col->addWidget(m_message);
    m_counter->setObjectName(QStringLiteral("feedback.counter"));
    m_counter->setAlignment(Qt::AlignRight);
    col->addWidget(m_counter);

    m_button->setObjectName(QStringLiteral("feedback.send"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setMinimumHeight(48);
    m_ring->setDiameter(18);
    m_ring->setStrokeWidth(2);
    m_ring->setFixedSize(18, 18);
    // The ring sits inside the button through a layout of its own, near the left edge. refresh()
    // shows it only during a send and takes the button's icon away for that time.
    auto* inside = new QHBoxLayout(m_button);
    inside->setContentsMargins(24, 0, 0, 0);
    inside->addWidget(m_ring, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    connect(m_button, &Button::clicked, this, [this] { fireAndForget(send()); });
    col->addWidget(m_button);
    m_note->setObjectName(QStringLiteral("feedback.note"));
    m_note->setWordWrap(true);
    col->addWidget(m_note);
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 520));
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
    refresh();
}

void FeedbackScreen::refresh()
{
    const bool bug = m_kind == QLatin1String("bug");
    m_message->setPlaceholderText(bug ? QStringLiteral("What happened, and what did you expect instead? Which screen were you on?")
                                      : QStringLiteral("Tell us everything…"));
    // The counter counts the raw text, while the button looks at the trimmed text: three spaces
    // show "3/2000" and leave the button disabled.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_message->toPlainText().size()).arg(kMaxChars));
    m_button->setLabel(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Send feedback"));
    m_button->setIconName(m_sending ? QString() : QStringLiteral("send"));
    m_ring->setVisible(m_sending);
    m_button->setEnabled(!m_sending && !m_message->toPlainText().trimmed().isEmpty());
    m_note->setText(bug ? QStringLiteral("Bug reports attach a short technical log (what the app was doing — never your "
                                         "lyrics or audio). If you’re signed in, your email is included so we can follow "
                                         "up; otherwise it’s anonymous.")
                        : QStringLiteral("If you’re signed in, your email is included so we can follow up. Otherwise it’s "
                                         "anonymous."));
}

QCoro::Task<> FeedbackScreen::send()
{
    // The text is taken before the wait, so what is typed during the send is not part of this
    // message.
    const QString message = m_message->toPlainText().trimmed();
    if (message.isEmpty() || m_sending)
        co_return;
    QPointer<FeedbackScreen> self(this);
    // Set before the first wait, so that a second call returns at the check above while the first
    // one is under way.
    m_sending = true;
    refresh();
    // A copy: the page may go while the message travels.
    const Sender sender = m_send;
    const bool sent = co_await sender(message, m_kind);
    // The page may have been closed or destroyed during the wait, so no member is used before this
    // check.
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    m_sending = false;
    refresh();
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(sent ? QStringLiteral("Thank you! Every message gets read.")
                        : QStringLiteral("Couldn't send — check your connection and try again."));
    }
    // Comes last because closing the route may take this widget with it; the snack bar host is
    // looked up from the widget before that. After a failure the page stays open with its text,
    // ready for another try.
    if (sent)
        closeRouteOf(this);
}
