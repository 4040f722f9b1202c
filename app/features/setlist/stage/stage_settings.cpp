/*
 * Holds the stage's display settings as members, loaded in the constructor and written back one
 * preference key at a time. A setter compares the new value with its member, and only a real
 * change updates it, emits changed() and launches the write. Because the member is set before the
 * signal, slots that read the getters already see the new value, even though storage may not have
 * it yet.
 */
#include "features/setlist/stage/stage_settings.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/setlist/stage/scroll_speed.h"

#include <algorithm>
#include <cmath>

namespace {

// These strings name values already stored on users' devices; renaming one makes its setting fall
// back to the default.
const QString kFontSize = QStringLiteral("stage.fontSize");
const QString kChordSize = QStringLiteral("stage.chordSize");
const QString kChordScale = QStringLiteral("stage.chordScale"); // older factor of 15; read, never written
const QString kPlacement = QStringLiteral("stage.placement");
const QString kScrollSpeed = QStringLiteral("stage.scrollSpeed");
const QString kDark = QStringLiteral("stage.dark");
const QString kNashville = QStringLiteral("stage.nashville");

LyricPlacement placementAt(qint64 index)
{
    // Clamped before the cast, so a stored 7 becomes right and -1 becomes left instead of a value
    // outside the enum.
    return LyricPlacement(std::clamp<qint64>(index, 0, 2));
}

} // namespace

Qt::Alignment lyricAlignment(LyricPlacement placement)
{
    switch (placement) {
    case LyricPlacement::left: return Qt::AlignLeft;
    case LyricPlacement::right: return Qt::AlignRight;
    case LyricPlacement::center: break;
    }
    return Qt::AlignHCenter;
}

// The chord size comes from its own key or, failing that, from the older factor times 15: a stored
// 1.2 gives 18, and neither key gives 15. The clamp comes last because a factor of 5 would give
// 75, which is cut to 60.
StageSettings::StageSettings(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences),
      m_fontSize(preferences.getDouble(kFontSize).value_or(kDefaultFontSize)),
      m_chordSize(std::clamp(preferences.getDouble(kChordSize)
                                 .value_or(preferences.getDouble(kChordScale).value_or(1) * kChordSizePerScale),
                             kMinChordSize, kMaxChordSize)),
      m_placement(placementAt(preferences.getInt(kPlacement).value_or(1))),
      m_scrollSpeed(preferences.getDouble(kScrollSpeed).value_or(kDefaultScrollSpeed)),
      m_darkStage(preferences.getBool(kDark).value_or(true)),
      m_nashville(preferences.getBool(kNashville).value_or(false))
{
}

void StageSettings::setFontSize(double value)
{
    // NaN equals nothing, itself included, so the check for an unchanged value could not stop it
    // from being stored.
    if (std::isnan(value))
        return;
    // Clamping before the comparison means that at 60 a request for 75 changes nothing and sends
    // no signal.
    value = std::clamp(value, kMinFontSize, kMaxFontSize);
    if (value == m_fontSize)
        return;
    m_fontSize = value;
    emit changed();
    fireAndForget(m_preferences.setDouble(kFontSize, value));
}

void StageSettings::setChordSize(double value)
{
    if (std::isnan(value))
        return;
    value = std::clamp(value, kMinChordSize, kMaxChordSize);
    if (value == m_chordSize)
        return;
    m_chordSize = value;
    emit changed();
    // Once this key is written it takes precedence over the older factor at the next load.
    fireAndForget(m_preferences.setDouble(kChordSize, value));
}

void StageSettings::setPlacement(LyricPlacement placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    emit changed();
    // The enum's number is what gets stored, so renumbering LyricPlacement would change the
    // meaning of saved settings.
    fireAndForget(m_preferences.setInt(kPlacement, qint64(placement)));
}

void StageSettings::setScrollSpeed(double value)
{
    if (std::isnan(value))
        return;
    value = clampScrollSpeed(value);
    if (value == m_scrollSpeed)
        return;
    m_scrollSpeed = value;
    emit changed();
    fireAndForget(m_preferences.setDouble(kScrollSpeed, value));
}

void StageSettings::setDarkStage(bool on)
{
    if (on == m_darkStage)
        return;
    m_darkStage = on;
    emit changed();
    fireAndForget(m_preferences.setBool(kDark, on));
}

void StageSettings::setNashville(bool on)
{
    // Also ends the loop when a control bound to this setting answers changed() by setting the
    // same value again.
    if (on == m_nashville)
        return;
    m_nashville = on;
    emit changed();
    fireAndForget(m_preferences.setBool(kNashville, on));
}
