#pragma once

#include "kit/furniture/shell_metrics.h"

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>

class SpaceBarItem;
class QAbstractButton;

// The bar under the spaces: Songs, Studio, Gigs and Tools in four equal items with a gap in the
// middle where the create button docks. It shows a selection and reports clicks; the shell
// decides what they do.
class SpacesBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kItemCount = 4;
    static constexpr int kBaseHeight = 64;
    static constexpr int kCreateGap = 80;
    static constexpr int kCreateDiameter = 64;
    static constexpr int kCreateRise = kCreateButtonRise;

    // Where the create button lies, from the top-left of a bar this wide; it reaches above the bar
    // into the bottom edge of the page, where a page keeps clear what the user aims at.
    static QRect createButtonRect(int barWidth)
    {
        const int itemWidth = std::max(0, (barWidth - kCreateGap) / kItemCount);
        return QRect(2 * itemWidth + (kCreateGap - kCreateDiameter) / 2, -kCreateRise, kCreateDiameter, kCreateDiameter);
    }

    struct Space {
        const char* label;
        const char* icon;
    };
    static const std::array<Space, kItemCount>& spaces();

    explicit SpacesBar(QWidget* parent = nullptr);

    // 64 px grown with the text scale, but never past 1.4 times.
    static double barHeight();

    // -1 selects nothing (Home shows).
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    QAbstractButton* item(int index) const;
    QAbstractButton* createButton() const { return m_create; }

    QSize sizeHint() const override;

signals:
    void itemClicked(int index);
    void createClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<SpaceBarItem*, kItemCount> m_items{};
    QAbstractButton* m_create;
    int m_selected = -1;
};
