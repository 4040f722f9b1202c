/*
 * Checks how recordings and images are copied into their folders under the data folder and how
 * their names are formed. New recordings get a prefix for the operation, the clock's milliseconds,
 * a running number and the source's extension; images get the milliseconds without a number. Names
 * passed in must be bare file names, and others are refused before a path is built from them. A
 * manual clock fixes the time, so whole names can be compared, and failures are checked for the
 * path and reason they carry.
 */
#include "data/audio_storage.h"
#include "data/image_storage.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "data/bare_name.h"
#include "data/storage_error.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Converted so that gtest prints names as readable text when a comparison fails.
std::string str(const QString& s) { return s.toStdString(); }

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

constexpr qint64 kMs = 1'767'225'600'123; // a fixed "now"

class MediaStorage : public TempHomeTest
{
protected:
    QString data() const { return home.dataDir(); }
    QString recordings() const { return data() + QStringLiteral("/recordings"); }
    // Source files sit apart from the recordings folder, so an import has to copy them across.
    QString outside(const QString& name) const { return home.path() + QStringLiteral("/music/") + name; }

    // Declared ahead of the two storages, which take it in their constructors.
    ManualClock clock{LocalDateTime::fromMillisecondsSinceEpoch(kMs)};
    AudioStorage audio{data(), clock};
    ImageStorage images{data(), clock};
};

TEST_F(MediaStorage, NewNamesCarryTheTimeAndARunningNumber)
{
    writeFile(outside(QStringLiteral("take.mp3")), "mp3 bytes");
    writeFile(outside(QStringLiteral("noext")), "raw");
    writeFile(outside(QStringLiteral(".profile")), "dot");
    writeFile(recordings() + QStringLiteral("/a.wav"), "wav bytes");
    const QString ms = QString::number(kMs);

    // The operation is a function and not a task already started, so it begins when the loop
    // reaches it and the numbers follow the order of the list.
    struct Step {
        std::function<QCoro::Task<QString>()> run;
        QString name;
        QByteArray content; // empty: no file is made
    };
    // One counter serves imports, duplicates and new files alike. Duplicating the missing gone.wav
    // still returns a name and uses up number 5, though no file is made, so the next one is 6.
    const std::vector<Step> steps = {
        {[&] { return audio.importFile(outside(QStringLiteral("take.mp3"))); }, "imp_" + ms + "_0.mp3", "mp3 bytes"},
        {[&] { return audio.importFile(outside(QStringLiteral("take.mp3"))); }, "imp_" + ms + "_1.mp3", "mp3 bytes"},
        {[&] { return audio.importFile(outside(QStringLiteral("noext"))); }, "imp_" + ms + "_2", "raw"},
        {[&] { return audio.importFile(outside(QStringLiteral(".profile"))); }, "imp_" + ms + "_3", "dot"},
        {[&] { return audio.duplicate(QStringLiteral("a.wav")); }, "dup_" + ms + "_4.wav", "wav bytes"},
        {[&] { return audio.duplicate(QStringLiteral("gone.wav")); }, "dup_" + ms + "_5.wav", {}},
        {[&] { return audio.writeNew("RIFF"); }, "trim_" + ms + "_6.wav", "RIFF"},
    };
    for (const Step& step : steps) {
        const QString name = await(step.run());
        EXPECT_EQ(str(name), str(step.name));
        EXPECT_EQ(readFile(recordings() + QLatin1Char('/') + name), step.content) << str(name);
        // An absent file reads as empty bytes, so the content check alone would not show that
        // nothing was created.
        EXPECT_EQ(QFileInfo::exists(recordings() + QLatin1Char('/') + name), !step.content.isEmpty()) << str(name);
    }
    clock.advance(1);
    // The number carries on at 7 when the time changes; it does not restart with a new
    // millisecond.
    EXPECT_EQ(str(await(audio.writeNew("x"))), str("trim_" + QString::number(kMs + 1) + "_7.wav"));
}

TEST_F(MediaStorage, OverlappingOperationsGetDifferentNumbers)
{
    writeFile(outside(QStringLiteral("take.mp3")), "mp3");
    // Both start before either has looked the folder up.
    auto first = audio.importFile(outside(QStringLiteral("take.mp3")));
    // Same source, same millisecond: the running number is all that can keep the two names apart.
    auto second = audio.importFile(outside(QStringLiteral("take.mp3")));
    const QString a = await(std::move(first));
    const QString b = await(std::move(second));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo::exists(recordings() + QLatin1Char('/') + a));
    EXPECT_TRUE(QFileInfo::exists(recordings() + QLatin1Char('/') + b));
}

TEST_F(MediaStorage, FailuresNameThePathAndTheReason)
{
    const QString missing = outside(QStringLiteral("missing.mp3"));
    try {
        await(audio.importFile(missing));
        FAIL() << "a missing source was imported";
    } catch (const StorageError& e) {
        EXPECT_EQ(str(e.path()), str(missing));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("No such file"))) << e.what();
    }

    // Returns the error for whichever step asks, so the write has no other way to succeed.
    setAtomicWriteFault([](AtomicWriteStep) { return ENOSPC; });
    try {
        await(audio.writeNew("RIFF"));
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const FileWriteError& e) {
        // The rest of the name is time and number, so the start is enough to show that the target
        // path is reported.
        EXPECT_TRUE(e.path().startsWith(recordings() + QStringLiteral("/trim_")));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("No space left"))) << e.what();
    }
    setAtomicWriteFault(nullptr);

    // The data folder cannot be made: a file stands where it should be.
    TempHome other;
    writeFile(other.dataDir(), "not a folder");
    // Constructing the storage does not fail; the error comes from the first operation that needs
    // the folder.
    AudioStorage blocked(other.dataDir(), clock);
    EXPECT_THROW(await(blocked.resolve(QStringLiteral("a.wav"))), StorageError);
}

TEST_F(MediaStorage, DeleteRemovesARecordingAndIgnoresAMissingOne)
{
    writeFile(recordings() + QStringLiteral("/a.wav"), "x");
    await(audio.deleteFile(QStringLiteral("a.wav")));
    EXPECT_FALSE(QFileInfo::exists(recordings() + QStringLiteral("/a.wav")));
    // The second delete finds nothing and still counts as done.
    EXPECT_NO_THROW(await(audio.deleteFile(QStringLiteral("a.wav"))));
}

TEST_F(MediaStorage, RefusedNamesAreNeverResolved)
{
    writeFile(data() + QStringLiteral("/notes.json"), "[]");
    writeFile(recordings() + QStringLiteral("/a.wav"), "x");
    // A path that climbs out, the parent folder itself and an empty name. Deleting with the first
    // would otherwise remove notes.json from the data folder.
    for (const QString& name : {QStringLiteral("../notes.json"), QStringLiteral(".."), QString()}) {
        EXPECT_THROW(await(audio.resolve(name)), BareNameError) << str(name);
        EXPECT_THROW(await(audio.deleteFile(name)), BareNameError) << str(name);
        EXPECT_THROW(await(audio.duplicate(name)), BareNameError) << str(name);
    }
    EXPECT_EQ(readFile(data() + QStringLiteral("/notes.json")), "[]");
    // A refused duplicate must not leave a new file behind either.
    EXPECT_EQ(QDir(recordings()).entryList(QDir::Files), QStringList{QStringLiteral("a.wav")});
    EXPECT_EQ(str(await(audio.resolve(QStringLiteral("a.wav")))), str(recordings() + QStringLiteral("/a.wav")));

    // An extension that would make the new name too long is refused, not cut.
    const QString longExt = outside(QStringLiteral("x.") + QString(250, QLatin1Char('e')));
    writeFile(longExt, "x");
    EXPECT_THROW(await(audio.importFile(longExt)), BareNameError);
}

TEST_F(MediaStorage, ImagePathsExistOnlyAfterInit)
{
    // path() answers at once and can't prepare the folder itself, so before init it has nothing to
    // return.
    EXPECT_FALSE(images.path(QStringLiteral("img_1.png")).has_value());
    await(images.init());
    EXPECT_TRUE(QFileInfo(data() + QStringLiteral("/images")).isDir());
    EXPECT_FALSE(images.path(std::nullopt).has_value());
    // The path comes back although there is no such file; existence is left for the caller to
    // check.
    EXPECT_EQ(str(*images.path(QStringLiteral("gone.png"))), str(data() + QStringLiteral("/images/gone.png")));
    EXPECT_THROW(images.path(QStringLiteral("../notes.json")), BareNameError);
}

TEST_F(MediaStorage, ImportedImagesAreNamedByTheMillisecond)
{
    writeFile(outside(QStringLiteral("photo.JPG")), "jpeg");
    const QString name = await(images.importImage(outside(QStringLiteral("photo.JPG"))));
    // The extension keeps its capitals.
    EXPECT_EQ(str(name), str("img_" + QString::number(kMs) + ".JPG"));
    // This works without a call to init, so the import has made the folder known to path() as
    // well.
    EXPECT_EQ(readFile(*images.path(name)), "jpeg");
    EXPECT_THROW(await(images.importImage(outside(QStringLiteral("none.png")))), StorageError);
}

TEST(FileExtension, TakesTheLastComponentsSuffix)
{
    // Both kinds of slash end a folder name, so the dot in "/m.d/noext" does not count. A leading
    // dot starts a name and not a suffix, "a.tar.gz" gives just its last part, and a trailing dot
    // is returned as ".".
    const std::pair<const char*, const char*> cases[] = {
        {"/m/take.mp3", ".mp3"},  {"C:\\Music\\take.mp3", ".mp3"}, {"/m/a.tar.gz", ".gz"}, {"/m/noext", ""},
        {"/m/.profile", ""},      {"/m.d/noext", ""},             {"take.", "."},          {"", ""},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(str(fileExtension(QString::fromUtf8(path))), ext) << path;
}

} // namespace
