#pragma once

#include <QString>

#include <memory>

// The platform's switch that keeps the display from sleeping.
class KeepAwakeFacility
{
public:
    virtual ~KeepAwakeFacility() = default;
    // May throw; ScreenWake ignores its errors.
    virtual void setKeepAwake(bool on) = 0;
};

// Keeps the screen awake while any feature holds a reason ("recording", "stage", "tuner", …).
// Process-wide, UI thread only. Every holder releases the same text it held.
class ScreenWake
{
public:
    ScreenWake() = delete;

    static void hold(const QString& reason);
    // No effect (and the facility is not touched) when the reason is not held.
    static void release(const QString& reason);

    static int holds(const QString& reason);
    // Whether the facility was last switched on.
    static bool isOn();

    // The facility switched on and off from now on; nullptr means none (the flag still follows
    // the holds). The start-up registration installs the platform's one.
    static void setFacility(std::shared_ptr<KeepAwakeFacility> facility);

    // Tests: no reasons, off, no facility.
    static void resetForTest();

private:
    static void sync();
};
