/*
 * Tests which web addresses the backend options accept and what happens to refused ones read from
 * the preferences. The rule is first checked on its own against a table, then through
 * fromPreferences(), where a refused address falls back to the build default and is logged.
 */
#include "core/backend_options.h"
#include "core/preferences.h"
#include "log_capture.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

TEST(WebAddresses, OnlyHttpsWithAHostOrPlainHttpToThisMachineIsAccepted)
{
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://lrclib.net/api", true},
        {"HTTPS://example.org", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:1/api", true},
        {"http://[::1]:9000", true},
        {"http://example.org", false},
        {"http://127.0.0.2", false},
        {"https:///path", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"example.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultFirebaseOptions::isAcceptableAddress(QString::fromUtf8(c.url)), c.accepted) << c.url;
}

TEST(WebAddresses, TheLyricsServiceAndTheSiteHaveTheirBuildDefaults)
{
    const DefaultFirebaseOptions o = DefaultFirebaseOptions::buildDefaults();
    EXPECT_EQ(o.lyricsUrl, QStringLiteral("https://lrclib.net/api"));
    EXPECT_EQ(o.siteUrl, QString()) << "no site address is committed";
}

class WebAddressPreferencesTest : public TempHomeTest
{
protected:
    InMemoryPreferences preferences;
};

TEST_F(WebAddressPreferencesTest, ARefusedAddressKeepsTheDefaultWithOneLogLineAndAGoodOneIsTaken)
{
    // Capturing starts before the first read, so that the refusals are in the log.
    LogCapture log(home.dataDir());
    await(preferences.setString(QStringLiteral("backend.lyricsUrl"), QStringLiteral("http://evil.example/api")));
    await(preferences.setString(QStringLiteral("backend.databaseUrl"), QStringLiteral("file:///tmp/db")));
    await(preferences.setString(QStringLiteral("backend.siteUrl"), QStringLiteral("https://site.example/")));
    await(preferences.setString(QStringLiteral("backend.accountUrl"), QStringLiteral("http://127.0.0.1:4321")));

    const DefaultFirebaseOptions defaults = DefaultFirebaseOptions::buildDefaults();
    // Reads twice, because the log below must still hold one line per refused address.
    for (int read = 0; read < 2; ++read) {
        const DefaultFirebaseOptions o = DefaultFirebaseOptions::fromPreferences(preferences);
        EXPECT_EQ(o.lyricsUrl, defaults.lyricsUrl);
        EXPECT_EQ(o.databaseUrl, defaults.databaseUrl);
        // The stored address ends in a slash, which reading drops.
        EXPECT_EQ(o.siteUrl, QStringLiteral("https://site.example"));
        EXPECT_EQ(o.accountUrl, QStringLiteral("http://127.0.0.1:4321"));
    }
    // The comparison includes the order: the database line comes first, although the lyrics
    // address was stored first.
    EXPECT_EQ(log.lines(), (QStringList{
                               QStringLiteral("[app] ignoring backend.databaseUrl \"file:///tmp/db\": not an https address"),
                               QStringLiteral("[app] ignoring backend.lyricsUrl \"http://evil.example/api\": not an https address"),
                           }));
}
