#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AudioRecorderService;

// A running recording pass as the project page's dock shows it. Immutable once built.
struct StudioRolling {
    QString name;
    std::chrono::milliseconds elapsed{0};
    // The studio's recorder: its levels() signal is the input level stream.
    QPointer<AudioRecorderService> levels;
    bool reRecording = false;
    bool saving = false;
    // Stops the pass; empty while saving.
    std::function<void()> onStop;
};

// The studio's running pass for the page that embeds it; empty while no pass runs. The page
// makes it and hands it to the studio, which sets it after each of its frames.
class StudioTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<StudioRolling>& value() const { return m_value; }
    // Every new pass value counts as different; none after none tells nobody.
    void setValue(std::optional<StudioRolling> value);

signals:
    void changed();

private:
    std::optional<StudioRolling> m_value;
};
