#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Handing text to the user ("sharing"); on this desktop it goes to the system clipboard. A
// failing clipboard fails the task.
class Sharing
{
public:
    virtual ~Sharing() = default;
    virtual QCoro::Task<> copyText(QString text) = 0;
};
