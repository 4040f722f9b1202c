// The Loop Lab's saved keys and its `loopSpec` text (version 1). The recipe text is compared for equality
// by the re-send planner, so its form (key order, no blanks, reals with a fraction, raw non-ASCII)
// must never drift.

#include "core/json_read.h"
#include "core/preferences.h"
#include "features/tools/screens/loop_lab_state.h"
#include "kit/furniture/app_routes.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using OJson = nlohmann::ordered_json;

// The name goes in first and the rows follow in the order DrumBar::toJson gives them; ordered_json
// keeps insertion order, so the same bar yields the same text each time.
OJson barJson(const QString& name, const DrumBar& bar)
{
    OJson obj{{"n", name.toStdString()}};
    const OJson rows = bar.toJson();
    for (const auto& item : rows.items())
        obj[item.key()] = item.value();
    return obj;
}

// Bars and names are paired by index. QStringList::value gives an empty string past the end, so a
// name list shorter than seq writes "" instead of reading out of range.
OJson seqJson(const LoopLabState& s)
{
    OJson list = OJson::array();
    for (std::size_t i = 0; i < s.seq.size(); ++i)
        list.push_back(barJson(s.seqNames.value(static_cast<qsizetype>(i)), s.seq[i]));
    return list;
}

OJson sectionsJson(const LoopLabState& s)
{
    OJson list = OJson::array();
    for (const LoopSection& section : s.sections)
        list.push_back(section.toJson());
    return list;
}

// A silent step is written as null rather than left out, because the position in the list is the
// step: lane 0, silence, lane 3 becomes [0,null,3].
OJson lanesJson(const BassLanes& lanes)
{
    OJson list = OJson::array();
    for (const auto& lane : lanes)
        list.push_back(lane ? OJson(*lane) : OJson(nullptr));
    return list;
}

// Indent -1 keeps everything on one line without blanks, false leaves non-ASCII characters
// unescaped, and the replace handler puts U+FFFD in place of invalid UTF-8 where the default
// handler would throw.
std::string dump(const OJson& json) { return json.dump(-1, ' ', false, OJson::error_handler_t::replace); }

// A number as the recipe means it: any JSON number, truncated toward zero, saturated to int.
int truncated(const OJson& value, const char* what)
{
    if (!value.is_number())
        throw std::runtime_error(std::string(what) + " is not a number");
    const double v = value.get<double>();
    if (std::isnan(v))
        throw std::runtime_error(std::string(what) + " is not a number");
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. So 90.9 gives 90, -1.5 gives -1 and 1e12 gives 1000000000.
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

double real(const OJson& value, const char* what)
{
    if (!value.is_number())
        throw std::runtime_error(std::string(what) + " is not a number");
    return value.get<double>();
}

// A missing key and an explicit null look the same to callers, which then keep their default. The
// pointer refers into obj, so it may be used only while obj lives.
const OJson* present(const OJson& obj, const char* key)
{
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// Bars of a saved or recipe "seq" list; "n" missing gives "My bar". Throws on a bad element.
void readSeq(const OJson& list, std::vector<DrumBar>& bars, QStringList& names)
{
    // Elements are appended as they are read, so a throw can leave bars and names partly filled.
    // Callers therefore pass fresh locals and move them into the state only after this returns.
    if (!list.is_array())
        throw std::runtime_error("seq is not a list");
    for (const OJson& item : list) {
        DrumBar bar = DrumBar::fromJson(item);
        QString name = QStringLiteral("My bar");
        if (const OJson* n = present(item, "n")) {
            if (!n->is_string())
                throw std::runtime_error("bar name is not text");
            name = QString::fromStdString(n->get<std::string>());
        }
        // Both lists grow only once the bar and its name have been read, which keeps them the same
        // length with matching indices.
        bars.push_back(bar);
        names.append(name);
    }
}

// The list is returned whole or not at all: a throw from one element leaves the caller's current
// sections as they were, since the assignment comes after the return.
QList<LoopSection> readSections(const OJson& list)
{
    if (!list.is_array())
        throw std::runtime_error("sections is not a list");
    QList<LoopSection> out;
    for (const OJson& item : list)
        out.append(LoopSection::fromJson(item));
    return out;
}

// The inverse of lanesJson: null is a silent step and keeps its place, a number is truncated to a
// lane, and anything else throws and drops the whole list.
BassLanes readLanes(const OJson& list)
{
    if (!list.is_array())
        throw std::runtime_error("lanes is not a list");
    BassLanes lanes;
    for (const OJson& item : list)
        lanes.push_back(item.is_null() ? std::nullopt : std::optional<int>(truncated(item, "lane")));
    return lanes;
}

// No stored text and text that does not parse both come back empty, so restore needs only one test
// for either.
std::optional<OJson> parsed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return jsonread::tryParse(text->toStdString());
}

// The legacy one-bar form: every listed step 0..15 of a row sounds at level 2.
DrumBar legacyBar(const OJson& obj)
{
    if (!obj.is_object())
        throw std::runtime_error("drums is not an object");
    DrumBar bar;
    // A row that is absent or null stays silent, and steps outside the bar are dropped without
    // failing the rest. For example [0,4,4,16] sets steps 0 and 4 to level 2 and ignores 16.
    const auto fill = [&](const char* key, DrumRow& row) {
        const OJson* steps = present(obj, key);
        if (!steps)
            return;
        if (!steps->is_array())
            throw std::runtime_error("drum steps are not a list");
        for (const OJson& step : *steps) {
            const int k = truncated(step, "drum step");
            if (k >= 0 && k < 16)
                row[static_cast<std::size_t>(k)] = 2;
        }
    };
    fill("k", bar.kick);
    fill("s", bar.snare);
    fill("hc", bar.closedHat);
    fill("ho", bar.openHat);
    return bar;
}

// The values of one save, detached from the state. persist fills this by position, so the member
// order must match its initialiser; swapping two ints such as bpm and key would still compile.
// Empty lanes mean that the key is to be removed.
struct SavedKeys {
    QString seq;
    double swing = 0.0;
    int bpm = 90;
    int key = 9;
    QString sections;
    int bassProg = 33;
    int padProg = 89;
    int kit = 0;
    std::optional<QString> lanes;
};

// The keys are taken by value so that they live in the coroutine frame after persist has returned.
// Writes run one after another, and the store is tested after each await because it may be
// destroyed while this is suspended.
QCoro::Task<> writeSavedKeys(Preferences& preferences, SavedKeys keys)
{
    // A save still under way when the store goes ends there.
    QPointer<Preferences> store(&preferences);
    // Each task is named before it is awaited (no temporaries inside co_await).
    const QString seqKey = QStringLiteral("looplab.seq"), swingKey = QStringLiteral("looplab.swing"),
                  bpmKey = QStringLiteral("looplab.bpm"), keyKey = QStringLiteral("looplab.key"),
                  sectionsKey = QStringLiteral("looplab.sections"), realKey = QStringLiteral("looplab.real"),
                  bassKey = QStringLiteral("looplab.bassprog"), padKey = QStringLiteral("looplab.padprog"),
                  kitKey = QStringLiteral("looplab.kit"), lanesKey = QStringLiteral("looplab.lanes"),
                  drumsKey = QStringLiteral("looplab.drums"), legacyBassKey = QStringLiteral("looplab.bass");
    QCoro::Task<> t1 = store->setString(seqKey, keys.seq);
    co_await std::move(t1);
    if (!store)
        co_return;
    QCoro::Task<> t2 = store->setDouble(swingKey, keys.swing);
    co_await std::move(t2);
    if (!store)
        co_return;
    QCoro::Task<> t3 = store->setInt(bpmKey, keys.bpm);
    co_await std::move(t3);
    if (!store)
        co_return;
    QCoro::Task<> t4 = store->setInt(keyKey, keys.key);
    co_await std::move(t4);
    if (!store)
        co_return;
    QCoro::Task<> t5 = store->setString(sectionsKey, keys.sections);
    co_await std::move(t5);
    if (!store)
        co_return;
    QCoro::Task<> t6 = store->remove(realKey);
    co_await std::move(t6);
    if (!store)
        co_return;
    QCoro::Task<> t7 = store->setInt(bassKey, keys.bassProg);
    co_await std::move(t7);
    if (!store)
        co_return;
    QCoro::Task<> t8 = store->setInt(padKey, keys.padProg);
    co_await std::move(t8);
    if (!store)
        co_return;
    QCoro::Task<> t9 = store->setInt(kitKey, keys.kit);
    co_await std::move(t9);
    if (!store)
        co_return;
    // Without a custom line the key is removed, not written empty, because restore decides by the
    // key's presence whether to read it.
    if (keys.lanes) {
        QCoro::Task<> t = store->setString(lanesKey, *keys.lanes);
        co_await std::move(t);
    } else {
        QCoro::Task<> t = store->remove(lanesKey);
        co_await std::move(t);
    }
    if (!store)
        co_return;
    // The old one-bar key goes only after looplab.seq has been written, so a save that stops early
    // still leaves a beat to restore.
    QCoro::Task<> t10 = store->remove(drumsKey);
    co_await std::move(t10);
    if (!store)
        co_return;
    // While looplab.lanes is absent, restore falls back to this old key, so it has to go too or a
    // cleared bass line would come back on the next load.
    QCoro::Task<> t11 = store->remove(legacyBassKey);
    co_await std::move(t11);
}

} // namespace

QString LoopLabState::specJson() const
{
    OJson recipe{{"v", 1}, {"bpm", bpm}, {"key", key}, {"swing", swing}, {"kit", kit}, {"bassProg", bassProg},
        {"padProg", padProg}, {"bassStyle", static_cast<int>(bassStyle)}, {"drumsOn", drumsOn}, {"bassOn", bassOn},
        {"padOn", padOn}, {"drumVol", drumVol}, {"bassVol", bassVol}, {"padVol", padVol}};
    // The key is left out when there is no custom line, and applySpec takes that absence as the
    // order to clear one.
    if (lanes)
        recipe["lanes"] = lanesJson(*lanes);
    recipe["seq"] = seqJson(*this);
    recipe["sections"] = sectionsJson(*this);
    return QString::fromStdString(dump(recipe));
}

// Fields are applied one at a time, so a bad value stops the reading there. With a good "bpm" and
// a textual "key", the tempo changes while the key and all that is read after it stay as they
// were. Text that is not a JSON object changes nothing.
void LoopLabState::applySpec(const QString& text)
{
    try {
        const std::optional<OJson> parsed = jsonread::tryParse(text.toStdString());
        if (!parsed || !parsed->is_object())
            return;
        const OJson& recipe = *parsed;
        if (const OJson* v = present(recipe, "bpm"))
            bpm = clampLoopBpm(truncated(*v, "bpm"));
        if (const OJson* v = present(recipe, "key"))
            key = truncated(*v, "key");
        if (const OJson* v = present(recipe, "swing"))
            swing = real(*v, "swing");
        if (const OJson* v = present(recipe, "kit"))
            kit = truncated(*v, "kit");
        if (const OJson* v = present(recipe, "bassProg"))
            bassProg = truncated(*v, "bassProg");
        if (const OJson* v = present(recipe, "padProg"))
            padProg = truncated(*v, "padProg");
        if (const OJson* v = present(recipe, "bassStyle")) {
            const int style = truncated(*v, "bassStyle");
            // A number outside 0 to 3 is passed over without throwing, so the current style stays
            // and the later fields are still read.
            if (style >= 0 && style <= 3)
                bassStyle = bassStyleAt(style);
        }
        // Only a JSON true or false is accepted; a 1 or a "true" throws and ends the reading at
        // that field.
        const auto flag = [&](const char* name, bool& field) {
            if (const OJson* v = present(recipe, name)) {
                if (!v->is_boolean())
                    throw std::runtime_error(std::string(name) + " is not a flag");
                field = v->get<bool>();
            }
        };
        flag("drumsOn", drumsOn);
        flag("bassOn", bassOn);
        flag("padOn", padOn);
        if (const OJson* v = present(recipe, "drumVol"))
            drumVol = real(*v, "drumVol");
        if (const OJson* v = present(recipe, "bassVol"))
            bassVol = real(*v, "bassVol");
        if (const OJson* v = present(recipe, "padVol"))
            padVol = real(*v, "padVol");
        // Unlike the other fields, a missing or null "lanes" is not "keep what is there": it
        // clears the custom line, matching what specJson leaves out.
        if (const OJson* v = present(recipe, "lanes"))
            lanes = readLanes(*v);
        else
            lanes.reset();
        // An empty list is skipped so that seq keeps its bars. A value that is not a list still
        // goes to readSeq, which throws before seq is touched.
        if (const OJson* v = present(recipe, "seq"); v && !(v->is_array() && v->empty())) {
            std::vector<DrumBar> bars;
            QStringList names;
            readSeq(*v, bars, names);
            seq = std::move(bars);
            seqNames = std::move(names);
        }
        // The selection and the chord text follow the new list, since an old index could lie past
        // its end. front() is valid because empty lists are skipped here.
        if (const OJson* v = present(recipe, "sections"); v && !(v->is_array() && v->empty())) {
            sections = readSections(*v);
            selectedSection = 0;
            chordsText = sections.front().chords;
        }
    } catch (const std::exception&) {
        // A recipe is only ever read as far as it goes.
    }
}

// Sources are layered, later ones winning: saved keys, then the recipe in inputs.loopSpec, then
// the chords in inputs.chords. The result is true only when chords were handed in and taken over.
bool LoopLabState::restore(const Preferences& preferences, const LoopLabInputs& inputs)
{
    // A saved value that does not read is skipped alone; seq and sections never end up empty.
    const auto text = [&](const char* key) { return preferences.getString(QString::fromLatin1(key)); };
    bool seqRead = false;
    if (const auto seqValue = parsed(text("looplab.seq"))) {
        try {
            std::vector<DrumBar> bars;
            QStringList names;
            readSeq(*seqValue, bars, names);
            seq = std::move(bars);
            seqNames = std::move(names);
            seqRead = true;
        } catch (const std::exception&) {
        }
    }
    // The old one-bar beat is used only when looplab.seq does not exist. A saved value that is
    // there but unreadable does not bring the old beat back.
    if (!seqRead && !preferences.contains(QStringLiteral("looplab.seq"))) {
        if (const auto legacy = parsed(text("looplab.drums"))) {
            try {
                const DrumBar bar = legacyBar(*legacy);
                seq = {bar};
                seqNames = {QStringLiteral("My beat")};
            } catch (const std::exception&) {
            }
        }
    }
    // Also catches a saved "[]", which reads without error but leaves no bars.
    if (seq.empty())
        addFirstPresetBar();
    // A missing swing is set to 0.0, whereas a missing tempo or key leaves the state's present
    // value.
    swing = preferences.getDouble(QStringLiteral("looplab.swing")).value_or(0.0);
    if (const auto v = preferences.getInt(QStringLiteral("looplab.bpm")))
        bpm = clampLoopBpm(*v);
    // Clamped while still 64 bits wide, so that a huge saved number cannot change its value in the
    // narrowing to int.
    if (const auto v = preferences.getInt(QStringLiteral("looplab.key")))
        key = static_cast<int>(std::clamp<qint64>(*v, -1'000'000, 1'000'000));
    if (const auto list = parsed(text("looplab.sections"))) {
        try {
            QList<LoopSection> read = readSections(*list);
            if (!read.isEmpty()) {
                sections = std::move(read);
                selectedSection = 0;
                chordsText = sections.front().chords;
            }
        } catch (const std::exception&) {
        }
    }
    // Out-of-range numbers are pulled to the nearest end, so 200 becomes 127 and -3 becomes 0; a
    // missing key leaves the field alone.
    const auto program = [&](const char* key, int& field) {
        if (const auto v = preferences.getInt(QString::fromLatin1(key)))
            field = static_cast<int>(std::clamp<qint64>(*v, 0, 127));
    };
    program("looplab.bassprog", bassProg);
    program("looplab.padprog", padProg);
    program("looplab.kit", kit);
    if (preferences.contains(QStringLiteral("looplab.lanes"))) {
        if (const auto list = parsed(text("looplab.lanes"))) {
            try {
                lanes = readLanes(*list);
            } catch (const std::exception&) {
            }
        }
    } else if (const auto legacy = parsed(text("looplab.bass")); legacy && legacy->is_array()) {
        // The old line held semitones, and only 0, 7 and 12 have a lane here: 0, 3 and 5.
        // Everything else turns silent but keeps its step, so [0,null,7,5] becomes lane 0,
        // silence, lane 3, silence.
        BassLanes mapped;
        for (const OJson& step : *legacy) {
            const int semis = step.is_number() ? truncated(step, "bass step") : -1;
            mapped.push_back(semis == 0 ? std::optional(0)
                    : semis == 7        ? std::optional(3)
                    : semis == 12       ? std::optional(5)
                                        : std::nullopt);
        }
        lanes = std::move(mapped);
    }
    // Runs after the saved keys so that the recipe overrides them; a recipe without "lanes" thus
    // also clears a saved bass line.
    if (inputs.loopSpec && !inputs.loopSpec->isEmpty())
        applySpec(*inputs.loopSpec);
    if (!inputs.chords)
        return false;
    // Hum capture spells sharps and flats with the music signs; the chord reader knows "#" and "b".
    QString handed = inputs.chords->trimmed();
    handed.replace(QChar(0x266F), QLatin1Char('#')).replace(QChar(0x266D), QLatin1Char('b'));
    if (handed.isEmpty())
        return false;
    chordsText = handed;
    if (inputs.key)
        key = *inputs.key;
    // The handed chords replace all sections with a single one, switch every layer on and drop the
    // custom bass line. Bars, tempo, swing and volumes stay as restored above.
    sections = {LoopSection{QStringLiteral("Loop"), handed}};
    selectedSection = 0;
    drumsOn = bassOn = padOn = true;
    lanes.reset();
    return true;
}

// This is a plain function returning the task of writeSavedKeys, not a coroutine, so the copy is
// complete before the caller gets control back. Volumes, layer switches and the bass style are not
// among the saved keys; only specJson carries them.
QCoro::Task<> LoopLabState::persist(Preferences& preferences) const
{
    // Everything is taken now: the state may change (or go) while the writes are awaited.
    SavedKeys keys{QString::fromStdString(dump(seqJson(*this))), swing, bpm, key,
        QString::fromStdString(dump(sectionsJson(*this))), bassProg, padProg, kit,
        lanes ? std::optional(QString::fromStdString(dump(lanesJson(*lanes)))) : std::nullopt};
    return writeSavedKeys(preferences, std::move(keys));
}
