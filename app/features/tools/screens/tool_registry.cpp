/*
 * Holds the fixed table of tools and the functions that read and change what the preferences
 * remember about them: recent, used and pinned ids. Lookups hand out pointers into the table.
 * Status functions turn a tool's own saved settings into a short line, or into nothing when there
 * is none to show. openTool ties the parts together: it checks for a navigator and a page, starts
 * recording the use, pushes the page and waits for its result.
 */
#include "features/tools/screens/tool_registry.h"

#include "core/async.h"
#include "core/preferences.h"
#include "core/tone/tone_synthesis.h"
#include "features/voice/my_range.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"

#include <QPointer>

#include <cmath>

namespace {

const QString kSep = QStringLiteral(" · ");

// Gives no line without an instrument, even if a tuning is stored. A tuning equal to the
// instrument is left out, and the pitch is rounded: "Guitar", "Drop D" and 441.6 give "Guitar ·
// Drop D · A=442".
std::optional<QString> tunerStatus(const Preferences& prefs)
{
    const QString instrument = prefs.getString(QStringLiteral("tuner.instrument")).value_or(QString());
    if (instrument.isEmpty())
        return std::nullopt;
    QStringList parts{instrument};
    const QString tuning = prefs.getString(QStringLiteral("tuner.tuning")).value_or(QString());
    if (!tuning.isEmpty() && tuning != instrument)
        parts << tuning;
    const double a4 = prefs.getDouble(QStringLiteral("tuner.a4")).value_or(440.0);
    parts << QStringLiteral("A=%1").arg(qint64(std::round(a4)));
    return parts.join(kSep);
}

std::optional<QString> metronomeStatus(const Preferences& prefs)
{
    // Tests for presence, not value: a stored 0 would show as 0 BPM.
    const auto bpm = prefs.getInt(QStringLiteral("metronome.bpm"));
    if (!bpm)
        return std::nullopt;
    return QStringLiteral("%1 BPM").arg(*bpm);
}

std::optional<QString> vocalRangeStatus(const Preferences& prefs)
{
    const auto range = myRangeFrom(prefs);
    if (!range)
        return std::nullopt;
    return QStringLiteral("%1\u2013%2").arg(QString::fromStdString(midiName(range->low)),
               QString::fromStdString(midiName(range->high)))
        + kSep + voiceType(range->low, range->high);
}

std::optional<QString> loopLabStatus(const Preferences& prefs)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const auto bpm = prefs.getInt(QStringLiteral("looplab.bpm"));
    if (!bpm)
        return std::nullopt;
    const auto key = prefs.getInt(QStringLiteral("looplab.key"));
    if (!key)
        return QStringLiteral("%1 BPM").arg(*bpm);
    // The remainder keeps the sign of the left side in C++, so 12 is added before taking it again.
    // A key of -1 goes -1, 11, 11 and reads B; 14 goes 2, 14, 2 and reads D. The index stays
    // within 0 to 11.
    const int pc = int(((*key % 12) + 12) % 12);
    return QStringLiteral("%1 BPM · key of %2").arg(*bpm).arg(QLatin1String(names[pc]));
}

std::optional<QString> earTrainingStatus(const Preferences& prefs)
{
    // A missing score counts as 0, so one of the two is enough for a line.
    const qint64 best = std::max(prefs.getInt(QStringLiteral("ear.best.intervals")).value_or(0),
        prefs.getInt(QStringLiteral("ear.best.chords")).value_or(0));
    if (best <= 0)
        return std::nullopt;
    return QStringLiteral("Best streak %1").arg(best);
}

// Returns a separate list, empty when the key is missing; edits reach the store through
// setStringList.
QStringList listOf(const Preferences& prefs, const QString& key) { return prefs.getStringList(key).value_or(QStringList()); }

// Rearranges its arguments into ToolDef's field order. The subtitle is a QString because some hold
// a dash that Latin-1 lacks; the other texts must stay within Latin-1.
ToolDef tool(const char* id, const char* title, const char* shortTitle, ToolCategory category, QString subtitle,
    const char* icon, ToolStatus status = nullptr)
{
    return ToolDef{QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(shortTitle),
        std::move(subtitle), QString::fromLatin1(icon), category, status};
}

} // namespace

QString toolCategoryLabel(ToolCategory category)
{
    switch (category) {
    case ToolCategory::tuneTime: return QStringLiteral("Tune & time");
    case ToolCategory::chordsKeys: return QStringLiteral("Chords & keys");
    case ToolCategory::write: return QStringLiteral("Write");
    case ToolCategory::voice: return QStringLiteral("Voice");
    case ToolCategory::groove: return QStringLiteral("Groove");
    }
    // Reached for a value outside the enum. With no default case above, compilers can warn about a
    // family that is not handled.
    return {};
}

QColor toolCategoryColor(ToolCategory category)
{
    switch (category) {
    case ToolCategory::tuneTime: return QColor::fromRgba(0xFF388877);
    case ToolCategory::chordsKeys: return QColor::fromRgba(0xFF43388A);
    case ToolCategory::write: return QColor::fromRgba(0xFF38578A);
    case ToolCategory::voice: return QColor::fromRgba(0xFF8A3857);
    case ToolCategory::groove: return QColor::fromRgba(0xFF8A6538);
    }
    return {};
}

// The ids also key the glyph table and the page factories and are stored in the preferences, so
// renaming one loses its saved pin. A new entry needs the size raised here and in the header; too
// large a size would leave blank tools at the end. The table is filled at start-up, so
// initialisers of globals elsewhere must not rely on it.
const std::array<ToolDef, 15> kAllTools{
    tool("lyrics", "Lyrics", "Lyrics", ToolCategory::write, QStringLiteral("Find lyrics, add chords, transpose"),
        "menu_book"),
    tool("chords", "Chords", "Chords", ToolCategory::chordsKeys, QStringLiteral("Look up & identify chords"),
        "grid_goldenratio"),
    tool("tuner", "Tuner", "Tuner", ToolCategory::tuneTime, QStringLiteral("Tune by ear with your mic"), "graphic_eq",
        tunerStatus),
    tool("metronome", "Metronome", "Metronome", ToolCategory::tuneTime, QStringLiteral("Keep time, your way"),
        "av_timer", metronomeStatus),
    tool("warmup", "Voice Warm-up", "Warm-up", ToolCategory::voice, QStringLiteral("Sing along to warm up"),
        "record_voice_over"),
    tool("rhymes", "Rhymes", "Rhymes", ToolCategory::write, QStringLiteral("Offline rhyme finder \u2014 7 languages"),
        "spellcheck"),
    tool("vocalRange", "Vocal Range", "Range", ToolCategory::voice, QStringLiteral("Measure your voice by mic"),
        "settings_voice", vocalRangeStatus),
    tool("circleOfFifths", "Circle of Fifths", "Fifths", ToolCategory::chordsKeys,
        QStringLiteral("Keys & their chord families"), "donut_large"),
    tool("jamPad", "Jam Pad", "Jam Pad", ToolCategory::groove, QStringLiteral("Loop a chord progression"), "loop"),
    tool("capo", "Capo Calculator", "Capo", ToolCategory::chordsKeys, QStringLiteral("Open shapes for any key"),
        "push_pin"),
    tool("prompts", "Lyric Prompts", "Prompts", ToolCategory::write, QStringLiteral("Beat the blank page"),
        "tips_and_updates"),
    tool("humCapture", "Hum Capture", "Hum", ToolCategory::voice, QStringLiteral("Hum a melody, get the notes"),
        "interpreter_mode"),
    tool("loopLab", "Loop Lab", "Loop Lab", ToolCategory::groove,
        QStringLiteral("Drums, bass & pads \u2014 build a groove"), "all_inclusive", loopLabStatus),
    tool("earTraining", "Ear Training", "Ear", ToolCategory::voice, QStringLiteral("Name intervals & chords by ear"),
        "hearing", earTrainingStatus),
    tool("strumming", "Strumming", "Strum", ToolCategory::groove, QStringLiteral("Pattern trainer with a click"),
        "swipe_vertical"),
};

const ToolDef* toolById(const QString& id)
{
    // The pointer leads into the constant table: it stays valid while the program runs and must
    // not be deleted.
    for (const ToolDef& t : kAllTools)
        if (t.id == id)
            return &t;
    return nullptr;
}

QList<const ToolDef*> toolsInCategory(ToolCategory category)
{
    QList<const ToolDef*> out;
    for (const ToolDef& t : kAllTools)
        if (t.category == category)
            out << &t;
    return out;
}

// Takes id by value because the coroutine can outlive the caller's string; preferences is a
// reference and must last until the writes finish.
QCoro::Task<> recordToolUse(Preferences& preferences, QString id)
{
    QStringList recent = listOf(preferences, kToolsRecentKey);
    // Removing before prepending moves a known tool to the front without a duplicate: a, b, c
    // becomes b, a, c when b is used. A ninth id pushes out the last one.
    recent.removeOne(id);
    recent.prepend(id);
    if (recent.size() > kRecentToolsLimit)
        recent = recent.mid(0, kRecentToolsLimit);
    co_await preferences.setStringList(kToolsRecentKey, recent);
    // Read after the first wait, so changes made to this list meanwhile are kept.
    QStringList used = listOf(preferences, kToolsUsedKey);
    if (!used.contains(id)) {
        used << id;
        co_await preferences.setStringList(kToolsUsedKey, used);
    }
}

QCoro::Task<bool> toggleToolPinned(Preferences& preferences, QString id)
{
    QStringList pinned = listOf(preferences, kToolsPinnedKey);
    // Decided before the list changes and returned after the write. A new pin goes to the end, so
    // pins keep the order in which they were set.
    const bool pin = !pinned.contains(id);
    if (pin)
        pinned << id;
    else
        pinned.removeOne(id);
    co_await preferences.setStringList(kToolsPinnedKey, pinned);
    co_return pin;
}

bool isToolPinned(const Preferences& preferences, const QString& id)
{
    return listOf(preferences, kToolsPinnedKey).contains(id);
}

QList<const ToolDef*> pinnedToolsFrom(const Preferences& preferences)
{
    QList<const ToolDef*> out;
    for (const QString& id : listOf(preferences, kToolsPinnedKey))
        if (const ToolDef* t = toolById(id))
            out << t;
    return out;
}

QList<const ToolDef*> recentToolsFrom(const Preferences& preferences, const QSet<QString>& exclude)
{
    QList<const ToolDef*> out;
    for (const QString& id : listOf(preferences, kToolsRecentKey)) {
        // Skipped ids take no slot, because the limit counts tools found: with eight known ids
        // stored and three of them excluded, four of the other five are still returned.
        if (exclude.contains(id))
            continue;
        if (const ToolDef* t = toolById(id))
            out << t;
        if (out.size() == 4)
            break;
    }
    return out;
}

int toolsTriedCount(const Preferences& preferences)
{
    int count = 0;
    for (const QString& id : listOf(preferences, kToolsUsedKey))
        if (toolById(id))
            ++count;
    return count;
}

QWidget* makeToolPage(const AppRoutes& routes, const QString& id, QWidget* parent)
{
    const auto factory = routes.toolScreens.value(id);
    return factory ? factory(parent) : nullptr;
}

QCoro::Task<> openTool(QWidget* context, const ToolDef& tool, Preferences& preferences, const AppRoutes& routes)
{
    const QString id = tool.id;
    Navigator* navigator = Navigator::of(context);
    // This check and the next come before recording, so a tool that cannot be opened does not turn
    // up among the recent ones.
    if (!navigator)
        co_return;
    if (!routes.toolScreens.value(id))
        co_return;
    // Not awaited, so the page need not wait for the writes.
    fireAndForget(recordToolUse(preferences, id));
    // Made in the frame it shows in: moved there, the page would be styled twice in the click's turn.
    Route* route = navigator->pushRoute(new Route(RouteKind::page, nullptr, QStringLiteral("tool.") + id),
        [&routes, id](QWidget* frame) { return makeToolPage(routes, id, frame); });
    // The future shares ownership of the result's state, so the wait does not need the route
    // object to stay alive.
    QFuture<QVariant> result = route->result();
    co_await result;
}
