#pragma once

#include "data/json_repository.h"
#include "models/favourite_lyrics.h"
#include "models/folder.h"
#include "models/note.h"
#include "models/performance_project.h"
#include "models/setlist.h"
#include "models/song.h"

// What the controllers see of their stores.
using NoteRepository = Repository<Note>;
using FolderRepository = Repository<Folder>;
using SongRepository = Repository<Song>;
using SetlistRepository = Repository<Setlist>;
using PerformanceRepository = Repository<PerformanceProject>;
using LyricsRepository = Repository<FavouriteLyrics>;

extern template class JsonRepository<Note>;
extern template class JsonRepository<Folder>;
extern template class JsonRepository<Song>;
extern template class JsonRepository<Setlist>;
extern template class JsonRepository<PerformanceProject>;
extern template class JsonRepository<FavouriteLyrics>;

// The six store files. Each lives in the data folder unless a folder is given (benchmarks, tools).
// Songs and setlists hold full lyrics and gig rows and are saved after every change on the gigs
// side, so their JSON text is made on a worker.

class JsonNoteRepository final : public JsonRepository<Note>
{
public:
    explicit JsonNoteRepository(QString folder = {});
};

class JsonFolderRepository final : public JsonRepository<Folder>
{
public:
    explicit JsonFolderRepository(QString folder = {});
};

class JsonSongRepository final : public JsonRepository<Song>
{
public:
    explicit JsonSongRepository(QString folder = {});
};

class JsonSetlistRepository final : public JsonRepository<Setlist>
{
public:
    explicit JsonSetlistRepository(QString folder = {});
};

class JsonPerformanceRepository final : public JsonRepository<PerformanceProject>
{
public:
    explicit JsonPerformanceRepository(QString folder = {});
};

class JsonLyricsRepository final : public JsonRepository<FavouriteLyrics>
{
public:
    explicit JsonLyricsRepository(QString folder = {});
};
