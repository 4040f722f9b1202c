/*
 * Holds the logic behind the loop's state: reading and writing sections as JSON, turning chord
 * text into chords, and working out lengths in bars. Chord text is stored as typed and parsed when
 * needed, so unreadable pieces stay in the text but do not count as bars. chordsText mirrors the
 * selected section, and setChordsText and selectSection keep the two in step. Stored repeats may
 * have any value and are limited to 1 to 4 where they are used.
 */
#include "features/tools/screens/loop_lab_state.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

using OJson = nlohmann::ordered_json;

// A missing or null entry gives the fallback, while an entry of the wrong type throws, so damaged
// data is not silently replaced.
QString readText(const OJson& obj, const char* key, const QString& fallback)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw std::runtime_error(std::string("section: \"") + key + "\" is not text");
    return QString::fromStdString(it->get<std::string>());
}

bool readFlag(const OJson& obj, const char* key, bool fallback)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw std::runtime_error(std::string("section: \"") + key + "\" is not a flag");
    return it->get<bool>();
}

std::vector<std::string> toStd(const QStringList& chords)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(chords.size()));
    for (const QString& chord : chords)
        out.push_back(chord.toStdString());
    return out;
}

} // namespace

// These short keys must match the ones fromJson reads.
OJson LoopSection::toJson() const
{
    return OJson{{"n", name.toStdString()}, {"c", chords.toStdString()}, {"y", repeats}, {"d", drums}, {"b", bass},
        {"p", pad}};
}

LoopSection LoopSection::fromJson(const OJson& obj)
{
    if (!obj.is_object())
        throw std::runtime_error("section is not an object");
    // Starts from the struct's defaults, which serve as the fallback for absent entries.
    LoopSection s;
    s.name = readText(obj, "n", s.name);
    s.chords = readText(obj, "c", s.chords);
    if (const auto it = obj.find("y"); it != obj.end() && !it->is_null()) {
        if (!it->is_number())
            throw std::runtime_error("section: \"y\" is not a number");
        // Saturate before truncating: a huge stored number must not overflow the int.
        s.repeats = static_cast<int>(std::clamp(it->get<double>(), -1e6, 1e6));
    }
    s.drums = readFlag(obj, "d", s.drums);
    s.bass = readFlag(obj, "b", s.bass);
    s.pad = readFlag(obj, "p", s.pad);
    return s;
}

QStringList parseChords(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList out;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString chord = piece.trimmed();
        // Only pieces for which bassRootPitchClass finds a root are kept; the rest are dropped
        // without an error.
        if (bassRootPitchClass(chord.toStdString()))
            out.append(chord);
    }
    return out;
}

QString keyName(int pitchClass)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The second step handles negative input: -1 % 12 is -1, and adding 12 gives 11, "B".
    return QString::fromLatin1(names[((pitchClass % 12) + 12) % 12]);
}

// Limits the 64-bit value before narrowing it, so a huge number becomes 300 instead of
// overflowing.
int clampLoopBpm(qint64 bpm) { return static_cast<int>(std::clamp<qint64>(bpm, 30, 300)); }

void LoopLabState::addFirstPresetBar()
{
    // seq and seqNames run in parallel, so both grow together.
    seq.push_back(kDrumBarPresets.front().bar.copy());
    seqNames.append(QString::fromUtf8(kDrumBarPresets.front().name.data(),
        static_cast<qsizetype>(kDrumBarPresets.front().name.size())));
}

// Needs at least one section: with none, the upper limit would be -1, below the lower one.
int LoopLabState::sectionIndex() const
{
    return std::clamp(selectedSection, 0, static_cast<int>(sections.size()) - 1);
}

void LoopLabState::setChordsText(const QString& text)
{
    chordsText = text;
    if (!sections.isEmpty())
        sections[sectionIndex()].chords = text;
}

void LoopLabState::selectSection(int index)
{
    selectedSection = index;
    // Stores the index first because sectionIndex() limits the stored value.
    selectedSection = sectionIndex();
    chordsText = sections[selectedSection].chords;
}

int LoopLabState::bars() const
{
    const int chordCount = static_cast<int>(chords().size());
    // Chords count only while bass or pad is on, and for at most 8 bars.
    const int c = (!bassOn && !padOn) || chordCount == 0 ? 0 : std::clamp(chordCount, 1, 8);
    const int d = drumsOn ? static_cast<int>(seq.size()) : 0;
    if (c == 0 && d == 0)
        return 4;
    if (d == 0)
        return std::clamp(c, 2, 8);
    if (c == 0)
        return d;
    // The least common multiple lets both patterns end together: 4 drum bars and 6 chords give 24
    // / 2 = 12. With 5 and 8 the result, 40, is cut to 16.
    return std::clamp(d * c / std::gcd(d, c), 1, 16);
}

int LoopLabState::sectionBars(const LoopSection& section)
{
    const auto chordCount = parseChords(section.chords).size();
    // One bar per chord: 4 chords played twice make 8 bars.
    return chordCount == 0 ? 0 : static_cast<int>(chordCount) * std::clamp(section.repeats, 1, 4);
}

std::vector<SfSection> LoopLabState::songSections() const
{
    std::vector<SfSection> out;
    for (const LoopSection& s : sections) {
        const QStringList parsed = parseChords(s.chords);
        // Sections without a readable chord are left out, so positions here can differ from those
        // in sections.
        if (parsed.isEmpty())
            continue;
        out.push_back(SfSection{toStd(parsed), std::clamp(s.repeats, 1, 4), drumsOn && s.drums, bassOn && s.bass,
            padOn && s.pad});
    }
    return out;
}

int LoopLabState::songBars() const
{
    int total = 0;
    for (const SfSection& s : songSections())
        total += static_cast<int>(s.chords.size()) * s.repeats;
    return std::clamp(total, 0, 128);
}

bool LoopLabState::anythingOn() const
{
    if (drumsOn)
        return true;
    // Bass and pad need chords to play, whereas drums count by themselves.
    return (bassOn || padOn) && songBars() >= 1;
}
