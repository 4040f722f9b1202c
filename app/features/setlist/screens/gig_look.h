#pragma once

#include "kit/theme/colour/gradient_ops.h"

#include <QColor>
#include <QString>

class PageScope;
class QWidget;

// Colours and small painted pieces the gig screens share.

// The Gigs space colour of the theme.
QColor gigsColour(const PageScope& scope);
// Its vivid form, for accents on cards.
QColor gigsAccent(const QColor& spaceColour);
// The poster and header gradient of the space colour.
LinearGradient gigsGradient(const QColor& spaceColour);
// #22C55E on dark, #166534 on light.
QColor completedGreen();
// #F59E0B on dark, #92400E on light.
QColor hintAmber();
// A rounded, filled pill with small bold text.
QWidget* gigBadge(const QString& text, const QColor& background, const QColor& foreground,
    const QString& objectName = {});
// "1 song" / "3 songs".
QString songCountText(int n);

#include "kit/ui/popup_menu.h"

#include <QMap>

#include <functional>

// Opens the menu under anchor and runs the handler of the chosen value (not when anchor went
// away meanwhile).
void runMenu(QWidget* anchor, QList<PopupMenuItem> items, QMap<QString, std::function<void()>> handlers);
