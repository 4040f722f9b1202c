/*
 * Turns the events of an account backend into one observable pair, the status and the current
 * user, and turns failures of account operations into text for the user. Construction queues
 * start(), which runs initialise() to bring up the core and then subscribe to account events; from
 * then on onAccountState() feeds the state. Operations such as sign-in leave the state to that
 * subscription and return just the error text or none. Coroutines copy the shared pointers they
 * need before they suspend, and those that use members after a wait check a QPointer first,
 * because the controller may be destroyed meanwhile.
 */
#include "services/auth/auth_controller.h"

#include "core/async.h"
#include "platform/account/cloud_core.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// Rethrows the stored exception to sort it by type. An AccountError gives its friendlyText()
// without the prefix, since those sentences stand alone; other failures put their own text after
// the prefix. The pointer must not be null, so callers test it first.
std::optional<QString> textOf(std::exception_ptr error, const QString& prefix)
{
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& e) {
        return AuthController::friendlyText(e.code());
    } catch (const std::exception& e) {
        return prefix + QString::fromUtf8(e.what());
    } catch (...) {
        return prefix + QStringLiteral("unknown error");
    }
}

} // namespace

QString authStatusText(AuthStatus status)
{
    switch (status) {
    case AuthStatus::initializing: return QStringLiteral("AuthStatus.initializing");
    case AuthStatus::signedOut: return QStringLiteral("AuthStatus.signedOut");
    case AuthStatus::signedIn: return QStringLiteral("AuthStatus.signedIn");
    case AuthStatus::notConfigured: return QStringLiteral("AuthStatus.notConfigured");
    }
    // Reached just for a value outside the enumerators; the result is a null string.
    return {};
}

AuthController::AuthController(QObject* parent) : AuthController(Backend{}, parent) {}

AuthController::AuthController(Backend backend, QObject* parent) : QObject(parent), m_backend(std::move(backend))
{
    // With this as the timer's context, the call is dropped if the controller is destroyed before
    // the event loop gets to it.
    QTimer::singleShot(0, this, [this]() { fireAndForget(start()); });
}

AuthController::~AuthController() = default;

// Last net for exceptions out of initialise(), which a subclass may override: they end as
// notConfigured, so the status doesn't stay at initializing.
QCoro::Task<> AuthController::start()
{
    QPointer<AuthController> self(this);
    try {
        co_await initialise();
    } catch (...) {
        if (self)
            self->setState(AuthStatus::notConfigured, std::nullopt);
    }
}

QCoro::Task<> AuthController::initialise()
{
    QPointer<AuthController> self(this);
    // A build without a usable key never touches the backend, not even the kept sign-in.
    if (!m_backend.accounts || !m_backend.core || !m_backend.options.isConfigured()) {
        setState(AuthStatus::notConfigured, std::nullopt);
        co_return;
    }
    std::optional<QString> failed;
    try {
        co_await m_backend.core->initializeApp(m_backend.options);
        // The wait above may outlive the controller, so self is tested before the member is
        // written. The callback captures the QPointer too, not this, so an event that arrives
        // after destruction does nothing.
        if (self)
            m_subscription = m_backend.accounts->subscribe(
                [self](std::shared_ptr<AccountUser> user) {
                    if (self)
                        self->onAccountState(std::move(user));
                });
    } catch (const std::exception& e) {
        failed = QString::fromUtf8(e.what());
    } catch (...) {
        failed = QStringLiteral("unknown error");
    }
    if (failed) {
        std::fprintf(stderr, "[auth] Firebase init failed: %s\n", qPrintable(*failed));
        if (self)
            setState(AuthStatus::notConfigured, std::nullopt);
    }
}

void AuthController::onAccountState(std::shared_ptr<AccountUser> user)
{
    // An event can't lift the controller out of notConfigured, and none counts after dispose().
    if (m_disposed || m_status == AuthStatus::notConfigured)
        return;
    // Must be read before user is moved into m_user below.
    const bool unverified = user && !user->emailVerified();
    const AuthStatus next = user ? AuthStatus::signedIn : AuthStatus::signedOut;
    // Written directly and not through setState(), so changed() goes out for every accepted event,
    // even if the same user object is reported again. Both fields are set before the signal, so
    // slots see a matching pair.
    m_status = next;
    m_user = std::move(user);
    emit changed();
    // A verification made meanwhile (in a mail on another device) is picked up.
    if (unverified)
        fireAndForget(refreshUser());
}

void AuthController::setState(AuthStatus status, std::shared_ptr<AccountUser> user)
{
    // Users are compared by pointer: two objects for the same account count as a change.
    if (status == m_status && user == m_user)
        return;
    m_status = status;
    m_user = std::move(user);
    emit changed();
}

QString AuthController::email() const
{
    if (!m_user)
        return {};
    return m_user->email().value_or(QString());
}

QString AuthController::displayName() const
{
    if (m_user) {
        const QString name = m_user->displayName().value_or(QString()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return email();
}

bool AuthController::needsEmailVerification() const
{
    // A null user ends the test before it is dereferenced; an unverified account whose provider
    // list lacks "password" answers false.
    return m_user && !m_user->emailVerified() && m_user->providerIds().contains(QStringLiteral("password"));
}

QString AuthController::friendlyText(const QString& code)
{
    if (code == QLatin1String("invalid-email"))
        return QStringLiteral("That email address doesn’t look right.");
    if (code == QLatin1String("user-disabled"))
        return QStringLiteral("This account has been disabled.");
    // The three codes share one text, so the message doesn't tell whether the address or the
    // password was wrong.
    if (code == QLatin1String("user-not-found") || code == QLatin1String("wrong-password") ||
        code == QLatin1String("invalid-credential"))
        return QStringLiteral("Wrong email or password.");
    if (code == QLatin1String("email-already-in-use"))
        return QStringLiteral("There’s already an account with that email — try signing in.");
    if (code == QLatin1String("weak-password"))
        return QStringLiteral("Please pick a longer password (6+ characters).");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("No connection — check your internet and try again.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Too many attempts — wait a moment and try again.");
    // An unlisted code stays visible: "abc" gives "Something went wrong (abc)."
    return QStringLiteral("Something went wrong (") + code + QStringLiteral(").");
}

namespace {

// Not an AccountError, so textOf() shows it after the operation's prefix.
std::runtime_error notSetUp() { return std::runtime_error("the account service is not set up"); }

} // namespace

// The local copy of the service pointer keeps the service alive during the wait, and no member is
// used afterwards, so no QPointer is needed here. The address is trimmed, but the password goes on
// as typed, since blanks may belong to it.
QCoro::Task<std::optional<QString>> AuthController::signInWithEmail(QString email, QString password)
{
    auto accounts = m_backend.accounts;
    std::exception_ptr error;
    try {
        // Thrown inside the try, so a missing service takes the same path to the user as a failed
        // request.
        if (!accounts)
            throw notSetUp();
        co_await accounts->signInWithEmailAndPassword(email.trimmed(), password);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return textOf(error, QStringLiteral("Sign-in failed. "));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::createAccount(QString email, QString password)
{
    auto accounts = m_backend.accounts;
    std::shared_ptr<AccountUser> created;
    std::exception_ptr error;
    try {
        if (!accounts)
            throw notSetUp();
        created = co_await accounts->createUserWithEmailAndPassword(email.trimmed(), password);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return textOf(error, QStringLiteral("Could not create the account. "));
    // From here on the answer is success; without a user object there is just no mail to send.
    if (created) {
        // The account exists either way; "Resend email" covers a mail that did not go out.
        try {
            co_await created->sendEmailVerification();
        } catch (...) {
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::sendPasswordReset(QString email)
{
    auto accounts = m_backend.accounts;
    std::exception_ptr error;
    try {
        if (!accounts)
            throw notSetUp();
        co_await accounts->sendPasswordResetEmail(email.trimmed());
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return textOf(error, QStringLiteral("Could not send the reset email. "));
    co_return std::nullopt;
}

// A failure is swallowed. The status and user aren't changed here; they follow the subscription's
// next event.
QCoro::Task<> AuthController::signOut()
{
    auto accounts = m_backend.accounts;
    if (!accounts)
        co_return;
    try {
        co_await accounts->signOut();
    } catch (...) {
    }
}

QCoro::Task<> AuthController::refreshUser()
{
    QPointer<AuthController> self(this);
    // The copy keeps this user alive through the reload, even if onAccountState() replaces m_user
    // meanwhile.
    auto user = m_user;
    auto accounts = m_backend.accounts;
    if (!user || !accounts)
        co_return;
    try {
        co_await user->reload();
    } catch (...) {
        co_return; // user stays as it was, nobody is told
    }
    // The order matters: m_disposed may be read only once self shows that the controller still
    // exists.
    if (!self || m_disposed)
        co_return;
    m_user = accounts->currentUser();
    // Sent without comparing, since a reload could change the same object in place and a pointer
    // test would miss it.
    emit changed();
}

QCoro::Task<std::optional<QString>> AuthController::resendVerification()
{
    auto user = m_user;
    if (!user)
        co_return std::nullopt;
    std::exception_ptr error;
    try {
        co_await user->sendEmailVerification();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return textOf(error, QStringLiteral("Could not send the email. "));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::deleteAccount()
{
    auto user = m_user;
    if (!user)
        co_return QStringLiteral("Not signed in.");
    std::exception_ptr error;
    try {
        co_await user->deleteUser();
    } catch (const AccountError& e) {
        // Handled here because friendlyText() doesn't list this code and would give its general
        // text, which doesn't say what to do next.
        if (e.code() == QLatin1String("requires-recent-login"))
            co_return QStringLiteral(
                "For safety, deleting needs a fresh sign-in. Sign out, sign back in, then try again.");
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        co_return textOf(error, QStringLiteral("Could not delete the account. "));
    co_return std::nullopt;
}

void AuthController::dispose()
{
    m_subscription.cancel();
    // The flag also stops a refreshUser() that was already waiting, and events of a subscription
    // that initialise() makes after this call.
    m_disposed = true;
}
