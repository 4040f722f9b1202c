#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class Preferences;

// The singer's tested range, as MIDI note numbers.
struct MyRange
{
    int low = 0;
    int high = 0;
    bool operator==(const MyRange&) const = default;
};

// Writes the low note, then the high note, awaiting each write.
QCoro::Task<> saveMyRange(Preferences& preferences, int low, int high);
// The stored range; none unless both notes are stored, lie in 0..127 and low is below high.
std::optional<MyRange> myRangeFrom(const Preferences& preferences);
// "bass" … "soprano", from the mean of the two notes.
QString voiceType(int low, int high);
