#pragma once

#include <QString>

class Preferences;

// The backend settings of the optional account and cloud backup: the build's options and the
// three service addresses. Each value is the preference "backend.<name>" when it is set to a
// text, otherwise the build default (CMake cache variable MELVARRA_BACKEND_<NAME>). No real key
// and no project is committed: the default key is "REPLACE_WITH_API_KEY" and the default project
// id is empty, which leaves the account, the cloud backup, feedback and announcements off.
struct DefaultFirebaseOptions
{
    QString apiKey{};
    QString appId{};
    QString messagingSenderId{};
    QString projectId{};
    QString authDomain{};
    QString storageBucket{};
    // Base addresses without a trailing "/", e.g. "https://identitytoolkit.googleapis.com".
    QString accountUrl{};
    QString tokenUrl{};
    QString databaseUrl{};
    // The lyrics search service ("https://lrclib.net/api") and the product's web site (empty
    // unless MELVARRA_SITE_URL or "backend.siteUrl" gives one: the update check then stays off).
    QString lyricsUrl{};
    QString siteUrl{};

    bool operator==(const DefaultFirebaseOptions&) const = default;

    // The build defaults alone.
    static DefaultFirebaseOptions buildDefaults();
    // Every value from preferences over the build defaults; read at each call, so a test (or a
    // developer) can point the app at another backend by setting "backend.*".
    static DefaultFirebaseOptions fromPreferences(const Preferences& preferences);

    // False when the key is empty or holds "REPLACE": the build carries no usable key, and nothing
    // may be sent to the account service or its database.
    bool isConfigured() const;

    // Preference keys.
    static const QString kApiKey;            // "backend.apiKey"
    static const QString kAppId;             // "backend.appId"
    static const QString kMessagingSenderId; // "backend.messagingSenderId"
    static const QString kProjectId;         // "backend.projectId"
    static const QString kAuthDomain;        // "backend.authDomain"
    static const QString kStorageBucket;     // "backend.storageBucket"
    static const QString kAccountUrl;        // "backend.accountUrl"
    static const QString kTokenUrl;          // "backend.tokenUrl"
    static const QString kDatabaseUrl;       // "backend.databaseUrl"
    static const QString kLyricsUrl;         // "backend.lyricsUrl"
    static const QString kSiteUrl;           // "backend.siteUrl"

    // Whether a preference may replace an address: https with a host, or http to a loopback host
    // (tests). Anything else is ignored with one "app" log line and the default kept.
    static bool isAcceptableAddress(const QString& url);
};
