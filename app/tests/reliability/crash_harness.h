#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Kills a writer process at random moments during its saves and checks, after every kill, what a
// restart would find. A power cut cannot be simulated this way: SIGKILL stops the process, but what
// it already handed to the kernel still reaches the disk. Losing the page cache is covered by the
// writer syncing the file and then its folder before it acknowledges a save.
struct CrashRunReport {
    int kills = 0;
    // Saves the writer acknowledged (a line on its stdout) over the whole run.
    int acknowledged = 0;
    // Records whose acknowledged revision was missing, or older on disk, after a kill.
    int lost = 0;
    // Store files that did not read (RecordReadError) after a kill.
    int unreadable = 0;
    // Kills after which a store's .tmp file was left beside it (harmless; reported for the record).
    int leftoverTemps = 0;
    // Runs in which the writer failed by itself (an error, an exit) instead of being killed.
    int writerFailures = 0;
    // Every finding above, one line each.
    QStringList problems;

    int failures() const { return lost + unreadable + writerFailures; }
};

struct CrashRunOptions {
    QString driver;     // the crash_driver program
    QString dataFolder; // reused by every run of the driver
    int kills = 50;
    unsigned seed = 1;
    // Called after each kill's checks (for a long run's progress).
    std::function<void(const CrashRunReport&)> progress;
};

CrashRunReport runCrashKills(const CrashRunOptions& options);
