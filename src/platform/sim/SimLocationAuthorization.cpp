/*
 * Stores the new status before calling the handler, which can then read it.
 */
#include "platform/sim/SimLocationAuthorization.h"

namespace quelvar {

void SimLocationAuthorization::answer(int status)
{
    m_status = status;
    if (m_handler)
        m_handler();
}

} // namespace quelvar
