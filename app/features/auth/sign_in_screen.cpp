/*
 * Builds the account page and drives it from two flags: whether it is in create mode and whether a
 * request is running. refresh turns these flags and the navigator's state into labels, visibility
 * and enabled buttons, so a change of either flag has to be followed by a refresh. A submission
 * passes from submit, which checks the input, to run, which awaits the controller and then shows
 * the error or closes the page. The password-reset path is separate and leaves the busy flag
 * alone. Both coroutines hold a QPointer to the page, because it can be destroyed while they wait.
 */
#include "features/auth/sign_in_screen.h"

#include "core/async.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "services/auth/auth_controller.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Each typed character of the password shows as "•".
class BulletStyle final : public QProxyStyle
{
public:
    // 0x2022 is the Unicode code point of the bullet, which QLineEdit asks its style for in
    // Password echo mode. Other hints go on to the wrapped style, so only the mask character
    // changes.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The member widgets start without a parent and get one from the layout they are added to. auth
// and theme are kept as references, so both must outlive the page.
SignInScreen::SignInScreen(AuthController& auth, ThemeController& theme, bool startInCreateMode, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_theme(theme)
    , m_creating(startInCreateMode)
    , m_header(new GradientBox)
    , m_email(new TextField(QStringLiteral("signIn.email")))
    , m_password(new TextField(QStringLiteral("signIn.password")))
    , m_error(new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::error))
    , m_submit(new Button({}, ButtonKind::filled))
    , m_ring(new CircularProgress)
    , m_flip(new Button({}, ButtonKind::text))
    , m_forgot(new Button(QStringLiteral("Forgot password?"), ButtonKind::text))
    , m_notNow(new Button(QStringLiteral("Not now"), ButtonKind::text))
{
    setObjectName(QStringLiteral("signIn"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Account")));

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(12);

    // The header card: the hero gradient with its glow, the note and the promise.
    m_header->setCornerRadii(CornerRadii::all(24));
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(24, 24, 24, 24);
    headerColumn->setSpacing(8);
    auto* note = new IconLabel(QStringLiteral("music_note"), 40, QColor(Qt::white));
    headerColumn->addWidget(note, 0, Qt::AlignHCenter);
    auto* product = new TextLabel(QStringLiteral("Melvarra"), &TypeScale::headlineMedium);
    product->setColour(Qt::white);
    product->setWeight(800);
    product->setAlignment(Qt::AlignHCenter);
    headerColumn->addWidget(product);
    auto* promise = new TextLabel(QStringLiteral("Your songs, backed up. A free account saves your work to the cloud — "
                                                 "get everything back on a new phone."),
        &TypeScale::bodyMedium);
    promise->setColour(Qt::white);
    promise->setWordWrap(true);
    promise->setAlignment(Qt::AlignHCenter);
    headerColumn->addWidget(promise);
    col->addWidget(m_header);
    col->addSpacing(8);

    m_email->setLabel(QStringLiteral("Email"));
    m_email->setIconName(QStringLiteral("alternate_email"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    col->addWidget(m_email);

    m_password->setLabel(QStringLiteral("Password"));
    m_password->setIconName(QStringLiteral("lock"));
    m_password->edit()->setEchoMode(QLineEdit::Password);
    m_password->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* bullets = new BulletStyle;
    // QWidget::setStyle takes no ownership, so the style is made a child of the field and is
    // deleted along with it.
    bullets->setParent(m_password->edit());
    m_password->edit()->setStyle(bullets);
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &SignInScreen::submit);
    col->addWidget(m_password);

    m_error->setObjectName(QStringLiteral("signIn.error"));
    m_error->setWeight(600);
    m_error->setWordWrap(true);
    col->addWidget(m_error);

    m_submit->setObjectName(QStringLiteral("signIn.submit"));
    m_submit->setMinimumHeight(48);
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ring->setDiameter(20);
    m_ring->setStrokeWidth(2);
    m_ring->setFixedSize(20, 20);
    // The ring is laid out inside the button, centred where the label would be; refresh empties
    // the label while the ring shows, so the two do not overlap.
    auto* ringLayout = new QHBoxLayout(m_submit);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    connect(m_submit, &Button::clicked, this, &SignInScreen::submit);
    col->addWidget(m_submit);

    auto* links = new QHBoxLayout;
    links->setSpacing(8);
    m_flip->setObjectName(QStringLiteral("signIn.flip"));
    m_forgot->setObjectName(QStringLiteral("signIn.forgot"));
    links->addWidget(m_flip);
    links->addStretch(1);
    links->addWidget(m_forgot);
    col->addLayout(links);
    // Flipping the mode keeps what was typed and drops only the error, which belonged to the
    // attempt in the other mode.
    connect(m_flip, &Button::clicked, this, [this] {
        m_creating = !m_creating;
        setError(std::nullopt);
        refresh();
    });
    connect(m_forgot, &Button::clicked, this, [this] { fireAndForget(forgotPassword()); });

    m_notNow->setObjectName(QStringLiteral("signIn.notNow"));
    connect(m_notNow, &Button::clicked, this, [this] { closeRouteOf(this); });
    col->addWidget(m_notNow, 0, Qt::AlignHCenter);
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 420));
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);

    // Both connections name the page as receiver, so Qt drops them when the page is destroyed.
    connect(&m_auth, &AuthController::changed, this, &SignInScreen::refresh);
    connect(&m_theme, &ThemeController::changed, this, &SignInScreen::applyHeader);
    applyHeader();
    setError(std::nullopt);
    refresh();
}

// The fields still exist here, because QWidget deletes its children in its own destructor, which
// runs after this body.
SignInScreen::~SignInScreen()
{
    // Nothing of the password outlives the page.
    m_password->edit()->clear();
    m_email->edit()->clear();
}

// The constructor's refresh may run before the page sits in a navigator, so the visibility of "Not
// now" is worked out again on showing.
void SignInScreen::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

// Runs at construction and on each theme change. The glow takes its colour from the middle of the
// finished gradient, so the card and its shadow change together.
void SignInScreen::applyHeader()
{
    const LinearGradient fill = scrimmedGradient(heroGradientFromSeed(toArgb(m_theme.heroSeed())));
    m_header->setGradient(fill);
    m_header->setShadow(glowShadow(toQColor(fill.middleColor())));
}

// nullopt hides the label as well as emptying it, so the layout leaves no gap where the message
// would be.
void SignInScreen::setError(const std::optional<QString>& error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void SignInScreen::refresh()
{
    m_submit->setLabel(m_busy ? QString() : m_creating ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
    m_ring->setVisible(m_busy);
    m_flip->setLabel(m_creating ? QStringLiteral("I already have an account") : QStringLiteral("Create a new account"));
    m_forgot->setVisible(!m_creating);
    const Navigator* navigator = Navigator::of(this);
    // "Not now" needs a page to return to: it stays hidden without a navigator, when nothing can
    // be popped, or when this is the first page.
    m_notNow->setVisible(navigator && navigator->canPop() && !navigator->isFirst(this));
    for (Button* button : {m_submit, m_flip, m_forgot, m_notNow})
        button->setEnabled(!m_busy);
}

void SignInScreen::submit()
{
    // Disabling the button is not enough, since Return in the password field also arrives here and
    // the fields stay enabled during a request.
    if (m_busy)
        return;
    // Blanks around the email are dropped, but the password is taken exactly as typed, since
    // spaces may be part of it. A password of spaces alone therefore passes the check below, while
    // an email of spaces does not.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    if (email.isEmpty() || password.isEmpty()) {
        setError(QStringLiteral("Enter your email and a password."));
        return;
    }
    fireAndForget(run(m_creating, email, password));
}

// The arguments are taken by value so that they live in the coroutine's frame, independent of the
// fields. A QCoro task starts running at once, so m_busy is already set when submit returns and a
// second press is turned away.
QCoro::Task<> SignInScreen::run(bool create, QString email, QString password)
{
    QPointer<SignInScreen> self(this);
    AuthController& auth = m_auth;
    m_busy = true;
    setError(std::nullopt);
    refresh();
    // A named task: GCC 12 mishandles a conditional temporary inside a co_await expression.
    QCoro::Task<std::optional<QString>> operation = create
        ? auth.createAccount(std::move(email), std::move(password))
        : auth.signInWithEmail(std::move(email), std::move(password));
    const std::optional<QString> answer = co_await std::move(operation);
    // self is null if the page was destroyed during the wait, so members may be touched only after
    // this check.
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    m_busy = false;
    setError(answer);
    refresh();
    const Navigator* navigator = Navigator::of(this);
    // A missing error alone does not close the page: the controller must also report signedIn.
    // Otherwise the page stays open with its buttons enabled again.
    if (!answer && auth.status() == AuthStatus::signedIn && navigator && navigator->canPop()
        && !navigator->isFirst(this))
        closeRouteOf(this);
}

// Uses only the email field and works without a password. An empty email is answered on the page
// and no request is sent.
QCoro::Task<> SignInScreen::forgotPassword()
{
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        setError(QStringLiteral("Type your email above first, then tap this."));
        co_return;
    }
    QPointer<SignInScreen> self(this);
    // email is a local copy, so the message below names the address the request was made for even
    // if the field was edited meanwhile.
    const std::optional<QString> answer = co_await m_auth.sendPasswordReset(email);
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // On success answer is nullopt, which also clears an older error, such as the hint to type an
    // email first.
    setError(answer);
    if (!answer)
        if (SnackBarHost* host = SnackBarHost::of(this))
            host->show(QStringLiteral("Password reset email sent to ") + email + QStringLiteral("."));
}
