/*
 * Compiles the JsonRepository code for the six record types once and gives each store its file
 * name and the thread its JSON text is made on. The folder argument is passed on unchanged, empty
 * or not.
 */
#include "data/repositories.h"

// Pairs with the extern template declarations in the header, which keep other files from
// instantiating the class themselves; a type missing here would fail at link time.
template class JsonRepository<Note>;
template class JsonRepository<Folder>;
template class JsonRepository<Song>;
template class JsonRepository<Setlist>;
template class JsonRepository<PerformanceProject>;
template class JsonRepository<FavouriteLyrics>;

JsonNoteRepository::JsonNoteRepository(QString folder)
    : JsonRepository(QStringLiteral("notes.json"), EncodeOn::CallingThread, std::move(folder))
{
}

JsonFolderRepository::JsonFolderRepository(QString folder)
    : JsonRepository(QStringLiteral("folders.json"), EncodeOn::CallingThread, std::move(folder))
{
}

JsonSongRepository::JsonSongRepository(QString folder)
    : JsonRepository(QStringLiteral("songs.json"), EncodeOn::Worker, std::move(folder))
{
}

JsonSetlistRepository::JsonSetlistRepository(QString folder)
    : JsonRepository(QStringLiteral("setlists.json"), EncodeOn::Worker, std::move(folder))
{
}

JsonPerformanceRepository::JsonPerformanceRepository(QString folder)
    : JsonRepository(QStringLiteral("performances.json"), EncodeOn::CallingThread, std::move(folder))
{
}

JsonLyricsRepository::JsonLyricsRepository(QString folder)
    : JsonRepository(QStringLiteral("favourite_lyrics.json"), EncodeOn::CallingThread, std::move(folder))
{
}
