/*
 * Turns metronome presets into stored texts and back, and bounds them before they are played.
 * Reading runs from the preference's list through parsePresets and parsePreset into fromJson, or
 * into the short pipe reader; writing runs through toJson and presetTexts into a detached
 * coroutine. Reading keeps most numbers as stored, so a preset in the list may hold values no
 * engine accepts until boundedForApply has made a bounded copy. The list itself belongs to the
 * caller: savePreset changes it in memory, and persistPresets has to be called afterwards to store
 * it.
 */
#include "features/metronome/metronome_preset.h"

#include "core/async.h"
#include "core/json_read.h"
#include "core/preferences.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// The native engine's validation ranges: nothing outside them reaches an engine or the pip row.
constexpr int kMaxBeats = 32;

// Clamps before narrowing, so a stored 3000000000 becomes 2147483647 instead of wrapping to a
// negative count.
int saturated(qint64 v) { return static_cast<int>(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }

int intAt(const Json& object, const char* key, int fallback) { return saturated(jsonread::integer(object, key, fallback)); }

QList<int> readLevels(const Json& array)
{
    QList<int> levels;
    int index = 0;
    for (const Json& e : array) {
        if (!e.is_number())
            throw RecordReadError(QStringLiteral("levels[%1]").arg(index),
                                  QStringLiteral("expected a number, found %1").arg(jsonread::typeName(e)));
        // The fraction is dropped first, then the range applied: 1.9 gives 1, 7 gives 2, -3 gives
        // 0. Clamping while the value is still a double keeps the cast within int's range.
        levels.append(static_cast<int>(std::clamp(std::trunc(e.get<double>()), 0.0, 2.0)));
        ++index;
    }
    return levels;
}

// A negative count gives an empty list, since a list cannot be built with a negative size.
QList<int> plainClicks(int n) { return QList<int>(std::max(n, 0), 1); }

// The whole text has to be an integer: "96" reads, while "96.5" and an empty field give none.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The texts are taken by value so that the coroutine owns them while the write is suspended. The
// preferences are only referenced and must outlive the write.
QCoro::Task<> writeQuietly(Preferences& prefs, QStringList texts)
{
    try {
        co_await prefs.setStringList(QString::fromLatin1(kMetronomePresetsKey), texts);
    } catch (...) {
        // Preset writes are best effort: the list in memory stays as the user left it.
    }
}

} // namespace

Json MetronomePreset::toJson() const
{
    Json j = Json::object();
    j["name"] = jsonwrite::text(name);
    j["bpm"] = bpm;
    j["beats"] = beats;
    j["sub"] = sub;
    j["den"] = den;
    j["dotted"] = dotted;
    // A preset without levels leaves the key out, and fromJson then builds a list from the beats.
    // Such a preset therefore comes back from storage with explicit levels.
    if (levels) {
        Json list = Json::array();
        for (const int level : *levels)
            list.push_back(level);
        j["levels"] = std::move(list);
    }
    j["sound"] = jsonwrite::text(sound);
    j["swing"] = swing;
    j["countIn"] = countIn;
    j["poly"] = poly;
    j["randomMute"] = randomMute;
    j["trainerOn"] = trainerOn;
    j["trainerTarget"] = trainerTarget;
    j["trainerStep"] = trainerStep;
    j["trainerBars"] = trainerBars;
    j["gapOn"] = gapOn;
    j["gapPlay"] = gapPlay;
    j["gapMute"] = gapMute;
    return j;
}

std::optional<MetronomePreset> MetronomePreset::fromJson(const Json& object)
{
    // The tempo is read first but tested last, so a wrongly typed key further down still throws
    // even when the tempo is absent.
    const std::optional<double> bpm = jsonread::optReal(object, "bpm");
    MetronomePreset p;
    const std::optional<QString> name = jsonread::optText(object, "name");
    p.beats = intAt(object, "beats", 4);
    p.sub = intAt(object, "sub", 1);
    p.den = intAt(object, "den", 4);
    p.dotted = jsonread::boolean(object, "dotted", false);
    QList<int> levels;
    if (const Json* stored = jsonread::optArray(object, "levels")) {
        // A stored list keeps its own length here, even when it disagrees with the beats;
        // boundedForApply fits the two together.
        levels = readLevels(*stored);
    } else {
        // Levels made from a stored beat count stop at the most beats a bar can have: a corrupt
        // count must not ask for millions of entries.
        const int beats = std::min(p.beats, kMaxBeats);
        // With four beats, "accent" true or missing gives 2, 1, 1, 1 and false gives 1, 1, 1, 1.
        levels = jsonread::boolean(object, "accent", true) ? defaultLevels(beats) : plainClicks(beats);
    }
    p.levels.emplace(std::move(levels));
    p.sound = jsonread::text(object, "sound", QStringLiteral("woodblock"));
    p.swing = jsonread::real(object, "swing", 0.5);
    p.countIn = intAt(object, "countIn", 0);
    p.poly = intAt(object, "poly", 0);
    p.randomMute = jsonread::real(object, "randomMute", 0.0);
    p.trainerOn = jsonread::boolean(object, "trainerOn", false);
    p.trainerTarget = intAt(object, "trainerTarget", 160);
    p.trainerStep = intAt(object, "trainerStep", 4);
    p.trainerBars = intAt(object, "trainerBars", 4);
    p.gapOn = jsonread::boolean(object, "gapOn", false);
    p.gapPlay = intAt(object, "gapPlay", 4);
    p.gapMute = intAt(object, "gapMute", 2);
    if (!bpm)
        return std::nullopt;
    p.bpm = *bpm;
    // A nameless preset at 96 is called "96.0 bpm".
    p.name = name.value_or(realText(*bpm) + QStringLiteral(" bpm"));
    return p;
}

ClickSound MetronomePreset::clickSound() const { return clickSoundNamed(sound).value_or(ClickSound::woodblock); }

QList<int> MetronomePreset::levelsOrDefault() const { return levels ? *levels : defaultLevels(beats); }

// Works on a copy, so the stored preset keeps its values. The name, denominator, dotted flag,
// sound, swing, random mute and the two switches pass through unchanged.
MetronomePreset MetronomePreset::boundedForApply() const
{
    MetronomePreset p = *this;
    p.bpm = std::clamp(bpm, 10.0, 400.0);
    p.beats = std::clamp(beats, 1, kMaxBeats);
    p.sub = std::clamp(sub, 1, 12);
    p.countIn = std::clamp(countIn, 0, 8);
    p.poly = std::clamp(poly, 0, 32);
    p.gapPlay = std::clamp(gapPlay, 0, 64);
    p.gapMute = std::clamp(gapMute, 0, 64);
    p.trainerBars = std::clamp(trainerBars, 1, 128);
    p.trainerStep = std::clamp(trainerStep, 0, 100);
    p.trainerTarget = std::clamp(trainerTarget, 10, 400);
    // Has to use the clamped beats, not the stored ones: 40 beats with three levels become 32
    // entries, the three stored and 29 plain clicks.
    p.levels = levels ? resizedLevels(*levels, p.beats) : defaultLevels(p.beats);
    return p;
}

// Levels are compared through levelsOrDefault, so a four-beat preset without a list matches
// settings that spell out 2, 1, 1, 1. The name, dotted flag, random mute, trainer fields and gap
// lengths do not count.
bool MetronomePreset::matches(const MetronomePreset& current) const
{
    return std::abs(bpm - current.bpm) < 0.05 && beats == current.beats && sub == current.sub && den == current.den
        && levelsOrDefault() == current.levelsOrDefault() && sound == current.sound && gapOn == current.gapOn
        && std::abs(swing - current.swing) < 0.01 && countIn == current.countIn && poly == current.poly;
}

QList<int> defaultLevels(int n)
{
    QList<int> levels = plainClicks(n);
    // A count of zero or less still yields one accent, so the result is never empty.
    if (levels.isEmpty())
        levels.append(2);
    else
        levels[0] = 2;
    return levels;
}

QList<int> resizedLevels(const QList<int>& levels, int n)
{
    QList<int> out = plainClicks(n);
    // The shorter length bounds the copy: 2, 1, 0 resized to five gives 2, 1, 0, 1, 1, and resized
    // to two gives 2, 1.
    for (qsizetype i = 0; i < std::min(levels.size(), out.size()); ++i)
        out[i] = std::clamp(levels[i], 0, 2);
    return out;
}

QString realText(double value)
{
    char buffer[32];
    // to_chars writes the shortest digits that read back as the same double and adds no
    // terminating zero, so the length comes from the returned pointer. 120 is written as "120" and
    // gains ".0" below, while a text with an exponent stays as it is.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, r.ptr - buffer);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString suggestedPresetName(double bpm, int beats, int den)
{
    return QStringLiteral("%1 bpm · %2/%3").arg(realText(bpm)).arg(beats).arg(den);
}

std::optional<MetronomePreset> parsePreset(const QString& text)
{
    // The leading brace settles the form: a broken JSON text is dropped, not retried as the pipe
    // form.
    if (text.startsWith(QLatin1Char('{'))) {
        try {
            const std::optional<Json> j = jsonread::tryParse(text.toStdString());
            if (!j || !j->is_object())
                return std::nullopt;
            return MetronomePreset::fromJson(*j);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const QStringList fields = text.split(QLatin1Char('|'));
    const std::optional<qint64> tempo = wholeNumber(fields.value(0));
    if (!tempo)
        return std::nullopt;
    // "96|3|2" gives tempo 96, 3 beats, subdivision 2 and the name "96 bpm · 3/4". Unreadable
    // beats or subdivision fall back to 4 and 1; only an unreadable tempo rejects the entry.
    // Levels stay unset.
    MetronomePreset p;
    p.beats = fields.size() > 1 ? saturated(wholeNumber(fields[1]).value_or(4)) : 4;
    p.sub = fields.size() > 2 ? saturated(wholeNumber(fields[2]).value_or(1)) : 1;
    p.bpm = static_cast<double>(*tempo);
    p.name = QStringLiteral("%1 bpm · %2/4").arg(*tempo).arg(p.beats);
    return p;
}

QList<MetronomePreset> parsePresets(const QStringList& texts)
{
    QList<MetronomePreset> presets;
    for (const QString& text : texts)
        if (std::optional<MetronomePreset> p = parsePreset(text))
            presets.append(std::move(*p));
    return presets;
}

QStringList presetTexts(const QList<MetronomePreset>& presets)
{
    QStringList texts;
    for (const MetronomePreset& p : presets)
        texts.append(QString::fromStdString(jsonwrite::dump(p.toJson())));
    return texts;
}

void savePreset(QList<MetronomePreset>& presets, MetronomePreset preset)
{
    // Removal comes before the move below, because the predicate reads the name out of the preset
    // being saved.
    presets.removeIf([&preset](const MetronomePreset& p) { return p.name == preset.name; });
    presets.append(std::move(preset));
}

QList<MetronomePreset> loadPresets(const Preferences& prefs)
{
    return parsePresets(prefs.getStringList(QString::fromLatin1(kMetronomePresetsKey)).value_or(QStringList()));
}

void persistPresets(Preferences& prefs, const QList<MetronomePreset>& presets)
{
    // The texts are made before this returns, so later edits to the list do not reach a write
    // already under way.
    fireAndForget(writeQuietly(prefs, presetTexts(presets)));
}
