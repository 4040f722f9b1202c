/*
 * Builds the backend settings by laying stored preferences over the values compiled into the
 * build. buildDefaults makes the starting set and fromPreferences then replaces fields one at a
 * time, so a preference that is not set keeps its default. Plain texts are taken as they are,
 * while an address must first pass isAcceptableAddress; a refused one is logged and the default
 * stays. Whichever source an address came from, it ends up without a trailing slash.
 */
#include "core/backend_options.h"

#include "core/app_log.h"
#include "core/preferences.h"

#include <QSet>
#include <QUrl>

#include <mutex>

const QString DefaultFirebaseOptions::kApiKey = QStringLiteral("backend.apiKey");
const QString DefaultFirebaseOptions::kAppId = QStringLiteral("backend.appId");
const QString DefaultFirebaseOptions::kMessagingSenderId = QStringLiteral("backend.messagingSenderId");
const QString DefaultFirebaseOptions::kProjectId = QStringLiteral("backend.projectId");
const QString DefaultFirebaseOptions::kAuthDomain = QStringLiteral("backend.authDomain");
const QString DefaultFirebaseOptions::kStorageBucket = QStringLiteral("backend.storageBucket");
const QString DefaultFirebaseOptions::kAccountUrl = QStringLiteral("backend.accountUrl");
const QString DefaultFirebaseOptions::kTokenUrl = QStringLiteral("backend.tokenUrl");
const QString DefaultFirebaseOptions::kDatabaseUrl = QStringLiteral("backend.databaseUrl");
const QString DefaultFirebaseOptions::kLyricsUrl = QStringLiteral("backend.lyricsUrl");
const QString DefaultFirebaseOptions::kSiteUrl = QStringLiteral("backend.siteUrl");

namespace {

QString address(QString url)
{
    // Removes a whole run of slashes, so "/api//" becomes "/api"; a text of nothing but slashes
    // ends up empty, which also ends the loop.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// The settings are read at every use; a refused value is reported once per process.
void reportRefusedAddress(const QString& key, const QString& value)
{
    static std::mutex mutex;
    static QSet<QString> reported;
    {
        // The lock covers the set alone and is released before the log call, so a slow log does
        // not hold up other threads reporting here.
        const std::lock_guard<std::mutex> lock(mutex);
        // Key and value together identify a report: the same key with a new value is logged again,
        // a repeated pair is not.
        const QString seen = key + QLatin1Char('\n') + value;
        if (reported.contains(seen))
            return;
        reported.insert(seen);
    }
    AppLog::log(QStringLiteral("app"), QStringLiteral("ignoring %1 \"%2\": not an https address").arg(key, value));
}

} // namespace

bool DefaultFirebaseOptions::isAcceptableAddress(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // QUrl returns an IPv6 host without its square brackets, hence the bare "::1" in the
    // comparison below.
    const QString host = parsed.host().toLower();
    return scheme == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost"));
}

DefaultFirebaseOptions DefaultFirebaseOptions::buildDefaults()
{
    DefaultFirebaseOptions o;
    // QStringLiteral needs a literal at compile time, so each macro must expand to a quoted
    // string.
    o.apiKey = QStringLiteral(MELVARRA_BACKEND_API_KEY);
    o.appId = QStringLiteral(MELVARRA_BACKEND_APP_ID);
    o.messagingSenderId = QStringLiteral(MELVARRA_BACKEND_MESSAGING_SENDER_ID);
    o.projectId = QStringLiteral(MELVARRA_BACKEND_PROJECT_ID);
    o.authDomain = QStringLiteral(MELVARRA_BACKEND_AUTH_DOMAIN);
    o.storageBucket = QStringLiteral(MELVARRA_BACKEND_STORAGE_BUCKET);
    o.accountUrl = address(QStringLiteral(MELVARRA_BACKEND_ACCOUNT_URL));
    o.tokenUrl = address(QStringLiteral(MELVARRA_BACKEND_TOKEN_URL));
    o.databaseUrl = address(QStringLiteral(MELVARRA_BACKEND_DATABASE_URL));
    o.lyricsUrl = address(QStringLiteral(MELVARRA_BACKEND_LYRICS_URL));
    o.siteUrl = address(QStringLiteral(MELVARRA_SITE_URL));
    return o;
}

DefaultFirebaseOptions DefaultFirebaseOptions::fromPreferences(const Preferences& preferences)
{
    DefaultFirebaseOptions o = buildDefaults();
    // A preference that is present but empty still replaces the default here, unlike an address
    // below.
    const auto take = [&preferences](const QString& key, QString& field) {
        if (auto v = preferences.getString(key))
            field = *v;
    };
    take(kApiKey, o.apiKey);
    take(kAppId, o.appId);
    take(kMessagingSenderId, o.messagingSenderId);
    take(kProjectId, o.projectId);
    take(kAuthDomain, o.authDomain);
    take(kStorageBucket, o.storageBucket);
    const auto takeAddress = [&preferences](const QString& key, QString& field) {
        const auto v = preferences.getString(key);
        if (!v)
            return;
        // An empty text has no host and is refused, so an empty preference cannot blank out a
        // default address.
        if (isAcceptableAddress(*v))
            field = *v;
        else
            reportRefusedAddress(key, *v);
    };
    takeAddress(kAccountUrl, o.accountUrl);
    takeAddress(kTokenUrl, o.tokenUrl);
    takeAddress(kDatabaseUrl, o.databaseUrl);
    takeAddress(kLyricsUrl, o.lyricsUrl);
    takeAddress(kSiteUrl, o.siteUrl);
    // Preference values were stored as typed, so the slashes are stripped again; for an untouched
    // default this changes nothing.
    o.accountUrl = address(o.accountUrl);
    o.tokenUrl = address(o.tokenUrl);
    o.databaseUrl = address(o.databaseUrl);
    o.lyricsUrl = address(o.lyricsUrl);
    o.siteUrl = address(o.siteUrl);
    return o;
}

bool DefaultFirebaseOptions::isConfigured() const
{
    // The key is tested for blanks by a trimmed copy, and the search for "REPLACE" is
    // case-sensitive and matches anywhere in the key.
    return !apiKey.trimmed().isEmpty() && !apiKey.contains(QStringLiteral("REPLACE"));
}
