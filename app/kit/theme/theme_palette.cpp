/*
 * Maps the theme's colours onto QPalette roles. One loop fills the Active, Inactive and Disabled
 * groups from the colour scheme, apart from Window, which takes the theme's own scaffold
 * background. Active and Inactive come out alike, while Disabled fades text and the button and
 * highlight fills. The palette is a copy and does not follow later changes to the theme.
 */
#include "kit/theme/theme.h"

namespace {

QColor faded(QColor c, double opacity)
{
    // Scales the alpha the colour already has rather than replacing it: 0.5 faded by 0.38 gives
    // 0.19.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace

// The theme in QPalette roles, for the standard widgets the kit does not paint itself.
QPalette Theme::palette() const
{
    const ColorScheme& s = colors;
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Text roles go through ink, so a disabled widget keeps the hue of its text at 38 % of its
        // alpha.
        const auto ink = [disabled](const QColor& c) { return disabled ? faded(c, 0.38) : c; };
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, ink(s.onSurface));
        p.setColor(group, QPalette::Base, s.surfaceContainerHighest);
        p.setColor(group, QPalette::AlternateBase, s.surfaceContainerLow);
        p.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
        p.setColor(group, QPalette::PlaceholderText, ink(s.onSurfaceVariant));
        p.setColor(group, QPalette::Text, ink(s.onSurface));
        p.setColor(group, QPalette::Button, disabled ? faded(s.onSurface, 0.12) : s.surfaceContainerHigh);
        p.setColor(group, QPalette::ButtonText, ink(s.onSurface));
        p.setColor(group, QPalette::BrightText, s.error);
        // Light to Shadow are the roles styles draw bevels and frames with; they stay the same
        // when disabled.
        p.setColor(group, QPalette::Light, s.surfaceBright);
        p.setColor(group, QPalette::Midlight, s.surfaceContainerHighest);
        p.setColor(group, QPalette::Mid, s.outlineVariant);
        p.setColor(group, QPalette::Dark, s.outline);
        p.setColor(group, QPalette::Shadow, s.shadow);
        p.setColor(group, QPalette::Highlight, disabled ? faded(s.onSurface, 0.12) : s.primary);
        p.setColor(group, QPalette::HighlightedText, ink(s.onPrimary));
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::LinkVisited, s.tertiary);
    }
    return p;
}
