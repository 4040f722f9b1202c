#include "data/bare_name.h"

#include <gtest/gtest.h>

namespace {

// Every name that would leave its folder, and the near misses that are legal file names.
TEST(BareName, RefusesEveryNameThatCouldLeaveItsFolder)
{
    const QString refused[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("../notes.json"),
        QStringLiteral("a/b.wav"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("..\\notes.json"),
        QStringLiteral("C:\\x.wav"),
        QString::fromUtf16(u"a\0b.wav", 7),
        QString(128, QChar(u'é')), // 256 bytes in UTF-8
        QString(256, QLatin1Char('a')),
    };
    for (const QString& name : refused) {
        EXPECT_FALSE(isBareName(name)) << name.toStdString();
        EXPECT_THROW(requireBareName(name), BareNameError) << name.toStdString();
    }

    const QString accepted[] = {
        QStringLiteral("take.wav"),     QStringLiteral("a..b.wav"),         QStringLiteral(".hidden"),
        QStringLiteral("..."),          QString(255, QLatin1Char('a')), QString(127, QChar(u'é')) + QLatin1Char('a'),
        QStringLiteral("Lied für dich.m4a"),
    };
    for (const QString& name : accepted) {
        EXPECT_TRUE(isBareName(name)) << name.toStdString();
        EXPECT_NO_THROW(requireBareName(name));
    }
}

TEST(BareName, ErrorQuotesTheNameAndTheReason)
{
    try {
        requireBareName(QStringLiteral("../notes.json"));
        FAIL();
    } catch (const BareNameError& e) {
        EXPECT_STREQ(e.what(), "Refused file name \"../notes.json\": the name holds a path separator");
        EXPECT_EQ(e.name(), QStringLiteral("../notes.json"));
    }
}

TEST(BareName, RecordIdsThatMayNameAFile)
{
    for (const char* id : {"0b6f6a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "A_z-9", "x"})
        EXPECT_TRUE(isSafeRecordId(QString::fromUtf8(id))) << id;
    const QString refused[] = {QString(), QStringLiteral("../x"), QStringLiteral("a.b"), QStringLiteral("a b"),
                               QStringLiteral("é"), QString(129, QLatin1Char('a'))};
    for (const QString& id : refused)
        EXPECT_FALSE(isSafeRecordId(id)) << id.toStdString();
    EXPECT_TRUE(isSafeRecordId(QString(128, QLatin1Char('a'))));
}

} // namespace
