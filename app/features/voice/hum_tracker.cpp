/*
 * Turns successive pitch readings into a melody of whole notes and describes that melody as text
 * and as chords. Each poll passes through apply, which drops weak sound, rounds the pitch through
 * snap and counts ticks for one held note. When the pitch moves, silence lasts or listening stops,
 * commitCurrent moves the held note into the list if it lasted long enough. The melody text and
 * the loop chords are built from that finished list, so a note still being held is absent from
 * them.
 */
#include "features/voice/hum_tracker.h"

#include "core/tone/tone_synthesis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<int, 7> kMajorScale{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorScale{0, 2, 3, 5, 7, 8, 10};

// C++ keeps the sign in %, so -1 % 12 is -1; adding 12 and reducing again gives 11, a valid array
// index.
int pitchClassOf(int n) { return ((n % 12) + 12) % 12; }

} // namespace

bool HumTracker::apply(const std::optional<Reading>& reading)
{
    // No reading means no new frame, which leaves the state alone and does not count as silence.
    if (!reading || !m_listening)
        return false;
    const bool voiced = reading->frequency > 0 && reading->clarity > 0.6 && reading->peak > 0.015;
    if (!voiced) {
        const bool changed = m_liveNote.has_value();
        m_liveNote.reset();
        if (m_current) {
            // The held note outlives short gaps: five unvoiced polls leave it open, the sixth
            // commits it, and the silent polls add nothing to its length.
            ++m_silentTicks;
            if (m_silentTicks >= kSilentTicksToEnd)
                commitCurrent();
            return true;
        }
        return changed;
    }
    m_silentTicks = 0;
    const double m = 12.0 * std::log2(reading->frequency / 440.0) + 69.0;
    int c = 0;
    // The hold band stops flicker between neighbours: with 60 held, 60.6 stays 60 though rounding
    // gives 61, while 60.7 is snapped again and becomes 61 when no key is set.
    if (!m_current || std::abs(m - *m_current) >= kHoldSemitones)
        c = snap(m);
    else
        c = *m_current;
    m_liveNote = c;
    if (m_current == c) {
        ++m_currentTicks;
    } else {
        // The old note must be committed before m_current is overwritten, since commitCurrent
        // reads its pitch and ticks.
        commitCurrent();
        m_current = c;
        m_currentTicks = 1;
    }
    return true;
}

int HumTracker::snap(double m) const
{
    int n = int(std::lround(m));
    if (m_keyRoot) {
        const auto& scale = m_minor ? kMinorScale : kMajorScale;
        std::array<bool, 12> inKey{};
        for (const int offset : scale)
            inKey[std::size_t(pitchClassOf(*m_keyRoot + offset))] = true;
        std::optional<int> best;
        for (int candidate = int(std::floor(m)) - 6; candidate <= int(std::ceil(m)) + 6; ++candidate) {
            if (!inKey[std::size_t(pitchClassOf(candidate))])
                continue;
            // Candidates rise and the comparison is strict, so the first of two equal ones wins:
            // in C major 61.0 lies 1 from both 60 and 62 and gives 60.
            if (!best || std::abs(m - candidate) < std::abs(m - *best))
                best = candidate;
        }
        n = best.value_or(n);
    }
    return std::clamp(n, 36, 96);
}

void HumTracker::commitCurrent()
{
    if (m_current && m_currentTicks >= kMinTicks)
        m_notes.push_back({*m_current, m_currentTicks});
    m_current.reset();
    m_currentTicks = 0;
}

void HumTracker::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    if (m_listening) {
        commitCurrent();
        m_liveNote.reset();
    } else {
        m_silentTicks = 0;
    }
    m_listening = listening;
}

void HumTracker::removeNote(std::size_t index)
{
    if (index < m_notes.size())
        m_notes.erase(m_notes.begin() + std::ptrdiff_t(index));
}

void HumTracker::clear()
{
    m_notes.clear();
    m_current.reset();
    m_currentTicks = 0;
    m_liveNote.reset();
}

std::string HumTracker::keyName(int pitchClass)
{
    static const std::array<const char*, 12> names{
        "C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
    return names[std::size_t(pitchClassOf(pitchClass))];
}

bool HumTracker::isMinorChord(int pitchClass) const
{
    if (!m_keyRoot)
        return false;
    // Counted from the key's root: in D major, pitch class 4 gives degree 2, so the chord is Em.
    const int degree = pitchClassOf(pitchClass - *m_keyRoot);
    return m_minor ? (degree == 0 || degree == 2 || degree == 5 || degree == 7)
                   : (degree == 2 || degree == 4 || degree == 9 || degree == 11);
}

std::string HumTracker::chordFor(int pitchClass) const
{
    std::string name = keyName(pitchClass);
    if (isMinorChord(pitchClass))
        name.push_back('m');
    return name;
}

std::string HumTracker::keyLabel() const
{
    if (!m_keyRoot)
        return "Any key";
    return keyName(*m_keyRoot) + (m_minor ? " minor" : " major");
}

std::string HumTracker::melodyText() const
{
    std::string text;
    for (const HumNote& note : m_notes) {
        if (!text.empty())
            text += ' ';
        text += midiName(note.midi);
    }
    return text;
}

std::optional<HumChords> HumTracker::loopLabChords() const
{
    std::vector<int> roots;
    for (const HumNote& note : m_notes) {
        const int pc = pitchClassOf(note.midi);
        // Only neighbouring repeats merge, whatever their octave: C4 C5 D4 C4 gives the roots C,
        // D, C.
        if (!roots.empty() && roots.back() == pc)
            continue;
        roots.push_back(pc);
        if (roots.size() == 8)
            break;
    }
    if (roots.empty())
        return std::nullopt;
    HumChords out;
    // The Loop Lab reads a root as a letter with "#" or "b"; "♯" would lose the sharp.
    static const std::array<const char*, 12> asciiNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (const int root : roots) {
        if (!out.chords.empty())
            out.chords.push_back(' ');
        out.chords.append(asciiNames[std::size_t(root)]);
        if (isMinorChord(root))
            out.chords.push_back('m');
    }
    out.key = m_keyRoot.value_or(roots.front());
    return out;
}

double HumTracker::toFreq(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }
