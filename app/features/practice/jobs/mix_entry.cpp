/*
 * Builds a changed copy of an entry, keeping current values for unset fields.
 */
#include "features/practice/jobs/mix_entry.h"

MixEntry MixEntry::copyWith(const Changes& changes) const
{
    MixEntry next = *this;
    next.muted = changes.muted.value_or(muted);
    next.pan = changes.pan.value_or(pan);
    next.volume = changes.volume.value_or(volume);
    return next;
}
