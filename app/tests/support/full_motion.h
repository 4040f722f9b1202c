#pragma once

#include "kit/ui/motion.h"

#include <QByteArray>
#include <QtGlobal>

// Full motion for one test: the environment's and the setting's reduced motion off, both put back
// when it goes.
class FullMotion
{
public:
    FullMotion() : m_environment(qgetenv("MELVARRA_REDUCED_MOTION"))
    {
        qunsetenv("MELVARRA_REDUCED_MOTION");
        setReducedMotion(false);
    }
    ~FullMotion()
    {
        setReducedMotion(true);
        if (!m_environment.isNull())
            qputenv("MELVARRA_REDUCED_MOTION", m_environment);
    }
    FullMotion(const FullMotion&) = delete;
    FullMotion& operator=(const FullMotion&) = delete;

private:
    QByteArray m_environment;
};
