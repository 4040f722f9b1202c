#pragma once

#include <QWidget>

// A centred column of limited width: the child takes the full width up to maxWidth (the pages
// use 480, 780 and 920) and sits in the middle of whatever is wider.
class PageBody final : public QWidget
{
    Q_OBJECT
public:
    PageBody(QWidget* child, int maxWidth, QWidget* parent = nullptr);

    // The child of a body made without one.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect childGeometry() const;
    void takeHeightForWidth();

    QWidget* m_child = nullptr;
    int m_maxWidth;
};
