#pragma once

#include "features/settings/backup/library_reloader.h"

class LyricsHistory;

// The reload step of the lyrics history: it reads its file now, so the history sheet and the next
// snapshot work from the restored file rather than the memory from before (the history notices a
// replaced file by its stamp). The history must outlive the reloader.
LibraryReloader::Step lyricsHistoryReloadStep(LyricsHistory* history);
