#pragma once

#include "kit/ui/pressable_button.h"

// The extended floating action button: a glyph and a label on the primary container colour,
// corners of 16, a soft shadow, 56 px high. The page places it (bottom right, 16 px in).
class ExtendedFab final : public PressableButton
{
    Q_OBJECT
public:
    ExtendedFab(const QString& iconName, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Puts the button at the bottom-right corner of its parent, margin px in.
    void placeInParent(int margin = 16);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont labelFont() const;
};
