#pragma once

#include "core/json_read.h"
#include "core/net/http_client.h"
#include "platform/account/account_listeners.h"
#include "platform/account/account_service.h"

#include <map>
#include <memory>

class Clock;
class CloudCore;
class TokenStore;
class RestAccountUser;

// The account service over its REST interface (Identity Toolkit v1 shapes and the token
// service), with the sign-in kept in a TokenStore. Addresses and key come from the CloudCore
// at each request. Must be owned by a std::shared_ptr.
class RestAccountService final : public AccountService, public std::enable_shared_from_this<RestAccountService>
{
public:
    RestAccountService(std::shared_ptr<CloudCore> core, std::shared_ptr<TokenStore> store,
        NetworkTimeouts timeouts = {}, Clock* clock = nullptr);
    ~RestAccountService() override;

    std::shared_ptr<AccountUser> currentUser() const override;
    AccountSubscription subscribe(AccountStateListener listener) override;

    QCoro::Task<std::shared_ptr<AccountUser>> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<std::shared_ptr<AccountUser>> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<> sendPasswordResetEmail(QString email) override;
    QCoro::Task<> signOut() override;

    // The account code of an error message of the service ("WEAK_PASSWORD : …" → "weak-password").
    static QString codeForMessage(const QString& message);

private:
    friend class RestAccountUser;

    QCoro::Task<> loadStored();
    QCoro::Task<std::shared_ptr<AccountUser>> signedIn(QString op, QString email, QString password);
    // POST <accountUrl>/v1/accounts:<op>?key=… with a JSON body; the answer's JSON object.
    QCoro::Task<Json> accountCall(QString op, Json body);
    QCoro::Task<Json> post(QUrl url, QByteArray contentType, QByteArray body);
    // The token service: a fresh ID token for the user; refusals that end the sign-in sign out.
    QCoro::Task<> refresh(std::shared_ptr<RestAccountUser> user);
    // Calls op with the user's ID token; a token the service calls invalid or expired is
    // refreshed once and the call repeated.
    QCoro::Task<Json> withToken(std::shared_ptr<RestAccountUser> user, QString op, Json body);
    QCoro::Task<> keep(std::shared_ptr<RestAccountUser> user);
    QCoro::Task<> endSession(std::shared_ptr<RestAccountUser> user);
    void setUser(std::shared_ptr<RestAccountUser> user);
    void notify();
    Clock& clock() const;

    std::shared_ptr<CloudCore> m_core;
    std::shared_ptr<TokenStore> m_store;
    NetworkTimeouts m_timeouts;
    Clock* m_clock;
    std::shared_ptr<RestAccountUser> m_user;
    AccountListeners m_listeners;
    bool m_loadStarted = false;
    bool m_loaded = false;
};
