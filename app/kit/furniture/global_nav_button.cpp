/*
 * Keeps one process-wide count of hide requests: hide() and unhide() move it by one through
 * publish(), which stores the new count before it tells listeners.
 */
#include "kit/furniture/global_nav_button.h"

GlobalNavButton& GlobalNavButton::instance()
{
    static GlobalNavButton* button = new GlobalNavButton; // widgets listening may outlive statics
    return *button;
}

int GlobalNavButton::hiddenBy() { return instance().m_hiddenBy; }

void GlobalNavButton::hide() { instance().publish(instance().m_hiddenBy + 1); }

void GlobalNavButton::unhide() { instance().publish(instance().m_hiddenBy - 1); }

void GlobalNavButton::publish(int count)
{
    m_hiddenBy = count;
    emit hiddenByChanged(count);
}
