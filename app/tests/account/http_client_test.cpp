#include "core/clock.h"
#include "core/net/http_client.h"
#include "support/await.h"
#include "support/fake_cloud_fixture.h"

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
