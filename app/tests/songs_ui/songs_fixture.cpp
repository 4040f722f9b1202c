/*
 * Sets up the library at a fixed time, and creates songs, albums and recordings by waiting for
 * each store operation to finish.
 */
#include "songs_fixture.h"

#include "support/await.h"

#include <QFile>
#include <QJsonDocument>

SongsTest::SongsTest()
    : LibraryPageFixture(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14, .hour = 10}))
    , scope(library())
{
    await(scope.images->init());
}

QList<QJsonObject> SongsTest::records(const QString& fileName) const
{
    QList<QJsonObject> out;
    // Content that is not a JSON array gives an empty list.
    for (const auto& value : QJsonDocument::fromJson(readStore(fileName)).array())
        out << value.toObject();
    return out;
}

std::shared_ptr<Note> SongsTest::addSong(Note note)
{
    auto held = std::make_shared<Note>(std::move(note));
    await(scope.notesController->save(held));
    // The caller gets the same object that was saved, not a copy.
    return held;
}

std::shared_ptr<Folder> SongsTest::addAlbum(const QString& name)
{
    return await(scope.notesController->createFolder(name));
}

QString SongsTest::makeRecording(const QString& name)
{
    const QString folder = await(scope.audio->folder());
    QFile file(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Placeholder bytes, not playable sound.
    file.write("RIFF-take");
    return name;
}
