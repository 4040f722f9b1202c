#pragma once
// Where the studio's bindings write their log lines: the app log in the program, a capturing sink
// in tests.

#include <QString>

class TakeLogSink
{
public:
    virtual ~TakeLogSink() = default;
    virtual void log(const QString& tag, const QString& text) = 0;

    // The sink in use: the app log unless a test set another.
    static TakeLogSink& current();
    // Tests: a sink to use instead; null restores the app log. Not owned.
    static void setForTest(TakeLogSink* sink);
};
