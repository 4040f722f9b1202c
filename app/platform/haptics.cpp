/*
 * Holds the one installed facility, made as the Linux form on first use; installing null restores
 * that form.
 */
#include "platform/haptics.h"

namespace {

std::shared_ptr<Haptics>& installed()
{
    static std::shared_ptr<Haptics> facility = std::make_shared<LinuxHaptics>();
    return facility;
}

} // namespace

Haptics& Haptics::current() { return *installed(); }

void Haptics::install(std::shared_ptr<Haptics> facility)
{
    installed() = facility ? std::move(facility) : std::make_shared<LinuxHaptics>();
}
