#pragma once

#include <functional>

class IconButton;
class PageAppBar;
class QWidget;

// The song editor's app bar: "Song", the Saved badge that fades in after a write, and the
// finished, pin, look and more buttons.
class SongEditorAppBar final
{
public:
    struct Actions {
        std::function<void()> toggleFinished;
        std::function<void()> togglePin;
        std::function<void()> changeAppearance;
        // The more button was pressed; the menu opens from it.
        std::function<void(IconButton* anchor)> openMenu;
    };

    // page: the editor, parent of the bar and what the buttons' connections live by.
    SongEditorAppBar(QWidget* page, Actions actions);

    PageAppBar* bar() const { return m_bar; }
    void refresh(bool finished, bool pinned, bool showSavedBadge);

private:
    PageAppBar* m_bar = nullptr;
    QWidget* m_badge = nullptr;
    IconButton* m_finishedButton = nullptr;
    IconButton* m_pinButton = nullptr;
    Actions m_actions;
};
