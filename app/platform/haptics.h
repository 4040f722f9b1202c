#pragma once

#include <memory>

// Touch feedback requests ("haptics"). Screens send them from controls that tick (a slider
// detent, a tempo tap) through Haptics::current(); on a desktop there is no actuator, so the Linux
// form does nothing. Tests install a FakeHaptics to see which controls asked. UI thread only.
class Haptics
{
public:
    virtual ~Haptics() = default;

    // A light tick: a selection changed.
    virtual void selection() = 0;
    // A firmer knock: an action took effect.
    virtual void medium() = 0;

    // The installed facility (the Linux one until another is installed).
    static Haptics& current();
    // Installs facility; nullptr puts the Linux one back.
    static void install(std::shared_ptr<Haptics> facility);
};

// Desktops have no actuator: every request is dropped.
class LinuxHaptics final : public Haptics
{
public:
    void selection() override {}
    void medium() override {}
};
