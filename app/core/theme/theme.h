#pragma once

#include "core/theme/color_scheme.h"
#include "core/theme/component_styles.h"
#include "core/theme/type_scale.h"

#include <QPalette>
#include <QString>

// One complete look, made by AppTheme. It reaches widgets three ways: kit components read the
// roles, standard widgets get palette(), standard controls get styleSheet().
struct Theme
{
    Brightness brightness = Brightness::light;
    ColorScheme colors;
    QColor scaffoldBackground; // surface
    TypeScale text;
    ComponentStyles components;
    bool fadeForwardTransitions = true; // pages fade forwards on desktop

    QPalette palette() const;
    // One style sheet for buttons, text fields, menus, sliders, dividers and list tiles.
    QString styleSheet() const;

    bool operator==(const Theme&) const = default;
};
