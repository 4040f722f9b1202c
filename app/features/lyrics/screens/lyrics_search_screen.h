#pragma once

#include "core/clock.h"

#include <QWidget>

class CoverIndex;
class LyricsScope;
class IconButton;
class LyricsHitList;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
struct LyricsHit;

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
    // The result area holds either a message (in a scroll box, for small windows) or the hits;
    // each is made the first time it is needed.
    void showMessage(QWidget* message);
    void showHits(const QList<LyricsHit>& hits);
    static void showAgain(QWidget* part);
    void openLyrics(const QString& artist, const QString& lyrics, const QString& title);

    LyricsScope& m_scope;
    CoverIndex& m_covers;
    QLineEdit* m_field;
    IconButton* m_clear;
    QVBoxLayout* m_column;
    QScrollArea* m_messageArea = nullptr;
    QVBoxLayout* m_messageColumn = nullptr;
    LyricsHitList* m_hits = nullptr;
    Clock::TimerId m_pending = 0;
};
