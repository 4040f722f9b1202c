#pragma once

#include "platform/account/account_service.h"
#include "platform/account/token_store.h"

#include <memory>

class RestAccountService;

// The signed-in user of RestAccountService: its fields, the refresh token and the cached ID
// token with the Clock time at which it expires.
class RestAccountUser final : public AccountUser, public std::enable_shared_from_this<RestAccountUser>
{
public:
    RestAccountUser(std::weak_ptr<RestAccountService> service, StoredAccount record);

    QString uid() const override { return m_record.uid; }
    std::optional<QString> email() const override { return m_record.email; }
    std::optional<QString> displayName() const override { return m_record.displayName; }
    bool emailVerified() const override { return m_record.emailVerified; }
    QStringList providerIds() const override { return m_record.providerIds; }

    QCoro::Task<> reload() override;
    QCoro::Task<> sendEmailVerification() override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<QString> idToken(bool forceRefresh = false) override;

    // Tokens are refreshed when less than this much of their life is left.
    static constexpr qint64 kRefreshMarginUs = 5LL * 60 * 1000000;

private:
    friend class RestAccountService;
    std::shared_ptr<RestAccountService> service() const;

    struct PendingRefresh;

    std::weak_ptr<RestAccountService> m_service;
    std::shared_ptr<PendingRefresh> m_pendingRefresh; // callers arriving meanwhile wait for it
    StoredAccount m_record;
    QString m_idToken;
    qint64 m_idTokenExpiresUs = 0; // Clock µs since the epoch
};
