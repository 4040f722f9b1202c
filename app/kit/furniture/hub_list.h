#pragma once

#include <QString>

#include <functional>

class QLayout;
class QObject;
class QScrollArea;
class QWidget;
class TextLabel;

// The list body of a space's hub (the demos, the gigs), its cards made in batches as the list
// scrolls towards them, and made again whole on each change.

// What the body shows until the list can: failure centred in the error colour ("<name>.error"),
// or while there is none a ring as the list loads ("<name>.loading").
QWidget* hubLoadState(const QString& name, const QString& failure);

// Adds to body the hub's scroller over list: the list in a centred column of 780, see-through to
// the page's own background. more runs whenever the list's end comes within a screen of view,
// as it is scrolled or grows.
QScrollArea* addHubScroller(QLayout* body, QWidget* list, QObject* context, std::function<void()> more);

// Scrolls back to value after the frame, once the list made again has its height; nothing for 0.
void restoreHubScroll(QScrollArea* scroller, QObject* context, int value);

// The line standing in for the cards when the filters leave none ("<name>.noMatches").
TextLabel* hubNoMatches(const QString& name, const QString& text);
