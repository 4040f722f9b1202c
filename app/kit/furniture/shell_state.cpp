/*
 * Keeps the shell's state in a single object made at first use, storing a value before changed
 * goes out and staying silent when nothing differs.
 */
#include "kit/furniture/shell_state.h"

ShellState& ShellState::instance()
{
    static ShellState state;
    return state;
}

void ShellState::setTabIndex(int index)
{
    if (index == m_tabIndex)
        return;
    m_tabIndex = index;
    emit changed();
}

void ShellState::setLandingVisible(bool visible)
{
    if (visible == m_landingVisible)
        return;
    m_landingVisible = visible;
    emit changed();
}
