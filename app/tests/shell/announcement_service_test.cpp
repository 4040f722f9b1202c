/*
 * Tests the fetching and filtering of one announcement document from a local server that speaks
 * the database's REST format. Helpers build the document and a service pointed at the server;
 * fetch() is checked for what it reads, announcementWorthShowing() for whether the user should see
 * it. Preferences and a manual clock are shared with the service by the fixture, so a dismissal
 * can be read back and a timeout can be reached without real waiting.
 */
#include "core/clock.h"
#include "core/json_read.h"
#include "core/preferences.h"
#include "support/local_http_server.h"
#include "services/announcement_service.h"
#include "support/await.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kPath = QStringLiteral("/v1/projects/melvarra/databases/(default)/documents/app/announcement");

// The document as the database's REST interface answers it: every field a typed value.
QByteArray document(const Json& fields)
{
    Json doc = Json::object();
    doc["name"] = "projects/melvarra/databases/(default)/documents/app/announcement";
    doc["fields"] = fields;
    return QByteArray::fromStdString(doc.dump());
}

// Wraps a string as the REST format does, with the type as the key. Integers travel the same way
// but as text, as in {"integerValue": "58"}.
Json text(const char* value) { return Json{{"stringValue", value}}; }

// The smallest document that gives an announcement: an id and a message. Tests add or replace
// single fields, so a changed outcome comes from that field.
Json baseFields()
{
    return Json{{"id", text("a1")}, {"message", text("New chords are in")}};
}

class AnnouncementServiceTest : public ::testing::Test
{
protected:
    // Keeps a proxy set in the environment from catching requests to the local server. It runs
    // before a test body can create a service.
    AnnouncementServiceTest() { qputenv("no_proxy", "127.0.0.1,localhost"); }

    // The key set here counts as configured, so the service does send requests. Each service made
    // here works on the fixture's preferences and clock.
    AnnouncementService serviceAt(const QString& base)
    {
        DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
        options.apiKey = QStringLiteral("test-key");
        options.projectId = QStringLiteral("melvarra");
        options.databaseUrl = base;
        return AnnouncementService(preferences, options, clock);
    }

    ManualClock clock;
    InMemoryPreferences preferences;
    LocalHttpServer server;
};

} // namespace

TEST_F(AnnouncementServiceTest, ReadsTheTypedDocumentWithoutAuthorisation)
{
    Json fields = baseFields();
    // The number arrives as text and must come out as the integer 58. The unknown "extra" field
    // further down must be ignored.
    fields["showBelowBuild"] = Json{{"integerValue", "58"}};
    fields["platform"] = text("linux");
    fields["url"] = text("https://example.org/x");
    fields["linkLabel"] = text("Read more");
    fields["extra"] = Json{{"booleanValue", true}};
    server.answer(kPath, 200, document(fields));
    AnnouncementService service = serviceAt(server.baseUrl());

    const std::optional<Announcement> a = await(service.fetch());
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, Announcement(QStringLiteral("a1"), QStringLiteral("New chords are in"), 58, QStringLiteral("linux"),
                      QStringLiteral("https://example.org/x"), QStringLiteral("Read more")));
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received()[0].method, QByteArray("GET"));
    // The document is public, so no authorisation header is sent even though the options hold a
    // key.
    EXPECT_TRUE(server.received()[0].authorization.isEmpty());
}

TEST_F(AnnouncementServiceTest, WithoutAnAccountServiceNothingIsAsked)
{
    // A complete announcement is ready on the server, so getting none must come from the key, and
    // the empty request list confirms that nobody asked.
    server.answer(kPath, 200, document(baseFields()));
    for (const char* key : {"REPLACE_WITH_API_KEY", ""}) {
        SCOPED_TRACE(key);
        DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
        options.apiKey = QString::fromLatin1(key);
        options.projectId = QStringLiteral("melvarra");
        options.databaseUrl = server.baseUrl();
        AnnouncementService service(preferences, options, clock);
        EXPECT_EQ(await(service.announcementWorthShowing()), std::nullopt);
    }
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(AnnouncementServiceTest, DecidesWhoSeesIt)
{
    AnnouncementService service = serviceAt(server.baseUrl());
    // The running build is 57: a limit of 58 shows the message and a limit of 57 does not, so
    // "below" is strict. A limit that isn't a number counts as no limit. The platform is compared
    // without regard to case or surrounding spaces, and an empty one means everybody.
    const struct {
        const char* what;
        const char* member;
        Json value; // null: the member is left out
        bool shown;
    } cases[] = {
        {"below build 58", "showBelowBuild", Json{{"integerValue", "58"}}, true},
        {"below build 57", "showBelowBuild", Json{{"integerValue", "57"}}, false},
        {"below build x", "showBelowBuild", Json{{"integerValue", "x"}}, true},
        {"no build limit", "showBelowBuild", Json(), true},
        {"platform ' LINUX '", "platform", text(" LINUX "), true},
        {"platform android", "platform", text("android"), false},
        {"platform windows", "platform", text("windows"), false},
        {"platform empty", "platform", text(""), true},
        {"no platform", "platform", Json(), true},
        {"message of spaces", "message", text("   "), false},
    };
    for (const auto& c : cases) {
        // Starts from fresh fields in each pass, so a value from the previous case can't carry
        // over.
        Json fields = baseFields();
        if (!c.value.is_null())
            fields[c.member] = c.value;
        server.answer(kPath, 200, document(fields));
        EXPECT_EQ(await(service.announcementWorthShowing()).has_value(), c.shown) << c.what;
    }
}

TEST_F(AnnouncementServiceTest, ADismissedIdStaysDismissedUntilANewOneComes)
{
    AnnouncementService service = serviceAt(server.baseUrl());
    server.answer(kPath, 200, document(baseFields()));
    ASSERT_TRUE(await(service.announcementWorthShowing()).has_value());
    await(service.dismiss(QStringLiteral("a1")));
    // The dismissal is kept as the id itself, so it holds for this announcement and a later one
    // with another id gets through.
    EXPECT_EQ(preferences.getString(QStringLiteral("announce.dismissed")), QStringLiteral("a1"));
    EXPECT_FALSE(await(service.announcementWorthShowing()).has_value());

    // The same message under a new id has to be shown again; the id decides, not the text.
    Json fields = baseFields();
    fields["id"] = text("a2");
    server.answer(kPath, 200, document(fields));
    const std::optional<Announcement> next = await(service.announcementWorthShowing());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->id(), QStringLiteral("a2"));
}

TEST_F(AnnouncementServiceTest, EveryFailedOrIncompleteFetchGivesNone)
{
    AnnouncementService service = serviceAt(server.baseUrl());
    // The 404 case carries a complete document, so the status alone must rule it out. The others
    // answer 200 and fail on content: missing fields, a value of the wrong type, text that isn't
    // JSON, or JSON that isn't an object.
    const struct {
        const char* what;
        int status;
        QByteArray body;
    } cases[] = {
        {"404", 404, document(baseFields())},
        {"no fields", 200, QByteArray(R"({"name":"x"})")},
        {"only an integer id", 200, document(Json{{"id", Json{{"integerValue", "1"}}}})},
        {"no message", 200, document(Json{{"id", text("a1")}})},
        {"a message that is a number", 200, document(Json{{"id", text("a1")}, {"message", Json{{"stringValue", 5}}}})},
        {"not JSON", 200, QByteArray("<html>")},
        {"an array", 200, QByteArray("[]")},
    };
    for (const auto& c : cases) {
        server.answer(kPath, c.status, c.body);
        EXPECT_EQ(await(service.fetch()), std::nullopt) << c.what;
    }
}

TEST_F(AnnouncementServiceTest, ASilentServerGivesNoneAfterTenSecondsOnTheClock)
{
    SilentServer silent;
    AnnouncementService service = serviceAt(silent.baseUrl());
    // Runs once the await below starts the event loop, when the request and its timer exist.
    // Moving the clock before the call would pass by a timer not yet set. The steps 9,999 and 1
    // add up to 10,000 ms, so the timer must still be pending after the first and fire at the
    // second.
    QTimer::singleShot(0, [this]() {
        clock.advance(9999);
        EXPECT_EQ(clock.pendingTimers(), 1) << "still waiting at 9,999 ms";
        clock.advance(1);
    });
    EXPECT_EQ(await(service.announcementWorthShowing()), std::nullopt);
    // No timer may be left on the clock after the timeout, or it could fire later for a request
    // that is already over.
    EXPECT_EQ(clock.pendingTimers(), 0);
}
