#pragma once

#include "kit/theme/color_scheme.h"
#include "kit/theme/component_styles.h"
#include "kit/theme/type_scale.h"

#include <QPalette>
#include <QString>

// The dynamic property (true) that puts a widget's descendants under the theme's style sheet.
inline constexpr char kAppLookProperty[] = "melvarraLook";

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
    // One style sheet for buttons, text fields, menus, sliders, dividers and list tiles. It is set
    // on the whole application but styles only widgets under one marked with kAppLookProperty, so
    // Qt's own windows (the file dialog) keep their plain look.
    QString styleSheet() const;

    bool operator==(const Theme&) const = default;
};
