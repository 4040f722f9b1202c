#pragma once

#include "models/appearance.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class PageScope;
class QWidget;

// Lets the user give a song or an album its look in a full-height sheet with a drag handle. Answers
// the edited appearance ("Save"), an empty one ("Reset"), or nothing ("Cancel", dismissed); the
// caller stores it. fallbackIcon is the glyph shown while no icon is chosen.
QCoro::Task<std::optional<Appearance>> pickAppearance(QWidget* context, const PageScope& scope, QString fallbackIcon,
    Appearance current);
