#pragma once

#include "features/home/home_sections.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class HeroHeader;
class HomeCard;
class OverviewGrid;
class QScrollArea;
class QVBoxLayout;
class Rise;
class ShellScope;

// The Home landing the root shell lays over the spaces; the shell makes a new one each time the
// landing shows, so every appearance draws a new greeting, replays the entrance and re-reads the
// arrangement.
class HomeScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(ShellScope& scope, QWidget* parent = nullptr);
    ~HomeScreen() override;

    HeroHeader* header() const { return m_header; }
    const HomeSections& sections() const { return m_sections; }
    int toolsTried() const { return m_toolsTried; }
    // The column's cards in their entrance wrappers, top to bottom.
    QList<Rise*> rises() const;
    // How many times the column's cards were rebuilt (after midnight, on notifications).
    int rebuildCount() const { return m_rebuilds; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void buildColumn();
    void refreshCards();
    void applyTheme();
    QCoro::Task<> loadSections();
    QCoro::Task<> loadToolsTried();
    void armMidnight();
    void maybeShowTour();
    QCoro::Task<> arrange();
    void pickCardColor(const QString& spaceId, const QString& label);
    void push(QWidget* page, const QString& name);

    ShellScope& m_scope;
    QString m_greeting;
    QString m_headline;
    HomeSections m_sections;
    int m_toolsTried = 0;
    int m_rebuilds = 0;
    quint64 m_midnight = 0;
    QScrollArea* m_scroll;
    HeroHeader* m_header;
    QWidget* m_columnBox;
    QVBoxLayout* m_column = nullptr;
    QList<QPointer<HomeCard>> m_cards;
    OverviewGrid* m_grid = nullptr;
    // The column is made once Home is on screen (see the constructor).
    bool m_columnWaits = false;
};
