#include "core/backend_options.h"
#include "core/preferences.h"
#include "support/await.h"

#include <gtest/gtest.h>

TEST(BackendOptions, TheBuildDefaultsCarryNoKey)
{
    const DefaultFirebaseOptions d = DefaultFirebaseOptions::buildDefaults();
    EXPECT_EQ(d.apiKey, QStringLiteral("REPLACE_WITH_API_KEY"));
    EXPECT_FALSE(d.isConfigured());
    EXPECT_EQ(d.projectId, QString()) << "no project is built in";
    EXPECT_EQ(d.accountUrl, QStringLiteral("https://identitytoolkit.googleapis.com"));
    EXPECT_EQ(d.tokenUrl, QStringLiteral("https://securetoken.googleapis.com"));
    EXPECT_EQ(d.databaseUrl, QStringLiteral("https://firestore.googleapis.com"));
}

TEST(BackendOptions, PreferencesOverrideEachValue)
{
    InMemoryPreferences prefs;
    await(prefs.setString(DefaultFirebaseOptions::kApiKey, QStringLiteral("k-123")));
    await(prefs.setString(DefaultFirebaseOptions::kProjectId, QStringLiteral("other")));
    await(prefs.setString(DefaultFirebaseOptions::kAccountUrl, QStringLiteral("http://127.0.0.1:9/")));
    await(prefs.setString(DefaultFirebaseOptions::kDatabaseUrl, QStringLiteral("http://127.0.0.1:8")));
    await(prefs.setInt(DefaultFirebaseOptions::kTokenUrl, 5)); // not a text: the default stays
    const DefaultFirebaseOptions o = DefaultFirebaseOptions::fromPreferences(prefs);
    EXPECT_EQ(o.apiKey, QStringLiteral("k-123"));
    EXPECT_TRUE(o.isConfigured());
    EXPECT_EQ(o.projectId, QStringLiteral("other"));
    EXPECT_EQ(o.accountUrl, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(o.databaseUrl, QStringLiteral("http://127.0.0.1:8"));
    EXPECT_EQ(o.tokenUrl, QStringLiteral("https://securetoken.googleapis.com"));
}

TEST(BackendOptions, AnyKeyHoldingReplaceIsNotConfigured)
{
    struct Case {
        const char* key;
        bool configured;
    };
    for (const Case& k : {Case{"REPLACE_ME", false}, Case{"xxREPLACExx", false}, Case{"", false}, Case{"  ", false},
             Case{"replace", true},
             Case{"AIzaFakeButPlausibleKey0123456789abcdef", true}}) {
        DefaultFirebaseOptions o;
        o.apiKey = QString::fromLatin1(k.key);
        EXPECT_EQ(o.isConfigured(), k.configured) << k.key;
    }
}
