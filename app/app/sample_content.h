#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class NotesController;
class PerformanceController;
class Preferences;
class SetlistController;

namespace samplecontent {
inline constexpr const char* kSeedDone = "seed.done";
inline constexpr const char* kSamplesStamped = "seed.samplesStamped";
inline constexpr const char* kGigName = "Sample gig";
inline constexpr const char* kKey = "G";
inline constexpr int kDemoBpm = 96;

// The welcome song's texts, exactly as seeded.
QString welcomeTitle();
QString welcomeBody();
QString welcomeLyrics();
} // namespace samplecontent

// On the first run of an empty library: one welcome song, the same song in the library in a
// one-song sample gig, and a demo of it. seed.done is stored before anything is made, so a run
// that ends halfway seeds nothing later. Nothing is caught: a failed write ends the seeding
// there and fails the task. Stamps the examples of earlier versions first.
QCoro::Task<> seedSampleContentIfFirstRun(NotesController& notes, PerformanceController& performances,
    Preferences& preferences, SetlistController& setlists);

// Marks the welcome and groove demos and the "Sample gig" gigs of earlier versions, which had no
// sample flag, as samples; runs until it has passed once over a loaded, non-empty library.
QCoro::Task<> stampLegacySamples(PerformanceController& performances, Preferences& preferences,
    SetlistController& setlists);
