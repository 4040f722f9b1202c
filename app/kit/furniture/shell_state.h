#pragma once

#include <QObject>

// Which space the root shell shows and whether Home covers it. Process-wide so that pages below
// the shell (the Gigs and Tools hubs) can follow it; the root shell is the only writer in the app.
// UI thread only.
class ShellState final : public QObject
{
    Q_OBJECT
public:
    static ShellState& instance();

    int tabIndex() const { return m_tabIndex; }
    bool landingVisible() const { return m_landingVisible; }

    void setTabIndex(int index);
    void setLandingVisible(bool visible);

signals:
    // After every change of either value.
    void changed();

private:
    ShellState() = default;

    int m_tabIndex = 0;
    bool m_landingVisible = true;
};
