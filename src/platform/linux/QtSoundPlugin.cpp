/*
 * Hands each caller a newly made sound library that it owns.
 */
#include "platform/linux/QtSoundPlugin.h"

#include "platform/linux/QtSoundLibrary.h"

namespace quelvar {

std::unique_ptr<SoundLibrary> QtSoundPlugin::createSoundLibrary()
{
    return std::make_unique<QtSoundLibrary>();
}

} // namespace quelvar
