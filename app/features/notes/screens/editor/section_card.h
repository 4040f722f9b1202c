#pragma once

#include "kit/ui/button.h"
#include "kit/ui/surface.h"

class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

// A block of the song editor: a head row (icon, bold title, "(count)" above 0, actions at the
// right) over its content, on the raised surface with a faint outline.
class SectionCard : public Surface
{
    Q_OBJECT
public:
    SectionCard(const QString& icon, const QString& title, const QString& name, QWidget* parent = nullptr);

    void setCount(int count);
    void addAction(QWidget* action);
    QVBoxLayout* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* m_title;
    QString m_titleText;
    QHBoxLayout* m_actions;
    QVBoxLayout* m_content;
};

// A button in a block of the song editor: a label with an icon, named.
Button* compactButton(const QString& label, const QString& icon, ButtonKind kind, const QString& name);
