#pragma once

#include <QEasingCurve>

#include <functional>

class QObject;
class QVariantAnimation;

// Durations of the kit's transitions, in milliseconds.
namespace motion {
inline constexpr int pageFade = 300;
inline constexpr int dialogEnter = 150;
inline constexpr int dialogExit = 100;
inline constexpr int sheetEnter = 250;
inline constexpr int sheetExit = 200;
inline constexpr int popupEnter = 120;
inline constexpr int popupExit = 90;
inline constexpr int snackBarEnter = 250;
inline constexpr int snackBarExit = 150;
} // namespace motion

// Reduced motion makes every kit animation instant: the platform setting (setReducedMotion), or
// MELVARRA_REDUCED_MOTION=1 in the environment (tests).
bool reducedMotion();
void setReducedMotion(bool reduced);

// Calls step(t) with t eased from 0 to 1 over durationMs, then done(). With reduced motion or a
// duration ≤ 0 it calls step(1.0) and done() before returning and answers nullptr. The animation
// is a child of owner: when owner goes first, neither is called again.
QVariantAnimation* animate(QObject* owner, int durationMs, QEasingCurve curve, std::function<void(double)> step,
    std::function<void()> done = {});
