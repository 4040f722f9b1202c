#pragma once

#include "core/backend_options.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "platform/account/cloud_core.h"
#include "platform/account/rest_account_service.h"
#include "platform/account/token_store.h"
#include "services/auth/auth_controller.h"
#include "support/await.h"
#include "support/fake_cloud_fixture.h"
#include "support/temp_home.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the event loop until done() holds; a guard of 20 s ends a hanging test with a failure
// instead of the suite's time-out (it never decides a passing result).
inline void settleUntil(const std::function<bool()>& done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    poll.start(1);
    bool gaveUp = false;
    QTimer::singleShot(20000, &loop, [&]() {
        gaveUp = true;
        loop.quit();
    });
    loop.exec();
    ASSERT_FALSE(gaveUp) << "the awaited state never came";
}

// One installation: preferences over the temporary home, pointed at the fake; the kept sign-in
// in <config>/melvarra/account.json (no keychain); the account component and a controller.
class AccountTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        preferences = std::make_unique<Preferences>();
        cloud.pointAt(*preferences);
    }

    void TearDown() override
    {
        controller.reset();
        service.reset();
    }

    // A fresh installation over the same folders: new preferences reader, store, service and controller.
    AuthController& start(NetworkTimeouts timeouts = {})
    {
        controller.reset();
        service.reset();
        store = std::make_shared<TokenStore>(nullptr, TokenStore::defaultFilePath(), &clock);
        core = std::make_shared<CloudCore>();
        service = std::make_shared<RestAccountService>(core, store, timeouts, &clock);
        controller = std::make_unique<AuthController>(
            AuthController::Backend{core, service, DefaultFirebaseOptions::fromPreferences(*preferences)});
        return *controller;
    }

    AuthController& startSettled()
    {
        AuthController& c = start();
        settleUntil([&c]() { return c.status() != AuthStatus::initializing; });
        return c;
    }

    // Requests the fake saw other than its control calls.
    int requestCount() const { return int(cloud.requests().size()); }

    FakeCloud cloud;
    ManualClock clock{LocalDateTime::fromMillisecondsSinceEpoch(1'772'700'000'000, true)};
    std::unique_ptr<Preferences> preferences;
    std::shared_ptr<TokenStore> store;
    std::shared_ptr<CloudCore> core;
    std::shared_ptr<RestAccountService> service;
    std::unique_ptr<AuthController> controller;
};
