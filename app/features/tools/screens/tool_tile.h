#pragma once

#include "core/clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;
class ShadowLayer;

// The status line of a wide tile: one line in a capsule of the tool's colour, legible on either
// theme.
class ToolStatusPill
{
public:
    ToolStatusPill(QString text, QColor colour, bool dark);
    QSizeF size(double maxWidth) const;
    void paint(QPainter& painter, const QPointF& topLeft, double maxWidth) const;
    QColor fill() const;
    QColor ink() const;

private:
    QString m_text;
    QColor m_colour;
    bool m_dark;
};

struct ToolTileParts
{
    QString toolId{};
    QString icon{}; // shown when the tool has no drawn glyph
    QString title{};
    QString subtitle{};
    QColor color{};
    std::optional<QString> status{}; // wide tiles only
    bool compact = false;
    int appearDelayMs = 0; // 0: no entrance
    std::function<void()> onTap{};
    std::function<void()> onLongPress{};
};

// One tool as a card. Wide: badge, title, subtitle, status pill and an outward arrow. Compact:
// badge over a short title of up to two lines. It scales down while pressed, lifts its shadow on
// hover, rings itself on keyboard focus and may fade in after a delay on the Clock. A long press
// or a context-menu click previews the tool. Part: "toolTile.<id>".
class ToolTile final : public QWidget
{
    Q_OBJECT
public:
    explicit ToolTile(ToolTileParts parts, QWidget* parent = nullptr);

    const ToolTileParts& parts() const { return m_parts; }
    bool isShown() const { return m_shown; }
    double opacity() const { return m_entrance; }
    double pressScale() const { return m_scale; }
    bool isHovered() const { return m_hovered; }
    // The title as drawn: one line on wide tiles, at most two on compact ones, elided.
    QStringList titleLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setPressed(bool pressed);
    void release();
    void refreshShadow();
    void paintBadge(QPainter& p, const QRectF& box, double glyphSize) const;
    QFont titleFont() const;
    QFont subtitleFont() const;

    ToolTileParts m_parts;
    ShadowLayer* m_shadow;
    OneShotTimer m_appear;
    QPointer<QVariantAnimation> m_scaleAnimation;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_shown = false;
    double m_scale = 1.0;
    double m_entrance = 1.0; // 0 … 1 of the entrance
};
