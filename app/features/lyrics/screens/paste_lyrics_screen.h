#pragma once

#include "features/lyrics/chord_conversion.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <optional>

class ChordHighlightController;
class LyricsChordEditor;
class LyricsScope;
class TextField;

// Takes lyrics the search does not find: a title, an optional artist and lyrics with inline
// chords, saved as a song of the Songs space or as a cover. A pasted chords-over-lyrics sheet is
// converted by the embedded editor, which fills the empty title and artist and the key.
class PasteLyricsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PasteLyricsScreen(LyricsScope& scope, QWidget* parent = nullptr);
    ~PasteLyricsScreen() override;

    // The key a converted sheet gave; none until then.
    const std::optional<QString>& key() const { return m_key; }

private:
    bool hasContent() const;
    void onSheetConverted(const ConvertedSheet& sheet);
    QCoro::Task<> saveToIdeas();
    QCoro::Task<> saveToSetlist();
    void done(const QString& message);

    LyricsScope& m_scope;
    ChordHighlightController* m_lyrics;
    TextField* m_title;
    TextField* m_artist;
    LyricsChordEditor* m_editor;
    std::optional<QString> m_key;
    // A save under way: a second press must not write the record again.
    bool m_saving = false;
};
