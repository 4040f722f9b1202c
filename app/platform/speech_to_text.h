#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// One language the recogniser offers.
struct SpeechLanguage {
    QString id;   // "en_US"
    QString name; // "English (United States)"
    bool operator==(const SpeechLanguage&) const = default;
};

// The platform's speech recogniser ("speech to text"). No recogniser is registered on this
// desktop, which counts as unavailable.
class SpeechToText
{
public:
    virtual ~SpeechToText() = default;
    // Prepares the recogniser; answers whether it is available.
    virtual QCoro::Task<bool> start() = 0;
    // The languages it can recognise, in no particular order.
    virtual QCoro::Task<QList<SpeechLanguage>> languages() = 0;
};
