#include "core/preferences.h"

#include "core/clock.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class PreferencesFile : public TempHomeTest
{
protected:
    QString path() const { return Preferences::defaultPath(); }
};

TEST_F(PreferencesFile, LivesInTheConfigFolder)
{
    EXPECT_EQ(path(), home.configDir() + QStringLiteral("/melvarra/preferences.json"));
}

TEST_F(PreferencesFile, EveryTypeRoundTripsThroughTheFileAndReload)
{
    {
        Preferences prefs;
        await(prefs.setBool(QStringLiteral("b"), true));
        await(prefs.setInt(QStringLiteral("i"), 9007199254740993LL));
        await(prefs.setDouble(QStringLiteral("d"), 2.0));
        await(prefs.setString(QStringLiteral("s"), QStringLiteral("Grüße")));
        await(prefs.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")}));
    }
    EXPECT_EQ(readFile(path()),
              QByteArray(R"({"b":true,"i":9007199254740993,"d":2.0,"s":"Grüße","l":["a","b"]})"));

    Preferences prefs;
    EXPECT_EQ(prefs.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(prefs.getInt(QStringLiteral("i")), 9007199254740993LL);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("d")), 2.0);
    EXPECT_EQ(prefs.getString(QStringLiteral("s")), QStringLiteral("Grüße"));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Wrong types read as absent; a double accepts an int.
    EXPECT_FALSE(prefs.getInt(QStringLiteral("d")).has_value());
    EXPECT_FALSE(prefs.getString(QStringLiteral("b")).has_value());
    EXPECT_FALSE(prefs.getBool(QStringLiteral("s")).has_value());
    EXPECT_FALSE(prefs.getStringList(QStringLiteral("s")).has_value());
    EXPECT_EQ(prefs.getDouble(QStringLiteral("i")), 9007199254740992.0);

    // reload takes what another writer put in the file.
    writeFile(path(), R"({"s":"new"})");
    await(prefs.reload());
    EXPECT_EQ(prefs.getString(QStringLiteral("s")), QStringLiteral("new"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("b")));
}

// A leading U+FEFF is a character like any other here: Qt's plain UTF-8 decoding would drop it.
TEST_F(PreferencesFile, KeysAndTextsStartingWithAByteOrderMarkAreFoundAndReadWhole)
{
    const QString bom(QChar(0xFEFF));
    writeFile(path(), QStringLiteral("{\"%1key\": \"%1text\", \"list\": [\"%1a\"]}").arg(bom).toUtf8());
    Preferences prefs;
    ASSERT_TRUE(prefs.keys().contains(bom + QStringLiteral("key")));
    for (const QString& key : prefs.keys())
        EXPECT_TRUE(prefs.contains(key)) << key.toStdString();
    EXPECT_EQ(prefs.getString(bom + QStringLiteral("key")), bom + QStringLiteral("text"));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("list")), QStringList{bom + QStringLiteral("a")});
}

TEST_F(PreferencesFile, RemovalIsWrittenAndMissingKeysAreAbsent)
{
    Preferences prefs;
    await(prefs.setInt(QStringLiteral("a"), 1));
    await(prefs.setInt(QStringLiteral("b"), 2));
    await(prefs.remove(QStringLiteral("a")));
    await(prefs.remove(QStringLiteral("never")));
    EXPECT_EQ(readFile(path()), QByteArray(R"({"b":2})"));
    EXPECT_FALSE(prefs.getInt(QStringLiteral("a")).has_value());
}

TEST_F(PreferencesFile, UnawaitedWritesEndInTheLastState)
{
    Preferences prefs;
    for (int i = 0; i < 50; ++i)
        (void)prefs.setInt(QStringLiteral("n"), i);
    await(prefs.setString(QStringLiteral("last"), QStringLiteral("yes")));
    EXPECT_EQ(readFile(path()), QByteArray(R"({"n":49,"last":"yes"})"));
}

// Sets b as soon as the write of a has landed, before a reload waiting on the same writes resumes.
QCoro::Task<> setBAfter(Preferences& prefs, QCoro::Task<> writingA)
{
    co_await std::move(writingA);
    QCoro::Task<> writingB = prefs.setBool(QStringLiteral("b"), true);
    co_await std::move(writingB);
}

TEST_F(PreferencesFile, AChangeMadeWhileAReloadWaitsForTheWritesIsKept)
{
    Preferences prefs;
    QCoro::Task<> chained = setBAfter(prefs, prefs.setBool(QStringLiteral("a"), true));
    QCoro::Task<> reloading = prefs.reload();
    await(std::move(reloading));
    await(std::move(chained));
    EXPECT_EQ(prefs.getBool(QStringLiteral("a")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(readFile(path()), QByteArray(R"({"a":true,"b":true})"));
}

TEST_F(PreferencesFile, AnUnreadableFileStartsEmptyAndIsKeptAsideBeforeTheFirstWrite)
{
    struct Row {
        const char* name;
        QByteArray content;
        QString error; // the whole load error; empty: any
    };
    const Row rows[] = {
        {"not JSON", "{not json", {}},
        // 60,000 levels once overflowed the stack in the library's recursive copy.
        {"nested too deeply", QByteArray(R"({"a":)") + QByteArray(60'000, '[') + QByteArray(60'000, ']') + QByteArray("}"),
         QStringLiteral("preferences.json: nested too deeply (more than 256 levels)")},
    };
    const QString aside = path() + QStringLiteral(".unreadable-20261214-093005");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(aside);
        ManualClock clock(*LocalDateTime::parse("2026-12-14T09:30:05"));
        Clock::setInstance(&clock);
        writeFile(path(), row.content);
        Preferences prefs;
        Clock::setInstance(nullptr);

        if (row.error.isEmpty())
            EXPECT_FALSE(prefs.loadError().isEmpty());
        else
            EXPECT_EQ(prefs.loadError(), row.error);
        EXPECT_TRUE(prefs.keys().isEmpty());
        EXPECT_EQ(readFile(path()), row.content); // nothing written yet

        await(prefs.setBool(QStringLiteral("x"), true));
        EXPECT_EQ(readFile(aside), row.content);
        EXPECT_EQ(readFile(path()), QByteArray(R"({"x":true})"));
    }
}

TEST_F(PreferencesFile, ATopLevelNonObjectIsUnreadable)
{
    writeFile(path(), "[1,2]");
    Preferences prefs;
    EXPECT_FALSE(prefs.loadError().isEmpty());
}

TEST(InMemoryPreferences, KeepsValuesAndWritesNoFile)
{
    TempHome home;
    InMemoryPreferences prefs;
    int changes = 0;
    QObject::connect(&prefs, &Preferences::changed, [&](const QString&) { ++changes; });
    await(prefs.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(prefs.getString(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(QFile::exists(Preferences::defaultPath()));
}

} // namespace
