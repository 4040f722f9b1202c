/*
 * Stores the singer's lowest and highest notes as two preferences, reads them back as a checked
 * pair and names a voice type from their midpoint.
 */
#include "features/voice/my_range.h"

#include "core/preferences.h"

namespace {
const QString kLowKey = QStringLiteral("voice.myRange.low");
const QString kHighKey = QStringLiteral("voice.myRange.high");
} // namespace

// preferences is held by reference across both awaits, so it must outlive the task.
QCoro::Task<> saveMyRange(Preferences& preferences, int low, int high)
{
    co_await preferences.setInt(kLowKey, low);
    co_await preferences.setInt(kHighKey, high);
}

std::optional<MyRange> myRangeFrom(const Preferences& preferences)
{
    const auto low = preferences.getInt(kLowKey);
    const auto high = preferences.getInt(kHighKey);
    // A hand-edited pair far outside the keyboard would build a routine of countless roots.
    const auto onKeyboard = [](qint64 note) { return note >= 0 && note <= 127; };
    if (!low || !high || !onKeyboard(*low) || !onKeyboard(*high) || *low >= *high)
        return std::nullopt;
    return MyRange{int(*low), int(*high)};
}

QString voiceType(int low, int high)
{
    // Each limit belongs to the higher voice: 48 and 60 average 54, which is not below 54, so the
    // result is baritone.
    const double mean = (double(low) + double(high)) / 2.0;
    if (mean < 54)
        return QStringLiteral("bass");
    if (mean < 58.5)
        return QStringLiteral("baritone");
    if (mean < 62.5)
        return QStringLiteral("tenor");
    if (mean < 67)
        return QStringLiteral("alto");
    if (mean < 70.5)
        return QStringLiteral("mezzo-soprano");
    return QStringLiteral("soprano");
}
