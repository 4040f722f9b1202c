#include "core/clock.h"
#include "core/net/http_client.h"
#include "core/net/http_transport_module.h"
#include "core/net/qt_http_transport.h"
#include "support/await.h"
#include "support/fake_cloud_fixture.h"

#include "build_tree.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

class HttpClientTest : public ::testing::Test
{
protected:
    QUrl at(const QString& path) const { return QUrl(cloud.baseUrl() + path); }
    FakeCloud cloud;
};

NetworkError failureOf(QCoro::Task<HttpResponse> task)
{
    try {
        await(std::move(task));
    } catch (const NetworkError& e) {
        return e;
    }
    ADD_FAILURE() << "the request did not fail";
    return NetworkError(QString(), false);
}

} // namespace

TEST(TimeoutText, GivesTheSeconds)
{
    EXPECT_EQ(timeoutText(30000), QStringLiteral("timed out after 30 s"));
    EXPECT_EQ(timeoutText(15000), QStringLiteral("timed out after 15 s"));
    EXPECT_EQ(timeoutText(250), QStringLiteral("timed out after 0.25 s"));
}

TEST_F(HttpClientTest, EveryStatusIsAnAnswerWithItsBody)
{
    const HttpResponse notFound = await(HttpClient::request("GET", at(QStringLiteral("/nowhere")), {}, {}, 30000));
    EXPECT_EQ(notFound.status, 404);
    EXPECT_TRUE(notFound.body.contains("not found"));

    cloud.force(QStringLiteral("PATCH"), QStringLiteral("/odd"), 503, {}, 1, QByteArray("busy"));
    const HttpResponse busy =
        await(HttpClient::request("PATCH", at(QStringLiteral("/odd")), {{"X-Test", "1"}}, "{}", 30000));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, QByteArray("busy"));

    // Method, headers and body arrive as sent.
    const Json log = cloud.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].at("method"), "PATCH");
    EXPECT_EQ(log[1].at("body"), "{}");
}

TEST_F(HttpClientTest, ASilentServerTimesOutWithTheSecondsGiven)
{
    cloud.delay(QStringLiteral("/slow"), 20000);
    const NetworkError e = failureOf(HttpClient::request("GET", at(QStringLiteral("/slow")), {}, {}, 300));
    EXPECT_TRUE(e.timedOut());
    EXPECT_EQ(e.message(), QStringLiteral("timed out after 0.3 s"));
}

TEST_F(HttpClientTest, TheWholeRequestDeadlineFollowsTheClock)
{
    ManualClock clock;
    HttpClient::setClock(&clock);
    cloud.delay(QStringLiteral("/slow"), 20000);
    HttpRequest r;
    r.url = at(QStringLiteral("/slow"));
    r.timeoutMs = 60000;
    r.deadlineMs = 2000;
    // The Clock passes the deadline while the server is still silent.
    QTimer::singleShot(0, [&clock]() { clock.advance(2000); });
    const NetworkError e = failureOf(HttpClient::send(r));
    HttpClient::setClock(nullptr);
    EXPECT_TRUE(e.timedOut());
    EXPECT_EQ(e.message(), QStringLiteral("timed out after 2 s"));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(HttpClientTest, ADeadlineThatIsNotReachedLeavesNoTimer)
{
    ManualClock clock;
    HttpClient::setClock(&clock);
    HttpRequest r;
    r.url = at(QStringLiteral("/nowhere"));
    r.deadlineMs = 2000;
    const HttpResponse answer = await(HttpClient::send(r));
    HttpClient::setClock(nullptr);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(HttpClientTest, TransportFailuresCarryQtsTextWithoutTheKey)
{
    cloud.drop(QStringLiteral("/dropped"));
    QUrl dropped = at(QStringLiteral("/dropped"));
    dropped.setQuery(QStringLiteral("key=secret-key-123"));
    const NetworkError closed = failureOf(HttpClient::request("POST", dropped, {}, "x", 30000));
    EXPECT_FALSE(closed.timedOut());
    EXPECT_FALSE(closed.message().isEmpty());
    EXPECT_FALSE(closed.message().contains(QStringLiteral("secret-key-123")));

    QUrl gone = at(QStringLiteral("/v1/accounts:lookup"));
    gone.setQuery(QStringLiteral("key=secret-key-123"));
    cloud.stop();
    const NetworkError refused = failureOf(HttpClient::request("POST", gone, {}, "x", 30000));
    EXPECT_FALSE(refused.timedOut());
    EXPECT_TRUE(refused.message().contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << refused.what();
    EXPECT_FALSE(refused.message().contains(QStringLiteral("secret-key-123")));
}

// The program carries its requests through the module beside its library, opened on the first one.
class HttpModuleTest : public HttpClientTest
{
protected:
    ~HttpModuleTest() override { useLinkedTransport(); }
    // The fake cloud's own control requests go through the client too.
    static void useLinkedTransport()
    {
        HttpClient::setTransport([]() -> HttpTransport& {
            static QtHttpTransport transport;
            return transport;
        });
    }
};

TEST_F(HttpModuleTest, TheBuiltModuleCarriesRequestsAndTheirFailures)
{
    HttpClient::setTransport(HttpTransportModule::at(test_build_tree::qtPath(HTTP_MODULE_PATH)));
    cloud.force(QStringLiteral("PUT"), QStringLiteral("/doc"), 201, {}, 1, QByteArray("made"));
    const HttpResponse made = await(HttpClient::request("PUT", at(QStringLiteral("/doc")), {{"X-Test", "1"}}, "{}", 30000));
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.body, QByteArray("made"));

    cloud.delay(QStringLiteral("/slow"), 20000);
    const NetworkError slow = failureOf(HttpClient::request("GET", at(QStringLiteral("/slow")), {}, {}, 200));
    EXPECT_TRUE(slow.timedOut());
    EXPECT_EQ(slow.message(), QStringLiteral("timed out after 0.2 s"));
}

TEST_F(HttpModuleTest, AMissingModuleFailsEachRequestWithItsReasonAndNothingElse)
{
    const QString missing = QStringLiteral("/nonexistent/libmelvarra_http.so");
    HttpClient::setTransport(HttpTransportModule::at(missing));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const NetworkError failed = failureOf(HttpClient::request("GET", at(QStringLiteral("/doc")), {}, {}, 30000));
        EXPECT_FALSE(failed.timedOut());
        EXPECT_TRUE(failed.message().startsWith(QStringLiteral("the network module cannot be loaded: ")))
            << failed.what();
        EXPECT_TRUE(failed.message().contains(missing)) << failed.what();
    }
    useLinkedTransport();
    EXPECT_TRUE(cloud.requests().empty());
}
