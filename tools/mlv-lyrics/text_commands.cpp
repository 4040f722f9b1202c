// Commands for the verse meter, the dictation rules and the lyrics text operations.

#include "cli.h"

#include "features/lyrics/dictation_text.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/verse_meter.h"

#include <QStringList>

namespace {

using cli::Args;
using cli::printLine;

// The bracketed part lists the syllable count of each line in order: a block with lines of 8, 6
// and 8 syllables ends in [8,6,8], and one without lines ends in [].
QString blockLine(const VerseBlock& block)
{
    QStringList syllables;
    for (const VerseLineMeter& line : block.lines)
        syllables.append(QString::number(line.syllables));
    return block.kind + u' ' + QString::number(block.ordinal) + u' ' + cli::quoted(block.label) + QStringLiteral(" @")
        + QString::number(block.startOffset) + QStringLiteral(" [") + syllables.join(u',') + u']';
}

// Returns nullopt for a missing block, so the output can tell "no block here" from a block whose
// label is empty.
std::optional<QString> labelOf(const std::optional<VerseBlock>& block)
{
    return block ? std::optional(block->label) : std::nullopt;
}

// Prints every verse block of TEXT. With --at it adds one more line, naming the block at that
// offset and the block that serves as its reference.
int meter(Args& args)
{
    const std::optional<int> at = args.intOption(QStringLiteral("at"));
    const QString text = args.take("TEXT");
    args.expectEnd();
    const QList<VerseBlock> blocks = verseBlocks(text);
    for (const VerseBlock& block : blocks)
        printLine(blockLine(block));
    if (at) {
        const std::optional<VerseBlock> current = blockAt(blocks, *at);
        // The reference is looked up only when the offset falls in a block; otherwise both at= and
        // ref= print the marker for none.
        const std::optional<VerseBlock> reference = current ? referenceFor(blocks, *current) : std::nullopt;
        printLine(QStringLiteral("at=") + cli::quotedOrNone(labelOf(current)) + QStringLiteral(" ref=")
                  + cli::quotedOrNone(labelOf(reference)));
    }
    return 0;
}

// The flag is inverted on the way in: without --mid-line the engine function receives true as its
// second argument, with it false.
int dictate(Args& args)
{
    const bool midLine = args.flag(QStringLiteral("mid-line"));
    const QString spoken = args.take("TEXT");
    args.expectEnd();
    printLine(cli::quoted(lyricsFromSpeech(spoken, !midLine)));
    return 0;
}

// Runs one text operation on a controller holding TEXT (with a collapsed caret when --caret is
// given) and prints the resulting text, caret and number of change notifications.
int op(Args& args)
{
    // The options and the two leading values are common to all operations; the values after TEXT
    // differ by operation and are taken in the branches below.
    const std::optional<int> caret = args.intOption(QStringLiteral("caret"));
    const QString kind = args.take("OPERATION");
    const QString text = args.take("TEXT");
    ChordHighlightController controller;
    // The text is set before the signal is connected, so this first setValue is not counted in
    // writes. Without --caret the selection is collapsed at -1.
    controller.setValue(text, TextSelection::collapsed(caret.value_or(-1)));
    int writes = 0;
    // A functor connected without a context object is called directly while the signal is emitted,
    // so writes is already up to date when the result is printed.
    QObject::connect(&controller, &ChordHighlightController::changed, [&writes] { ++writes; });

    // Each branch takes its own values and calls expectEnd before it edits, so the argument check
    // comes ahead of any change to the controller.
    if (kind == u"chord-at") {
        const int offset = args.takeInt("OFFSET");
        const QString chord = args.take("CHORD");
        args.expectEnd();
        insertChordAt(controller, offset, chord);
    } else if (kind == u"chord-at-cursor") {
        const QString chord = args.take("CHORD");
        args.expectEnd();
        insertChordAtCursor(controller, chord);
    } else if (kind == u"replace-nth") {
        const int index = args.takeInt("INDEX");
        const QString chord = args.take("CHORD");
        args.expectEnd();
        replaceNthChord(controller, index, chord);
    } else if (kind == u"section") {
        const QString label = args.take("LABEL");
        args.expectEnd();
        insertSectionAtCursor(controller, label);
    } else {
        // An unknown operation is noticed only here, after OPERATION and TEXT have been taken;
        // main then prints the message together with the usage of op.
        throw cli::UsageError(("unknown operation " + kind).toStdString());
    }
    printLine(cli::quoted(controller.text()) + QStringLiteral(" caret=") + QString::number(controller.selection().base)
              + QStringLiteral(" writes=") + QString::number(writes));
    return 0;
}

// Prints at most the number of chords given by --max, 8 by default, as the limit passed to
// songChordsIn.
int chords(Args& args)
{
    const int max = args.intOption(QStringLiteral("max")).value_or(8);
    const QString text = args.take("TEXT");
    args.expectEnd();
    printLine(songChordsIn(text, max).join(u' '));
    return 0;
}

int nextLabel(Args& args)
{
    const QString text = args.take("TEXT");
    const QString label = args.take("LABEL");
    args.expectEnd();
    printLine(cli::quoted(nextSectionLabel(text, label)));
    return 0;
}

// Takes the neighbouring character as an optional argument. No argument and an empty one both
// reach needsPad as nullopt; anything else must fit in one QChar.
int pad(Args& args)
{
    const std::optional<QString> neighbour = args.takeOptional();
    args.expectEnd();
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji, has
    // size 2 and is refused like a longer string.
    if (neighbour && neighbour->size() > 1)
        throw cli::UsageError("CHAR must be one character (one UTF-16 unit)");
    std::optional<QChar> c;
    if (neighbour && !neighbour->isEmpty())
        c = neighbour->front();
    printLine(cli::quoted(needsPad(c)));
    return 0;
}

// Each run prints as start+length: one that starts at 4 and covers 3 units gives 4+3. A text
// without runs gives a blank line.
int highlight(Args& args)
{
    const QString text = args.take("TEXT");
    args.expectEnd();
    QStringList runs;
    for (const HighlightRun& run : chordHighlightRuns(text))
        runs.append(QString::number(run.start) + u'+' + QString::number(run.length));
    printLine(runs.join(u' '));
    return 0;
}

// Registered at static initialization like the markup commands. The usage string of op lists the
// argument order of its four operations, so a new branch in op needs a matching entry here.
[[maybe_unused]] const bool registered = cli::addCommands({
    {QStringLiteral("meter"), QStringLiteral("[--at N] TEXT"), meter},
    {QStringLiteral("dictate"), QStringLiteral("[--mid-line] TEXT"), dictate},
    {QStringLiteral("op"),
     QStringLiteral("<chord-at TEXT OFFSET CHORD | chord-at-cursor TEXT CHORD | replace-nth TEXT INDEX CHORD | "
                    "section TEXT LABEL> [--caret N]"),
     op},
    {QStringLiteral("chords"), QStringLiteral("[--max N] TEXT"), chords},
    {QStringLiteral("next-label"), QStringLiteral("TEXT LABEL"), nextLabel},
    {QStringLiteral("pad"), QStringLiteral("[CHAR]"), pad},
    {QStringLiteral("highlight"), QStringLiteral("TEXT"), highlight},
});

} // namespace
