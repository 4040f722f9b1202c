#pragma once

// One layer's card: its icon and name, a second line of what is special about it, the solo and
// mute dots, enhance and effects on wide cards, the menu, and the volume and pan sliders.
// Parts "layerCard.<index>.<part>": name, detail, solo, mute, enhance, effects, menu, volume,
// volumeText, pan, panText.

#include "core/clock.h"
#include "models/demo_track.h"

#include <QColor>
#include <QFrame>

#include <functional>
#include <memory>
#include <optional>

class LayerCard final : public QFrame
{
    Q_OBJECT
public:
    struct Flags {
        bool recording = false;
        bool reRecorded = false;
        bool missing = false;
        bool soloed = false;
        bool soloActive = false;
        bool wide = false;
        bool inset = false;
        bool roomForPan = true;
    };
    struct Actions {
        std::function<void()> toggleSolo;
        std::function<void()> toggleMute;
        std::function<void()> toggleEnhance;
        std::function<void()> openEffects;
        // The chosen menu value ("rename", "delete", …).
        std::function<void(const QString&)> menu;
        std::function<void(double, bool)> volume; // value, final
        std::function<void(double, bool)> pan;
    };

    // Where the card's opacity comes from: the opacity it showed before this build, moving to its
    // own over 200 ms from startUs on the clock.
    struct Fade {
        Clock* clock = nullptr;
        double from = 1.0;
        qint64 startUs = 0;
    };

    LayerCard(std::shared_ptr<const DemoTrack> track, int index, Flags flags, Actions actions,
        std::optional<Fade> fade = std::nullopt, QWidget* parent = nullptr);
    ~LayerCard() override;

    static constexpr double kDimmedOpacity = 0.55;
    static constexpr qint64 kFadeUs = 200'000;
    // The opacity fade from..to shows at elapsedUs into it (easing out).
    static double fadedOpacity(double from, double to, qint64 elapsedUs);

    // Effectively muted: silent in the mix, and drawn dimmed.
    static bool isDimmed(const Flags& flags, const DemoTrack& track) { return flags.soloActive ? !flags.soloed : track.muted; }
    bool dimmed() const { return m_dimmed; }
    double targetOpacity() const { return m_dimmed ? kDimmedOpacity : 1.0; }
    double opacity() const;

    // The colour of the layer at a position of the project's list.
    static QColor layerColour(int index);
    // The card's glyph from the layer's name.
    static QString iconFor(const QString& name);
    // "SOLO · Muted · 0:05 · +120 ms · trimmed · faded · L30 · tuned" (only what applies).
    static QString detailLine(const DemoTrack& track, bool soloed);
    // "C", "R30", "L30".
    static QString panText(double pan);

private:
    void openMenu();
    void stepFade();
    void showOpacity(double opacity);

    std::shared_ptr<const DemoTrack> m_track;
    int m_index;
    Flags m_flags;
    Actions m_actions;
    bool m_dimmed = false;
    Fade m_fade;
    Clock::TimerId m_fadeTimer = 0;
};
