#pragma once

#include "models/appearance.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

class IconButton;

// One square album card: its photo darkened towards the bottom, or a gradient of its colour with
// the glyph small at the top left and large and faint at the bottom right; the name and count at
// the bottom left; with a manage action, a "more" button (also on press and hold and right-click).
class FolderCard final : public QWidget
{
    Q_OBJECT
public:
    FolderCard(const QString& name, int count, QColor colour, QString glyph, QPixmap photo,
        std::function<void()> onTap, std::function<void()> onManage, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(200, 200); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QColor m_colour;
    QString m_glyph;
    QPixmap m_photo;
    std::function<void()> m_onTap;
    std::function<void()> m_onManage;
};
