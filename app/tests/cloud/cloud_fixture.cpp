#include "cloud_fixture.h"

#include "core/app_log.h"
#include "core/backend_options.h"
#include "core/net/http_client.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace {
std::unique_ptr<FakeCloud> s_fake;
}

void CloudTest::SetUpTestSuite() { s_fake = std::make_unique<FakeCloud>(); }

void CloudTest::TearDownTestSuite() { s_fake.reset(); }

FakeCloud& CloudTest::fake() { return *s_fake; }

CloudTest::CloudTest()
{
    fake().reset();
    fake().pointAt(preferences);
    QDir().mkpath(dataDir());
    AppLog::resetForTest();
    AppLog::init(dataDir());
    service = std::make_unique<CloudBackupService>(preferences, settings());
}

CloudTest::~CloudTest() { AppLog::resetForTest(); }

CloudBackupService::Settings CloudTest::settings(NetworkTimeouts timeouts) const
{
    const QString folder = dataDir();
    const Preferences* prefs = &preferences;
    return CloudBackupService::Settings{[folder]() { return folder; },
        [prefs]() { return DefaultFirebaseOptions::fromPreferences(*prefs); }, timeouts};
}

std::shared_ptr<TestUser> CloudTest::signUp(const QString& email)
{
    QUrl url(fake().baseUrl() + QStringLiteral("/v1/accounts:signUp"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), fake().apiKey());
    url.setQuery(query);
    const Json body{{"email", email.toStdString()}, {"password", "secret1"}, {"returnSecureToken", true}};
    const HttpResponse r = await(HttpClient::request(QByteArrayLiteral("POST"), url,
        {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
        QByteArray::fromStdString(body.dump()), 30000));
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    const Json answer = Json::parse(r.body.constData(), r.body.constData() + r.body.size());
    return std::make_shared<TestUser>(QString::fromStdString(answer.at("localId").get<std::string>()), email,
        QString::fromStdString(answer.at("idToken").get<std::string>()));
}

void CloudTest::writeStore(const QString& store, const QByteArray& bytes) const
{
    QFile file(storePath(store));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray CloudTest::readFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList CloudTest::logLines() const
{
    const std::optional<QString> path = AppLog::logPath();
    if (!path)
        return {};
    QStringList out;
    const QString text = QString::fromUtf8(readFile(*path));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QLatin1Char(' '));
        out << (at >= 0 ? line.mid(at + 1) : line);
    }
    return out;
}

Json CloudTest::requestsTo(const QString& part) const
{
    Json out = Json::array();
    for (const Json& r : fake().requests())
        if (QString::fromStdString(r.at("path").get<std::string>()).contains(part))
            out.push_back(r);
    return out;
}
