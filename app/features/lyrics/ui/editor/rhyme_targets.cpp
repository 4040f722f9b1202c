#include "features/lyrics/ui/editor/rhyme_targets.h"

#include "features/lyrics/lyrics_text_ops.h"

#include <algorithm>

namespace {

bool isWordChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'\'';
}

// The last run of letters and apostrophes once bracket tokens are taken out (a chord inside a
// word joins its halves).
QString endWord(QStringView line)
{
    QString plain;
    plain.reserve(line.size());
    qsizetype from = 0;
    for (const HighlightRun& run : chordHighlightRuns(line)) {
        plain += line.mid(from, run.start - from);
        from = run.start + run.length;
    }
    plain += line.mid(from);
    qsizetype end = plain.size();
    while (end > 0 && !isWordChar(plain[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && isWordChar(plain[start - 1]))
        --start;
    return plain.mid(start, end - start);
}

} // namespace

// Reads back from the caret line by line: the panel asks on every keystroke of long lyrics, and
// four end words are usually a few lines up.
QStringList rhymeTargets(const QString& text, TextSelection selection)
{
    const qsizetype caret =
        std::clamp<qsizetype>(selection.isValid() ? selection.start() : text.size(), 0, text.size());
    const QStringView before = QStringView(text).left(caret);
    QStringList targets;
    auto add = [&targets](const QString& word) {
        if (word.isEmpty() || word.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0)
            return;
        for (const QString& t : std::as_const(targets))
            if (t.compare(word, Qt::CaseInsensitive) == 0)
                return;
        targets.append(word);
    };
    const qsizetype caretLineStart = before.lastIndexOf(u'\n') + 1;
    qsizetype end = caretLineStart - 1; // the line feed closing the line above
    while (end >= 0 && targets.size() < 4) {
        const qsizetype start = end > 0 ? before.lastIndexOf(u'\n', end - 1) + 1 : 0;
        add(endWord(before.mid(start, end - start)));
        end = start - 1;
    }
    if (targets.size() < 4)
        add(endWord(before.mid(caretLineStart)));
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
    const QString front = needsPad(before.isEmpty() ? std::nullopt : std::optional<QChar>(before.back()));
    const QString back = needsPad(after.isEmpty() ? std::nullopt : std::optional<QChar>(after.front()));
    const QString written = before + front + word;
    controller.setValue(written + back + after, TextSelection::collapsed(written.size()));
}
