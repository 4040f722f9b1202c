/*
 * Works from fixed tables of twelve major scales and nineteen root spellings. A typed key is
 * parsed to a root and a minor flag, turned into a pitch class, mapped to its relative major when
 * minor, and then looked up as one of twelve major key names. The quick order and the chromatic
 * roots both start from that chord list, so they accept the same key texts and depend on the order
 * of its entries.
 */
#include "features/lyrics/key_theory.h"

#include <optional>

namespace {

// One major key with its notes in degree order, so notes[0] repeats the key and notes[5] is the
// root of the vi chord.
struct Scale {
    QStringView key;
    std::array<QStringView, 7> notes;
};

const std::array<Scale, 12> kMajorScales{{
    {u"C", {u"C", u"D", u"E", u"F", u"G", u"A", u"B"}},
    {u"G", {u"G", u"A", u"B", u"C", u"D", u"E", u"F#"}},
    {u"D", {u"D", u"E", u"F#", u"G", u"A", u"B", u"C#"}},
    {u"A", {u"A", u"B", u"C#", u"D", u"E", u"F#", u"G#"}},
    {u"E", {u"E", u"F#", u"G#", u"A", u"B", u"C#", u"D#"}},
    {u"B", {u"B", u"C#", u"D#", u"E", u"F#", u"G#", u"A#"}},
    {u"F#", {u"F#", u"G#", u"A#", u"B", u"C#", u"D#", u"E#"}},
    {u"Db", {u"Db", u"Eb", u"F", u"Gb", u"Ab", u"Bb", u"C"}},
    {u"Ab", {u"Ab", u"Bb", u"C", u"Db", u"Eb", u"F", u"G"}},
    {u"Eb", {u"Eb", u"F", u"G", u"Ab", u"Bb", u"C", u"D"}},
    {u"Bb", {u"Bb", u"C", u"D", u"Eb", u"F", u"G", u"A"}},
    {u"F", {u"F", u"G", u"A", u"Bb", u"C", u"D", u"E"}},
}};

// Unlike the markup's 21 spellings, this table knows no "Fb" and no "B#".
struct Spelling {
    QStringView name;
    int pc;
};
const std::array<Spelling, 19> kSpellings{{
    {u"C", 0}, {u"C#", 1}, {u"Db", 1}, {u"D", 2}, {u"D#", 3}, {u"Eb", 3}, {u"E", 4},
    {u"E#", 5}, {u"F", 5}, {u"F#", 6}, {u"Gb", 6}, {u"G", 7}, {u"G#", 8}, {u"Ab", 8},
    {u"A", 9}, {u"A#", 10}, {u"Bb", 10}, {u"B", 11}, {u"Cb", 11},
}};

// Indexed by pitch class, which settles the enharmonic choice: a typed "C#" has pitch class 1 and
// gets the chords of "Db". Every name here must also be a key in kMajorScales, or chordsForSongKey
// would have no chords to reorder.
const std::array<QStringView, 12> kMajorKeyNames{u"C", u"Db", u"D", u"Eb", u"E", u"F",
                                                 u"F#", u"G", u"Ab", u"A", u"Bb", u"B"};
// Both lists are indexed by pitch class, C at 0.
const QStringList kSharpRoots{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const QStringList kFlatRoots{"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

std::optional<int> spellingPc(QStringView name)
{
    for (const Spelling& s : kSpellings) {
        if (s.name == name)
            return s.pc;
    }
    return std::nullopt;
}

const Scale* scaleOf(QStringView key)
{
    for (const Scale& s : kMajorScales) {
        if (s.key == key)
            return &s;
    }
    return nullptr;
}

// Reads "<letter>[#b][m|min|minor]" with optional whitespace around every part (after "♯"/"♭"
// became "#"/"b"): the root spelling and whether a minor mark was given.
std::optional<std::pair<QString, bool>> readSongKey(QStringView keyText)
{
    QString text = keyText.toString();
    text.replace(u'\u266F', u'#');
    text.replace(u'\u266D', u'b');
    // A view into the local copy, so text must not be modified from here on.
    const QStringView s(text);
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < s.size() && s[i].isSpace())
            ++i;
    };
    skipSpace();
    if (i >= s.size())
        return std::nullopt;
    const QChar letter = s[i];
    QString root;
    if (letter >= u'A' && letter <= u'G')
        root = letter;
    else if (letter >= u'a' && letter <= u'g')
        root = QChar(letter.unicode() - 32);
    else
        return std::nullopt;
    ++i;
    skipSpace();
    // The first letter has already been taken as the root, so "b" reads as B and "bb" as Bb.
    if (i < s.size() && (s[i] == u'#' || s[i] == u'b')) {
        root += s[i];
        ++i;
        skipSpace();
    }
    bool minor = false;
    // Longest mark first: if "m" were tried before "minor", "inor" would be left over and the key
    // rejected. The marks match in lower case only.
    for (QStringView mark : {QStringView(u"minor"), QStringView(u"min"), QStringView(u"m")}) {
        if (s.mid(i).startsWith(mark)) {
            minor = true;
            i += mark.size();
            break;
        }
    }
    skipSpace();
    // Anything left over makes the key unreadable; in "Amaj" the "m" is taken as a minor mark and
    // "aj" remains.
    if (i != s.size())
        return std::nullopt;
    return std::pair{root, minor};
}

} // namespace

QString DiatonicChord::rootName() const
{
    // The guard keeps chopped() within its allowed range when the name is empty.
    return minor ? name.chopped(name.isEmpty() ? 0 : 1) : name;
}

int DiatonicChord::rootPc() const
{
    return spellingPc(rootName()).value_or(0);
}

std::array<int, 3> DiatonicChord::triad(int base) const
{
    // For "Em" and base 60 the root is 60 + 4 = 64, and the triad is 64, 67, 71.
    const int root = base + rootPc();
    return {root, root + (minor ? 3 : 4), root + 7};
}

QList<DiatonicChord> diatonicChords(QStringView key)
{
    const Scale* scale = scaleOf(key);
    if (!scale)
        return {};
    const auto& n = scale->notes;
    return {
        DiatonicChord{n[0].toString(), QStringLiteral("I"), false},
        DiatonicChord{n[1].toString() + u'm', QStringLiteral("ii"), true},
        DiatonicChord{n[2].toString() + u'm', QStringLiteral("iii"), true},
        DiatonicChord{n[3].toString(), QStringLiteral("IV"), false},
        DiatonicChord{n[4].toString(), QStringLiteral("V"), false},
        DiatonicChord{n[5].toString() + u'm', QStringLiteral("vi"), true},
    };
}

QList<DiatonicChord> chordsForSongKey(QStringView keyText)
{
    const auto songKey = readSongKey(keyText);
    if (!songKey)
        return {};
    const auto rootPc = spellingPc(songKey->first);
    if (!rootPc)
        return {};
    const bool minor = songKey->second;
    // The relative major lies three semitones above the minor root: for "a minor", (9 + 3) % 12 =
    // 0, which is C.
    const int majorPc = minor ? (*rootPc + 3) % 12 : *rootPc;
    QList<DiatonicChord> chords = diatonicChords(kMajorKeyNames[majorPc]);
    if (minor)
        chords.move(5, 0);  // vi, I, ii, iii, IV, V
    return chords;
}

QList<DiatonicChord> quickChordsForSongKey(QStringView keyText)
{
    const QList<DiatonicChord> chords = chordsForSongKey(keyText);
    if (chords.isEmpty())
        return {};
    // Positions in the list from chordsForSongKey, which differs by mode: minor lists already
    // start with vi. For "G" the major order turns G Am Bm C D Em into G C D Em Am Bm.
    static constexpr std::array<int, 6> kMinorOrder{0, 1, 4, 5, 2, 3};
    static constexpr std::array<int, 6> kMajorOrder{0, 3, 4, 5, 1, 2};
    const auto& order = chords.first().minor ? kMinorOrder : kMajorOrder;
    QList<DiatonicChord> quick;
    for (int position : order)
        quick.append(chords[position]);
    return quick;
}

QStringList chromaticRootsForKey(QStringView keyText)
{
    const QList<DiatonicChord> chords = chordsForSongKey(keyText);
    const Scale* scale = nullptr;
    for (const DiatonicChord& chord : chords) {
        if (chord.roman == u"I")
            scale = scaleOf(chord.name);
    }
    if (!scale)
        return kSharpRoots;
    bool flats = false;
    for (QStringView note : scale->notes)
        flats = flats || note.endsWith(u'b');
    QStringList roots = flats ? kFlatRoots : kSharpRoots;
    for (QStringView note : scale->notes) {
        // In F# major, "E#" would otherwise replace "F" in slot 5. The scale notes that pass this
        // test all have an entry in kSpellings, which the dereference below relies on.
        if (note == u"E#" || note == u"Cb" || note == u"B#" || note == u"Fb")
            continue;
        roots[*spellingPc(note)] = note.toString();
    }
    return roots;
}

std::optional<int> rootSpellingPitchClass(QStringView name) { return spellingPc(name); }
