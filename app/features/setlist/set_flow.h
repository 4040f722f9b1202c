#pragma once

#include "core/local_date_time.h"
#include "models/song.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Running-order hints for a gig page: runs of three slow songs, big key jumps between
// neighbours, and songs not opened on stage in the last 14 days.

// The key's place on the circle of fifths (C 0, G 1, … F 11), a minor key (ending in a lower-case
// "m") at its relative major's place; none for an absent or unreadable key ("am", "H", "Fb").
std::optional<int> fifthsIndex(const std::optional<QString>& key);

// At most three hints for the songs in running order (only songs found in the library):
// slow runs first, then key jumps, then one not-practised hint; none for fewer than two songs.
QStringList analyzeSetFlow(const QList<Song>& songs, const LocalDateTime& now);
