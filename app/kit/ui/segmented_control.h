#pragma once

#include "kit/ui/pressable_button.h"

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;

struct Segment
{
    QString label; // plain text
    QString iconName{}; // a glyph before the label; empty for none
    QString key{}; // names the segment's part in place of its index
};

// A single choice among 2–N segments in one outlined pill: the selected segment is filled in the
// secondary container colour, the others are transparent. A check mark before the selected label
// only when asked. The segments are equally wide. Reports the index the user picked; setting the index from code reports nothing.
// Parts: "<name>.<key>" for each segment, "<name>.<index>" for one without a key.
class SegmentedControl final : public QWidget
{
    Q_OBJECT
public:
    SegmentedControl(const QString& name, const QList<Segment>& segments, int selected = 0, QWidget* parent = nullptr);

    int count() const { return int(m_buttons.size()); }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // A segment's label may change (counts in it) without rebuilding the control.
    void setLabel(int index, const QString& label);
    QString label(int index) const;
    void setShowsCheck(bool shows);
    QAbstractButton* segment(int index) const;

    // Enough width that each segment, at its equal share, shows its whole label.
    QSize sizeHint() const override;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    QList<PressableButton*> m_buttons;
    QHBoxLayout* m_row;
    int m_selected = 0;
    bool m_showsCheck = false;
};
