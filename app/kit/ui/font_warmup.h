#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QObject;

// Uses each font once on the UI thread, a few letters at a time in idle turns of the event loop:
// its engine (fontconfig's match, the face's set-up), the widths and the drawn pictures of the
// letters. The first page to show a font otherwise paid for all of it in the turn that opened it.
// Stops when owner goes.
void warmFonts(QObject* owner, QList<QFont> fonts, QString letters);

// The theme's text styles, with the letters most text is made of.
void warmTextStyles(QObject* owner);
