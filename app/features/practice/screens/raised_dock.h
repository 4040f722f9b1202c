#pragma once

#include <QWidget>

// The raised surface along the bottom of a practice page (the live page's controls, the demo
// page's tools), with a thin top border.
class RaisedDock final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
