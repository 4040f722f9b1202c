#pragma once

#include "core/clock.h"

#include <QWidget>

class LyricsScope;
class QLineEdit;
class QVBoxLayout;
class IconButton;

// The Lyrics tool: searches the public lyrics service as the user types and lists its hits,
// marking those already among the covers. The search state is the app's one LyricsController, so
// it outlives the page; the field starts empty at every opening.
class LyricsSearchScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 450;

    explicit LyricsSearchScreen(LyricsScope& scope, QWidget* parent = nullptr);
    ~LyricsSearchScreen() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited(const QString& text);
    void submit();
    void clear();
    void cancelPending();
    void startSearch(const QString& text);
    void rebuildResults();
    void openLyrics(const QString& artist, const QString& lyrics, const QString& title);

    LyricsScope& m_scope;
    QLineEdit* m_field;
    IconButton* m_clear;
    QWidget* m_results;
    QVBoxLayout* m_resultsColumn;
    Clock::TimerId m_pending = 0;
};
