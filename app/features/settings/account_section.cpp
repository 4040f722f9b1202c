/*
 * Shows the account part of the settings and runs its actions. The content is thrown away and
 * built anew from the controller's state at each changed signal, so the actions never patch the
 * widgets themselves. Each action is a coroutine started from a click and left to run by itself,
 * and the section may be destroyed while one waits. After a wait they therefore use only local
 * copies: a reference to the controller and a guarded pointer to the section. The controller and
 * the routes are held by reference and must outlive the section.
 */
#include "features/settings/account_section.h"

#include "core/async.h"
#include "features/settings/settings_card.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/section_label.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "services/auth/auth_controller.h"
#include "services/cloud_backup/cloud_backup_service.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

AccountSection::AccountSection(AuthController& auth, const AppRoutes& routes, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_routes(routes), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    // Connected before the first build, so later changes of the account arrive here without any
    // polling.
    connect(&m_auth, &AuthController::changed, this, &AccountSection::rebuild);
    rebuild();
}

void AccountSection::rebuild()
{
    // A control of the old content may be the one whose signal brought us here.
    if (m_content) {
        // deleteLater takes effect only back in the event loop; hiding the old content now keeps
        // it from showing beside the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // Cleared before the early return below; otherwise the next rebuild would reach for a widget
    // that has already been deleted.
    m_content = nullptr;
    const AuthStatus status = m_auth.status();
    const bool shown = status == AuthStatus::signedIn || status == AuthStatus::signedOut;
    // In any other state the whole section is hidden and no content is built.
    setVisible(shown);
    if (!shown)
        return;

    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new SectionLabel(QStringLiteral("Account")));
    auto* card = new SettingsCard;
    if (status == AuthStatus::signedIn) {
        auto* who = new ListTile(QStringLiteral("account_circle"), m_auth.displayName(), QStringLiteral("Signed in"));
        who->setObjectName(QStringLiteral("accountSection.name"));
        who->setIconColour(uiColours().primary);
        who->setTitleMaximumLines(2);
        who->titleLabel()->setWeight(600);
        card->addRow(who);
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(8, 4, 8, 4);
        auto* signOutButton = new Button(QStringLiteral("Sign out"), ButtonKind::text);
        signOutButton->setObjectName(QStringLiteral("accountSection.signOut"));
        auto* remove = new Button(QStringLiteral("Delete account"), ButtonKind::text);
        remove->setObjectName(QStringLiteral("accountSection.delete"));
        remove->setIconName(QStringLiteral("delete_forever"));
        remove->setColours(Qt::transparent, uiColours().error);
        row->addWidget(signOutButton);
        row->addStretch(1);
        row->addWidget(remove);
        card->addRow(actions);
        connect(signOutButton, &Button::clicked, this, [this] { fireAndForget(signOut()); });
        connect(remove, &Button::clicked, this, [this] { fireAndForget(deleteAccount()); });
    } else {
        auto* signIn = new ListTile(QStringLiteral("account_circle"), QStringLiteral("Sign in or create an account"),
            QStringLiteral("One account, all your devices — free"), ListTileTrailing::chevron);
        signIn->setObjectName(QStringLiteral("accountSection.signIn"));
        signIn->setClickable(true);
        connect(signIn, &ListTile::clicked, this, &AccountSection::openSignIn);
        card->addRow(signIn);
    }
    col->addWidget(card);

    // Asked separately from the sign-in state, so the card is added below whichever rows were
    // built above.
    if (m_auth.needsEmailVerification()) {
        auto* verify = new Surface(&ColorScheme::primaryContainer, CornerRadii::all(20));
        verify->setObjectName(QStringLiteral("accountSection.verify"));
        auto* v = new QVBoxLayout(verify);
        v->setContentsMargins(16, 14, 16, 8);
        v->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(new IconLabel(QStringLiteral("mark_email_unread"), 22, &ColorScheme::onPrimaryContainer));
        auto* title = new TextLabel(QStringLiteral("Verify your email"), &TypeScale::titleSmall,
            &ColorScheme::onPrimaryContainer);
        title->setWeight(700);
        head->addWidget(title, 1);
        v->addLayout(head);
        auto* text = new TextLabel(QStringLiteral("We sent a link to ") + m_auth.email()
                + QStringLiteral(" — it proves the address is really yours, so you can always recover the account")
                + QStringLiteral(". Check spam too."),
            &TypeScale::bodyMedium, &ColorScheme::onPrimaryContainer);
        text->setWordWrap(true);
        v->addWidget(text);
        auto* buttons = new QHBoxLayout;
        auto* resendButton = new Button(QStringLiteral("Resend email"), ButtonKind::text);
        resendButton->setObjectName(QStringLiteral("accountSection.resend"));
        auto* clicked = new Button(QStringLiteral("I’ve clicked the link"), ButtonKind::text);
        clicked->setObjectName(QStringLiteral("accountSection.clicked"));
        buttons->addStretch(1);
        buttons->addWidget(resendButton);
        buttons->addWidget(clicked);
        v->addLayout(buttons);
        connect(resendButton, &Button::clicked, this, [this] { fireAndForget(resend()); });
        connect(clicked, &Button::clicked, this, [this] { fireAndForget(checkVerified()); });
        col->addWidget(verify);
    }
    m_column->addWidget(m_content);
}

void AccountSection::openSignIn()
{
    // The route is optional; without one the tap does nothing.
    if (m_routes.signIn)
        pushSettingsPage(this, m_routes.signIn(false, false), QStringLiteral("signIn"));
}

// Has the controller refresh the user first and only then reads whether verification is still
// needed, so the message reflects the refreshed state and not the one the card was built from.
QCoro::Task<> AccountSection::checkVerified()
{
    // Becomes null if the section is destroyed during the wait, where a plain this would dangle.
    QPointer<QWidget> self(this);
    AuthController& auth = m_auth;
    co_await auth.refreshUser();
    showSettingsSnack(self, auth.needsEmailVerification()
            ? QStringLiteral("Not verified yet — click the link in the email first.")
            : QStringLiteral("Email verified — all set!"));
}

QCoro::Task<> AccountSection::resend()
{
    QPointer<QWidget> self(this);
    const std::optional<QString> answer = co_await m_auth.resendVerification();
    // An empty answer counts as success and gets the standard text; otherwise the returned text is
    // shown as it is.
    showSettingsSnack(self, answer.value_or(QStringLiteral("Verification email sent — check your inbox.")));
}

// Asks first, then signs out through the controller. It shows no message of its own.
QCoro::Task<> AccountSection::signOut()
{
    // Taken before the dialog is awaited, since reading m_auth afterwards would go through a
    // section that may be gone.
    AuthController& auth = m_auth;
    auto* dialog = new AlertDialog(QStringLiteral("signOutDialog"));
    dialog->setTitle(QStringLiteral("Sign out?"));
    dialog->setMessage(QStringLiteral("Your songs and demos stay on this device — only the account is disconnected."));
    // Cancel carries an invalid QVariant, which reads as false in toBool, so only the confirm
    // button's true goes on to sign out.
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("signOutDialog.cancel"));
    dialog->addAction(QStringLiteral("Sign out"), ButtonKind::filled, true, QStringLiteral("signOutDialog.confirm"));
    const QVariant answer = co_await showDialog(this, dialog);
    if (answer.toBool())
        co_await auth.signOut();
}

// Runs in a fixed order: confirm, fetch the token, delete the account, then delete the cloud
// backups. Every step that fails or is refused ends the run before the next, more final one.
QCoro::Task<> AccountSection::deleteAccount()
{
    QPointer<QWidget> self(this);
    AuthController& auth = m_auth;
    auto* dialog = new AlertDialog(QStringLiteral("deleteAccountDialog"));
    dialog->setIconName(QStringLiteral("delete_forever"));
    dialog->setTitle(QStringLiteral("Delete your account?"));
    dialog->setMessage(QStringLiteral("This permanently removes your account")
        + QStringLiteral(". Your songs, demos and setlists stay on this device.\n\nThis cannot be undone."));
    dialog->addAction(
        QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("deleteAccountDialog.cancel"));
    Button* confirm = dialog->addAction(
        QStringLiteral("Delete forever"), ButtonKind::filled, true, QStringLiteral("deleteAccountDialog.confirm"));
    confirm->setColours(uiColours().error, uiColours().onError);
    const QVariant answer = co_await showDialog(this, dialog);
    if (!answer.toBool())
        co_return;

    // The token is taken while the account still exists; without it nothing is deleted.
    const std::shared_ptr<AccountUser> user = auth.user();
    std::optional<QString> token;
    if (user) {
        try {
            token = co_await user->idToken();
        } catch (const std::exception&) {
            // A standard exception while fetching the token ends the run with the account still in
            // place.
            co_return;
        }
    }
    const std::optional<QString> failure = co_await auth.deleteAccount();
    // A text here is the reason the deletion failed. It is shown, and the cloud backups are left
    // alone because the account still needs them.
    if (failure) {
        showSettingsSnack(self, *failure);
        co_return;
    }
    // Only now that the account is deleted are its backups removed, with the user and token taken
    // beforehand. With no user there is nothing to pass on, and this step is left out.
    if (user)
        co_await CloudBackupService::instance().deleteAll(user, token);
    showSettingsSnack(self, QStringLiteral("Account deleted."));
}
