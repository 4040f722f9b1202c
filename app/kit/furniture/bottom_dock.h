#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

// The bottom action bar of a page: surface container high with a 1-px line in outline variant
// at 50 % along its top edge, one row of controls inside margins of 20 × 10. Its right end leaves
// the floating navigation button's corner free, and snack bars rest above it.
class BottomDock : public QWidget
{
    Q_OBJECT
public:
    explicit BottomDock(const QList<QWidget*>& controls = {}, QWidget* parent = nullptr);

    // The row, for stretches and further controls.
    QHBoxLayout* row() const { return m_row; }

    QColor fillColour() const;
    QColor lineColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* m_row;
};

// The transport bar of a tool page: a bottom dock around its row.
class ToolDock final : public BottomDock
{
    Q_OBJECT
public:
    explicit ToolDock(const QList<QWidget*>& controls = {}, QWidget* parent = nullptr);
};
