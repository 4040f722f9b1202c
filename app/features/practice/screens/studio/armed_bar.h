#pragma once

// The card that stands in for the add-layer row while a layer is armed: what will be recorded,
// the punch-in with its preview, count-in, click and its volume, bleed cleaning, Cancel and Record.
// Parts "armedBar.<part>": title, subtitle, preview, punchIn, punchInText, countIn, click,
// clickVolume, clickVolumeText, clickIcon, bleed, bleedText, cancel, record, recordLabel.

#include <QWidget>

#include <functional>
#include <optional>

class ArmedBar final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        QString name;
        bool reRecord = false;
        bool hasBacking = false;
        bool preparing = false;
        qint64 punchInMs = 0;
        qint64 lengthMs = 0;
        bool previewing = false;
        bool countIn = false;
        bool clickTrack = false;
        int bpm = 90;
        double clickVolume = 0.7;
        // None when the take aligner is not available.
        std::optional<bool> cleanBleed;
    };
    // Every action but onRecord is left out while preparing.
    struct Actions {
        std::function<void()> onRecord;
        std::function<void()> onCancel;
        std::function<void(qint64)> onPunchIn;
        std::function<void()> onTogglePreview;
        std::function<void(bool)> onCountIn;
        std::function<void(bool)> onClickTrack;
        std::function<void(double)> onClickVolume;
        std::function<void(bool)> onCleanBleed;
    };

    ArmedBar(const Inputs& inputs, Actions actions, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
};
