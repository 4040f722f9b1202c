/*
 * An account service held in memory, with accounts, call counts, planned failures and sent mails
 * as plain data. The awaited operations of the service and of its users pass through enter before
 * doing their work, which counts the call and may throw a planned error. Sign-in, sign-out and
 * deletion of the current user go through setUser, which informs the listeners. Users hold the
 * service weakly and reach it through lockOrThrow.
 */
#include "platform/account/fake_account_service.h"

namespace {

// The returned pointer also keeps the service alive until the operation ends.
std::shared_ptr<FakeAccountService> lockOrThrow(const std::weak_ptr<FakeAccountService>& weak)
{
    auto s = weak.lock();
    if (!s)
        throw AccountError(QStringLiteral("no-current-user"));
    return s;
}

} // namespace

void FakeAccountService::enter(const QString& operation)
{
    // Counted before the failure test, so a call that is made to fail counts as well.
    ++m_calls[operation];
    auto it = m_failures.find(operation);
    if (it != m_failures.end()) {
        // Copied out before the entry is erased. Erasing makes the failure happen once; the next
        // call goes through.
        std::exception_ptr error = it->second;
        m_failures.erase(it);
        std::rethrow_exception(error);
    }
}

int FakeAccountService::totalCalls() const
{
    int n = 0;
    for (int c : m_calls)
        n += c;
    return n;
}

// Holds one failure per operation: a second call before the first is used replaces it.
void FakeAccountService::failNext(const QString& operation, std::exception_ptr error) { m_failures[operation] = std::move(error); }

void FakeAccountService::addAccount(Account account)
{
    if (account.uid.isEmpty())
        account.uid = QStringLiteral("fake-uid-%1").arg(m_nextUid++);
    // Taken before account is moved from. The lower-case key makes lookup ignore case, and adding
    // the same address again replaces the account.
    const QString key = account.email.toLower();
    m_accounts[key] = std::move(account);
}

// The result points into m_accounts, so it must not be used after that account is removed.
FakeAccountService::Account* FakeAccountService::account(const QString& email)
{
    auto it = m_accounts.find(email.toLower());
    return it == m_accounts.end() ? nullptr : &it->second;
}

// Sets the user without calling listeners; an unknown address leaves the state as it was.
void FakeAccountService::startSignedIn(const QString& email)
{
    if (Account* a = account(email))
        m_user = userFor(*a);
}

// The user gets copies of the account's fields, so later changes to the account show only after
// reload.
std::shared_ptr<FakeAccountUser> FakeAccountService::userFor(const Account& a)
{
    auto user = std::make_shared<FakeAccountUser>(weak_from_this(), a.uid);
    user->m_email = a.email;
    user->m_displayName = a.displayName;
    user->m_emailVerified = a.emailVerified;
    user->m_providerIds = a.providerIds;
    return user;
}

void FakeAccountService::setUser(std::shared_ptr<FakeAccountUser> user)
{
    // Replaced before the listeners run, so they find the new state in place.
    m_user = std::move(user);
    for (const auto& fn : m_listeners.snapshot())
        fn(m_user);
}

AccountSubscription FakeAccountService::subscribe(AccountStateListener listener)
{
    const quint64 id = m_listeners.add(std::move(listener));
    const std::weak_ptr<const FakeAccountService> weak = weak_from_this();
    // m_user is read when the event fires, so a sign-in made in between is what the listener gets.
    m_listeners.reportLater(weak, id, [this]() { return std::shared_ptr<AccountUser>(m_user); });
    return m_listeners.subscription(weak, id);
}

QCoro::Task<std::shared_ptr<AccountUser>> FakeAccountService::signInWithEmailAndPassword(QString email, QString password)
{
    // Keeps the service alive while setUser runs listeners, which might drop the last other
    // reference.
    auto self = shared_from_this();
    enter(QStringLiteral("signIn"));
    Account* a = account(email);
    if (!a)
        throw AccountError(QStringLiteral("user-not-found"));
    if (a->password != password)
        throw AccountError(QStringLiteral("wrong-password"));
    setUser(userFor(*a));
    co_return std::shared_ptr<AccountUser>(m_user);
}

QCoro::Task<std::shared_ptr<AccountUser>> FakeAccountService::createUserWithEmailAndPassword(
    QString email, QString password)
{
    auto self = shared_from_this();
    enter(QStringLiteral("createUser"));
    if (account(email))
        throw AccountError(QStringLiteral("email-already-in-use"));
    // Five characters are refused, six are accepted.
    if (password.size() < 6)
        throw AccountError(QStringLiteral("weak-password"));
    Account a;
    a.email = email;
    a.password = password;
    addAccount(a);
    // Looked up again because addAccount fills in the uid on its own copy, not on a.
    setUser(userFor(*account(email)));
    co_return std::shared_ptr<AccountUser>(m_user);
}

QCoro::Task<> FakeAccountService::sendPasswordResetEmail(QString email)
{
    auto self = shared_from_this();
    enter(QStringLiteral("sendPasswordReset"));
    if (!account(email))
        throw AccountError(QStringLiteral("user-not-found"));
    m_mails.append(QStringLiteral("PASSWORD_RESET ") + email);
    co_return;
}

QCoro::Task<> FakeAccountService::signOut()
{
    auto self = shared_from_this();
    enter(QStringLiteral("signOut"));
    // Listeners are called even when nobody was signed in.
    setUser(nullptr);
    co_return;
}

QCoro::Task<> FakeAccountUser::reload()
{
    auto s = lockOrThrow(m_service);
    s->enter(QStringLiteral("reload"));
    // Searched by uid, not by address, so the user is still found after its address changes.
    for (const auto& [key, a] : s->m_accounts) {
        if (a.uid == m_uid) {
            m_email = a.email;
            m_displayName = a.displayName;
            m_emailVerified = a.emailVerified;
            m_providerIds = a.providerIds;
            co_return;
        }
    }
    throw AccountError(QStringLiteral("user-not-found"));
}

QCoro::Task<> FakeAccountUser::sendEmailVerification()
{
    auto s = lockOrThrow(m_service);
    s->enter(QStringLiteral("sendEmailVerification"));
    s->m_mails.append(QStringLiteral("VERIFY_EMAIL ") + m_email.value_or(QString()));
    co_return;
}

QCoro::Task<> FakeAccountUser::deleteUser()
{
    auto s = lockOrThrow(m_service);
    // Holds this user through setUser(nullptr), which may drop the last other reference to it.
    auto self = shared_from_this();
    s->enter(QStringLiteral("delete"));
    for (auto it = s->m_accounts.begin(); it != s->m_accounts.end(); ++it) {
        if (it->second.uid == m_uid) {
            s->m_accounts.erase(it);
            // Needed because erase has made the iterator invalid.
            break;
        }
    }
    // Compares objects, not uids: deleting through an older user object leaves the current one
    // signed in.
    if (s->m_user == self)
        s->setUser(nullptr);
    co_return;
}

// The token depends on the uid alone and the refresh flag is ignored: uid "fake-uid-1" gives
// "fake-id-token-fake-uid-1".
QCoro::Task<QString> FakeAccountUser::idToken(bool)
{
    auto s = lockOrThrow(m_service);
    s->enter(QStringLiteral("idToken"));
    co_return QStringLiteral("fake-id-token-") + m_uid;
}
