#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class ShellScope;
struct Note;

// A card of the Home column. It builds its content in refresh(), which runs at construction,
// whenever what it reads notifies, and at Home's midnight rebuild; an empty card hides itself,
// so it takes no room in the column.
class HomeCard : public QWidget
{
    Q_OBJECT
public:
    explicit HomeCard(ShellScope& scope, QWidget* parent = nullptr);
    virtual void refresh() = 0;
    // Whether the last refresh found nothing to show.
    bool isEmpty() const { return m_empty; }

protected:
    // Deletes the previous content and answers the card's emptied column.
    QVBoxLayout* clearContent();
    // Runs refresh() once the events in flight are handled; repeated requests coalesce.
    void refreshSoon();
    ShellScope& scope() const { return m_scope; }
    // Hides an empty card; a card with content shows with its parent (a card not yet placed in
    // the column is never shown on its own, which would make it a window).
    void setEmpty(bool empty);

private:
    ShellScope& m_scope;
    QVBoxLayout* m_column;
    bool m_refreshQueued = false;
    bool m_empty = false;
};

// A rounded box painted with a fill (flat, or a top-left to bottom-right gradient) and a 1-px
// border, the colours read from the theme at paint time. Clickable when a click action is set:
// then it is one button for accessibility.
class HomePanel : public QWidget
{
    Q_OBJECT
public:
    using Colour = std::function<QColor()>;
    HomePanel(double radius, Colour fill, Colour border = {}, Colour fillEnd = {}, QWidget* parent = nullptr);
    void setOnClick(std::function<void()> onClick);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double m_radius;
    Colour m_fill;
    Colour m_border;
    Colour m_fillEnd;
    std::function<void()> m_onClick;
    bool m_pressed = false;
    bool m_hovered = false;
};

namespace home_nav {
// Pushes each page on from's navigator as a full page, in order, so the last ends on top.
// nullptr pages (routes not registered) are skipped.
void pushPages(QWidget* from, const QList<QWidget*>& pages);
// The song editor on note with the recorder off; nothing while the editor's route is missing.
void openSong(QWidget* from, const ShellScope& scope, std::shared_ptr<Note> note);
// Shows a space of the root shell (0 Songs, 1 Studio, 2 Gigs, 3 Tools).
void switchSpace(const ShellScope& scope, int index);
} // namespace home_nav

// The trimmed title, or "Untitled song" when it is empty.
QString songDisplayTitle(const Note& note);

class Card;
class ElidedLabel;
struct TextStyle;

// A text of Home: plain, elided after maxLines, in a style of the theme's scale or an exact size,
// coloured at build time (cards are rebuilt when the theme changes).
ElidedLabel* homeText(const QString& name, const QString& text, const TextStyle& style, const QColor& colour,
    int maxLines = 1);

// A card holding one list row: a leading widget, a title (bold, at most two lines) over a
// one-line subtitle, and a trailing widget; tapping the row outside its buttons runs onTap.
// The texts are named <name>.title and <name>.subtitle.
Card* listRowCard(const QString& name, QWidget* leading, const QString& title, const QString& subtitle,
    QWidget* trailing, std::function<void()> onTap);
