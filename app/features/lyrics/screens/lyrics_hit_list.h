#pragma once

#include "models/lyrics_hit.h"

#include <QFont>
#include <QListView>

#include <vector>

class LyricsHitModel;

// The search page's hits as cards painted from a model: the cover tile, the track name and
// "artist · album" over at most two lines each, and a check for a hit already among the covers
// or a chevron. One widget however many hits, so a page of results builds and paints at once.
// Each hit opens on a click, or on Enter or Space once the keyboard has moved to it.
class LyricsHitList final : public QListView
{
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, inCoversRole };

    explicit LyricsHitList(QWidget* parent = nullptr);

    // Keeps the scroll position when only the checks changed (a cover added elsewhere).
    void setHits(const QList<LyricsHit>& hits, const std::vector<bool>& inCovers);
    const LyricsHit& hit(int row) const;
    int count() const;
    void doItemsLayout() override;
    // Where hit row's check or chevron sits, in viewport coordinates.
    QRect markRect(int row) const;

signals:
    void opened(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class LyricsHitDelegate;

    void setHovered(int row);
    void setPressed(int row);
    void updateRow(int row);
    // The state layer's opacity over row: hover, or press and keyboard focus.
    double layerOpacity(int row) const;

    LyricsHitModel* m_model;
    QFont m_titleFont;
    QFont m_subtitleFont;
    // Their keys, which name shaped lines: making one takes longer than shaping a short line.
    QString m_titleFontKey;
    QString m_subtitleFontKey;
    int m_hovered = -1;
    int m_pressed = -1;
    bool m_focusShown = false;
    // Heights were guessed, or a pass was put off, while hidden: the list lays out when shown.
    bool m_guessed = false;
};
