#pragma once
// Cuts a stream of pitch readings (one per 40 ms poll) into notes snapped to semitones or to a
// key's scale, and names what hum capture hands on. Plain C++; texts are UTF-8.

#include <optional>
#include <string>
#include <vector>

struct HumNote
{
    int midi = 0;
    int ticks = 0; // polls on which it was heard
    bool operator==(const HumNote&) const = default;
};

// The Loop Lab's inputs made of a melody: one chord per new root, at most eight.
struct HumChords
{
    std::string chords; // separated by single spaces, sharps as "#"
    int key = 0;
};

class HumTracker
{
public:
    static constexpr int kMinTicks = 5;
    static constexpr int kSilentTicksToEnd = 6;
    static constexpr double kHoldSemitones = 0.65;

    struct Reading
    {
        double frequency = 0;
        double clarity = 0;
        double peak = 0;
    };

    // One poll: the newest reading, or none when no new frame arrived. Answers whether anything
    // shown changed. Readings count only while listening.
    bool apply(const std::optional<Reading>& reading);
    // The pitch m (a real MIDI number) on a semitone, or on the chosen key's scale (ties to the
    // lower note), within 36..96.
    int snap(double m) const;
    // Ends the held note; it joins the melody when it lasted kMinTicks polls.
    void commitCurrent();

    // Start or stop listening; stopping keeps the held note when it was long enough.
    void setListening(bool listening);
    bool isListening() const { return m_listening; }

    void setKey(std::optional<int> root) { m_keyRoot = root; }
    void setMinor(bool minor) { m_minor = minor; }
    std::optional<int> keyRoot() const { return m_keyRoot; }
    bool isMinor() const { return m_minor; }

    const std::vector<HumNote>& notes() const { return m_notes; }
    void setNotes(std::vector<HumNote> notes) { m_notes = std::move(notes); }
    void removeNote(std::size_t index);
    // Empties the melody and forgets the note being heard.
    void clear();
    std::optional<int> liveNote() const { return m_liveNote; }
    std::optional<int> current() const { return m_current; }

    // "C", "C♯" … "B".
    static std::string keyName(int pitchClass);
    // A major chord with no key; with one, minor on the scale's minor degrees ("F♯m").
    std::string chordFor(int pitchClass) const;
    // "Any key", or "F♯ minor".
    std::string keyLabel() const;
    // The note names joined by spaces ("C4 D4 E4").
    std::string melodyText() const;
    // None when the melody has no notes.
    std::optional<HumChords> loopLabChords() const;

    static double toFreq(int midi);

private:
    bool isMinorChord(int pitchClass) const;

    bool m_listening = false;
    std::optional<int> m_keyRoot;
    bool m_minor = false;
    std::vector<HumNote> m_notes;
    std::optional<int> m_liveNote;
    std::optional<int> m_current;
    int m_currentTicks = 0;
    int m_silentTicks = 0;
};
