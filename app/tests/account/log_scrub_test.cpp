// The log tail goes out with bug reports, so account addresses never stay in it.
#include "core/app_log.h"

#include <gtest/gtest.h>

TEST(LogScrub, EmailAddressesBecomeAPlaceholder)
{
    AppLog::setScrubIdentityForTest(QStringLiteral("/home/nobody-here"), QStringLiteral("no-such-host"));
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"signed in as a@b.c", "signed in as <email>"},
        {"mail to First.Last+tag@mail.example.org.", "mail to <email>."},
        {"two: x_y@d.io, z-1@e.co", "two: <email>, <email>"},
        {"@mention and a@b and user@localhost", "@mention and a@b and user@localhost"},
        {"Bearer abc.def with a@b.c", "Bearer <redacted> with <email>"},
        {"no address at all", "no address at all"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(AppLog::scrub(QString::fromUtf8(k.in)).toStdString(), std::string(k.out)) << k.in;
    // A lone surrogate next to an address neither breaks the scrub nor survives as an address.
    const QString lone = QStringLiteral("a@b.c ") + QChar(0xD800);
    EXPECT_TRUE(AppLog::scrub(lone).startsWith(QStringLiteral("<email> ")));
    AppLog::resetForTest();
}
