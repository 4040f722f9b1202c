#pragma once

#include "models/setlist.h"

#include <QWidget>

class SetlistController;
class ShowClock;

// Under a gig's running order: "3 of 12 played", the estimate against the target (in the error
// colour with " — over!" past it), the show clock and a thin bar of played songs. Parts
// "gigPage.progress.played", "gigPage.progress.time", "gigPage.progress.bar".
class PlayedProgress final : public QWidget
{
    Q_OBJECT
public:
    PlayedProgress(const Setlist& gig, const SetlistController& controller, ShowClock& clock, QWidget* parent = nullptr);
};

// The dock under the running order: add songs, rehearse, start or continue the show, or unplay
// everything. Parts "gigPage.dock.<add|rehearse|start|unplay>".
class GigDockRow final : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> add;
        std::function<void()> rehearse;
        std::function<void()> startShow;
        std::function<void()> unplayAll;
    };
    GigDockRow(const Setlist& setlist, bool hasUnplayed, bool compact, Actions actions, QWidget* parent = nullptr);

    // The labels' widths at the text scale, as the compact rule measures them.
    static double addLabelWidth(const Setlist& setlist);
    static double startLabelWidth(const Setlist& setlist);
};
