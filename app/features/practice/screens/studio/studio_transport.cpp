/*
 * Stores the new pass before emitting changed(), so listeners read the current one.
 */
#include "features/practice/screens/studio/studio_transport.h"

void StudioTransport::setValue(std::optional<StudioRolling> value)
{
    if (!value && !m_value)
        return;
    m_value = std::move(value);
    emit changed();
}
