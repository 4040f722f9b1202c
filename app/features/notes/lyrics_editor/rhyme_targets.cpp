/*
 * Picks words to rhyme with from the lyrics up to the caret, and writes a chosen rhyme back
 * through the controller. Both functions fall back to the end of the text when the selection is
 * invalid.
 */
#include "features/notes/lyrics_editor/rhyme_targets.h"

#include "features/lyrics/lyrics_text_ops.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString endWord(QString line)
{
    // Chord runs are cut from last to first, so the start offsets of those still to be cut stay
    // right.
    const QList<HighlightRun> runs = chordHighlightRuns(line);
    for (auto run = runs.crbegin(); run != runs.crend(); ++run)
        line.remove(run->start, run->length);
    // Takes the last run of ASCII letters and apostrophes, skipping what follows: "over you!"
    // gives "you".
    static const QRegularExpression last(QStringLiteral("([A-Za-z']+)[^A-Za-z']*$"));
    const QRegularExpressionMatch match = last.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QStringList rhymeTargets(const QString& text, TextSelection selection)
{
    const qsizetype caret =
        std::clamp<qsizetype>(selection.isValid() ? selection.start() : text.size(), 0, text.size());
    const QStringList lines = text.left(caret).split(QLatin1Char('\n'));
    QStringList targets;
    auto add = [&targets](const QString& word) {
        if (word.isEmpty() || word.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0)
            return;
        for (const QString& t : std::as_const(targets))
            if (t.compare(word, Qt::CaseInsensitive) == 0)
                return;
        targets.append(word);
    };
    // Walks upwards from the line above the caret, so nearer lines come first; the caret's own
    // line is tried last, if fewer than four words were found.
    for (qsizetype i = lines.size() - 2; i >= 0 && targets.size() < 4; --i)
        add(endWord(lines[i]));
    if (targets.size() < 4)
        add(endWord(lines.last()));
    return targets;
}

void insertRhyme(ChordHighlightController& controller, const QString& word)
{
    const QString text = controller.text();
    const TextSelection selection = controller.selection();
    const qsizetype start = selection.isValid() ? std::min(selection.start(), text.size()) : text.size();
    const qsizetype end = selection.isValid() ? std::min(selection.end(), text.size()) : text.size();
    const QString before = text.left(start);
    const QString after = text.mid(end);
    // Replaces the selection, padding each side according to its neighbouring character. The caret
    // lands right after the word, before any back padding.
    const QString front = needsPad(before.isEmpty() ? std::nullopt : std::optional<QChar>(before.back()));
    const QString back = needsPad(after.isEmpty() ? std::nullopt : std::optional<QChar>(after.front()));
    const QString written = before + front + word;
    controller.setValue(written + back + after, TextSelection::collapsed(written.size()));
}
