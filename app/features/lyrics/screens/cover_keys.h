#pragma once

#include "data/repository.h"
#include "models/song.h"

#include <QStringList>

#include <vector>

// For each favouriteKey in keys, whether a cover among songs has it. The keys are sorted once and
// each cover's key is written into one buffer, so a large library costs no allocation per song.
std::vector<bool> coversAmong(const QStringList& keys, const RecordList<Song>& songs);
