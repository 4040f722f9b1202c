#pragma once

#include "home_scope.h"
#include "support/temp_home.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class Navigator;

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// The scope loaded, a 1280 × 720 window holding a navigator, reduced motion, and routes that make
// named pages and record their arguments.
class HomeTest : public ::testing::Test
{
protected:
    HomeTest();
    ~HomeTest() override;

    static LocalDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // Records put in the stores before load(); answers the id.
    QString addSong(Note note);
    QString addGig(Setlist gig);
    QString addDemo(PerformanceProject demo);
    QString addLibrarySong(Song song);
    void load();
    // A page on the navigator (its first route) to hold a card; widget becomes its content.
    template<class W>
    W* host(W* widget)
    {
        hostWidget(widget);
        return widget;
    }
    void hostWidget(QWidget* widget);
    // The names of the routes on the navigator above the first.
    QStringList pages() const;

    TempHome home;
    ManualClock clock;
    std::unique_ptr<HomeScope> scope;
    QWidget window;
    Navigator* navigator = nullptr;
    QStringList opened; // "songEditor <title>", "setlistPage <name>", "stageView <title> <setlist>", …
};

void settle();
// The texts of the labels named name under root, in creation order.
QStringList textsOf(const QWidget* root, const QString& name);
// Clicks the widget named name under root.
void clickOn(const QWidget* root, const QString& name);
