#pragma once

#include "models/note.h"

#include <memory>

class PerformanceController;
class SetlistController;
struct PerformanceProject;
struct Song;

// The demo made from the song (by its id first, then by its trimmed, lower-cased title), newest
// change first; nullptr when none matches or the title is blank and no id matches.
std::shared_ptr<PerformanceProject> linkedDemo(const Note& note, const PerformanceController& performances);
// The same rule over the gig library's songs.
std::shared_ptr<Song> linkedLiveSong(const Note& note, const SetlistController& setlists);
