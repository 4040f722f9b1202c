#include "cloud_fixture.h"

#include "core/app_log.h"
#include "services/feedback.h"
#include "support/await.h"

#include <QtGlobal>

#include <vector>

namespace {

QStringList s_debugLines;
QtMessageHandler s_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QStringLiteral("[feedback]")))
        s_debugLines << text;
    if (s_previous)
        s_previous(type, context, text);
}

class FeedbackTest : public CloudTest
{
protected:
    FeedbackTest()
    {
        s_debugLines.clear();
        s_previous = qInstallMessageHandler(collect);
        accounts = std::make_shared<TestAccounts>();
    }
    ~FeedbackTest() override { qInstallMessageHandler(s_previous); }

    FeedbackTarget target(NetworkTimeouts timeouts = {}) const
    {
        return FeedbackTarget{accounts, DefaultFirebaseOptions::fromPreferences(preferences), timeouts};
    }

    // The one feedback request the fake recorded.
    Json sent() const
    {
        const Json posts = requestsTo(QStringLiteral("/documents/feedback"));
        EXPECT_EQ(posts.size(), 1u);
        return posts.empty() ? Json() : posts[0];
    }

    std::shared_ptr<TestAccounts> accounts;
};

TEST_F(FeedbackTest, TheDocumentHoldsTheFieldsOfItsKindInOrder)
{
    for (int i = 0; i < 80; ++i)
        AppLog::log(QStringLiteral("test"), QStringLiteral("line %1 of a long log that goes on and on").arg(i));
    struct Case {
        const char* kind;
        bool signedIn;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases{
        {"bug", false, {"type", "message", "log", "platform", "appVersion", "createdAt"}},
        {"bug", true, {"type", "message", "log", "email", "platform", "appVersion", "createdAt"}},
        {"idea", false, {"type", "message", "platform", "appVersion", "createdAt"}},
        {"idea", true, {"type", "message", "email", "platform", "appVersion", "createdAt"}},
        {"other", true, {"type", "message", "email", "platform", "appVersion", "createdAt"}},
    };
    for (const Case& c : cases) {
        fake().reset();
        accounts->user = c.signedIn ? std::shared_ptr<AccountUser>(signUp(QStringLiteral("a@b.c"))) : nullptr;
        fake().clearRequests();
        const QString label = QStringLiteral("%1, %2").arg(QLatin1String(c.kind), c.signedIn ? "signed in" : "signed out");
        EXPECT_TRUE(await(submitFeedback(QStringLiteral("  It crashed  "), QLatin1String(c.kind), target())))
            << label.toStdString();

        const Json request = sent();
        EXPECT_EQ(request.at("method"), "POST");
        EXPECT_EQ(request.at("uid").is_null(), !c.signedIn) << label.toStdString() << ": Authorization only when signed in";
        const Json fields = Json::parse(request.at("body").get<std::string>()).at("fields");
        std::vector<std::string> names;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            names.push_back(it.key());
        EXPECT_EQ(names, c.fields) << label.toStdString();
        EXPECT_EQ(fields.at("type").at("stringValue"), c.kind);
        EXPECT_EQ(fields.at("message").at("stringValue"), "It crashed");
        EXPECT_EQ(fields.at("platform").at("stringValue"), "linux");
        EXPECT_EQ(fields.at("appVersion").at("stringValue"), "1.2.3");
        EXPECT_TRUE(QString::fromStdString(fields.at("createdAt").at("timestampValue")).endsWith(QLatin1Char('Z')));
        if (fields.contains("log")) {
            const QString log = QString::fromStdString(fields.at("log").at("stringValue"));
            EXPECT_EQ(log.size(), 3000) << "the last 3000 characters of a longer log";
            EXPECT_TRUE(log.contains(QStringLiteral("line 79 of a long log")));
        }
        if (fields.contains("email")) {
            EXPECT_EQ(fields.at("email").at("stringValue"), "a@b.c");
        }
    }
}

TEST_F(FeedbackTest, ALongMessageIsCutAfterTrimming)
{
    const QString message = QStringLiteral("   ") + QString(1999, u'a') + QStringLiteral("bc   ");
    EXPECT_TRUE(await(submitFeedback(message, QStringLiteral("idea"), target())));
    const Json fields = Json::parse(sent().at("body").get<std::string>()).at("fields");
    EXPECT_EQ(QString::fromStdString(fields.at("message").at("stringValue")), QString(1999, u'a') + QLatin1Char('b'));
}

TEST_F(FeedbackTest, OnlyHttp200CountsAsSent)
{
    EXPECT_TRUE(await(submitFeedback(QStringLiteral("x"), QStringLiteral("idea"), target())));
    fake().setFeedbackStatus(201);
    EXPECT_FALSE(await(submitFeedback(QStringLiteral("x"), QStringLiteral("idea"), target())));
    fake().setFeedbackStatus(200);
    fake().delay(QStringLiteral("/feedback"), 2000);
    EXPECT_FALSE(await(submitFeedback(QStringLiteral("x"), QStringLiteral("idea"), target(NetworkTimeouts{.feedbackMs = 200}))));
    EXPECT_EQ(s_debugLines, (QStringList{QStringLiteral("[feedback] sent: HTTP 200"), QStringLiteral("[feedback] sent: HTTP 201"),
                                QStringLiteral("[feedback] send failed: ") + timeoutText(200)}));
}

TEST_F(FeedbackTest, ATokenThatCannotBeHadSendsAnonymously)
{
    class NoToken final : public AccountUser
    {
    public:
        QString uid() const override { return QStringLiteral("u"); }
        std::optional<QString> email() const override { return QStringLiteral("a@b.c"); }
        std::optional<QString> displayName() const override { return std::nullopt; }
        bool emailVerified() const override { return true; }
        QStringList providerIds() const override { return {}; }
        QCoro::Task<> reload() override { co_return; }
        QCoro::Task<> sendEmailVerification() override { co_return; }
        QCoro::Task<> deleteUser() override { co_return; }
        QCoro::Task<QString> idToken(bool) override
        {
            throw AccountError(QStringLiteral("network-request-failed"));
            co_return QString();
        }
    };
    accounts->user = std::make_shared<NoToken>();
    EXPECT_TRUE(await(submitFeedback(QStringLiteral("x"), QStringLiteral("bug"), target())));
    EXPECT_TRUE(sent().at("uid").is_null());
}

} // namespace
