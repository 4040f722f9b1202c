#pragma once

#include "support/library_page_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// The page test over the library's scope as the Songs space reads it, the manual clock at
// 2026-03-14 10:00.
class SongsTest : public LibraryPageFixture
{
protected:
    SongsTest();

    // The store's records as JSON objects.
    QList<QJsonObject> records(const QString& fileName) const;
    // A stored song, saved through the controller.
    std::shared_ptr<Note> addSong(Note note);
    std::shared_ptr<Folder> addAlbum(const QString& name);
    // A recording file in recordings/ with a few bytes, its name answered.
    QString makeRecording(const QString& name);

    LibraryTestScope& scope;
};
