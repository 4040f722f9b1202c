#pragma once

#include <QWidget>

class CircularProgress;
class IconLabel;
class QHBoxLayout;
class TextLabel;

// What stands at the end of a list tile.
enum class ListTileTrailing { none, chevron, openInNew, progress };

// A row of a settings-style list: a leading glyph, a title, an optional subtitle under it and
// an optional trailing mark (chevron, open-in-new glyph, a small 18-px progress ring, or any
// widget). A clickable tile shows hover and press feedback and emits clicked() on a click,
// Enter or Space; a disabled one does nothing. Parts: "<tile name>.title", "<tile name>.subtitle".
class ListTile final : public QWidget
{
    Q_OBJECT
public:
    explicit ListTile(const QString& iconName, const QString& title, const QString& subtitle = {},
        ListTileTrailing trailing = ListTileTrailing::none, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    void setIconColour(const QColor& colour);
    void setTitle(const QString& title);
    // An empty subtitle hides its line.
    void setSubtitle(const QString& subtitle);
    void setTrailing(ListTileTrailing trailing);
    // A widget at the end in place of the mark; the tile takes it.
    void setTrailingWidget(QWidget* widget);
    // Titles of outside text (names, e-mails) wrap over at most this many lines; 0 is unlimited.
    void setTitleMaximumLines(int lines);
    void setClickable(bool clickable);

    QString title() const;
    QString subtitle() const;
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* subtitleLabel() const { return m_subtitle; }
    ListTileTrailing trailing() const { return m_trailingKind; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    IconLabel* m_icon;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    QHBoxLayout* m_row;
    QWidget* m_trailing = nullptr;
    ListTileTrailing m_trailingKind = ListTileTrailing::none;
    bool m_clickable = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
