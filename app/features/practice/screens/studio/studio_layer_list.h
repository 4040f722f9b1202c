#pragma once

// The layer cards of the studio, folded by instrument kind, and what solo and mute make the mixer
// play.

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

class DemoStudioState;
struct DemoTrack;

class StudioLayerList
{
public:
    // What the cards' menus and effect buttons start (operations of other parts of the studio).
    struct Operations {
        std::function<void(std::shared_ptr<DemoTrack>, const QString&)> menu;
        std::function<void(std::shared_ptr<DemoTrack>)> toggleEnhance;
        std::function<void(std::shared_ptr<DemoTrack>)> openEffects;
        // A card slider moved; final: released.
        std::function<void(std::shared_ptr<DemoTrack>, double, bool)> volume;
        std::function<void(std::shared_ptr<DemoTrack>, double, bool)> pan;
    };

    explicit StudioLayerList(DemoStudioState& state) : m_state(state) {}

    bool soloActive() const;
    // Layer id → effectively muted, for every layer.
    std::map<QString, bool> effectiveMutes() const;
    QCoro::Task<> toggleMute(std::shared_ptr<DemoTrack> track);
    QCoro::Task<> toggleSolo(std::shared_ptr<DemoTrack> track);

    // Folder headers and cards in display order; windowWidth decides wide cards, contentWidth the pan
    // slider.
    QList<QWidget*> build(int windowWidth, int contentWidth, const Operations& operations, QWidget* parent);

private:
    QCoro::Task<> sendMutes();

    // The last opacity fade of each layer's card, so that a card rebuilt mid-fade goes on from
    // where the one before it was.
    struct CardFade {
        double from = 1.0;
        double to = 1.0;
        qint64 startUs = 0;
    };

    DemoStudioState& m_state;
    std::map<QString, CardFade> m_fades;
};
