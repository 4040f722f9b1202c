#pragma once

#include "kit/ui/box_shadow.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/rounded_outline.h"
#include "kit/ui/ui_theme.h"

#include <QWidget>

#include <optional>

// A filled box with rounded corners whose children are clipped to it: the base of cards,
// dialogs, sheets, menus and snack bars. Its colour is a role of the theme (repainted on theme
// changes) unless a fixed colour is set.
class Surface : public QWidget
{
    Q_OBJECT
public:
    explicit Surface(ColourRole role = &ColorScheme::surfaceContainerHigh, const CornerRadii& radii = {},
        QWidget* parent = nullptr);

    void setColourRole(ColourRole role);
    // A fixed colour instead of the role; an invalid colour goes back to the role.
    void setColour(const QColor& colour);
    QColor colour() const;

    void setCornerRadii(const CornerRadii& radii);
    CornerRadii cornerRadii() const { return m_outline.radii(); }

    // A shadow under the box (outside its bounds); none by default.
    void setShadow(std::optional<BoxShadow> shadow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourRole m_role;
    QColor m_fixed;
    RoundedOutline m_outline;
};
