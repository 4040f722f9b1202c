#pragma once

// The studio's header row: tempo chip, export, rewind, play, enhance all and "More". The transport
// buttons follow the mixer's notifications without rebuilding the studio.

#include <QPointer>
#include <QWidget>

#include <functional>

class Button;
class Chip;
class CircularProgress;
class DemoStudioState;
class IconButton;
class QHBoxLayout;

class StudioHeader final : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> editBpm;
        std::function<void()> exportDemo;
        std::function<void()> rewind;
        std::function<void()> togglePlay;
        std::function<void()> enhanceAll;
        std::function<void()> calibrateSync;
    };

    StudioHeader(DemoStudioState& state, Actions actions, int width, QWidget* parent = nullptr);

    // Play and rewind after a mixer notification.
    void refreshTransport();

private:
    DemoStudioState& m_state;
    Actions m_actions;
    bool m_compact;
    IconButton* m_rewind = nullptr;
    QPointer<QWidget> m_play;
    QHBoxLayout* m_row = nullptr;
    int m_playIndex = 0;
    int m_playKey = -1;
};
