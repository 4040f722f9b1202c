#pragma once

#include "kit/ui/pressable_button.h"

// A chip: surface container highest, primary container when selected, padding 12 × 8, corners
// of 14, the label in on-surface at weight 600 (plain text), an optional leading glyph. Clicking
// emits clicked(); the owner decides what is selected.
class Chip : public PressableButton
{
    Q_OBJECT
public:
    explicit Chip(const QString& label, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QColor backgroundColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    bool m_selected = false;
};
