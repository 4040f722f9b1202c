#pragma once

#include "data/repository.h"
#include "models/song.h"

#include <QStringList>

#include <vector>

// For each favouriteKey in keys, whether a cover among songs has it: one pass over the library
// that builds no key for a song that cannot match, so a large library costs no allocation per
// song.
std::vector<bool> coversAmong(const QStringList& keys, const RecordList<Song>& songs);
