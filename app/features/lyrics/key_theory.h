#pragma once

// Key theory for the chord tools: the diatonic chords of a major key, the chords that fit a
// typed song key (major or minor), a quick-pick order, and the twelve roots spelled for a key.
// Pure functions; an unreadable key gives empty lists (the sharp roots for chromaticRootsForKey).

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// One chord of a major key: "Em" with roman "iii" and minor set.
struct DiatonicChord {
    QString name;
    QString roman;
    bool minor = false;

    // The name without its "m" when minor.
    QString rootName() const;
    // Pitch class of rootName(); 0 when it is no known spelling.
    int rootPc() const;
    // MIDI notes: root, third (minor or major), fifth, from base + rootPc().
    std::array<int, 3> triad(int base = 60) const;

    bool operator==(const DiatonicChord&) const = default;
};

// The six chords I, ii, iii, IV, V, vi of one of the twelve major keys ("C", "G", … "Db", "F#");
// any other key gives an empty list.
QList<DiatonicChord> diatonicChords(QStringView key);

// The diatonic chords that fit a song key such as "G", "a minor", "Ebm", "F♯m" (a minor key
// starts with its tonic chord); empty for anything unreadable ("Amaj", "C major", "Fb").
QList<DiatonicChord> chordsForSongKey(QStringView keyText);

// chordsForSongKey reordered for quick picking: I IV V vi ii iii, or vi I IV V ii iii in minor.
QList<DiatonicChord> quickChordsForSongKey(QStringView keyText);

// The twelve root names, C first, spelled with flats or sharps to suit the key.
QStringList chromaticRootsForKey(QStringView keyText);

// The pitch class (0 = C) of a root spelling among the 19 the key theory knows ("C" … "B", with
// "#" and "b"; "E#" and "Cb" but no "Fb" or "B#"); none for any other text.
std::optional<int> rootSpellingPitchClass(QStringView name);
