#pragma once

#include "kit/theme/theme.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

// The theme kit widgets paint with. The root application sets it from ThemeController (and
// tests set it directly); kit widgets read its roles when they paint and follow changed().
class UiTheme : public QObject
{
    Q_OBJECT
public:
    static UiTheme& instance();

    // The classic light theme until someone sets another.
    const Theme& theme() const;
    // Whether anyone has set a theme yet; theme() alone would build the default to answer.
    bool hasTheme() const { return m_theme.has_value(); }
    // With applyToApplication the application's palette and style sheet follow, so standard
    // widgets take the look too.
    void setTheme(const Theme& theme, bool applyToApplication = true);

signals:
    void changed();

private:
    UiTheme() = default;
    mutable std::optional<Theme> m_theme;
};

inline const Theme& uiTheme() { return UiTheme::instance().theme(); }
inline const ColorScheme& uiColours() { return uiTheme().colors; }

// A colour role or a text style of the theme, named by its member: &ColorScheme::primary,
// &TypeScale::bodyMedium.
using ColourRole = QColor ColorScheme::*;
using TextRole = TextStyle TypeScale::*;

// The theme w paints with: the nearest page-scoped override above it (theme_override.h), else
// the process theme. Kit widgets read it instead of uiTheme() so a page can restyle them.
const Theme& themeOf(const QWidget* w);
inline const ColorScheme& coloursOf(const QWidget* w) { return themeOf(w).colors; }

// Calls apply now and again after every theme change, for as long as receiver lives: the process
// theme, an override set above receiver, and receiver moving under another page.
void followTheme(QWidget* receiver, std::function<void()> apply);

// c with its alpha multiplied by opacity (0 … 1).
QColor withOpacity(QColor c, double opacity);
