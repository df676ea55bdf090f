/*
 * Gives a power failure two texts: an unlocalised one fixed at construction and a localised one
 * looked up on each call.
 */
#include "core/SleepPreventionError.h"

#include "foundation/LocalizedText.h"

namespace quelvar {

namespace {

const char* caseName(SleepPreventionError::Kind kind)
{
    switch (kind) {
    case SleepPreventionError::Kind::assertionCreationFailed:
        return "assertionCreationFailed";
    case SleepPreventionError::Kind::screenSaverPreventionFailed:
        return "screenSaverPreventionFailed";
    }
    return "unknown";
}

} // namespace

// Built here because what() is noexcept and returns a pointer into this member; code -5 of the
// first kind reads "assertionCreationFailed(-5)".
SleepPreventionError::SleepPreventionError(Kind kind, qint32 code)
    : m_kind(kind)
    , m_code(code)
    , m_what(QByteArray(caseName(kind)) + '(' + QByteArray::number(code) + ')')
{
}

QString SleepPreventionError::description() const
{
    if (m_kind == Kind::screenSaverPreventionFailed)
        return L(QStringLiteral("error.screensaver_failed"), m_code);
    return L(QStringLiteral("error.assertion_failed"), m_code);
}

} // namespace quelvar
