// Commands for inline chord markup, key theory and chords-over-lyrics conversion.

#include "cli.h"

#include "features/lyrics/chord_conversion.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/key_theory.h"

#include <QStringList>

namespace {

using cli::Args;
using cli::printLine;

// A token with chord G and offset 3 becomes [G], its quoted text and @3 without spaces between
// them. A token without a chord starts directly with the quoted text, so an absent chord stays
// distinct from an empty one, which would print [].
QString tokenLine(const QList<ChordToken>& tokens)
{
    QStringList parts;
    for (const ChordToken& token : tokens) {
        QString part;
        if (token.chord)
            part += u'[' + *token.chord + u']';
        part += cli::quoted(token.text) + u'@' + QString::number(token.sourceOffset);
        parts.append(part);
    }
    return parts.join(u' ');
}

// Options are read first, then the single TEXT, and expectEnd comes last, when everything the
// command accepts has been taken. An absent --transpose counts as 0, and each parsed line of the
// text gives one output line.
int parse(Args& args)
{
    const int transpose = args.intOption(QStringLiteral("transpose")).value_or(0);
    const auto key = args.option(QStringLiteral("key"));
    const QString text = args.take("TEXT");
    args.expectEnd();
    for (const QList<ChordToken>& line : parseChordPro(text, transpose, key))
        printLine(tokenLine(line));
    return 0;
}

// Prints f(argument) for every remaining argument, space-separated on one line.
template <typename F>
int perArgument(Args& args, F f)
{
    // Results are collected before printing, so their order follows the arguments; with no
    // arguments left the joined string is empty and a blank line is printed.
    QStringList out;
    for (const QString& arg : args.rest())
        out.append(f(arg));
    printLine(out.join(u' '));
    return 0;
}

int transpose(Args& args)
{
    // N has to be taken before perArgument runs, because perArgument treats everything that
    // remains as a chord.
    const int semitones = args.takeInt("N");
    return perArgument(args, [semitones](const QString& chord) { return transposeChord(chord, semitones); });
}

int nashville(Args& args)
{
    const QString key = args.take("KEY");
    // Capturing key by reference is sound because perArgument calls the lambda only before it
    // returns, while key is still in scope.
    return perArgument(args, [&key](const QString& chord) { return nashvilleChord(chord, key); });
}

int label(Args& args)
{
    const QString line = args.take("LINE");
    args.expectEnd();
    printLine(cli::quotedOrNone(sectionLabel(line)));
    return 0;
}

// Prints one line per section: the label, or the marker for a missing one, followed by the quoted
// body.
int sections(Args& args)
{
    const QString text = args.take("TEXT");
    args.expectEnd();
    for (const LyricSection& section : splitSections(text))
        printLine(cli::quotedOrNone(section.label) + u' ' + cli::quoted(section.body));
    return 0;
}

QString names(const QList<DiatonicChord>& chords)
{
    QStringList out;
    for (const DiatonicChord& chord : chords)
        out.append(chord.name);
    return out.join(u' ');
}

// Shared by the commands whose engine function maps a key to a list of chords; keys and quick
// differ only in the function pointer they pass. The QStringView handed to f points into the local
// key, which lives until the names have been joined.
int keyCommand(Args& args, QList<DiatonicChord> (*f)(QStringView))
{
    const QString key = args.take("KEY");
    args.expectEnd();
    printLine(names(f(key)));
    return 0;
}

// Kept apart from keyCommand because each chord is printed as name:roman, while names() would drop
// the roman part.
int diatonic(Args& args)
{
    const QString key = args.take("KEY");
    args.expectEnd();
    QStringList out;
    for (const DiatonicChord& chord : diatonicChords(key))
        out.append(chord.name + u':' + chord.roman);
    printLine(out.join(u' '));
    return 0;
}

// Looks NAME up among the diatonic chords of KEY and prints the three notes of its triad, built on
// base 60 unless --base says otherwise.
int triad(Args& args)
{
    const int base = args.intOption(QStringLiteral("base")).value_or(60);
    const QString key = args.take("KEY");
    const QString name = args.take("NAME");
    args.expectEnd();
    for (const DiatonicChord& chord : diatonicChords(key)) {
        // The comparison is exact and case-sensitive, so NAME must be spelled as the diatonic
        // command prints it for the same key.
        if (chord.name == name) {
            const auto notes = chord.triad(base);
            printLine(QStringLiteral("%1 %2 %3").arg(notes[0]).arg(notes[1]).arg(notes[2]));
            return 0;
        }
    }
    // A name outside the key is a normal result: it prints "-" and still returns 0, so callers
    // must look at the output, not the exit code.
    printLine(QStringLiteral("-"));
    return 0;
}

int convert(Args& args)
{
    const QString text = args.take("TEXT");
    args.expectEnd();
    const ConvertedSheet sheet = convertChordsOverLyrics(text);
    // The fields keep a fixed order on one line. A missing key, title or artist still prints its
    // label with the marker for none, so the position of the later fields does not shift.
    printLine(cli::quoted(sheet.text) + QStringLiteral(" key=") + cli::nameOrNone(sheet.key)
              + QStringLiteral(" title=") + cli::quotedOrNone(sheet.title) + QStringLiteral(" artist=")
              + cli::quotedOrNone(sheet.artist) + QStringLiteral(" chords=")
              + QString::number(sheet.chordCount));
    return 0;
}

// The initializer calls addCommands during static initialization, which is how main finds these
// commands without naming them. Nothing reads the variable, hence maybe_unused, and the object
// file must be linked in for the commands to exist. Each row holds the name, the usage text
// without that name, since main prints it in front, and the function to run. The lambdas adapt
// engine functions to the Args& signature.
[[maybe_unused]] const bool registered = cli::addCommands({
    {QStringLiteral("parse"), QStringLiteral("[--transpose N] [--key K] TEXT"), parse},
    {QStringLiteral("transpose"), QStringLiteral("N CHORD…"), transpose},
    {QStringLiteral("nashville"), QStringLiteral("KEY CHORD…"), nashville},
    {QStringLiteral("is-chord"), QStringLiteral("TEXT…"),
     [](Args& a) { return perArgument(a, [](const QString& t) { return cli::yesNo(isChordSymbol(t)); }); }},
    {QStringLiteral("has-chords"), QStringLiteral("TEXT…"),
     [](Args& a) { return perArgument(a, [](const QString& t) { return cli::yesNo(hasChordMarkers(t)); }); }},
    {QStringLiteral("label"), QStringLiteral("LINE"), label},
    {QStringLiteral("sections"), QStringLiteral("TEXT"), sections},
    {QStringLiteral("key-root"), QStringLiteral("TEXT…"),
     [](Args& a) { return perArgument(a, [](const QString& t) { return cli::nameOrNone(detectKeyRoot(t)); }); }},
    {QStringLiteral("normalize-key"), QStringLiteral("KEY…"),
     [](Args& a) { return perArgument(a, [](const QString& t) { return cli::nameOrNone(normalizeKeyRoot(t)); }); }},
    {QStringLiteral("syllables"), QStringLiteral("TEXT…"),
     [](Args& a) { return perArgument(a, [](const QString& t) { return QString::number(estimateSyllables(t)); }); }},
    {QStringLiteral("keys"), QStringLiteral("KEY"), [](Args& a) { return keyCommand(a, chordsForSongKey); }},
    {QStringLiteral("quick"), QStringLiteral("KEY"), [](Args& a) { return keyCommand(a, quickChordsForSongKey); }},
    {QStringLiteral("chromatic"), QStringLiteral("KEY"),
     [](Args& a) {
         // The roots are joined directly rather than through keyCommand, which expects a list of
         // DiatonicChord.
         const QString key = a.take("KEY");
         a.expectEnd();
         printLine(chromaticRootsForKey(key).join(u' '));
         return 0;
     }},
    {QStringLiteral("diatonic"), QStringLiteral("KEY"), diatonic},
    {QStringLiteral("triad"), QStringLiteral("[--base N] KEY NAME"), triad},
    {QStringLiteral("looks-like"), QStringLiteral("TEXT…"),
     [](Args& a) { return perArgument(a, [](const QString& t) { return cli::yesNo(looksLikeChordsOverLyrics(t)); }); }},
    {QStringLiteral("convert"), QStringLiteral("TEXT"), convert},
});

} // namespace
