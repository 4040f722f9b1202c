/*
 * Drives the lyrics search against a local HTTP server and checks the request sent, the hits
 * returned and the kind of failure raised. The fixture owns the server and a manual clock; apiAt
 * points a LyricsApi at a given base address and hands it that clock, so a test can pass the
 * timeout without waiting. Answers must be registered before the search that needs them. Failures
 * come in two kinds: LyricsException with a message to show, and LyricsDecodeError for a body of
 * the wrong shape.
 */
#include "core/clock.h"
#include "support/local_http_server.h"
#include "services/lyrics_api.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct EncodingCase {
    const char* text;
    const char* encoded;
};

class LyricsApiTest : public ::testing::Test
{
protected:
    // Keeps requests to the local server from going through a proxy set in the environment, which
    // could not reach it. It has to be in place before the first request.
    LyricsApiTest() { qputenv("no_proxy", "127.0.0.1,localhost"); }

    LyricsApi apiAt(const QString& base)
    {
        DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
        // The "/api" added here is why the registered paths and expected targets start with
        // "/api/search".
        options.lyricsUrl = base + QStringLiteral("/api");
        return LyricsApi(options, clock);
    }

    // The message of the LyricsException the search fails with.
    QString failureOf(LyricsApi& api, const QString& query)
    {
        // Another exception type is not caught and fails the test by itself; a search that
        // succeeds is reported below and yields an empty message.
        try {
            await(api.search(query));
        } catch (const LyricsException& e) {
            return e.message();
        }
        ADD_FAILURE() << "the search did not fail with a message";
        return {};
    }

    ManualClock clock;
    LocalHttpServer server;
};

} // namespace

TEST(EncodeQueryComponent, KeepsUnreservedWritesSpacesAsPlusAndEncodesEveryOtherByte)
{
    // Encoding works on UTF-8 bytes, so "é" becomes the two escapes %C3%A9. Since a plus stands
    // for a space, a literal plus has to become %2B.
    const EncodingCase cases[] = {
        {"la la", "la+la"},
        {"AC/DC & café", "AC%2FDC+%26+caf%C3%A9"},
        {"a+b", "a%2Bb"},
        {"~x_y.z-", "~x_y.z-"},
        {"日本", "%E6%97%A5%E6%9C%AC"},
        {"100%", "100%25"},
        {"Zz09", "Zz09"},
    };
    for (const EncodingCase& c : cases)
        EXPECT_EQ(encodeQueryComponent(QString::fromUtf8(c.text)), QByteArray(c.encoded)) << c.text;
}

TEST_F(LyricsApiTest, SendsOneGetWithTheEncodedQueryAndTheUserAgent)
{
    server.answer(QStringLiteral("/api/search"), 200, "[]");
    LyricsApi api = apiAt(server.baseUrl());
    const EncodingCase cases[] = {
        {"  la la ", "/api/search?q=la+la"},
        {"AC/DC & café", "/api/search?q=AC%2FDC+%26+caf%C3%A9"},
        {"a+b", "/api/search?q=a%2Bb"},
        {"100%", "/api/search?q=100%25"},
    };
    for (const EncodingCase& c : cases) {
        // Comparing with the count before the search shows that it sent exactly one request,
        // without a retry or a second lookup.
        const qsizetype before = server.received().size();
        EXPECT_TRUE(await(api.search(QString::fromUtf8(c.text))).isEmpty());
        ASSERT_EQ(server.received().size(), before + 1) << c.text;
        EXPECT_EQ(server.received().last().method, QByteArray("GET"));
        EXPECT_EQ(server.received().last().target, QByteArray(c.encoded));
        EXPECT_EQ(server.received().last().userAgent, QByteArray("Melvarra (songwriting app)"));
    }
}

TEST_F(LyricsApiTest, ABlankQueryAnswersNothingWithoutARequest)
{
    LyricsApi api = apiAt(server.baseUrl());
    // No answer is registered: the empty request list at the end proves that blank queries stop
    // before the network.
    EXPECT_TRUE(await(api.search(QStringLiteral("   \t"))).isEmpty());
    EXPECT_TRUE(await(api.search(QString())).isEmpty());
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(LyricsApiTest, StatusesOtherThan200AndAClosedPortGiveTheirMessages)
{
    LyricsApi api = apiAt(server.baseUrl());
    // 201 is included to show that other success codes fail as well. The body is a valid empty
    // list, so the status alone decides.
    for (const int status : {404, 503, 201}) {
        server.answer(QStringLiteral("/api/search"), status, "[]");
        EXPECT_EQ(failureOf(api, QStringLiteral("x")), QStringLiteral("Search failed. Please try again.")) << status;
    }
    LyricsApi closed = apiAt(closedPortUrl());
    EXPECT_EQ(failureOf(closed, QStringLiteral("x")),
        QStringLiteral("Couldn\u2019t reach the lyrics service. Check your connection."));
}

TEST_F(LyricsApiTest, ASilentServerFailsAsSlowExactlyWhenTheClockPasses30Seconds)
{
    SilentServer silent;
    LyricsApi api = apiAt(silent.baseUrl());
    std::optional<QString> message;
    bool finished = false;
    // The lambda needs a name because its coroutine reads the captures through the lambda object,
    // which must live until the task ends.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await api.search(QStringLiteral("slow"));
        } catch (const LyricsException& e) {
            message = e.message();
        }
        finished = true;
    };
    QCoro::Task<> running = run();
    // Gives the request and its timeout a chance to get going before the clock moves.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    clock.advance(29999);
    // A timeout that fired too early would show up in these rounds, before finished is checked at
    // 29,999 ms.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    // The last millisecond passes from within the event loop while the task is awaited, bringing
    // the total to 30,000.
    QTimer::singleShot(0, [this]() { clock.advance(1); });
    await(std::move(running));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, QStringLiteral("The lyrics service is slow right now. Try again in a moment."));
    // The timeout must not leave a timer behind on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(LyricsApiTest, HitsKeepTheServiceOrderAndLoseBlankLyrics)
{
    server.answer(QStringLiteral("/api/search"), 200, R"([
        {"artistName":"B","trackName":"Second","albumName":null,"plainLyrics":"two\n"},
        {"artistName":"A","plainLyrics":"   \n "},
        {"trackName":null,"plainLyrics":"no artist","duration":12.5},
        {"artistName":"C","trackName":"First","albumName":"LP","plainLyrics":"one"}
    ])");
    LyricsApi api = apiAt(server.baseUrl());
    const QList<LyricsHit> hits = await(api.search(QStringLiteral("q")));
    // Four entries come in and the one with blank lyrics is dropped. A missing artist and a null
    // title both get a placeholder, while a null album stays empty.
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0].trackName, QStringLiteral("Second"));
    EXPECT_EQ(hits[0].albumName, std::nullopt);
    EXPECT_EQ(hits[1].artistName, QStringLiteral("Unknown artist"));
    EXPECT_EQ(hits[1].trackName, QStringLiteral("Unknown title"));
    EXPECT_EQ(hits[2].trackName, QStringLiteral("First"));
    EXPECT_EQ(hits[2].albumName, std::optional<QString>(QStringLiteral("LP")));

    server.answer(QStringLiteral("/api/search"), 200, R"([{"trackName":"x","plainLyrics":" "}])");
    // A list whose entries all drop out is an empty result, not a failure.
    EXPECT_TRUE(await(api.search(QStringLiteral("q"))).isEmpty());
}

TEST_F(LyricsApiTest, BodiesOfTheWrongShapeAreDecodeErrorsNotMessages)
{
    LyricsApi api = apiAt(server.baseUrl());
    // Covers a body that is no list, no JSON, a list of the wrong items, a field of the wrong type
    // and no content at all, all sent with status 200 so that decoding is what fails.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray("<html>"), QByteArray("[1]"),
             QByteArray(R"([{"trackName":5,"plainLyrics":"x"}])"), QByteArray("")}) {
        server.answer(QStringLiteral("/api/search"), 200, body);
        bool decodeError = false;
        try {
            await(api.search(QStringLiteral("q")));
        } catch (const LyricsDecodeError&) {
            decodeError = true;
        } catch (const LyricsException& e) {
            ADD_FAILURE() << "a message for " << body.constData() << ": " << e.what();
        }
        EXPECT_TRUE(decodeError) << body.constData();
    }
}
