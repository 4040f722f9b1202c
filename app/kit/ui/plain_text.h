#pragma once

#include <QString>

// Tool-tip text that Qt shows literally whatever it holds (a bare tool tip that looks like
// markup would be rendered as rich text).
QString plainToolTip(const QString& text);
