#pragma once

#include <QWidget>

class QHBoxLayout;
class TextLabel;

// The top bar of the song pages: back, the title, then actions at the right end. Back asks the
// navigator as the Escape key would, so a page's pop guard is heard.
class SongPageBar : public QWidget
{
    Q_OBJECT
public:
    SongPageBar(const QString& title, const QString& objectPrefix, QWidget* parent = nullptr);
    void addAction(QWidget* action);
    TextLabel* title() const { return m_title; }

private:
    TextLabel* m_title;
    QHBoxLayout* m_actions;
};
