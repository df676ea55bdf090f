/*
 * Renders a phase as one word, adding the end time for grace.
 */
#include "core/WorkPhase.h"

namespace quelvar {

QString WorkPhase::description() const
{
    switch (m_kind) {
    case Kind::grace:
        // Only the grace factory makes this kind, and it requires a date.
        return QStringLiteral("grace(until: %1)").arg(m_graceUntil->toIsoString());
    case Kind::off:
        return QStringLiteral("off");
    case Kind::waiting:
        return QStringLiteral("waiting");
    case Kind::working:
        return QStringLiteral("working");
    }
    return {};
}

} // namespace quelvar
